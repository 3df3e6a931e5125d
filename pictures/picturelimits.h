#pragma once

#include <QtGlobal>

// The limits on what a load may take: one on the file, two on the picture, two on the memory
// of its decoding. Two decoders also limit their work, in their own files: a JPEG's passes over
// its blocks (jpegfile.cpp) and a GIF's decoding work for each point (giffile.cpp).

// The largest file the program reads (pictureloading.cpp).
// - It holds the points of any picture within the limit, as the usual encoders write them
//   (compression may make a file larger still). The largest, a PNG of 16-bit channels
//   with alpha stored without compression, takes eight bytes a point and a little more: about
//   800 MB.
// - A larger file may hold bytes that are no points of its first picture (a long GIF
//   animation, PNG chunks that are skipped, a BMP whose points start far in). It is refused
//   all the same, rather than read into memory to find out.
inline constexpr qint64 MaxFileBytes = 1'000'000'000;

// The most points a picture may have.
// - Each decoder checks the size in the header before it allocates any points.
// - The loader checks the decoded picture once more (pictureloading.cpp).
// - At four bytes a point, a picture then takes at most 400 MB, besides the file's bytes.
// - Showing it takes no more. A picture with alpha is composed over white in its own memory,
//   and the picture box shares it (OverWhite, in controls/picturebox.h).
inline constexpr qint64 MaxPicturePixels = 100'000'000;

// The widest picture, as wide as a GIF can be.
// A decoder keeps a row or two of the file's points besides the picture, at up to eight bytes
// a point (libpng). At this width those rows take about a megabyte. Two rows of a picture of
// the pixel limit in a single row would take more than a gigabyte.
inline constexpr qint64 MaxPictureWidth = 65'535;

// The most memory a decoding takes, besides the file's bytes.
// It holds the picture and what its format cannot be decoded without. Only a JPEG of several
// scans needs more than its picture: it keeps its coefficients until the last scan
// (jpegfile.cpp). Its decoder weighs them with the picture before it allocates either, and
// refuses a file that would take more as too large, saying why. Every other decoder stays
// within this limit by the two above.
inline constexpr qint64 MaxDecodingBytes = 1'000'000'000;

// The share of MaxDecodingBytes kept for the libraries' rows and tables.
// The JPEG decoder leaves it unspent when it weighs the picture and the coefficients. It is
// ample for rows within MaxPictureWidth. The program does not measure what the libraries
// take; tst_formatbombs checks loads against this share.
inline constexpr qint64 DecoderWorkingBytes = 32'000'000;
