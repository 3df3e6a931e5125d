#include "desktop.h"

#include "commands.h"
#include "devicepixels.h"
#include "testsupport.h"
#include "xserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

// Generous bounds, for a machine that runs many tests at once; each wait ends as soon as what
// it waits for has happened.
constexpr int WindowTimeoutMs = 30'000;
constexpr int ShowTimeoutMs = 5'000;
constexpr int PassTimeoutMs = 60'000;
constexpr int ToolTimeoutMs = 15'000;

// A source box that grows slides beneath its neighbours, but a box's worth of its picture, at
// its top left, always shows.
QImage AlwaysShownPart(const QImage &source)
{
    return source.copy(QRect(QPoint(0, 0), source.size().boundedTo(MainWindowLayout::Box)));
}

bool ShowsAt(const QImage &screen, QPoint topLeft, const QImage &picture)
{
    if (!screen.rect().contains(QRect(topLeft, picture.size())))
        return false;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *shown = reinterpret_cast<const QRgb *>(screen.constScanLine(topLeft.y() + y)) + topLeft.x();
        const auto *wanted = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if ((shown[x] & RGB_MASK) != (wanted[x] & RGB_MASK))
                return false;
        }
    }
    return true;
}

// Where the picture's pixels appear on the screen exactly, if anywhere.
std::optional<QPoint> FindOnScreen(const QImage &screen, const QImage &picture)
{
    const QRgb first = picture.pixel(0, 0) & RGB_MASK;
    for (int y = 0; y + picture.height() <= screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x + picture.width() <= screen.width(); ++x) {
            if ((row[x] & RGB_MASK) == first && ShowsAt(screen, {x, y}, picture))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

} // namespace

int RunInOwnXServer(int argc, char *argv[], const std::function<int()> &runTests)
{
    // First of all, so that it outlives every connection to it.
    const VirtualXServer server;
    if (server.displayName().isEmpty()) {
        std::fprintf(stderr, "cannot start an X server: %s\n", server.errorString().constData());
        return EXIT_FAILURE;
    }
    qputenv("DISPLAY", server.displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Screen coordinates must be device pixels, in the test and in the program it starts; a test
    // that wants a scaled program asks for it in that program's environment alone.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_ENABLE_HIGHDPI_SCALING");
    // Without a private runtime directory Qt warns on standard error, which tests read.
    const QTemporaryDir runtimeDirectory;
    if (!runtimeDirectory.isValid()) {
        std::fprintf(stderr, "cannot make a runtime directory\n");
        return EXIT_FAILURE;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDirectory.path()));

    const QGuiApplication application(argc, argv);
    return runTests();
}

QImage GrabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QString PressKeys(const QStringList &keys, std::optional<XWindows::WindowId> window, std::chrono::milliseconds hold)
{
    QStringList arguments;
    if (window)
        arguments << QStringLiteral("windowfocus") << QStringLiteral("--sync") << QString::number(*window);
    if (!keys.isEmpty())
        arguments << QStringLiteral("key");
    // xdotool holds each key for half the delay between keys.
    if (!keys.isEmpty() && hold.count() > 0)
        arguments << QStringLiteral("--delay") << QString::number(2 * hold.count());
    // Each key by its code in the server's keymap. Given a keysym's name, xdotool presses its
    // key with the modifiers of the first entry in the key type's map that leads to the
    // keysym's level, and the function keys' type in newer keymaps (xkeyboard-config 2.48 on
    // Debian unstable, not 2.42 on Debian 13) lists Alt first for their plain level: xdotool
    // sent Alt+F10 for F10. A key given by its code xdotool presses without modifiers. It takes
    // a number for a code only where the number names no keysym: the leading 0 keeps a code of
    // one digit (Escape's, 9) from naming the keysym of that digit's key.
    for (const QString &key : keys) {
        const std::optional<unsigned> code = XWindows::KeyCodeFor(key);
        if (!code)
            return QStringLiteral("the X server's keymap has no key for %1").arg(key);
        arguments << QStringLiteral("0%1").arg(*code);
    }
    return RunCommand(QStringLiteral("xdotool"), arguments, ToolTimeoutMs).failure;
}

// No --sync: xdotool would wait forever for a motion when the pointer is there already, and the
// server handles the motion and the click in the order sent anyway.
QString ClickAt(QPoint point)
{
    return RunCommand(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                       QStringLiteral("click"), QStringLiteral("1")},
                      ToolTimeoutMs)
        .failure;
}

