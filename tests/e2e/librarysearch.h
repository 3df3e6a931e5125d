#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Starts executable with arguments from a working directory that holds, under the name of each
// Qt library, a library that writes a marker when it is loaded (markerlibrary.cpp). The dynamic
// loader must take every library from where the system put it, never from the directory that
// the program happens to start from. Returns what went wrong: the marker written, or the
// program ending otherwise than with expectedExitCode; empty when neither.
QString LibraryFromWorkingDirectoryFault(const QString &executable, const QStringList &arguments, int expectedExitCode,
                                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
