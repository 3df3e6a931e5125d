#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// What the tests of picture loading share.

// Writes content into a file of directory under name; its path, or an empty one when the file
// cannot be written.
QString WrittenTo(const QTemporaryDir &directory, const QByteArray &content,
                  const QString &name = QStringLiteral("image1.bmp"));

// The loader's message for a file at path that it cannot load for reason.
QString Failure(const QString &path, const QString &reason);

// The reason for a file that is damaged.
extern const QString Damaged;
