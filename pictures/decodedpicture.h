#pragma once

#include "picturelimits.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <climits>
#include <optional>
#include <utility>
#include <variant>

// What a decoder hands back to the loader (DecodedPicture), and the making of the picture it
// decodes into (NewPicture). The limits of a load are in picturelimits.h.

// A decoder's outcome is one of the six structs below. Each holds only what the loader needs
// to say it, so nothing can be read that the outcome did not set. The loader turns each one
// into its picture or its message (pictureloading.cpp).

// The file decoded into its picture, 32 bits a point.
struct Decoded
{
    // Made from a picture only, never a null one. This is the first outcome, so a
    // DecodedPicture cannot be made without naming its outcome: DecodedPicture{} does not
    // compile.
    explicit Decoded(QImage decoded)
        : picture(std::move(decoded))
    {
        Q_ASSERT(!picture.isNull());
    }

    QImage picture;
};

// The file is cut short or inconsistent.
struct Damaged
{
    // What is wrong, in the decoder's own words where they help ("CRC error"). Empty where
    // nothing more can be said.
    QString detail;
};

// The picture has more points than MaxPicturePixels, or is wider than MaxPictureWidth.
struct TooLargeInSize
{
    QSize claimed; // the size in the header, or the size decoded
};

// Decoding the file would take more work or memory than its decoder allows.
struct TooLargeToDecode
{
    // The picture, and what it would take past which limit ("a JPEG picture of 10000 x 10000
    // pixels in 442 scans, which go over its points 442 times, more than the limit of 16").
    QString why;
};

// The memory for the picture, or the decoder's own, could not be allocated.
struct OutOfMemory
{
    qint64 neededBytes = 0; // about what the decoding needs; 0 where the decoder cannot tell
};

// A format, or a kind of a format, that the program does not read.
struct KindNotRead
{
    // What the picture is, and what the program reads instead ("a 12-bit JPEG picture; this
    // program reads only 8-bit JPEG pictures").
    QString kind;
};

using DecodedPicture = std::variant<Decoded, Damaged, TooLargeInSize, TooLargeToDecode, OutOfMemory, KindNotRead>;

// The refusal of a width x height that is over MaxPicturePixels or MaxPictureWidth; nothing
// when it is within both.
// - The numbers are 64-bit, so no value from a header can overflow the product.
// - An empty size no wider than MaxPictureWidth, or a negative width (a BMP header may give
//   one), passes here. Each decoder turns it away as damaged.
inline std::optional<TooLargeInSize> RefusedForSize(qint64 width, qint64 height)
{
    if (width * height <= MaxPicturePixels && width <= MaxPictureWidth)
        return std::nullopt;
    // A side past INT_MAX is kept at INT_MAX, the most that a QSize holds, for the message.
    const auto held = [](qint64 side) { return int(qMin<qint64>(side, INT_MAX)); };
    return TooLargeInSize{QSize(held(width), held(height))};
}

// The bytes that a row of points takes. A QImage and a BMP file's pixel data both pad each row
// to a whole number of 32-bit words.
inline qint64 RowBytes(qint64 points, int bitsPerPoint)
{
    return (points * bitsPerPoint + 31) / 32 * 4;
}

// The bytes that a picture of this size and format takes.
inline qint64 PictureBytes(QSize size, QImage::Format format)
{
    return RowBytes(size.width(), QImage::toPixelFormat(format).bitsPerPixel()) * size.height();
}

// A new picture of the size and format, its points not set yet. Nothing where
// - its memory cannot be had;
// - the size is empty, a row would take more than INT_MAX bytes, or Qt refuses the size.
//   (The decoders, or their libraries, turn an empty size away first, and RefusedForSize
//   keeps the rest from happening.)
// The memory is allocated here, not by QImage. QImage reports a failed allocation on Qt's
// message channel as well as with a null picture; the failure is the loader's to tell, in its
// own line, whatever Qt's logging rules say.
std::optional<QImage> NewPicture(QSize size, QImage::Format format);
