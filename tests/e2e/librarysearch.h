#pragma once

#include <QProcessEnvironment>
#include <QString>

// Copies executable into a directory that holds, under the name of each Qt library, a library
// that writes a marker when it is loaded (markerlibrary.cpp), and starts the copy from
// there. The dynamic loader must take every library from where the system put
// it, never from the directory that a program starts from, nor from the one it lies in.
// Returns what went wrong: the marker written, or the copy ending otherwise than with
// expectedExitCode; empty when neither.
QString LibraryFromItsDirectoryFault(const QString &executable, int expectedExitCode,
                                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
