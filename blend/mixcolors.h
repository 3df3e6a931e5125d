#pragma once

#include "colourword.h"

// The colour of one blended point: each channel is the average of the first and second
// colours' channels, a half going to the even neighbour. A word that is not a real colour
// (the invalid colour, or one with a non-zero top byte) gives up the channels it cannot
// supply as 0, so a point that a picture does not show counts as black. Never fails.
ColourWord MixColors(ColourWord first, ColourWord second);
