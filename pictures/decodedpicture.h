#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <climits>
#include <optional>
#include <utility>

// What every decoder of pictures/ shares, in three groups: the limits on what a load may take,
// what a decoder hands back (DecodedPicture), and the making of the picture it decodes into
// (NewPicture, and OverWhite for showing it).

// The limits on what a load may take: two on the picture, two on its decoding.

// The most points a picture may have.
// - Each decoder checks the header's size against it before it allocates any points; the
//   loader checks the decoded picture once more (pictureloading.cpp).
// - At four bytes a point, a picture takes at most about 400 MB, besides the file's bytes.
// - The picture box shares the picture, so showing it takes no more. A picture with an alpha
//   channel is first composed over white in that same memory (OverWhite).
inline constexpr qint64 MaxPicturePixels = 100'000'000;

// The widest picture, as wide as a GIF can be. A decoder keeps a row or two of the file's
// points besides the picture (libpng up to eight bytes a point): rows of at most this width
// keep that to about a megabyte, where two rows of a picture of the pixel limit in one row
// would take more than a gigabyte.
inline constexpr qint64 MaxPictureWidth = 65'535;

// The most memory a decoding takes besides the file's bytes: the picture and what its format
// cannot be decoded without. Only a JPEG of several scans needs more than its picture (its
// coefficients, jpegfile.cpp), and its decoder refuses one that would need more than this as
// too large, saying why; every other decoder stays within it by the two limits above.
inline constexpr qint64 MaxDecodingBytes = 1'000'000'000;

// The share of MaxDecodingBytes left for the libraries' rows and tables. The program does not
// measure it (tst_formatbombs does): the JPEG decoder leaves this much of the limit unspent
// when it weighs the coefficients, ample for rows within MaxPictureWidth.
inline constexpr qint64 DecoderWorkingBytes = 32'000'000;

// What a decoder made of a file's bytes: the picture, or the one reason why there is none.
struct DecodedPicture
{
    enum class Outcome {
        Decoded,
        Damaged,     // cut short or inconsistent
        TooLarge,    // more points than MaxPicturePixels, wider than MaxPictureWidth, or more work or memory
        OutOfMemory, // a picture of its size, or the decoder's own memory, could not be allocated
        KindNotRead, // a format, or a kind of a format, that the program does not read
    };

    QImage picture{};
    Outcome outcome = Outcome::Decoded;
    // Damaged: what is wrong, in the decoder's own words where they help ("CRC error"), empty
    // where nothing more can be said. KindNotRead: what the picture is, and what the program
    // reads instead ("a 12-bit JPEG picture; this program reads only 8-bit JPEG pictures").
    // TooLarge for its work or memory: the picture, and what it would take past which limit
    // ("a JPEG picture of 10000 x 10000 pixels in 442 scans, which go over its points 442
    // times, more than the limit of 16").
    QString detail{};
    QSize claimedSize{};    // TooLarge for its size: the size claimed, or the size decoded
    qint64 neededBytes = 0; // OutOfMemory: about how much the decoding needs; 0 where unknown

    static DecodedPicture Of(QImage picture) { return {.picture = std::move(picture)}; }
    static DecodedPicture Damaged(QString detail = {}) { return {.outcome = Outcome::Damaged, .detail = std::move(detail)}; }
    static DecodedPicture TooLargeInSize(QSize claimed) { return {.outcome = Outcome::TooLarge, .claimedSize = claimed}; }
    static DecodedPicture TooLargeToDecode(QString why) { return {.outcome = Outcome::TooLarge, .detail = std::move(why)}; }
    static DecodedPicture OutOfMemory(qint64 bytes) { return {.outcome = Outcome::OutOfMemory, .neededBytes = bytes}; }
    static DecodedPicture KindNotRead(QString kind) { return {.outcome = Outcome::KindNotRead, .detail = std::move(kind)}; }
};

// A refusal as too large when width x height points are more than the limit, or the width
// more than the widest, taken as 64-bit numbers so that no header value can overflow the
// product; nothing when they are within both. A negative or empty size passes here: each
// decoder turns it away as damaged.
inline std::optional<DecodedPicture> RefusedForSize(qint64 width, qint64 height)
{
    if (width * height <= MaxPicturePixels && width <= MaxPictureWidth)
        return std::nullopt;
    // The claimed size as a QSize can hold it, for the message.
    const auto held = [](qint64 side) { return int(qMin<qint64>(side, INT_MAX)); };
    return DecodedPicture::TooLargeInSize(QSize(held(width), held(height)));
}

// The bytes that a row of points takes, in a QImage and in a BMP file's pixel data alike:
// both pad each row to a whole number of 32-bit words.
inline qint64 RowBytes(qint64 points, int bitsPerPoint)
{
    return (points * bitsPerPoint + 31) / 32 * 4;
}

// How many bytes a picture of this size and format takes.
inline qint64 PictureBytes(QSize size, QImage::Format format)
{
    return RowBytes(size.width(), QImage::toPixelFormat(format).bitsPerPixel()) * size.height();
}

// A picture of the size and format whose points are not set yet, or nothing where:
// - its memory cannot be had;
// - the size is empty, or a row would pass INT_MAX bytes, or Qt refuses the size (the
//   decoders, or their libraries, turn an empty size away first, and RefusedForSize keeps the
//   rest from happening).
// The memory is allocated here rather than by QImage itself, which reports a failed allocation
// on Qt's message channel as well as with a null picture: a failure is the loader's to tell,
// in its own line, whatever Qt's logging rules say.
std::optional<QImage> NewPicture(QSize size, QImage::Format format);

// The picture as a picture box shows it: a picture with alpha (in Format_ARGB32, as the
// decoders make it) composed over white into Format_RGB32, in its own memory, and an opaque
// one as it is (Format_RGB32 too, from every decoder), which the box shares rather than copies. The picture is taken by value so
// that one moved in, which nothing else shares, is composed where it lies: showing it then
// takes no memory more, and cannot fail for want of it.
QImage OverWhite(QImage picture);
