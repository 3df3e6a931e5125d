// Orvane as `cmake --install` lays it out. The build is installed under a prefix of the test's
// own; the test checks the tree and what desktops read of it, then starts the installed program
// through its link in bin, from a directory that has nothing to do with it, and uses it as a
// user would, in an X server of the test's own.
#include "commands.h"
#include "desktop.h"
#include "installedlayout.h"
#include "testsupport.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#ifndef ORVANE_BUILD_DIRECTORY
#error "ORVANE_BUILD_DIRECTORY must give the build directory to install from"
#endif
#ifndef ORVANE_CMAKE_COMMAND
#error "ORVANE_CMAKE_COMMAND must give the cmake that configured the build"
#endif

namespace {

constexpr int InstallTimeoutMs = 120'000;

} // namespace

class tst_Installed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void installsItsFiles_data();
    void installsItsFiles();
    void installsNothingElse();
    void passesTheDesktopChecks_data();
    void passesTheDesktopChecks();

    void runsThroughTheLinkFromAnywhere();

private:
    // The root that the tree is installed under, with the prefix <root>/usr.
    QTemporaryDir m_root;
};

void tst_Installed::initTestCase()
{
    QVERIFY2(m_root.isValid(), qPrintable(m_root.errorString()));
    // A DESTDIR from the caller's environment would put the tree elsewhere.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DESTDIR"));
    const CommandRun install = RunCommand(QStringLiteral(ORVANE_CMAKE_COMMAND),
                                          {QStringLiteral("--install"), QStringLiteral(ORVANE_BUILD_DIRECTORY),
                                           QStringLiteral("--prefix"), m_root.filePath(QStringLiteral("usr"))},
                                          InstallTimeoutMs, environment);
    QVERIFY2(install.failure.isEmpty(), qPrintable(install.failure));
}

void tst_Installed::installsItsFiles_data()
{
    AddInstalledFileRows();
}

void tst_Installed::installsItsFiles()
{
    QFETCH(QString, path);
    QFETCH(InstalledKind, kind);
    const QString fault = InstalledFileFault(m_root.path(), path, kind);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_Installed::installsNothingElse()
{
    const QStringList unexpected = UnexpectedFiles(m_root.path());
    QVERIFY2(unexpected.isEmpty(),
             qPrintable(QStringLiteral("installed as well: ") + unexpected.join(QStringLiteral(", "))));
}

void tst_Installed::passesTheDesktopChecks_data()
{
    AddDesktopCheckRows();
}

void tst_Installed::passesTheDesktopChecks()
{
    QFETCH(DesktopCheck, check);
    const QString fault = DesktopCheckFault(m_root.path(), check);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The program must load the pictures beside its executable, which it finds through the link:
// not those in its working directory, nor any beside the link.
void tst_Installed::runsThroughTheLinkFromAnywhere()
{
    const QDir programDirectory(m_root.filePath(QStringLiteral("usr/lib/orvane")));
    const QSize size(100, 50);
    for (const auto &[name, seed] : {std::pair("image1.bmp", 11), std::pair("image2.bmp", 12)})
        QVERIFY(Pattern(size, seed).save(programDirectory.filePath(QLatin1String(name)), "BMP"));
    // What the program gets is what decodes from the files.
    const QImage first(programDirectory.filePath(QStringLiteral("image1.bmp")));
    const QImage second(programDirectory.filePath(QStringLiteral("image2.bmp")));
    QVERIFY(!first.isNull() && !second.isNull());

    const QTemporaryDir elsewhere;
    QVERIFY2(elsewhere.isValid(), qPrintable(elsewhere.errorString()));
    for (const auto &[name, seed] : {std::pair("image1.bmp", 21), std::pair("image2.bmp", 22)})
        QVERIFY(Pattern(size, seed).save(QDir(elsewhere.path()).filePath(QLatin1String(name)), "BMP"));

    RunningProgram program(m_root.filePath(QStringLiteral("usr/bin/orvane")), elsewhere.path());
    QString failure;
    const std::optional<XWindows::WindowId> window = program.waitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));

    failure = CombineOnceAndClose(program, *window, 1, first, second);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_Installed test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_installed.moc"
