#pragma once

#include "colourword.h"

// The colour of one blended point: each channel is the average of the first and second
// colours' channels, a half going to the even neighbour. A word that is not a real colour
// counts its channels as 0 where they cannot be taken from it as a number (mixcolors.cpp
// says why): the invalid colour, and any word with its top bit set, count as black; any
// other word with a non-zero top byte keeps only its red. So a point that a picture does
// not show counts as black. Never fails.
ColourWord MixColors(ColourWord first, ColourWord second);
