#pragma once

#include "decodedpicture.h"

#include <QByteArrayView>

// Decodes the JPEG file whose bytes are file with libjpeg (libjpeg-turbo), into a picture of
// 32 bits a point; CMYK and YCCK pictures as Adobe's programs write them, with inverted inks.
//
// The file is damaged when
// - libjpeg reports an error;
// - libjpeg warns that points were made up: the data ran out or was corrupt (see
//   IsDamageWarning in jpegfile.cpp);
// - a file of several scans (a progressive one, or one with a scan for each component) ends,
//   at its end marker, before every point is whole.
// Stray bytes before a marker are no damage: every point decodes all the same.
//
// Refused as a kind of JPEG that the program does not read, before anything is decoded:
// - a lossless or hierarchical JPEG, or one of samples of other than 8 bits, all told from
//   its frame marker;
// - one of two colour components or of more than four, which libjpeg turns into no colours.
//
// Refused as too large, before any scan is decoded:
// - a file whose scans would go over its blocks more than 16 times;
// - a file whose picture and coefficients would take more than MaxDecodingBytes leaves them.
//
// What cannot be told is an arithmetic-coded file cut inside its compressed points and given
// a marker after them: arithmetic coding lets the points end at a marker, the rest taken as
// zeros (encoders leave out the zero bytes that would end them), so libjpeg decodes such a
// file as whole, without a word.
DecodedPicture DecodeJpeg(QByteArrayView file);