WindowManager::WindowManager()
{
    // Its log of what it does would only crowd the test's output.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    EndWithTheTest(m_process);
    // With no session manager to talk to; its own settings are Debian's, which give new windows
    // the keyboard.
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted(ToolTimeoutMs)) {
        m_errorString = QStringLiteral("cannot run openbox: %1 (is the package openbox installed?)")
                            .arg(m_process.errorString());
        return;
    }
    if (!QTest::qWaitFor([] { return XWindows::WindowManagerRuns(); }, WindowTimeoutMs))
        m_errorString = QStringLiteral("openbox did not take over the screen in time");
}

WindowManager::~WindowManager()
{
    StopProcess(m_process, ToolTimeoutMs);
}

RunningProgram::RunningProgram(const QString &program, const QString &workingDirectory,
                               const QProcessEnvironment &environment, const std::function<void()> &childSetUp,
                               const QStringList &arguments)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setWorkingDirectory(workingDirectory);
    m_process.setProcessEnvironment(environment);
    if (childSetUp)
        m_process.setChildProcessModifier(childSetUp);
    m_process.start();
}

RunningProgram::~RunningProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

std::optional<XWindows::WindowId> RunningProgram::waitForWindow(const QString &title, QString *failure)
{
    if (!m_process.waitForStarted(ToolTimeoutMs)) {
        *failure = QStringLiteral("cannot start %1: %2").arg(m_process.program(), m_process.errorString());
        return std::nullopt;
    }
    // xdotool waits by itself with --sync; the program is watched meanwhile, since one that dies
    // never shows a window. A search that fails while the program runs is made again: under
    // Wine, whose programs make and destroy many windows as they start, xdotool at times ends
    // with status 1 having found nothing.
    const QDeadlineTimer deadline(WindowTimeoutMs);
    QProcess search;
    bool ended = false;
    do {
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(m_process.processId()),
                      QStringLiteral("--name"),
                      QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        ended = QTest::qWaitFor(
            [&] { return search.state() == QProcess::NotRunning || m_process.state() == QProcess::NotRunning; },
            int(deadline.remainingTime()));
    } while (search.state() == QProcess::NotRunning && search.exitCode() != 0
             && m_process.state() != QProcess::NotRunning && !deadline.hasExpired());
    if (search.state() != QProcess::NotRunning) {
        search.kill();
        search.waitForFinished();
        *failure = ended ? QStringLiteral("the program ended (status %1) without showing a window \"%2\"; "
                                          "its standard error: %3")
                               .arg(m_process.exitCode())
                               .arg(title, standardError())
                         : QStringLiteral("no window \"%1\" of the program appeared within %2 ms")
                               .arg(title)
                               .arg(WindowTimeoutMs);
        return std::nullopt;
    }
    const QStringList windows
        = QString::fromLocal8Bit(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    bool isNumber = false;
    const XWindows::WindowId window = windows.value(0).toULong(&isNumber);
    if (search.exitCode() != 0 || windows.size() != 1 || !isNumber) {
        *failure
            = QStringLiteral("expected one visible window \"%1\" of the program, xdotool (status %2) found: %3")
                  .arg(title)
                  .arg(search.exitCode())
                  .arg(windows.join(QLatin1Char(' ')));
        return std::nullopt;
    }
    return window;
}

QString RunningProgram::waitForExit(int timeoutMs)
{
    if (m_process.waitForFinished(timeoutMs))
        return QString();
    return QStringLiteral("the program is still running %1 ms later").arg(timeoutMs);
}

QString RunningProgram::closeAndWaitForSuccess(XWindows::WindowId window, int timeoutMs)
{
    if (!XWindows::TakesDeleteWindow(window))
        return QStringLiteral("the window does not ask to be told of a close");
    if (const QString failure = XWindows::SendDeleteWindow(window); !failure.isEmpty())
        return failure;
    if (const QString failure = waitForExit(timeoutMs); !failure.isEmpty())
        return QStringLiteral("after the close, ") + failure;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the program crashed on the close; its standard error: ") + standardError();
    if (m_process.exitCode() != 0) {
        return QStringLiteral("the program ended with status %1 on the close; its standard error: %2")
            .arg(m_process.exitCode())
            .arg(standardError());
    }
    return QString();
}

QString RunningProgram::standardError()
{
    m_standardError += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_standardError);
}

