#pragma once

#include "xwindows.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>

// What the end-to-end tests and those of an installed and of a scaled Orvane share: an X server
// of their own, the program running in it, and the program's main window as the screen shows it.

// Starts an X server of the test's own, points Qt in the test and in every program it starts
// at it, makes the QGuiApplication and then runs runTests, returning its result. Screen
// coordinates are device pixels in the test, whatever the environment asks for.
int RunInOwnXServer(int argc, char *argv[], const std::function<int()> &runTests);

// The whole screen as the X server holds it, in device pixels.
QImage GrabScreen();

// Clicks the first button at point, in screen coordinates, with real X input; returns what went
// wrong, or an empty string.
QString ClickAt(QPoint point);

// Presses the keys in turn, named by their keysyms ("Tab", "Alt_L", "Return"), with real X
// input, into the window that has the keyboard, or into window, which first gets it, as a
// window manager gives it; returns what went wrong, or an empty string. Each key is held down
// for hold, or as briefly as xdotool holds it (6 ms) where none is given.
QString PressKeys(const QStringList &keys, std::optional<XWindows::WindowId> window = std::nullopt,
                  std::chrono::milliseconds hold = {});

// A real window manager in the test's X server (openbox), for the tests that need what one
// does: give a window the keyboard when it opens, and the window below it when it closes. It
// stops when this object goes, and also when the test process dies without getting that far.
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Why the window manager does not run; empty once it manages the screen.
    QString errorString() const { return m_errorString; }

private:
    QProcess m_process;
    QString m_errorString;
};

// Orvane running in the test's X server. It is killed on destruction if it still runs.
class RunningProgram
{
public:
    // Starts program, which may be a link to the executable, with arguments in workingDirectory.
    // What QProcess cannot set up itself, such as a closed standard error, childSetUp does in the
    // program's process just before the program starts there.
    RunningProgram(const QString &program, const QString &workingDirectory,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                   const std::function<void()> &childSetUp = {}, const QStringList &arguments = QStringList());
    ~RunningProgram();
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    // How long a program may take to end once asked to.
    static constexpr int ExitTimeoutMs = 10'000;

    // Waits for the program's only visible window with the given title.
    std::optional<XWindows::WindowId> waitForWindow(const QString &title, QString *failure);

    // Waits up to timeoutMs for the program to end by itself; returns what went wrong, or an
    // empty string.
    QString waitForExit(int timeoutMs);

    // Asks window to close as a window manager's close button does, and waits up to timeoutMs
    // for the program to end normally with status 0; returns what went wrong, or an empty string.
    QString closeAndWaitForSuccess(XWindows::WindowId window, int timeoutMs = ExitTimeoutMs);

    // The program's process, for what a test asks of its state and its end.
    const QProcess &process() const { return m_process; }

    // Everything that the program has written to standard error so far.
    QString standardError();

private:
    QProcess m_process;
    QByteArray m_standardError;
};

// Where the main window puts its parts inside the client area, the area below the menu bar,
// in logical pixels.
namespace MainWindowLayout {
constexpr QSize ClientArea(382, 122);
// Every picture box starts at this size; a source box then takes its picture's size.
constexpr QSize Box(100, 50);
constexpr QPoint Picture1(11, 10);
constexpr QPoint Picture2(140, 10);
constexpr QPoint Picture3(269, 10);
constexpr QRect Command1(144, 76, 84, 29);
} // namespace MainWindowLayout

// Where the About window puts its parts inside it, in logical pixels.
namespace AboutWindowLayout {
constexpr QSize Window(327, 262);
constexpr QRect Picture1(1, 2, 326, 258); // the panel
constexpr QRect Frame1(8, 6, 306, 134);
constexpr QRect Text1(19, 25, 283, 105);
constexpr QRect Frame2(9, 143, 306, 80);
constexpr QRect Text2(19, 162, 283, 50);
constexpr QRect cmdOk(96, 228, 137, 22);
} // namespace AboutWindowLayout

