#include "reproduciblebuild.h"

#include "commands.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <array>
#include <utility>

#ifndef ORVANE_SOURCE_DIRECTORY
#error "ORVANE_SOURCE_DIRECTORY must give the source tree, a git clone, whose last commit is built"
#endif
#ifndef ORVANE_CMAKE_COMMAND
#error "ORVANE_CMAKE_COMMAND must give the cmake that configured the build"
#endif
#ifndef ORVANE_CPACK_COMMAND
#error "ORVANE_CPACK_COMMAND must give the cpack of that cmake"
#endif

namespace {

constexpr int CloneTimeoutMs = 60'000;
// How far apart the two copies' sources are dated.
constexpr qint64 SourcesApartSeconds = 60;
// How much of a failed step's output to report.
constexpr qsizetype ReportedLines = 20;

// One copy of the sources, and where it is built.
struct Copy
{
    const char *sources;
    const char *build;
};

// The builds take the time of the last commit, which is what is tested, not one that the
// caller's environment sets; nor is anything installed elsewhere than the package asks.
QProcessEnvironment BuildEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SOURCE_DATE_EPOCH"));
    environment.remove(QStringLiteral("DESTDIR"));
    return environment;
}

// Dates every file under root the given time; returns what went wrong, or an empty string.
QString DateEveryFile(const QString &root, const QDateTime &time)
{
    for (QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
         files.hasNext();) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly) || !file.setFileTime(time, QFileDevice::FileModificationTime))
            return QStringLiteral("cannot date %1: %2").arg(file.fileName(), file.errorString());
    }
    return QString();
}

// Where two files first differ, or an empty string when they are the same byte for byte.
QString Difference(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1 and %2").arg(first, second);
    const QByteArray bytesA = a.readAll();
    const QByteArray bytesB = b.readAll();
    if (bytesA == bytesB)
        return QString();
    qsizetype offset = 0;
    while (offset < bytesA.size() && offset < bytesB.size() && bytesA.at(offset) == bytesB.at(offset))
        ++offset;
    return QStringLiteral("%1 (%2 bytes) and %3 (%4 bytes) differ from byte %5 on")
        .arg(first)
        .arg(bytesA.size())
        .arg(second)
        .arg(bytesB.size())
        .arg(offset);
}

// Runs one step of a build in the build's own environment; returns what went wrong, with the
// end of the step's output, where a build tells the cause, or an empty string.
QString RunStep(const QString &program, const QStringList &arguments, int timeoutMs,
                const QProcessEnvironment &environment)
{
    const QString failure = RunCommand(program, arguments, timeoutMs, environment).failure;
    const QStringList lines = failure.split(QLatin1Char('\n'));
    if (lines.size() <= ReportedLines + 1)
        return failure;
    return lines.first() + QStringLiteral("\n[...]\n") + lines.mid(lines.size() - ReportedLines).join(QLatin1Char('\n'));
}

} // namespace

QString BuildTwiceAndCompare(const QStringList &configureArguments, const QString &generator,
                             const QString &packagePattern, int timeoutMs)
{
    QTemporaryDir work;
    if (!work.isValid())
        return QStringLiteral("cannot make a directory: ") + work.errorString();
    const QProcessEnvironment environment = BuildEnvironment();
    const QString cmake = QStringLiteral(ORVANE_CMAKE_COMMAND);
    const QDateTime firstSourcesTime = QDateTime::currentDateTime().addSecs(-SourcesApartSeconds);
    const std::array copies = {Copy{"orvane", "build"}, Copy{"another-orvane", "elsewhere"}};
    QStringList packages;
    for (const Copy &copy : copies) {
        const QString sources = work.filePath(QLatin1String(copy.sources));
        const QString build = sources + QLatin1Char('/') + QLatin1String(copy.build);
        const QString output = work.filePath(QLatin1String(copy.sources) + QStringLiteral("-package"));
        QString failure = RunStep(QStringLiteral("git"),
                                  {QStringLiteral("clone"), QStringLiteral("--quiet"), QStringLiteral("--shared"),
                                   QStringLiteral(ORVANE_SOURCE_DIRECTORY), sources},
                                  CloneTimeoutMs, environment);
        if (failure.isEmpty() && packages.isEmpty())
            failure = DateEveryFile(sources, firstSourcesTime);
        const QList<std::pair<QString, QStringList>> steps = {
            {cmake, QStringList{QStringLiteral("-S"), sources, QStringLiteral("-B"), build, QStringLiteral("-G"),
                                QStringLiteral("Ninja")}
                        + configureArguments},
            {cmake, {QStringLiteral("--build"), build, QStringLiteral("--target"), QStringLiteral("orvane"),
                     QStringLiteral("sample_pictures"), QStringLiteral("package_files")}},
            {QStringLiteral(ORVANE_CPACK_COMMAND),
             {QStringLiteral("-G"), generator, QStringLiteral("--config"), build + QStringLiteral("/CPackConfig.cmake"),
              QStringLiteral("-B"), output}},
        };
        for (const auto &[program, arguments] : steps) {
            if (failure.isEmpty())
                failure = RunStep(program, arguments, timeoutMs, environment);
        }
        if (!failure.isEmpty()) {
            work.setAutoRemove(false);
            return failure;
        }
        const QStringList made = QDir(output).entryList({packagePattern}, QDir::Files);
        if (made.size() != 1) {
            return QStringLiteral("expected one package %1 in %2, found: %3")
                .arg(packagePattern, output, made.join(QLatin1Char(' ')));
        }
        packages << QDir(output).filePath(made.first());
    }
    const QString difference = Difference(packages.at(0), packages.at(1));
    if (!difference.isEmpty())
        work.setAutoRemove(false);
    return difference;
}
