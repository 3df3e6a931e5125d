#pragma once

#include "decodedpicture.h"

#include <QByteArrayView>

// Decodes the JPEG file whose bytes are file with libjpeg (libjpeg-turbo), into a picture of
// 32 bits a point; CMYK and YCCK pictures as Adobe's programs write them, with inverted inks.
// The file is damaged when libjpeg reports an error, when it warns that points were made up
// (the data ran out or was corrupt, see IsDamageWarning in jpegfile.cpp), and when a file of
// several scans (a progressive one, or one with a scan for each component) ends, at its end
// marker, before every point is whole. Stray bytes before a marker are no damage: every point
// decodes all the same. A lossless or hierarchical JPEG, or one of samples of other than 8
// bits, told from its frame marker before anything is decoded, and one of two colour
// components or more than four, which libjpeg turns into no colours, are refused as kinds of
// JPEG that the program does not read. A file whose scans would go over its blocks more than
// 16 times, or whose picture and coefficients would take more than MaxDecodingBytes leaves to
// them, is refused as too large before any scan is decoded.
//
// What cannot be told is an arithmetic-coded file cut inside its compressed points and given
// a marker after them: arithmetic coding lets the points end at a marker, the rest taken as
// zeros (encoders leave out the zero bytes that would end them), so libjpeg decodes such a
// file as whole, without a word.
DecodedPicture DecodeJpeg(QByteArrayView file);
