// How the loader opens a picture file and names it: what the file is, told by the opened file
// itself and never by a look at its path before the opening; the true reason of each failure
// to open it; and a path of any bytes, found and shown readably.
#include "loadingsupport.h"
#include "systemcalls.h"

#include <pictureloading.h>
#include <programpaths.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif
#ifndef ORVANE_SWAP_LIBRARY
#error "ORVANE_SWAP_LIBRARY must give the path of the library that swaps a file as it is opened"
#endif

namespace {

// Generous, for a machine that runs many tests at once; the wait ends when the process does.
constexpr int ExitTimeoutMs = 30'000;

QByteArray Bitmap()
{
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes;
}

bool WriteAll(const std::filesystem::path &path, const QByteArray &content)
{
    std::ofstream file(path, std::ios::binary);
    return bool(file.write(content.constData(), content.size()));
}

// How a process ended, and what it wrote on standard error.
struct Ended
{
    bool ended = false;
    int exitCode = -1;
    QString standardError;
};

Ended Run(const QStringList &command, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1), QIODevice::ReadOnly | QIODevice::Text);
    Ended result;
    result.ended = process.waitForFinished(ExitTimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!result.ended) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// What opens every entry to every user, a directory's or an executable's.
constexpr QFileDevice::Permissions OpenToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                               | QFileDevice::ExeOther;

enum class Entry { LinkLoop, LinkIntoClosedDirectory, FileInClosedDirectory, LinkToNothing };

} // namespace

class tst_FileOpening : public QObject
{
    Q_OBJECT

private slots:
    void refusesAPipeSwappedInAsTheFileIsOpened_data();
    void refusesAPipeSwappedInAsTheFileIsOpened();
    void saysTheTrueReasonOfAFailedOpening_data();
    void saysTheTrueReasonOfAFailedOpening();
    void showsEveryByteOfAPath_data();
    void showsEveryByteOfAPath();
    void loadsFromADirectoryOfAnyBytes();
};

void tst_FileOpening::refusesAPipeSwappedInAsTheFileIsOpened_data()
{
    QTest::addColumn<QString>("swapped"); // the picture that a pipe takes the place of

    QTest::newRow("image1.bmp swapped for a pipe") << QStringLiteral("image1.bmp");
    QTest::newRow("image2.bmp swapped for a pipe") << QStringLiteral("image2.bmp");
}

void tst_FileOpening::refusesAPipeSwappedInAsTheFileIsOpened()
{
    QFETCH(QString, swapped);
    // The real program beside two good pictures; just before it opens one of them, the library
    // preloaded into it renames a pipe onto that picture, with no writer, whose opening for
    // reading would wait for one for ever.
    const QTemporaryDir directory;
    QVERIFY2(directory.isValid(), qPrintable(directory.errorString()));
    const QString program = directory.filePath(QStringLiteral("orvane"));
    QVERIFY(QFile::copy(QStringLiteral(ORVANE_EXECUTABLE), program));
    for (const QString &name : {QStringLiteral("image1.bmp"), QStringLiteral("image2.bmp")})
        QCOMPARE(WrittenTo(directory, Bitmap(), name), directory.filePath(name));
    const QString pipe = directory.filePath(QStringLiteral("pipe"));
    QVERIFY(MakeNamedPipe(pipe));
    const QString path = QFileInfo(directory.path()).canonicalFilePath() + QLatin1Char('/') + swapped;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVANE_SWAP_LIBRARY));
    environment.insert(QStringLiteral("ORVANE_SWAP_AT"), path);
    environment.insert(QStringLiteral("ORVANE_SWAP_IN"), pipe);
    // AddressSanitizer, where the program has it, wants to be the first library loaded.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    const QTemporaryDir runtimeDirectory;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory.path());

    const Ended run = Run({program}, environment);

    QVERIFY2(!QFile::exists(pipe) && QFileInfo::exists(path) && !QFileInfo(path).isFile(), "the pipe was never swapped in");
    QVERIFY2(run.ended, qPrintable(QStringLiteral("the program still waits %1 ms after its start, on the pipe; its "
                                                  "standard error: %2")
                                       .arg(ExitTimeoutMs)
                                       .arg(run.standardError)));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.standardError,
             Failure(path, QStringLiteral("it is not a regular file (but a device, a pipe or a socket).")) + QLatin1Char('\n'));
}

void tst_FileOpening::saysTheTrueReasonOfAFailedOpening_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a loop of symbolic links")
        << Entry::LinkLoop << QStringLiteral("the file cannot be reached (too many levels of symbolic links).");
    QTest::newRow("a link into a directory that may not be searched")
        << Entry::LinkIntoClosedDirectory << QStringLiteral("the file cannot be read (permission denied).");
    QTest::newRow("a file in a directory that may not be searched")
        << Entry::FileInClosedDirectory << QStringLiteral("the file cannot be read (permission denied).");
    QTest::newRow("a link to nothing") << Entry::LinkToNothing << QStringLiteral("the file does not exist.");
}

