#pragma once

#include <QImage>
#include <QString>

// The largest picture the program loads, in pixels. A file is decoded once into a picture of
// four bytes a pixel, which the picture box then shares (a BMP of colour indices takes one
// more byte a pixel for them while it loads); only a BMP that can leave points
// undefined (its pixel data cut short, or run-length data that skips points) is decoded a
// second time to find them. So this bounds a load at about 400 MB for a whole file and 800 MB
// for such a BMP (measured at 100 million pixels: 393 MiB and 779 MiB more at the peak).
inline constexpr qint64 MaxPicturePixels = 100'000'000;

// A picture read from a file, or, when it could not be read, why not.
struct LoadedPicture
{
    QImage picture;  // null when the load failed
    QString failure; // a message naming the file and the reason; empty on success
};

// Reads the picture in the file at path. Its format is found from the file's content, not
// from its name. What the picture decoders say meanwhile stays off standard error: a failure
// is the one line of its message.
LoadedPicture LoadPicture(const QString &path);
