#pragma once

#include "decodedpicture.h"

#include <QByteArrayView>

// Decodes the PNG file whose bytes are file with libpng, into a picture of 32 bits a point,
// with alpha where the file has it (an alpha channel, or a transparent colour), 16-bit
// channels rounded to 8 bits. The file is damaged when libpng reports an error, which it does
// for a file cut short (a chunk that claims more bytes than the file holds among them), a
// critical chunk whose CRC is wrong and compressed data that does not decompress, and when its
// points index colours past its palette. The ancillary chunks but the transparency chunk (text, a
// colour profile, ...) are skipped unread, so that what they hold, or a CRC of theirs that is
// wrong, does not count: the points are whole without them.
DecodedPicture DecodePng(QByteArrayView file);
