#pragma once

#include <colourword.h>

#include <QColor>
#include <QRgb>

// Qt keeps a colour as 0xAARRGGBB, the program as a colour word 0x00BBGGRR; these convert
// between the two. A colour word's top byte has no meaning for Qt and is dropped.
constexpr ColourWord ColourWordFromRgb(QRgb rgb)
{
    return qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16;
}

constexpr QRgb RgbFromColourWord(ColourWord colour)
{
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

inline QColor ColorFromColourWord(ColourWord colour)
{
    return QColor::fromRgb(RgbFromColourWord(colour));
}
