#pragma once

#include <QString>
#include <QStringList>

// Builds the sources' last commit twice, as a reproducible build must survive: each time in a
// clone of its own, under a name of its own and with a build directory of another name, the
// first clone's files dated a minute before the second's, and the second built after the
// first. Each build is configured with configureArguments, makes the program, its pictures and
// the files that install with it, and is packed by `cpack -G generator`, which makes one
// package whose name matches packagePattern (a wildcard such as "orvane_*.deb"). Returns how
// the two packages differ, or what went wrong, or an empty string when they are the same byte
// for byte. The builds are kept for inspection when they differ.
QString BuildTwiceAndCompare(const QStringList &configureArguments, const QString &generator,
                             const QString &packagePattern, int timeoutMs);
