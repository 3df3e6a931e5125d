// The Windows build as scripts/windows leaves it, checked from Linux. The folder's orvane.exe,
// started under Wine in the test's own X server with no DLL but the folder's own, shows its
// sample pictures and blends them, point for point as the tests' reference does, when Combine
// is pressed, its texts drawn from the strikes of "MS Sans Serif" of their sizes; the folder
// explains itself in its README.txt, and carries the licences of all that it holds, each a
// text file that Windows opens; orvane.exe carries its application manifest; no program or DLL
// holds the builder's paths or the time of its build; and two builds of one commit make the
// same zip of the folder, byte for byte.
#include "desktop.h"
#include "rasterfont.h"
#include "reproduciblebuild.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QXmlStreamReader>
#include <QtEndian>

#include <functional>
#include <memory>
#include <optional>

#ifndef ORVANE_WINDOWS_BUILD
#error "ORVANE_WINDOWS_BUILD must give the Windows build directory that scripts/windows made"
#endif
#ifndef ORVANE_WINE_RUN
#error "ORVANE_WINE_RUN must give the script that runs a Windows program under Wine"
#endif
#ifndef ORVANE_WINDOWS_CACHE
#error "ORVANE_WINDOWS_CACHE must give the cache of scripts/windows that the build took Qt and the libraries from"
#endif
#ifndef ORVANE_WINDOWS_QT_TIME
#error "ORVANE_WINDOWS_QT_TIME must give the time of the changelog of the Qt source built for Windows"
#endif
#ifndef ORVANE_SOURCE_DIRECTORY
#error "ORVANE_SOURCE_DIRECTORY must give the source tree, a git clone, that the Windows build was made from"
#endif
#ifndef ORVANE_CREDITS
#error "ORVANE_CREDITS must give whom the About window credits, as the build was configured"
#endif

namespace {

// Building the program twice for Windows: each build runs the sample pictures' maker under Wine.
constexpr int BuildTimeoutMs = 900'000;

const QString WindowsBuild = QStringLiteral(ORVANE_WINDOWS_BUILD);
const QString Folder = WindowsBuild + QStringLiteral("/orvane-windows");
const QString Licences = Folder + QStringLiteral("/licences");

// "MS Sans Serif" as the Wine prefix of scripts/wine-run holds it, Windows' bitmap face at 96
// dots per inch, from fonts-wine.
const QString SansSerifFace = QStringLiteral("/usr/share/wine/fonts/sserife.fon");

// The credits' nine lines, as the About window words them.
const QStringList CreditLines{
    QStringLiteral("Orvane was written by %1.").arg(QStringLiteral(ORVANE_CREDITS)),
    QStringLiteral("It serves for learning: read its source to"),
    QStringLiteral("see how two pictures are blended point by"),
    QStringLiteral("point while the window stays live."),
    QStringLiteral("You may pass on the program and its source,"),
    QStringLiteral("changed or not, to anyone and free of charge,"),
    QStringLiteral("as long as this notice goes with them."),
    QString(),
    QStringLiteral("Thank you for downloading Orvane!"),
};

// The bounding box of the points of colour ink inside area of screen, or an empty rectangle.
QRect InkIn(const QImage &screen, const QRect &area, QRgb ink)
{
    QRect found;
    const QRect inside = area & screen.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if ((screen.pixel(x, y) & RGB_MASK) == (ink & RGB_MASK))
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

QString Describe(const QRect &rectangle)
{
    return QStringLiteral("%1 × %2 at (%3, %4)")
        .arg(rectangle.width())
        .arg(rectangle.height())
        .arg(rectangle.x())
        .arg(rectangle.y());
}

// The programs and DLLs of the folder, as paths inside it.
QStringList Programs()
{
    QStringList programs;
    for (QDirIterator found(Folder, {QStringLiteral("*.exe"), QStringLiteral("*.dll")}, QDir::Files,
                            QDirIterator::Subdirectories);
         found.hasNext();) {
        programs << QDir(Folder).relativeFilePath(found.next());
    }
    programs.sort();
    return programs;
}

// The time that the linker stamped into a program's or a DLL's header, in seconds since 1970,
// or nothing where the file is no such program.
std::optional<quint32> LinkTime(const QByteArray &program)
{
    if (!program.startsWith("MZ") || program.size() < 0x40)
        return std::nullopt;
    const quint32 header = qFromLittleEndian<quint32>(program.constData() + 0x3c);
    if (qsizetype(header) + 12 > program.size() || program.mid(header, 4) != QByteArray("PE\0\0", 4))
        return std::nullopt;
    return qFromLittleEndian<quint32>(program.constData() + header + 8);
}

// The output of a command, or a null string where it fails.
QString Output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The folder's orvane.exe, started under Wine in the test's X server as a user starts it: the
// Windows Qt chooses its own platform, which draws through Wine into the X server (the
// platform that the test chose for itself is a Linux one), and Wine searches no directory of
// DLLs, so that the folder must hold all that the program loads.
std::unique_ptr<RunningProgram> StartFromFolder()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return std::make_unique<RunningProgram>(QStringLiteral(ORVANE_WINE_RUN), Folder, environment, std::function<void()>(),
                                            QStringList{QString(), Folder + QStringLiteral("/orvane.exe")});
}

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
    void combineIsDrawnFromTheEightPointStrike();
    void creditsAreDrawnFromTheEightPointStrikeUnwrapped();
    void carriesTheLicenceOfEachPackage_data();
    void carriesTheLicenceOfEachPackage();
    void licencesSayWhatEachFileIs();
    void licencesOpenAsText();
    void readmeSaysHowToUseTheFolder_data();
    void readmeSaysHowToUseTheFolder();
    void manifestSaysWhatTheProgramIsFor_data();
    void manifestSaysWhatTheProgramIsFor();
    void programsHoldNoPathOfTheBuilder_data();
    void programsHoldNoPathOfTheBuilder();
    void programsAreStampedWithTheirSourcesTime_data();
    void programsAreStampedWithTheirSourcesTime();
    void twoBuildsMakeTheSameZip();
};

