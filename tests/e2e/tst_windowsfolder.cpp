// The Windows build as scripts/windows leaves it, checked from Linux. The folder's orvane.exe,
// started under Wine in the test's own X server with no DLL but the folder's own, shows its
// sample pictures and blends them, point for point as the tests' reference does, when Combine
// is pressed; and two builds of one commit make the same zip of the folder, byte for byte.
#include "desktop.h"
#include "reproduciblebuild.h"

#include <QDir>
#include <QImage>
#include <QProcessEnvironment>
#include <QTest>

#ifndef ORVANE_WINDOWS_BUILD
#error "ORVANE_WINDOWS_BUILD must give the Windows build directory that scripts/windows made"
#endif
#ifndef ORVANE_WINE_RUN
#error "ORVANE_WINE_RUN must give the script that runs a Windows program under Wine"
#endif

namespace {

// Building the program twice for Windows: each build runs the sample pictures' maker under Wine.
constexpr int BuildTimeoutMs = 900'000;

const QString WindowsBuild = QStringLiteral(ORVANE_WINDOWS_BUILD);
const QString Folder = WindowsBuild + QStringLiteral("/orvane-windows");

} // namespace

class tst_WindowsFolder : public QObject
{
    Q_OBJECT

private slots:
    void combineBlendsUnderWine();
    void twoBuildsMakeTheSameZip();
};

void tst_WindowsFolder::combineBlendsUnderWine()
{
    const QImage first = QImage(Folder + QStringLiteral("/image1.bmp")).convertToFormat(QImage::Format_RGB32);
    const QImage second = QImage(Folder + QStringLiteral("/image2.bmp")).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!first.isNull() && !second.isNull(), qPrintable(Folder + QStringLiteral(" holds no sample pictures")));

    // The Windows Qt chooses its own platform, which draws through Wine into the X server;
    // the platform that the test chose for itself is a Linux one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // No directory of DLLs for Wine to search: the folder must hold all that the program loads.
    RunningProgram program(QStringLiteral(ORVANE_WINE_RUN), Folder, environment, {},
                           {QString(), Folder + QStringLiteral("/orvane.exe")});
    QString failure;
    const std::optional<XWindows::WindowId> window = program.waitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));
    failure = CombineOnceAndClose(program, *window, 1, first, second);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_WindowsFolder::twoBuildsMakeTheSameZip()
{
    // Configured as scripts/windows configures the build that it packs.
    const QString failure = BuildTwiceAndCompare(
        {QStringLiteral("-C"), WindowsBuild + QStringLiteral("/windows-settings.cmake"),
         QStringLiteral("-DCMAKE_BUILD_TYPE=Release")},
        QStringLiteral("ZIP"), QStringLiteral("orvane-windows.zip"), BuildTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_WindowsFolder test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_windowsfolder.moc"
