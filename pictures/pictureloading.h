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
// not by its name. The file is read into memory once, and checked and decoded there, so that
// a file that changes meanwhile can only be refused. Nothing goes to standard error: a failure
// is the one line of its message, with the one reason why and what would mend it. The path is
// in the system's own form (programpaths.h says why), and the message shows it readably,
// whatever bytes it holds.
LoadedPicture LoadPicture(const std::filesystem::path &path);
// The same for a path as Qt gives it, from QDir or QTemporaryDir say.
LoadedPicture LoadPicture(const QString &path);