void tst_WindowsFolder::combineBlendsUnderWine()
{
    const QImage first = QImage(Folder + QStringLiteral("/image1.bmp")).convertToFormat(QImage::Format_RGB32);
    const QImage second = QImage(Folder + QStringLiteral("/image2.bmp")).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!first.isNull() && !second.isNull(), qPrintable(Folder + QStringLiteral(" holds no sample pictures")));

    const std::unique_ptr<RunningProgram> program = StartFromFolder();
    QString failure;
    const std::optional<XWindows::WindowId> window = program->waitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));
    failure = CombineOnceAndClose(*program, *window, 1, first, second);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Combine's caption, 8.25 points bold: at 96 dots per inch that is the 8-point strike of
// "MS Sans Serif" (cells 13 pixels high), as Windows draws it, not the 10-point one.
void tst_WindowsFolder::combineIsDrawnFromTheEightPointStrike()
{
    const std::optional<RasterStrike> strike = RasterStrike::Read(SansSerifFace, 8);
    QVERIFY2(strike, qPrintable(SansSerifFace + QStringLiteral(" has no 8-point strike")));
    const QRect expected = strike->inkOf(QStringLiteral("Combine"), true);

    const std::unique_ptr<RunningProgram> program = StartFromFolder();
    QString failure;
    const std::optional<XWindows::WindowId> window = program->waitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));
    MainWindowOnScreen onScreen(*window, 1);
    failure = onScreen.waitForClientArea(QImage(Folder + QStringLiteral("/image1.bmp")).convertToFormat(QImage::Format_RGB32));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Inside the button's edges, which are drawn in black too.
    const QRect caption = MainWindowLayout::Command1.translated(onScreen.clientAreaOnScreen()).marginsRemoved(QMargins(3, 3, 3, 3));
    QRect drawn;
    QTRY_VERIFY2((drawn = InkIn(GrabScreen(), caption, qRgb(0, 0, 0))).size() == expected.size(),
                 qPrintable(QStringLiteral("Combine is inked %1, the 8-point strike inks %2")
                                .arg(Describe(drawn), Describe(expected))));
    failure = program->closeAndWaitForSuccess(*window);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The credits, 8.25 points: the 8-point strike, and each line on one line of the text box, as
