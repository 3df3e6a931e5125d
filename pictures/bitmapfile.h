#pragma once

#include "decodedpicture.h"

#include <QByteArrayView>
#include <QSize>

#include <array>
#include <optional>

// The program reads BMP files itself, headers and points alike: the format has no reference
// library, and Qt's reader has changed what it makes of the same file from one release to the
// next. bitmapfile.cpp holds the layout of the headers, as named fields at named offsets.

// What a BMP file's headers say, as far as the decoder uses it.
struct BitmapHeader
{
    QSize size;
    bool topDown = false; // a negative height: the top row comes first in the file
    int bitsPerPixel = 0; // 1, 4 or 8 (colour indices), 16, 24 or 32
    quint32 compression = 0; // the file's own field: none, RLE8, RLE4 or bit fields
    // The colour table, for 8 bits a pixel or fewer: where it starts, how many colours it
    // lists (up to 256, whatever the depth) and how many bytes each takes.
    qint64 colourTableOffset = 0;
    int colourCount = 0;
    int colourBytes = 0;
    // For 16 and 32 bits, the bits of a pixel that hold red, green, blue and alpha, each one
    // run of bits inside the pixel, none overlapping another: the file's own with bit fields,
    // the format's fixed ones without (see bitmapfile.cpp). A zero colour mask gives that
    // channel 0; a zero alpha mask makes the picture opaque.
    std::array<quint32, 4> masks{};
    // Where the headers, with the masks after them and the colour table, end, and where the
    // pixel data begins: at the file header's offset, or right after the headers where that
    // offset points back into them.
    qint64 headersEnd = 0;
    qint64 pixelDataOffset = 0;
};

// The headers of the BMP file whose bytes are file; nothing where they are damaged: too short
// for their fields, an information header of a size other than 12, 40, 64, 108 or 124
// bytes, a depth, a compression or a plane count that the format does not have, more than
// 256 colours, or masks that break the rules above. Whether the file holds all the headers
// up to headersEnd is DecodeBitmap's to check, after the size.
std::optional<BitmapHeader> ReadBitmapHeader(QByteArrayView file);

// Decodes the BMP file whose bytes are file, in one pass, into a picture of 32 bits a point
// (with alpha where the file has an alpha mask), which is all the memory it takes besides the
// file's bytes. Every point that the file defines shows as it defines it, and every other
// point is black: those of pixel data cut short (a row cut through keeps its whole points),
// of run-length data that ends early or skips points with a delta or an end of line, and
// all of them where the pixel data starts at or past the file's end. A colour index past the
// colour table shows black, and a channel of n bits is stretched to 0..255 as
// v x 255 / (2^n - 1), rounded to the nearest.
DecodedPicture DecodeBitmap(QByteArrayView file);
