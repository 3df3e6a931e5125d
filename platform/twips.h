#pragma once

#include <picturesurface.h>

#include <QRect>
#include <QSize>

// Window geometry is given in twips. Qt places widgets in device-independent pixels, which
// it multiplies by the display's scale factor into the device's own; by the desktops'
// convention (96 logical dots per inch at 100 % on X11 and Windows) such a pixel stands for
// 1/96 inch, 15 twips, the same divisor that the blend pass uses, so one conversion serves the
// layouts and the picture boxes alike. Whether a pixel is really 1/96 inch on a given screen
// does not matter to the program.
struct TwipsSize
{
    int width;
    int height;
};

struct TwipsRect
{
    int left;
    int top;
    int width;
    int height;
};

constexpr int PixelsFromTwips(int twips)
{
    return twips / TwipsPerPixel;
}

constexpr QSize PixelsFromTwips(TwipsSize size)
{
    return {PixelsFromTwips(size.width), PixelsFromTwips(size.height)};
}

constexpr QRect PixelsFromTwips(TwipsRect rect)
{
    return {PixelsFromTwips(rect.left), PixelsFromTwips(rect.top),
            PixelsFromTwips(rect.width), PixelsFromTwips(rect.height)};
}
