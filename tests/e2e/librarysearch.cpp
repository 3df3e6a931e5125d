/*
 * Runs a copy of an executable among decoy libraries, then judges it by two signals: whether a
 * marker file appeared and which status the copy ended with. One temporary directory holds the
 * copy, the decoys and the marker, is also the working directory, and goes on return.
 */
#include "librarysearch.h"

#include "commands.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifndef ORVANE_MARKER_LIBRARY
#error "ORVANE_MARKER_LIBRARY must give the path of the library that marks its loading"
#endif

namespace {

constexpr int RunTimeoutMs = 60'000;

} // namespace

QString LibraryFromItsDirectoryFault(const QString &executable, int expectedExitCode,
                                     const QProcessEnvironment &environment)
{
    const QTemporaryDir workingDirectory;
    if (!workingDirectory.isValid())
        return workingDirectory.errorString();
    // QFile::copy keeps the permissions, so the copy can run.
    const QString copy = workingDirectory.filePath(QFileInfo(executable).fileName());
    if (!QFile::copy(executable, copy))
        return QStringLiteral("cannot copy %1 into %2").arg(executable, workingDirectory.path());
    // The loader looks for these exact names, so a decoy under another, such as libQt6Core.so,
    // would not be tried.
    for (const char *name : {"libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6", "libQt6Test.so.6"}) {
        if (!QFile::copy(QStringLiteral(ORVANE_MARKER_LIBRARY), workingDirectory.filePath(QLatin1String(name))))
            return QStringLiteral("cannot put the marking library in %1").arg(workingDirectory.path());
    }
    // The directory is new, so a file here after the run means that a decoy was loaded.
    const QString marker = workingDirectory.filePath(QStringLiteral("loaded"));
    QProcessEnvironment started = environment;
    started.insert(QStringLiteral("ORVANE_MARKER"), marker);

    const CommandRun run = RunCommand(copy, QStringList(), RunTimeoutMs, started, workingDirectory.path());
    // Comes before the status check because a decoy lacks Qt's symbols: the copy would probably
    // fail too, and its status alone would hide why.
    if (QFile::exists(marker))
        return QStringLiteral("%1 loaded a library from the directory it was started from").arg(executable);
    // A copy that fails before loading its libraries leaves no marker either; ending with 127
    // where 0 is expected, it is caught here.
    if (run.exitCode != expectedExitCode) {
        return QStringLiteral("%1 ended with status %2, not %3: %4")
            .arg(executable)
            .arg(run.exitCode)
            .arg(expectedExitCode)
            .arg(run.failure.isEmpty() ? QString::fromLocal8Bit(run.standardError) : run.failure);
    }
    return QString();
}
