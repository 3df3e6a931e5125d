#pragma once

#include "colourword.h"

#include <cstdint>

// The red, green and blue channels of one colour word. Each starts at 0, which a channel
// keeps when its value cannot be taken from the word.
struct ColourChannels
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The colour of one blended point: each channel is the average of the first and second
// colours' channels, a half going to the even neighbour. A word that is not a real colour
// (the invalid colour, or one with a non-zero top byte) gives up the channels it cannot
// supply as 0, so a point that a picture does not show counts as black. Never fails.
ColourWord MixColors(ColourWord first, ColourWord second);