// The program's main window on the screen of a display at an integral device pixel ratio,
// found by the pixels of its first picture.
class MainWindowOnScreen
{
public:
    // A screen that explains a failure is saved in diagnosisDirectory.
    MainWindowOnScreen(XWindows::WindowId window, int ratio,
                       const QString &diagnosisDirectory = QDir::tempPath());
    // The main window on a screen that grabScreen reads, where the window system tells no client
    // where a window lies (Wayland); grabScreen gives a null picture when it cannot read it.
    explicit MainWindowOnScreen(std::function<QImage()> grabScreen, int ratio = 1,
                                const QString &diagnosisDirectory = QDir::tempPath());

    // Waits until the first picture shows on the screen, in Picture1 at the ratio, and takes the
    // client area to lie around it; returns what went wrong, or an empty string.
    QString waitForClientArea(const QImage &first);

    // The window's outer rectangle must be the client area with the menu bar above it, all in
    // device pixels; returns what differs, or an empty string. Only where the window is known
    // by its X window.
    QString checkFrame() const;

    // Waits until the boxes show the two sources (as much as shows of a source larger than a
    // box) and result in Picture3, each point a block of the ratio; returns the last difference
    // seen when they never do, or an empty string.
    QString waitForBoxes(const QImage &first, const QImage &second, const QImage &result, int timeoutMs);

    // Where the client area's top left lies on the screen, in device pixels.
    QPoint clientAreaOnScreen() const { return m_clientArea; }

    // Where a click on Combine goes, in screen coordinates.
    QPoint combineButtonCentre() const;

    // Where the result box, Picture3 at its first size, lies on the screen, in device pixels.
    QRect resultBoxOnScreen() const;

private:
    // For a window that shows its first picture nowhere: takes the client area to fill the bottom
    // of the window, as it should, and tells what Picture1 shows there instead.
    QString describeWhereGeometryPutsPicture1(const QImage &wanted) const;
    // Empty when the box at place in the client area at clientArea shows wanted on the last
    // screen, each point a block of the ratio; otherwise the first difference.
    QString boxFault(QPoint clientArea, const QString &name, QPoint place, const QImage &wanted) const;
    // Saves the screen last looked at and tells where, to explain a failure.
    QString keepLastScreen() const;

    std::optional<XWindows::WindowId> m_window;
    std::function<QImage()> m_grabScreen;
    int m_ratio;
    QString m_diagnosisDirectory;
    QPoint m_clientArea; // its top left on the screen, in device pixels
    QImage m_lastScreen;
};

// Orvane as most end-to-end tests want it: a copy of the built program in a directory of its
// own beside two pictures, of a box's size unless the test gives others, started in the test's
// X server, its main window found on the screen. The copy is killed and the directory goes with
// this object.
class ProgramOnScreen
{
public:
    // The pictures beside the program, of a box's size (testsupport.h's Pattern, seeds 1 and 2).
    static QImage first();
    static QImage second();

    // Copies executable, writes the pictures and starts the copy with environment, until the
    // main window shows the first picture; failure() says what went wrong on the way.
    explicit ProgramOnScreen(const QString &executable,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                             const QImage &firstPicture = first(), const QImage &secondPicture = second());

    QString failure() const { return m_failure; }
    RunningProgram &running() { return *m_running; }
    XWindows::WindowId window() const { return *m_window; }
    MainWindowOnScreen &onScreen() { return *m_onScreen; }

    // Opens the About window as a user does, with a click on the menu bar's one item, and
    // returns it once it shows; nothing, with the reason in failure, when it does not.
    std::optional<XWindows::WindowId> openAbout(QString *failure);

private:
    QTemporaryDir m_directory;
    std::optional<RunningProgram> m_running;
    std::optional<XWindows::WindowId> m_window;
    std::optional<MainWindowOnScreen> m_onScreen;
    QString m_failure;
};

// Uses the program's main window, showing first and second at the ratio, for one whole pass as
// a user would: the window must fill its client area below the menu bar and show both sources
// beside a blank result box; after a click on Combine the result box must come to show the
// exact blend; a close must then end the program with success. Returns what went wrong, or an
// empty string.
QString CombineOnceAndClose(RunningProgram &program, XWindows::WindowId window, int ratio, const QImage &first,
                            const QImage &second);
