#pragma once

#include <QImage>
#include <QString>

#include <filesystem>

// A picture read from a file, or, when it could not be read, why not.
struct LoadedPicture
{
    QImage picture;  // null when the load failed
    QString failure; // a message naming the file, the reason and what would mend it; empty on success
};

// Reads the picture in the file at path: a BMP, PNG, JPEG or GIF file, told by its content,
// not by its name.
// - The picture is in Format_ARGB32 where it has an alpha channel, and in Format_RGB32
//   otherwise.
// - The file is read into memory once, and checked and decoded there. A file that shrinks or
//   grows while it is read is refused.
// - Nothing goes to standard error. A failure is the one line of its message: the one reason
//   why, and what would mend it.
// - The path is in the system's own form (programpaths.h says why). The message shows it
//   readably, whatever bytes it holds.
LoadedPicture LoadPicture(const std::filesystem::path &path);
// The same for a path as Qt gives it, from QDir or QTemporaryDir say.
LoadedPicture LoadPicture(const QString &path);
