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

QString Failure(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot load the picture %1: %2").arg(QDir::toNativeSeparators(path), reason);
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
