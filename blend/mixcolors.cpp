#include "mixcolors.h"

#include <cmath>
#include <cstdint>

namespace {

// The red, green and blue channels of one colour word. Each starts at 0, which a channel
// keeps when its value cannot be taken from the word.
struct ColourChannels
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// A colour word is red + 256 x green + 65536 x blue, so these take it apart and put it
// together again.
constexpr std::int32_t RedModulus = 256;
constexpr std::int32_t GreenDivisor = 256;
constexpr std::int32_t BlueDivisor = 65536;
constexpr double AverageDivisor = 2.0;

// Rounds to the nearest whole number, a half going to the even neighbour, so that halves
// round up as often as down and the blend leans neither light nor dark (std::round would
// send every half up). std::nearbyint rounds this way in the default floating-point
// environment, which the program never changes.
double RoundHalfToEven(double value)
{
    return std::nearbyint(value);
}

// A value that does not fit an 8-bit channel is not stored: the channel keeps 0, and the split
// goes on with the next step. Green is worked out from the red and blue as stored, so a channel
// left at 0 counts as 0 there too. For the invalid colour, −1, green is −1/256 rounded, which is
// −0.0; it compares equal to 0, so it passes the range check and is stored as 0, the same 0 that
// the channel would have kept.
void StoreIfInRange(std::uint8_t &channel, double value)
{
    if (value >= 0 && value <= 255)
        channel = static_cast<std::uint8_t>(value);
}

// C++'s % truncates, so the remainder takes the sign of the colour word.
std::int32_t RedOf(ColourWord colour)
{
    return colour % RedModulus;
}

double BlueOf(ColourWord colour)
{
    return std::floor(colour / double(BlueDivisor));
}

// What is left once the blue and red that this colour's channels hold are taken away. For a
// real colour the quotient is whole, so its rounding never acts.
double GreenOf(ColourWord colour, const ColourChannels &split)
{
    const std::int32_t rest = colour - split.blue * BlueDivisor - split.red;
    return RoundHalfToEven(rest / double(GreenDivisor));
}

// The sum of two channels may reach 510; its half always fits a channel again.
std::uint8_t Average(std::uint8_t a, std::uint8_t b)
{
    return static_cast<std::uint8_t>(RoundHalfToEven((a + b) / AverageDivisor));
}

} // namespace

ColourWord MixColors(ColourWord first, ColourWord second)
{
    ColourChannels one;
    ColourChannels two;

    // Green is what remains after blue and red, so it is split last.
    StoreIfInRange(one.red, RedOf(first));
    StoreIfInRange(two.red, RedOf(second));
    StoreIfInRange(one.blue, BlueOf(first));
    StoreIfInRange(two.blue, BlueOf(second));
    StoreIfInRange(one.green, GreenOf(first, one));
    StoreIfInRange(two.green, GreenOf(second, two));

    const ColourChannels mixed{
        .red = Average(one.red, two.red),
        .green = Average(one.green, two.green),
        .blue = Average(one.blue, two.blue),
    };
    return mixed.red + GreenDivisor * mixed.green + BlueDivisor * mixed.blue;
}
