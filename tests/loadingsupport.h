#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// What the tests of picture loading share.

// Writes content into a file of directory under name; its path, or an empty one when the file
// cannot be written.
QString WrittenTo(const QTemporaryDir &directory, const QByteArray &content,
                  const QString &name = QStringLiteral("image1.bmp"));

// The loader's message for a file at path that it cannot load for reason: the reason, then
// what the user can do about it.
QString Failure(const QString &path, const QString &reason);

// How the loader's message for a file at path starts when its reason starts so.
QString FailureStart(const QString &path, const QString &reasonStart);

// The reason for a file that is damaged.
extern const QString Damaged;
