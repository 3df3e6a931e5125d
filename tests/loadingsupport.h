#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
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

// What a child process that loads a file writes, on standard error as the program does and
// on standard output, and how it ends.
struct ChildLoad
{
    bool ended = false;
    int exitCode = -1;
    QString standardError;
    QString standardOutput;
};

// Loads path in a child process that runs this test program with the arguments
// "--load-in-child PATH MEMORY_MIB", which its main answers, with its address space allowed
// to grow by no more than memoryMiB beyond what it holds then, unless that is 0, and with the
// environment's variables as given besides. Any warning on Qt's message channel ends the
// child (QT_FATAL_WARNINGS), and glibc fills what it allocates with a pattern
// (MALLOC_PERTURB_), so that memory read before it is written shows.
ChildLoad LoadInChild(const QString &path, int memoryMiB = 0, const QStringList &variables = {});