MainWindowOnScreen::MainWindowOnScreen(XWindows::WindowId window, int ratio, const QString &diagnosisDirectory)
    : m_window(window)
    , m_grabScreen(&GrabScreen)
    , m_ratio(ratio)
    , m_diagnosisDirectory(diagnosisDirectory)
{
}

MainWindowOnScreen::MainWindowOnScreen(std::function<QImage()> grabScreen, int ratio,
                                       const QString &diagnosisDirectory)
    : m_grabScreen(std::move(grabScreen))
    , m_ratio(ratio)
    , m_diagnosisDirectory(diagnosisDirectory)
{
}

QString MainWindowOnScreen::waitForClientArea(const QImage &first)
{
    // A window is visible to xdotool once mapped, which can be before its first paint.
    const QImage shown = EnlargedToRatio(AlwaysShownPart(first), m_ratio);
    std::optional<QPoint> picture1;
    const bool found = QTest::qWaitFor(
        [&] {
            m_lastScreen = m_grabScreen();
            picture1 = FindOnScreen(m_lastScreen, shown);
            return picture1.has_value();
        },
        WindowTimeoutMs);
    if (!found) {
        return QStringLiteral(
                   "the first picture, at %1 device pixels a point, shows nowhere on the screen (%2); ")
                   .arg(m_ratio)
                   .arg(describeWhereGeometryPutsPicture1(AlwaysShownPart(first)))
            + keepLastScreen();
    }
    m_clientArea = *picture1 - MainWindowLayout::Picture1 * m_ratio;
    return QString();
}

QString MainWindowOnScreen::describeWhereGeometryPutsPicture1(const QImage &wanted) const
{
    if (!m_window)
        return QStringLiteral("the window system does not tell where the window lies");
    const std::optional<QRect> frame = XWindows::Geometry(*m_window);
    if (!frame)
        return QStringLiteral("the window has gone");
    const QPoint clientArea(frame->left(),
                            frame->bottom() + 1 - MainWindowLayout::ClientArea.height() * m_ratio);
    const QString fault = boxFault(clientArea, QStringLiteral("Picture1"), MainWindowLayout::Picture1, wanted);
    return fault.isEmpty() ? QStringLiteral("yet where the window's geometry puts it, it shows")
                           : QStringLiteral("where the window's geometry puts it: ") + fault;
}

QString MainWindowOnScreen::boxFault(QPoint clientArea, const QString &name, QPoint place,
                                     const QImage &wanted) const
{
    const QRect area(clientArea + place * m_ratio, wanted.size() * m_ratio);
    // A copy would fill what lies off the screen with black, which a picture may hold.
    if (!m_lastScreen.rect().contains(area)) {
        return QStringLiteral("%1 reaches off the screen: it would cover %2,%3 %4x%5")
            .arg(name)
            .arg(area.x())
            .arg(area.y())
            .arg(area.width())
            .arg(area.height());
    }
    const LogicalPoints points = ReadAtRatio(m_lastScreen.copy(area), m_ratio);
    return points.fault.isEmpty() ? CompareColours(points.picture, wanted, name)
                                  : name + QStringLiteral(": ") + points.fault;
}

QString MainWindowOnScreen::checkFrame() const
{
    if (!m_window)
        return QStringLiteral("the window system does not tell where the window lies");
    const std::optional<QRect> frame = XWindows::Geometry(*m_window);
    if (!frame)
        return QStringLiteral("cannot read the geometry of window %1").arg(*m_window);
    const QRect clientArea(m_clientArea, MainWindowLayout::ClientArea * m_ratio);
    if (frame->left() != clientArea.left() || frame->right() != clientArea.right()
        || frame->bottom() != clientArea.bottom() || frame->top() >= clientArea.top()) {
        return QStringLiteral("the window covers %1,%2 %3x%4, but its client area %5,%6 %7x%8 should fill it "
                              "below the menu bar")
            .arg(frame->x())
            .arg(frame->y())
            .arg(frame->width())
            .arg(frame->height())
            .arg(clientArea.x())
            .arg(clientArea.y())
            .arg(clientArea.width())
            .arg(clientArea.height());
    }
    return QString();
}

