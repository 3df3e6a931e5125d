// The Windows build as scripts/windows leaves it, checked from Linux. The folder's orvane.exe,
// started under Wine in the test's own X server with no DLL but the folder's own, shows its
// sample pictures and blends them, point for point as the tests' reference does, when Combine
// is pressed; the folder carries the licences of all that it holds; and two builds of one
// commit make the same zip of the folder, byte for byte.
#include "desktop.h"
#include "reproduciblebuild.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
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
const QString Licences = Folder + QStringLiteral("/licences");

// The text of a file, or a null string where it cannot be read.
QString Text(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class tst_WindowsFolder : public QObject
{
    Q_OBJECT

private slots:
    void combineBlendsUnderWine();
    void carriesTheLicenceOfEachPackage_data();
    void carriesTheLicenceOfEachPackage();
    void licencesSayWhatEachFileIs();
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

void tst_WindowsFolder::carriesTheLicenceOfEachPackage_data()
{
    QTest::addColumn<QString>("package"); // the directory in licences/, a wildcard for the version
    QTest::addColumn<QString>("file");    // the licence's path in it
    QTest::addColumn<QString>("words");   // words that show it to be that licence

    QTest::newRow("Orvane's own") << "orvane_*" << "copyright" << "2026 The Orvane developers";
    QTest::newRow("zlib's") << "zlib_*" << "LICENSE" << "Jean-loup Gailly and Mark Adler";
    QTest::newRow("libpng's") << "libpng1.6_*" << "LICENSE" << "PNG Reference Library License version 2";
    QTest::newRow("libjpeg-turbo's") << "libjpeg-turbo_*" << "LICENSE.md" << "libjpeg-turbo Licenses";
    QTest::newRow("the Independent JPEG Group's") << "libjpeg-turbo_*" << "README.ijg" << "Independent JPEG Group";
    QTest::newRow("giflib's") << "giflib_*" << "COPYING" << "Eric S. Raymond";
    QTest::newRow("Qt's LGPL") << "qt6-base_*" << "LICENSES/LGPL-3.0-only.txt"
                               << "GNU LESSER GENERAL PUBLIC LICENSE";
    QTest::newRow("the GPL that Qt's LGPL builds on")
        << "qt6-base_*" << "LICENSES/GPL-3.0-only.txt" << "GNU GENERAL PUBLIC LICENSE";
    QTest::newRow("FreeType's, inside Qt") << "qt6-base_*" << "src/3rdparty/freetype/docs/FTL.TXT"
                                           << "The FreeType Project LICENSE";
    QTest::newRow("HarfBuzz's, inside Qt") << "qt6-base_*" << "src/3rdparty/harfbuzz-ng/COPYING" << "HarfBuzz";
    QTest::newRow("PCRE2's, inside Qt") << "qt6-base_*" << "src/3rdparty/pcre2/LICENCE" << "PCRE2 LICENCE";
    QTest::newRow("the GCC run time's") << "gcc-mingw-w64-x86-64-posix-runtime_*" << "copyright"
                                        << "GCC RUNTIME LIBRARY EXCEPTION";
    QTest::newRow("MinGW-w64's POSIX threads'") << "mingw-w64-x86-64-dev_*" << "copyright"
                                                << "mingw-w64-libraries/winpthreads";
    QTest::newRow("the GPL that the run time's refer to") << "common-licenses" << "GPL-3"
                                                          << "GNU GENERAL PUBLIC LICENSE";
}

void tst_WindowsFolder::carriesTheLicenceOfEachPackage()
{
    QFETCH(QString, package);
    QFETCH(QString, file);
    QFETCH(QString, words);
    const QStringList directories = QDir(Licences).entryList({package}, QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY2(directories.size() == 1, qPrintable(QStringLiteral("expected one %1 in %2, found: %3")
                                                     .arg(package, Licences, directories.join(QLatin1Char(' ')))));
    const QString path = Licences + QLatin1Char('/') + directories.first() + QLatin1Char('/') + file;
    const QString text = Text(path);
    QVERIFY2(!text.isNull(), qPrintable(path + QStringLiteral(" cannot be read")));
    QVERIFY2(text.contains(words), qPrintable(path + QStringLiteral(" does not say: ") + words));
}

// licences/README.txt names every program and DLL in the folder, so that none comes without
// saying whose licence it is under, and makes the acknowledgements that the licences of libjpeg
// and FreeType ask of a program's documentation.
void tst_WindowsFolder::licencesSayWhatEachFileIs()
{
    const QString readme = Text(Licences + QStringLiteral("/README.txt"));
    QVERIFY2(!readme.isNull(), qPrintable(Licences + QStringLiteral("/README.txt cannot be read")));
    // As the text wraps its lines.
    const QString words = readme.simplified();
    QStringList unnamed;
    for (QDirIterator programs(Folder, {QStringLiteral("*.exe"), QStringLiteral("*.dll")}, QDir::Files,
                               QDirIterator::Subdirectories);
         programs.hasNext();) {
        // As Windows writes a path.
        const QString name = QDir(Folder).relativeFilePath(programs.next()).replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (!words.contains(name))
            unnamed << name;
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("not named in README.txt: ") + unnamed.join(QLatin1Char(' '))));
    for (const QString &acknowledgement :
         {QStringLiteral("This software is based in part on the work of the Independent JPEG Group."),
          QStringLiteral("Portions of this software are copyright © 2022 The FreeType Project (www.freetype.org). "
                         "All rights reserved.")}) {
        QVERIFY2(words.contains(acknowledgement), qPrintable(QStringLiteral("README.txt does not say: ") + acknowledgement));
    }
}

void tst_WindowsFolder::twoBuildsMakeTheSameZip()
{
    // Configured as scripts/windows configures the build that it packs, the second under a umask
    // that keeps the group and others out.
    const QString failure = BuildTwiceAndCompare(
        {QStringLiteral("-C"), WindowsBuild + QStringLiteral("/windows-settings.cmake"),
         QStringLiteral("-DCMAKE_BUILD_TYPE=Release")},
        QStringLiteral("External"), QStringLiteral("orvane-windows.zip"), 077, BuildTimeoutMs);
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