// the window was drawn for, the first at the box's top and every next one a cell further down,
// as far as the box shows them.
void tst_WindowsFolder::creditsAreDrawnFromTheEightPointStrikeUnwrapped()
{
    const std::optional<RasterStrike> strike = RasterStrike::Read(SansSerifFace, 8);
    QVERIFY2(strike, qPrintable(SansSerifFace + QStringLiteral(" has no 8-point strike")));

    const std::unique_ptr<RunningProgram> program = StartFromFolder();
    QString failure;
    const std::optional<XWindows::WindowId> window = program->waitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));
    MainWindowOnScreen onScreen(*window, 1);
    failure = onScreen.waitForClientArea(QImage(Folder + QStringLiteral("/image1.bmp")).convertToFormat(QImage::Format_RGB32));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The menu bar's one item lies above the client area, at its left.
    failure = ClickAt(onScreen.clientAreaOnScreen() + QPoint(30, -10));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const std::optional<XWindows::WindowId> about = program->waitForWindow(QStringLiteral("About The Author"), &failure);
    QVERIFY2(about, qPrintable(failure));
    const std::optional<QRect> aboutOnScreen = XWindows::Geometry(*about);
    QVERIFY(aboutOnScreen);
    QCOMPARE(aboutOnScreen->size(), AboutWindowLayout::Window);

    // Inside the box's sunken edge, and left of its scroll bar, whose arrows are black too.
    const QRect box = AboutWindowLayout::Text1.translated(aboutOnScreen->topLeft()).marginsRemoved(QMargins(3, 3, 20, 3));
    const QRect firstExpected = strike->inkOf(CreditLines.first(), false);
    // The first line's cell: down from the box's topmost ink by where the strike inks first.
    const auto firstLineInk = [&](const QImage &screen) {
        const QRect all = InkIn(screen, box, qRgb(0, 0, 0));
        if (all.isEmpty())
            return QRect();
        const QRect cell(box.left(), all.top() - firstExpected.top(), box.width(), strike->cellHeight());
        return InkIn(screen, cell, qRgb(0, 0, 0));
    };
    QRect firstDrawn;
    QTRY_VERIFY2((firstDrawn = firstLineInk(GrabScreen())).size() == firstExpected.size(),
                 qPrintable(QStringLiteral("the credits' first line is inked %1, the 8-point strike inks it %2")
                                .arg(Describe(firstDrawn), Describe(firstExpected))));
    // Where the first line's cell begins on the screen, from where its ink lies in the cell.
    const QPoint origin = firstDrawn.topLeft() - firstExpected.topLeft();
    const QImage screen = GrabScreen();
    for (qsizetype line = 1; line < CreditLines.size(); ++line) {
        const QRect cell(origin.x(), origin.y() + int(line) * strike->cellHeight(), box.right() - origin.x() + 1,
                         strike->cellHeight());
        if (cell.bottom() > box.bottom())
            break;
        const QRect expected = strike->inkOf(CreditLines.at(line), false).translated(cell.topLeft());
        const QRect drawn = InkIn(screen, cell, qRgb(0, 0, 0));
        QVERIFY2(drawn == expected, qPrintable(QStringLiteral("line %1 of the credits, \"%2\", is inked %3, "
                                                              "the 8-point strike inks it %4")
                                                   .arg(line + 1)
                                                   .arg(CreditLines.at(line), Describe(drawn), Describe(expected))));
    }
    failure = PressKeys({QStringLiteral("Return")}, *about);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = program->closeAndWaitForSuccess(*window);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_WindowsFolder::carriesTheLicenceOfEachPackage_data()
{
    QTest::addColumn<QString>("package"); // the directory in licences/, a wildcard for the version
    QTest::addColumn<QString>("file");    // the licence's path in it
    QTest::addColumn<QString>("words");   // words that show it to be that licence

    QTest::newRow("Orvane's own") << "orvane_*" << "copyright.txt" << "2026 The Orvane developers";
    QTest::newRow("zlib's") << "zlib_*" << "LICENSE.txt" << "Jean-loup Gailly and Mark Adler";
    QTest::newRow("libpng's") << "libpng1.6_*" << "LICENSE.txt" << "PNG Reference Library License version 2";
    QTest::newRow("libjpeg-turbo's") << "libjpeg-turbo_*" << "LICENSE.md.txt" << "libjpeg-turbo Licenses";
    QTest::newRow("the Independent JPEG Group's") << "libjpeg-turbo_*" << "README.ijg.txt" << "Independent JPEG Group";
    QTest::newRow("giflib's") << "giflib_*" << "COPYING.txt" << "Eric S. Raymond";
    QTest::newRow("Qt's LGPL") << "qt6-base_*" << "LICENSES/LGPL-3.0-only.txt"
                               << "GNU LESSER GENERAL PUBLIC LICENSE";
    QTest::newRow("the GPL that Qt's LGPL builds on")
        << "qt6-base_*" << "LICENSES/GPL-3.0-only.txt" << "GNU GENERAL PUBLIC LICENSE";
    QTest::newRow("FreeType's, inside Qt") << "qt6-base_*" << "src/3rdparty/freetype/docs/FTL.TXT"
                                           << "The FreeType Project LICENSE";
    QTest::newRow("HarfBuzz's, inside Qt") << "qt6-base_*" << "src/3rdparty/harfbuzz-ng/COPYING.txt" << "HarfBuzz";
    QTest::newRow("PCRE2's, inside Qt") << "qt6-base_*" << "src/3rdparty/pcre2/LICENCE.txt" << "PCRE2 LICENCE";
    QTest::newRow("the GCC run time's") << "gcc-mingw-w64-x86-64-posix-runtime_*" << "copyright.txt"
                                        << "GCC RUNTIME LIBRARY EXCEPTION";
    QTest::newRow("MinGW-w64's POSIX threads'") << "mingw-w64-x86-64-dev_*" << "copyright.txt"
                                                << "mingw-w64-libraries/winpthreads";
    QTest::newRow("the GPL that the run time's refer to") << "common-licenses" << "GPL-3.txt"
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

// Windows opens a file with a double click by its name's ending, and a licence without one
// ("COPYING") with none at all.
void tst_WindowsFolder::licencesOpenAsText()
{
    QStringList others;
    for (QDirIterator found(Licences, QDir::Files, QDirIterator::Subdirectories); found.hasNext();) {
        const QString path = QDir(Licences).relativeFilePath(found.next());
        if (!path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
            others << path;
    }
    QVERIFY2(others.isEmpty(), qPrintable(QStringLiteral("not named *.txt: ") + others.join(QLatin1Char(' '))));
}

void tst_WindowsFolder::readmeSaysHowToUseTheFolder_data()
{
    QTest::addColumn<QString>("words");

    QTest::newRow("what the program does") << "Orvane blends two pictures into a third.";
    QTest::newRow("how to start it") << "start orvane.exe in it.";
    QTest::newRow("where the user's pictures go") << "image1.bmp and image2.bmp";
    QTest::newRow("the formats read") << "it reads BMP, PNG, JPEG and GIF pictures";
    QTest::newRow("what the message box means") << "If either picture cannot be loaded, a message box says which file it is";
    QTest::newRow("where the licences are") << "licences\\README.txt";
}

// The folder's README.txt, at its top, beside orvane.exe, with Windows' line ends.
void tst_WindowsFolder::readmeSaysHowToUseTheFolder()
{
    QFETCH(QString, words);
    QFile file(Folder + QStringLiteral("/README.txt"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName() + QStringLiteral(" cannot be read")));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.count('\n') == bytes.count("\r\n"), "README.txt has lines that do not end in CR LF");
    QVERIFY2(QString::fromUtf8(bytes).simplified().contains(words),
             qPrintable(QStringLiteral("README.txt does not say: ") + words));
}

void tst_WindowsFolder::manifestSaysWhatTheProgramIsFor_data()
{
    QTest::addColumn<QString>("element"); // its local name, in the manifest
    QTest::addColumn<QString>("value");   // its text, or the attribute of the row
    QTest::addColumn<QString>("attribute");

    QTest::newRow("written for Windows 10 and 11")
        << "supportedOS" << "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" << "Id";
    QTest::newRow("takes long paths") << "longPathAware" << "true" << QString();
    QTest::newRow("runs with its user's rights") << "requestedExecutionLevel" << "asInvoker" << "level";
}

// orvane.exe's application manifest, as Windows reads it from the program's resources. It leaves
// the DPI awareness to Qt, which sets it itself as it starts: a manifest's would make Qt's fail.
void tst_WindowsFolder::manifestSaysWhatTheProgramIsFor()
{
    QFETCH(QString, element);
    QFETCH(QString, value);
    QFETCH(QString, attribute);
    QFile file(Folder + QStringLiteral("/orvane.exe"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName() + QStringLiteral(" cannot be read")));
    const QByteArray program = file.readAll();
    // A resource is kept as it is, so the manifest is in the file as its text.
    const qsizetype start = program.indexOf("<assembly");
    const qsizetype end = program.indexOf("</assembly>", start);
    QVERIFY2(start >= 0 && end > start, "orvane.exe holds no application manifest");
    QXmlStreamReader manifest(program.mid(start, end - start + qsizetype(qstrlen("</assembly>"))));
    QStringList values;
    while (!manifest.atEnd()) {
        if (manifest.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = manifest.name().toString();
        QVERIFY2(name != QLatin1String("dpiAware") && name != QLatin1String("dpiAwareness"),
                 "the manifest sets the DPI awareness, which Qt sets itself");
        if (name == element)
            values << (attribute.isEmpty() ? manifest.readElementText() : manifest.attributes().value(attribute).toString());
    }
    QVERIFY2(!manifest.hasError(), qPrintable(manifest.errorString()));
    QVERIFY2(values.contains(value), qPrintable(QStringLiteral("the manifest's %1: %2, not %3")
                                                    .arg(element, values.join(QStringLiteral(", ")), value)));
}

void tst_WindowsFolder::programsHoldNoPathOfTheBuilder_data()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : Programs())
        QTest::newRow(qPrintable(program)) << program;
}

