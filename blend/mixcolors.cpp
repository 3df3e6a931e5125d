#include "mixcolors.h"

#include <cmath>
#include <cstdint>

// The engine takes a colour word apart as a number, red + 256 x green + 65536 x blue, with
// division and remainder, not with shifts and masks as platform/colours.h does for a real
// colour. The two agree on every real colour; they differ on the words that are none. As a
// number, the invalid colour (-1) and any word with its top bit set give channels below 0,
// and any other word with a non-zero top byte gives a blue and a green above 255: channels
// out of range are taken as 0. Shifts and masks would read the invalid colour as white and
// keep a word's green and blue bytes whatever its top byte, so a point that a picture does
// not show would lighten the blend instead of counting as black.

namespace {

// The red, green and blue channels of one colour word. Each starts at 0, which a channel
// keeps when its value cannot be taken from the word.
struct ColourChannels
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// What one step of green and of blue is worth in a colour word.
constexpr std::int32_t GreenUnit = 256;
constexpr std::int32_t BlueUnit = 65536;

// Rounds to the nearest whole number, a half going to the even neighbour, so that halves
// round up as often as down and the blend leans neither light nor dark (std::round would
// send every half up). std::nearbyint rounds this way in the default floating-point
// environment, which the program never changes.
double RoundHalfToEven(double value)
{
    return std::nearbyint(value);
}

// A value that does not fit an 8-bit channel is not stored: the channel keeps its 0.
void StoreIfInRange(std::uint8_t &channel, double value)
{
    if (value >= 0 && value <= 255)
        channel = static_cast<std::uint8_t>(value);
}

// What lies below green. C++'s % truncates, so for a negative word the remainder is negative
// (or 0), and red is not stored.
std::int32_t RedOf(ColourWord colour)
{
    return colour % GreenUnit;
}

// What lies from blue up, the top byte included: above 255 when that byte is not zero.
double BlueOf(ColourWord colour)
{
    return std::floor(colour / double(BlueUnit));
}

// What is left once the blue and red that were stored are taken away, so a channel left at 0
// counts as 0 here too. For a real colour the quotient is whole and the rounding never acts;
// for the invalid colour it rounds -1/256 to zero, stored as the 0 the channel held already.
double GreenOf(ColourWord colour, const ColourChannels &split)
{
    const std::int32_t rest = colour - split.blue * BlueUnit - split.red;
    return RoundHalfToEven(rest / double(GreenUnit));
}

// The sum of two channels may reach 510; its half always fits a channel again.
std::uint8_t Average(std::uint8_t a, std::uint8_t b)
{
    return static_cast<std::uint8_t>(RoundHalfToEven((a + b) / 2.0));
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
    return mixed.red + GreenUnit * mixed.green + BlueUnit * mixed.blue;
}
