#pragma once

#include "colourword.h"

#include <cstdint>

// The size of a twip, the unit of all window geometry: 1/1440 inch, so 15 twips make a pixel
// of a 96 dots-per-inch display. The blend pass takes a pixel to be 15 twips whatever the
// display.
//
// Why a surface reports its size in twips: the program's windows are laid out in twips, and
// the engine asks a surface for its size in the unit of that layout. The pass turns the
// size back into points itself, by this fixed divisor, in single precision, and walks while
// the point's number is below that bound; that walk is the program's defined behaviour, kept
// as it is (blendpictures.cpp). A picture box of w pixels reports 15 x w twips, exactly
// (controls/picturebox.cpp), so the pass walks w columns.
inline constexpr int TwipsPerPixel = 15;

// A picture box as the blending engine sees it: a size in twips, and single points read and
// written at pixel coordinates counted from its top-left corner.
class PictureSurface
{
public:
    virtual ~PictureSurface() = default;

    virtual float widthInTwips() const = 0;
    virtual float heightInTwips() const = 0;

    // The colour of the box at (x, y), or CLR_INVALID for a point that its window does not
    // show: outside the box or beyond the edge of a container of it, or hidden beneath a
    // control in front of it. Whether the window itself is on screen does not count: a box
    // whose window is hidden, minimized or covered by another window still gives its colours.
    virtual ColourWord readPixel(std::int32_t x, std::int32_t y) const = 0;
    // Shows colour at (x, y), on screen by the next frame of the display; a point outside
    // the box is ignored.
    virtual void writePixel(std::int32_t x, std::int32_t y, ColourWord colour) = 0;
};