// Where the builder keeps its cache and its build is theirs alone: a program or DLL that holds
// either path (of the sources that a warning names, say) differs from another builder's.
void tst_WindowsFolder::programsHoldNoPathOfTheBuilder()
{
    QFETCH(QString, program);
    QFile file(Folder + QLatin1Char('/') + program);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName() + QStringLiteral(" cannot be read")));
    const QByteArray bytes = file.readAll();
    for (const QString &path : {QStringLiteral(ORVANE_WINDOWS_CACHE), QDir(WindowsBuild).absolutePath(),
                                QStringLiteral(ORVANE_SOURCE_DIRECTORY)}) {
        QVERIFY2(!bytes.contains(path.toUtf8()), qPrintable(program + QStringLiteral(" holds the path ") + path));
    }
}

void tst_WindowsFolder::programsAreStampedWithTheirSourcesTime_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<qint64>("time"); // the time that it must carry

    const QString commitTime = Output(QStringLiteral("git"), {QStringLiteral("-C"), QStringLiteral(ORVANE_SOURCE_DIRECTORY),
                                                              QStringLiteral("log"), QStringLiteral("-1"),
                                                              QStringLiteral("--format=%ct")});
    for (const QString &program : Programs()) {
        // Qt's DLLs and plugins carry the time of its Debian source's changelog. The program
        // carries that of its last commit, and so do the DLLs of the compiler's run time, which
        // are stripped as they are packed: the strip stamps a program anew, with the time of
        // the sources being packed.
        const bool qt = program.startsWith(QLatin1String("Qt6")) || program.contains(QLatin1Char('/'));
        const qint64 time = qt ? qint64(ORVANE_WINDOWS_QT_TIME) : (commitTime.isEmpty() ? -1 : commitTime.toLongLong());
        QTest::newRow(qPrintable(program)) << program << time;
    }
}

// A builder's clock is no part of what it builds: each program and DLL carries the time of its
// sources, whoever links it and whenever.
void tst_WindowsFolder::programsAreStampedWithTheirSourcesTime()
{
    QFETCH(QString, program);
    QFETCH(qint64, time);
    QVERIFY2(time >= 0, qPrintable(QStringLiteral("the time of the sources of %1 cannot be told").arg(program)));
    QFile file(Folder + QLatin1Char('/') + program);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName() + QStringLiteral(" cannot be read")));
    const std::optional<quint32> stamp = LinkTime(file.readAll());
    QVERIFY2(stamp, qPrintable(program + QStringLiteral(" is no Windows program")));
    QCOMPARE(qint64(*stamp), time);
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
