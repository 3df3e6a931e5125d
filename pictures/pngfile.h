#pragma once

#include "decodedpicture.h"

#include <QByteArrayView>

// Decodes the PNG file whose bytes are file with libpng, into a picture of 32 bits a point,
// with alpha where the file has it (an alpha channel, or a transparent colour), 16-bit
// channels rounded to 8 bits. The file is damaged when libpng reports an error, which it does
// for a file cut short, a critical chunk whose CRC is wrong or compressed data that does not
// decompress, and when its points index colours past its palette. What libpng warns of, the
// ancillary chunks that it ignores (a colour profile, a text chunk whose CRC is wrong), does
// not count: the points are whole without them.
DecodedPicture DecodePng(QByteArrayView file);
