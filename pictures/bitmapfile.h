#pragma once

#include "decodedpicture.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <array>
#include <optional>

// What the program reads of a BMP file's header itself: Qt's decoder does not report the size
// of a picture larger than it is willing to decode, nor how many bits each channel of a 16-bit
// picture has, nor where in the file it will look for the pixel data, and its header query
// gives one form a different format from the one its decoder makes. The header is read the
// way Qt's decoder reads it, so that the two agree on every file.
struct BitmapHeader
{
    QSize size;
    bool topDown = false; // a negative height: the top row comes first in the file
    int bitsPerPixel = 0;
    quint32 compression = 0;
    // The picture that Qt's decoder makes: 1 bit or 8 bits of colour indices, or 32 bits a
    // point, with alpha only for a version 4 or 5 header that gives an alpha mask.
    QImage::Format decodedFormat = QImage::Format_Invalid;
    // Where the file header, the information header, the colour masks that follow it and the
    // colour table end, and where the pixel data that the decoder reads begins.
    qint64 headersEnd = 0;
    qint64 pixelDataOffset = 0;
    // Red, green, blue and alpha, as many bits as each channel takes (0 for none).
    std::array<int, 4> channelBits{};
};

// The header of the BMP file whose bytes are file; nothing for a header that Qt's decoder
// refuses whatever size it gives.
std::optional<BitmapHeader> ReadBitmapHeader(QByteArrayView file);

// Decodes the BMP file whose bytes are file with Qt's decoder, leaving no point undefined:
// where the file's pixel data is cut short, or its run-length data ends early or skips
// points, the points that it does not define come out black. Qt's decoder reports such files
// as read and leaves those points as the memory held them. It also shifts a channel of fewer
// than 8 bits up instead of stretching it, so that white comes out 248, 248, 248; the points
// are stretched here to the full range.
//
// Every file is decoded twice at the most: once when it defines every point, taking one
// picture of 32 bits a point (and one of its colour indices where it has them); twice when it
// can leave points undefined, taking a second decoded picture more; not at all when its pixel
// data would start past its end, which leaves every point black.
DecodedPicture DecodeBitmap(QByteArrayView file);