QString MainWindowOnScreen::waitForBoxes(const QImage &first, const QImage &second, const QImage &result,
                                         int timeoutMs)
{
    const struct
    {
        QString name;
        QPoint place;
        QImage wanted;
    } boxes[] = {
        {QStringLiteral("Picture1"), MainWindowLayout::Picture1, AlwaysShownPart(first)},
        {QStringLiteral("Picture2"), MainWindowLayout::Picture2, AlwaysShownPart(second)},
        {QStringLiteral("Picture3"), MainWindowLayout::Picture3, result},
    };
    QString fault;
    const bool shown = QTest::qWaitFor(
        [&] {
            m_lastScreen = m_grabScreen();
            for (const auto &box : boxes) {
                fault = boxFault(m_clientArea, box.name, box.place, box.wanted);
                if (!fault.isEmpty())
                    return false;
            }
            return true;
        },
        timeoutMs);
    return shown ? QString() : fault + QStringLiteral("; ") + keepLastScreen();
}

QPoint MainWindowOnScreen::combineButtonCentre() const
{
    return m_clientArea + MainWindowLayout::Command1.center() * m_ratio;
}

QRect MainWindowOnScreen::resultBoxOnScreen() const
{
    return QRect(m_clientArea + MainWindowLayout::Picture3 * m_ratio, MainWindowLayout::Box * m_ratio);
}

QString MainWindowOnScreen::keepLastScreen() const
{
    QTemporaryFile file(m_diagnosisDirectory + QStringLiteral("/orvane-screen-XXXXXX.png"));
    if (!file.open() || !m_lastScreen.save(&file, "PNG"))
        return QStringLiteral("the screen could not be saved");
    file.setAutoRemove(false);
    return QStringLiteral("the screen is saved as ") + file.fileName();
}

QImage ProgramOnScreen::first()
{
    return Pattern(MainWindowLayout::Box, 1);
}

QImage ProgramOnScreen::second()
{
    return Pattern(MainWindowLayout::Box, 2);
}

ProgramOnScreen::ProgramOnScreen(const QString &executable, const QProcessEnvironment &environment,
                                 const QImage &firstPicture, const QImage &secondPicture)
{
    const QString program = m_directory.filePath(QStringLiteral("orvane"));
    // QFile::copy keeps the permissions, so the copy can run.
    if (!m_directory.isValid() || !QFile::copy(executable, program)
        || !firstPicture.save(m_directory.filePath(QStringLiteral("image1.bmp")), "BMP")
        || !secondPicture.save(m_directory.filePath(QStringLiteral("image2.bmp")), "BMP")) {
        m_failure = QStringLiteral("cannot lay out a copy of %1 beside its pictures").arg(executable);
        return;
    }
    m_running.emplace(program, m_directory.path(), environment);
    m_window = m_running->waitForWindow(QStringLiteral("Orvane"), &m_failure);
    if (!m_window)
        return;
    m_onScreen.emplace(*m_window, 1);
    m_failure = m_onScreen->waitForClientArea(firstPicture);
}

std::optional<XWindows::WindowId> ProgramOnScreen::openAbout(QString *failure)
{
    // The menu bar fills the window above its client area; its one item starts at the left.
    const std::optional<QRect> frame = XWindows::Geometry(*m_window);
    if (!frame) {
        *failure = QStringLiteral("the main window has gone");
        return std::nullopt;
    }
    const int menuBarHeight = frame->height() - MainWindowLayout::ClientArea.height();
    *failure = ClickAt(frame->topLeft() + QPoint(30, menuBarHeight / 2));
    if (!failure->isEmpty())
        return std::nullopt;
    return m_running->waitForWindow(QStringLiteral("About The Author"), failure);
}

QString CombineOnceAndClose(RunningProgram &program, XWindows::WindowId window, int ratio, const QImage &first,
                            const QImage &second)
{
    MainWindowOnScreen onScreen(window, ratio);
    if (const QString failure = onScreen.waitForClientArea(first); !failure.isEmpty())
        return failure;
    if (const QString failure = onScreen.checkFrame(); !failure.isEmpty())
        return failure;
    QImage blank(MainWindowLayout::Box, QImage::Format_RGB32);
    blank.fill(Qt::white);
    if (const QString failure = onScreen.waitForBoxes(first, second, blank, ShowTimeoutMs); !failure.isEmpty())
        return QStringLiteral("before Combine: ") + failure;

    if (const QString failure = ClickAt(onScreen.combineButtonCentre()); !failure.isEmpty())
        return failure;
    const QImage blend = ExpectedBlend(first, second, MainWindowLayout::Box);
    if (const QString failure = onScreen.waitForBoxes(first, second, blend, PassTimeoutMs); !failure.isEmpty())
        return QStringLiteral("after Combine: ") + failure;

    return program.closeAndWaitForSuccess(window);
}
