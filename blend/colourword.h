#pragma once

#include <cstdint>

// A colour word holds one colour laid out as 0x00BBGGRR: red in bits 0-7, green in bits 8-15,
// blue in bits 16-23, and a top byte of 0 for every real colour. Arithmetic treats it as a
// signed 32-bit integer, so the invalid colour below is -1.
using ColourWord = std::int32_t;

// What a pixel read gives for a point that the picture does not show (0xFFFFFFFF). The name,
// in the style of a C macro, is the program's designed name for it, kept as it is.
inline constexpr ColourWord CLR_INVALID = -1;

inline constexpr ColourWord Black = 0x00000000;
inline constexpr ColourWord Blue = 0x00FF0000;
