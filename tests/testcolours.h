#pragma once

#include <colourword.h>

// White as a colour word: what a picture box shows where nothing was drawn into it.
inline constexpr ColourWord White = 0x00FFFFFF;
