#include "loadingsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

QString WrittenTo(const QTemporaryDir &directory, const QByteArray &content, const QString &name)
{
    const QString path = directory.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

namespace {

// What the loader asks the user to do after a reason, by the reason's first words: the first
// row that the reason starts with. %1 stands for the file's path.
struct MendingAfter
{
    const char *reasonStart;
    const char *mending;
};

constexpr MendingAfter Mendings[] = {
    {"the file does not exist.", "Put a BMP, PNG, JPEG or GIF picture at %1."},
    {"the file is empty.", "Put a BMP, PNG, JPEG or GIF picture at %1."},
    {"it is not a picture that this program can read", "Put a BMP, PNG, JPEG or GIF picture at %1."},
    {"it is a directory", "Put a BMP, PNG, JPEG or GIF picture file in its place at %1."},
    {"it is not a regular file", "Put a BMP, PNG, JPEG or GIF picture file in its place at %1."},
    {"the file cannot be reached", "Put a BMP, PNG, JPEG or GIF picture file in its place at %1."},
    {"the file cannot be read (permission denied)",
     "Give yourself permission to read %1, or put there a picture that you may read."},
    {"the file cannot be read", "Check the disk that holds %1, or put a copy of the picture there."},
    {"the file changed while it was read", "Start the program again once %1 is written in full."},
    {"the file is too large", "Put a smaller picture at %1."},
    {"the picture is too large", "Put a smaller picture at %1."},
    {"there is not enough memory", "Close other programs to free memory, or put a smaller picture at %1."},
    {"the picture is damaged", "Put a whole, undamaged copy of the picture at %1."},
    {"it is a picture of another format", "Save the picture as BMP, PNG, JPEG or GIF at %1."},
    {"it is ", "Save the picture again, as this program reads it, at %1."},
};

} // namespace

QString Failure(const QString &path, const QString &reason)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    QString mending;
    for (const MendingAfter &after : Mendings) {
        if (reason.startsWith(QLatin1String(after.reasonStart))) {
            mending = QLatin1String(after.mending).arg(shownPath);
            break;
        }
    }
    return FailureStart(path, reason) + QLatin1Char(' ') + mending;
}

QString FailureStart(const QString &path, const QString &reasonStart)
{
    return QStringLiteral("Cannot load the picture %1: %2").arg(QDir::toNativeSeparators(path), reasonStart);
}

const QString Damaged = QStringLiteral("the picture is damaged (cut short or inconsistent).");

ChildLoad LoadInChild(const QString &path, int memoryMiB, const QStringList &variables)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("65"));
    for (const QString &variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    // Under AddressSanitizer, an allocation that the limit refuses returns null as it does
    // without it, instead of ending the child.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":allocator_may_return_null=1"));
    // Qt warns on standard error without a runtime directory of the user's own.
    const QTemporaryDir runtimeDirectory;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory.path());
    child.setProcessEnvironment(environment);
    // As text, so that a line ends in '\n' alone on Windows as well.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--load-in-child"), path, QString::number(memoryMiB)},
                QIODevice::ReadOnly | QIODevice::Text);
    // A bound on waiting, so that a child blocked on opening a pipe fails the test instead of
    // stalling it.
    ChildLoad load;
    load.ended = child.waitForFinished(60'000) && child.exitStatus() == QProcess::NormalExit;
    if (!load.ended)
        child.kill();
    child.waitForFinished();
    load.exitCode = child.exitCode();
    load.standardError = QString::fromLocal8Bit(child.readAllStandardError());
    load.standardOutput = QString::fromLocal8Bit(child.readAllStandardOutput());
    return load;
}
