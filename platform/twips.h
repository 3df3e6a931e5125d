#pragma once

#include <picturesurface.h>

#include <QRect>
#include <QSize>

// Window geometry is given in twips. Qt's device-independent pixel is 1/96 inch at every
// display scale, the same 15 twips that the blend pass divides by, so one conversion serves
// the layouts and the picture boxes alike.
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
