#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

// What the program reads of a BMP file's header itself: Qt's decoder does not report the size
// of a picture larger than it is willing to decode, nor how many bits each channel of a 16-bit
// picture has, nor where in the file it will look for the pixel data. The header is read the
// way Qt's decoder reads it, so that the two agree on every file.
struct BitmapHeader
{
    QSize size;
    bool topDown = false; // a negative height: the top row comes first in the file
    int bitsPerPixel = 0;
    quint32 compression = 0;
    // Where the file header, the information header, the colour masks that follow it and the
    // colour table end, and where the pixel data that the decoder reads begins.
    qint64 headersEnd = 0;
    qint64 pixelDataOffset = 0;
    // Red, green, blue and alpha, as many bits as each channel takes (0 for none).
    std::array<int, 4> channelBits{};
};

std::optional<BitmapHeader> ReadBitmapHeader(const QString &path);

// How many bytes a picture of this size and format takes.
qint64 PictureBytes(QSize size, QImage::Format format);

// A decoded picture, and the memory that its decoding takes at its peak, which the message
// of a failed allocation gives.
struct DecodedPicture
{
    QImage picture; // null when the file cannot be decoded
    qint64 peakBytes = 0;
    bool outOfMemory = false; // whether a picture for the decoding could not be allocated
};

// Decodes the BMP file at path, in format as Qt's header query gives it, leaving no point
// undefined: where the file's pixel data is cut short, or its run-length data ends early or
// skips points, the points it does not define come out black. A file that defines every
// point is decoded once, taking one picture of 32 bits a point (and one of its colour indices
// where it has them); any other file is decoded twice, taking a second decoded picture more.
DecodedPicture DecodeBitmap(const QString &path, const BitmapHeader &header, QImage::Format format);

// Qt decodes a channel of fewer than 8 bits by shifting it up, so that a 5-bit channel's full
// value 31 becomes 248 instead of 255. This stretches each such channel to the full range
// 0..255 instead, to the nearest whole number.
void ExpandShortChannels(QImage &picture, const std::array<int, 4> &channelBits);
