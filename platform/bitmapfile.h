#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

// What the program reads of a BMP file's header itself: Qt's decoder does not report the size
// of a picture larger than it is willing to decode, nor how many bits each channel of a 16-bit
// picture has.
struct BitmapHeader
{
    QSize size;
    int bitsPerPixel = 0;
    // Red, green, blue and alpha, as many bits as each channel takes (0 for none).
    std::array<int, 4> channelBits{};
};

std::optional<BitmapHeader> ReadBitmapHeader(const QString &path);

// Decodes the BMP file at path, size pixels in format as its header gives them, leaving no
// point undefined: where the file's pixel data is cut short, or its run-length data ends early
// or skips points, the points it does not define come out black. Null when the file cannot be
// decoded.
QImage DecodeBitmap(const QString &path, QSize size, QImage::Format format);

// Qt decodes a channel of fewer than 8 bits by shifting it up, so that a 5-bit channel's full
// value 31 becomes 248 instead of 255. This stretches each such channel to the full range
// 0..255 instead, to the nearest whole number.
void ExpandShortChannels(QImage &picture, const std::array<int, 4> &channelBits);