void tst_FileOpening::saysTheTrueReasonOfAFailedOpening()
{
    QFETCH(Entry, entry);
    QFETCH(QString, reason);
    // Loaded by a copy of this test program in a child process, as an unprivileged user when
    // the test runs as root, whom no permission keeps out: the directory and the copy must be
    // open to that user.
    const QTemporaryDir directory;
    QVERIFY2(directory.isValid(), qPrintable(directory.errorString()));
    QVERIFY(QFile::setPermissions(directory.path(), OpenToAll));
    const QString loader = directory.filePath(QStringLiteral("loader"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), loader));
    QVERIFY(QFile::setPermissions(loader, OpenToAll));
    const QString closed = directory.filePath(QStringLiteral("closed"));
    QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("closed")));
    QCOMPARE(WrittenTo(directory, Bitmap(), QStringLiteral("closed/picture.bmp")), closed + QStringLiteral("/picture.bmp"));
    // Readable, but not to be searched: no one but root may reach what it holds.
    QVERIFY(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    QString path = directory.filePath(QStringLiteral("image1.bmp"));
    switch (entry) {
    case Entry::LinkLoop:
        QVERIFY(QFile::link(directory.filePath(QStringLiteral("other.bmp")), path));
        QVERIFY(QFile::link(path, directory.filePath(QStringLiteral("other.bmp"))));
        break;
    case Entry::LinkIntoClosedDirectory:
        QVERIFY(QFile::link(closed + QStringLiteral("/picture.bmp"), path));
        break;
    case Entry::FileInClosedDirectory:
        path = closed + QStringLiteral("/picture.bmp");
        break;
    case Entry::LinkToNothing:
        QVERIFY(QFile::link(directory.filePath(QStringLiteral("nothing.bmp")), path));
        break;
    }

    QStringList command{loader, QStringLiteral("--load"), path};
    if (!WhyEveryFileIsReadable().isEmpty()) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP(qPrintable(WhyEveryFileIsReadable()));
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups")}
                  + command;
    }
    const Ended load = Run(command, QProcessEnvironment::systemEnvironment());
    // So that the temporary directory can go.
    QVERIFY(QFile::setPermissions(closed, OpenToAll));

    QVERIFY2(load.ended, qPrintable(command.join(QLatin1Char(' '))));
    QCOMPARE(load.standardError, Failure(path, reason) + QLatin1Char('\n'));
    QCOMPARE(load.exitCode, 1);
}

void tst_FileOpening::showsEveryByteOfAPath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ASCII") << QByteArray("/tmp/pictures/image1.bmp") << QStringLiteral("/tmp/pictures/image1.bmp");
    QTest::newRow("UTF-8 of two, three and four bytes")
        << QByteArray("/tmp/\xc3\xa9t\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x96\xbc") << QStringLiteral(u"/tmp/été/€/\U0001F5BC");
    QTest::newRow("a byte that begins no character") << QByteArray("/tmp/\xff/image1.bmp") << QStringLiteral("/tmp/\\xff/image1.bmp");
    QTest::newRow("a continuation byte alone") << QByteArray("/tmp/a\x80z") << QStringLiteral("/tmp/a\\x80z");
    QTest::newRow("Latin-1 é") << QByteArray("/tmp/caf\xe9") << QStringLiteral("/tmp/caf\\xe9");
    QTest::newRow("a character cut short") << QByteArray("/tmp/\xe2\x82/x") << QStringLiteral("/tmp/\\xe2\\x82/x");
    QTest::newRow("a slash in two bytes (overlong)") << QByteArray("/tmp/\xc0\xaf") << QStringLiteral("/tmp/\\xc0\\xaf");
    QTest::newRow("a euro sign in four bytes (overlong)")
        << QByteArray("/tmp/\xf0\x82\x82\xac") << QStringLiteral("/tmp/\\xf0\\x82\\x82\\xac");
    QTest::newRow("a surrogate") << QByteArray("/tmp/\xed\xa0\x80") << QStringLiteral("/tmp/\\xed\\xa0\\x80");
    QTest::newRow("past U+10FFFF") << QByteArray("/tmp/\xf4\x90\x80\x80") << QStringLiteral("/tmp/\\xf4\\x90\\x80\\x80");
}

void tst_FileOpening::showsEveryByteOfAPath()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, shown);

    QCOMPARE(ReadablePath(std::filesystem::path(path.toStdString())), shown);
}

void tst_FileOpening::loadsFromADirectoryOfAnyBytes()
{
    const QTemporaryDir directory;
    QVERIFY2(directory.isValid(), qPrintable(directory.errorString()));
    const std::filesystem::path inside = std::filesystem::path(QFile::encodeName(directory.path()).toStdString()) / "\xff\xfe";
    QVERIFY(std::filesystem::create_directory(inside));
    QVERIFY(WriteAll(inside / "image1.bmp", Bitmap()));

    const LoadedPicture loaded = LoadPicture(inside / "image1.bmp");
    QCOMPARE(loaded.failure, QString());
    QCOMPARE(loaded.picture.size(), QSize(100, 50));
    QCOMPARE(LoadPicture(inside / "image2.bmp").failure,
             Failure(QStringLiteral("%1/\\xff\\xfe/image2.bmp").arg(directory.path()), QStringLiteral("the file does not exist.")));
    // QTemporaryDir cannot name what it holds there.
    QVERIFY(std::filesystem::remove_all(inside) == 2);
}

int main(int argc, char *argv[])
{
    // The child: loads the file, its path as bytes, as the program does at start, and says why
    // it cannot on standard error.
    if (argc == 3 && qstrcmp(argv[1], "--load") == 0) {
        const LoadedPicture loaded = LoadPicture(std::filesystem::path(argv[2]));
        if (loaded.picture.isNull()) {
            std::fprintf(stderr, "%s\n", qPrintable(loaded.failure));
            return 1;
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    tst_FileOpening test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileopening.moc"
