#pragma once

#include <QImage>
#include <QString>

// The largest picture the program loads, in pixels. Loading a BMP takes at most three copies
// of four bytes a pixel (two decodings and their result, which the picture box then shares),
// so this bounds a load at about 1.2 GB; other formats take less.
inline constexpr qint64 MaxPicturePixels = 100'000'000;

// A picture read from a file, or, when it could not be read, why not.
struct LoadedPicture
{
    QImage picture;  // null when the load failed
    QString failure; // a message naming the file and the reason; empty on success
};

// Reads the picture in the file at path. Its format is found from the file's content, not
// from its name.
LoadedPicture LoadPicture(const QString &path);
