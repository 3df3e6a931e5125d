// Where the program starts from: a directory whose name is not UTF-8, which it must find and
// load its pictures from, and name readably when one cannot be loaded; and a directory, its own
// and the one it starts from, that holds libraries of the names that it needs, which it must not
// load.
#include "commands.h"
#include "desktop.h"
#include "librarysearch.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif
#ifndef ORVANE_TEST_PROGRAM
#error "ORVANE_TEST_PROGRAM must give the path of a test program of the build"
#endif

namespace {

QByteArray Encoded(const QImage &picture)
{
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

// A copy of the program beside two pictures, in a directory whose name holds bytes that are no
// UTF-8, reached through a link of a plain name (a QProcess can start no other). QTemporaryDir
// cannot name what it holds, so the directory goes with this object.
class ProgramInDirectoryOfAnyBytes
{
public:
    explicit ProgramInDirectoryOfAnyBytes(const QByteArray &second)
    {
        const std::filesystem::path parent = QFile::encodeName(QFileInfo(m_parent.path()).canonicalFilePath()).toStdString();
        m_directory = parent / "pictures\xff\xfe";
        std::error_code error;
        std::filesystem::create_directory(m_directory, error);
        if (!error)
            std::filesystem::copy_file(ORVANE_EXECUTABLE, m_directory / "orvane", error);
        if (!error)
            std::filesystem::create_symlink(m_directory / "orvane", parent / "orvane", error);
        m_ready = !error && WriteAll(m_directory / "image1.bmp", Encoded(ProgramOnScreen::first()))
                  && WriteAll(m_directory / "image2.bmp", second);
    }
    ~ProgramInDirectoryOfAnyBytes()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_directory, ignored);
    }

    bool ready() const { return m_ready; }
    // The link to start.
    QString link() const { return m_parent.filePath(QStringLiteral("orvane")); }
    QString workingDirectory() const { return m_parent.path(); }
    // The directory as the program must name it: the bytes that are no UTF-8 as \xNN.
    QString shownDirectory() const
    {
        return QFileInfo(m_parent.path()).canonicalFilePath() + QStringLiteral("/pictures\\xff\\xfe");
    }

private:
    QTemporaryDir m_parent;
    std::filesystem::path m_directory;
    bool m_ready = false;
};

} // namespace

class tst_StartingPlace : public QObject
{
    Q_OBJECT

private slots:
    void loadsItsPicturesFromADirectoryOfAnyBytes();
    void namesADirectoryOfAnyBytesReadably();
    void loadsNoLibraryFromItsDirectory_data();
    void loadsNoLibraryFromItsDirectory();
};

void tst_StartingPlace::loadsItsPicturesFromADirectoryOfAnyBytes()
{
    ProgramInDirectoryOfAnyBytes program(Encoded(ProgramOnScreen::second()));
    QVERIFY(program.ready());

    RunningProgram running(program.link(), program.workingDirectory());
    QString failure;
    const std::optional<XWindows::WindowId> window = running.waitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure + QStringLiteral("; standard error: ") + running.standardError()));
    MainWindowOnScreen onScreen(*window, 1);
    failure = onScreen.waitForClientArea(ProgramOnScreen::first());
    QVERIFY2(failure.isEmpty(), qPrintable(failure + QStringLiteral("; standard error: ") + running.standardError()));
    failure = running.closeAndWaitForSuccess(*window);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_StartingPlace::namesADirectoryOfAnyBytesReadably()
{
    // The first picture loads, the second is none: the program has found its own directory, and
    // names the second picture in it.
    ProgramInDirectoryOfAnyBytes program("no picture");
    QVERIFY(program.ready());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Where no one could dismiss a message box, the program writes its line and ends.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const CommandRun run = RunCommand(program.link(), QStringList(), RunningProgram::ExitTimeoutMs, environment,
                                      program.workingDirectory());

    QVERIFY2(run.exitCode == 1, qPrintable(run.failure));
    const QString standardError = QString::fromLocal8Bit(run.standardError);
    const QString named = QStringLiteral("Cannot load the picture %1/image2.bmp: ").arg(program.shownDirectory());
    QVERIFY2(standardError.startsWith(named), qPrintable(standardError));
}

void tst_StartingPlace::loadsNoLibraryFromItsDirectory_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<int>("exitCode");

    // Beside no pictures, the program says so and ends, on the offscreen platform at once.
    QTest::newRow("the built program") << QStringLiteral(ORVANE_EXECUTABLE) << 1;
    QTest::newRow("a test program") << QStringLiteral(ORVANE_TEST_PROGRAM) << 0;
}

void tst_StartingPlace::loadsNoLibraryFromItsDirectory()
{
    QFETCH(QString, executable);
    QFETCH(int, exitCode);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const QString fault = LibraryFromItsDirectoryFault(executable, exitCode, environment);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_StartingPlace test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_startingplace.moc"
