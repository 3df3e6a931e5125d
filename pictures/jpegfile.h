#pragma once

#include "decodedpicture.h"

#include <QByteArrayView>

// Decodes the JPEG file whose bytes are file with libjpeg (libjpeg-turbo), into a picture of
// 32 bits a point; CMYK and YCCK pictures as Adobe's programs write them, with inverted inks.
// The file is damaged when libjpeg reports an error, when it warns that points were made up
// (the data ran out or was corrupt, see IsDamageWarning in jpegfile.cpp), and when a
// progressive file's scans end, at its end marker, before every point is whole. Stray bytes
// before a marker are no damage: every point decodes all the same. A 12-bit JPEG, or a
// lossless or hierarchical one, which libjpeg62-turbo does not decode, is refused as a kind
// of JPEG that the program does not read.
DecodedPicture DecodeJpeg(QByteArrayView file);
