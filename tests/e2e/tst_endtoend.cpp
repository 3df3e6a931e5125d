// End-to-end tests of Orvane. Each test puts a copy of the built program into a directory of
// its own with pictures that it makes there, starts it in the test's own X server, and then
// deals with it only as a user and a window manager would: it looks at the screen as the X
// server holds it, clicks and types with real X input, asks windows to close with the window
// manager's message, and reads the program's exit status and standard error.
#include "accessibilitybus.h"
#include "commands.h"
#include "desktop.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

namespace {

// Generous bounds, for a machine that runs many tests at once; each wait ends as soon as
// what it waits for has happened.
constexpr int PassTimeoutMs = 60'000;
constexpr int ShowTimeoutMs = 5'000;
constexpr int ToolTimeoutMs = 15'000;
// A close during a pass must end the program about at once, not after the pass.
constexpr int PromptExitMs = 3'000;

constexpr QRgb White = qRgb(255, 255, 255);

QString Describe(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour & RGB_MASK, 6, 16, QLatin1Char('0'));
}

QString Describe(QPoint point)
{
    return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y());
}

bool SameColour(QRgb a, QRgb b)
{
    return (a & RGB_MASK) == (b & RGB_MASK);
}

// Noise from a fixed seed: every point differs from its neighbours, so that a point blended
// from the wrong place or written out of turn shows, and a picture is found on the screen at
// exactly one place. No channel goes above 250, so no blend is white, and a point of the
// result box that is still white has not been written yet.
QImage NoisePicture(QSize size, quint32 seed)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const auto channel = [&random] { return random.bounded(0, 251); };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int red = channel();
            const int green = channel();
            const int blue = channel();
            picture.setPixel(x, y, qRgb(red, green, blue));
        }
    }
    return picture;
}

// The part of the walk over the first picture that the result box shows.
QSize ShownWalk(const QImage &first)
{
    return first.size().boundedTo(MainWindowLayout::Box);
}

// Only the area, so that watching a pass point by point keeps up with it.
QImage GrabScreen(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// How far a pass has got, as the result box shows it.
struct Progress
{
    int written = 0; // points written so far, counted along the walk
    QString fault;   // set when the box shows anything but a beginning of the finished result
};

// The walk goes column by column and the window repaints after every point, so at any moment
// the box shows the expected result up to some point of the column-major walk and white after
// it.
Progress ReadProgress(const QImage &shown, const QImage &expected, QSize walk)
{
    Progress progress;
    bool passedUnwritten = false;
    for (int x = 0; x < shown.width(); ++x) {
        for (int y = 0; y < shown.height(); ++y) {
            const QRgb actual = shown.pixel(x, y);
            const QString where = Describe(QPoint(x, y));
            if (x >= walk.width() || y >= walk.height()) {
                if (!SameColour(actual, White)) {
                    progress.fault
                        = QStringLiteral("result point %1 lies beyond the first picture, so it must stay "
                                         "white, but shows %2")
                              .arg(where, Describe(actual));
                    return progress;
                }
            } else if (SameColour(actual, White)) {
                passedUnwritten = true;
            } else if (passedUnwritten) {
                progress.fault = QStringLiteral("result point %1 was written before an earlier point of the "
                                                "column-by-column walk")
                                     .arg(where);
                return progress;
            } else if (!SameColour(actual, expected.pixel(x, y))) {
                progress.fault = QStringLiteral("result point %1: expected %2, the screen shows %3")
                                     .arg(where, Describe(expected.pixel(x, y)), Describe(actual));
                return progress;
            } else {
                ++progress.written;
            }
        }
    }
    return progress;
}

// Qt falls back to its own theme without a word when a theme's plugin cannot be loaded, so the
// running program's memory map must show the plugin; returns what went wrong, or an empty
// string.
QString CheckPlatformThemeLoaded(const QProcess &program, const QString &theme)
{
    if (theme.isEmpty())
        return QString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(maps.fileName(), maps.errorString());
    const QString plugin = QStringLiteral("/platformthemes/libq%1.so").arg(theme);
    if (!QString::fromLocal8Bit(maps.readAll()).contains(plugin))
        return QStringLiteral("the program did not load the platform theme plugin %1").arg(plugin);
    return QString();
}

// Runs xdotool to its end; returns what went wrong, or an empty string.
QString RunXdotool(const QStringList &arguments)
{
    return RunCommand(QStringLiteral("xdotool"), arguments, ToolTimeoutMs).failure;
}

// Dismisses the program's message box with Return, as a user would, and checks that the program
// then ends with status 1; returns what went wrong, or an empty string.
QString DismissBoxAndExpectFailure(RunningProgram &program, XWindows::WindowId box)
{
    // No window manager gives the box the focus, so the test does, as a user's click would.
    QString failure = RunXdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box)});
    if (failure.isEmpty())
        failure = RunXdotool({QStringLiteral("key"), QStringLiteral("Return")});
    if (!failure.isEmpty())
        return failure;
    if (failure = program.waitForExit(RunningProgram::ExitTimeoutMs); !failure.isEmpty())
        return QStringLiteral("after Return in the message box, ") + failure;
    if (program.process().exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the program crashed after Return in the message box");
    if (program.process().exitCode() != 1) {
        return QStringLiteral("a failed load must end with status 1, not %1")
            .arg(program.process().exitCode());
    }
    return QString();
}

// How standard error is broken for the program as it starts.
enum class BrokenStandardError {
    Closed,       // as by `orvane 2>&-`
    ReaderHasGone // a pipe whose reader has closed its end, as when a pipeline's reader has ended
};

// A pipe whose reading end is closed at once, so that writing to it fails with SIGPIPE.
class PipeWithoutReader
{
public:
    PipeWithoutReader()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            ::close(ends[0]);
            m_writeEnd = ends[1];
        }
    }
    ~PipeWithoutReader()
    {
        if (m_writeEnd != -1)
            ::close(m_writeEnd);
    }
    PipeWithoutReader(const PipeWithoutReader &) = delete;
    PipeWithoutReader &operator=(const PipeWithoutReader &) = delete;

    // -1 when the pipe could not be made.
    int writeEnd() const { return m_writeEnd; }

private:
    int m_writeEnd = -1;
};

// A copy of the program in a directory of its own, beside the pictures that a test writes
// there, since the program loads them from its own directory. On destruction the program is
// killed if it still runs, and the directory goes unless kept for diagnosis.
class ProgramUnderTest
{
public:
    ProgramUnderTest()
    {
        if (!m_directory.isValid()) {
            m_setupFailure = QStringLiteral("cannot make a directory: ") + m_directory.errorString();
            return;
        }
        // QFile::copy keeps the permissions, so the copy can run.
        const QString built = QStringLiteral(ORVANE_EXECUTABLE);
        if (!QFile::copy(built, copyPath()))
            m_setupFailure = QStringLiteral("cannot copy %1 to %2").arg(built, copyPath());
    }

    QString setupFailure() const { return m_setupFailure; }

    // The directory as the program itself sees it, with every link resolved.
    QString directory() const { return QFileInfo(m_directory.path()).canonicalFilePath(); }

    // Saves the picture as a BMP file in the program's directory and returns it as decoded
    // from that file again, since that is what the program gets; null when either step fails.
    QImage writePicture(const QString &name, const QImage &picture)
    {
        const QString path = m_directory.filePath(name);
        if (!picture.save(path, "BMP"))
            return QImage();
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

    // Starts the program and waits for its only visible window with the given title.
    std::optional<XWindows::WindowId> startAndWaitForWindow(
        const QString &title, QString *failure,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        const std::function<void()> &childSetUp = {})
    {
        m_running.emplace(copyPath(), m_directory.path(), environment, childSetUp);
        return m_running->waitForWindow(title, failure);
    }

    // The program once started.
    RunningProgram &running() { return *m_running; }

    // Everything that the program has written to standard error so far.
    QString standardError() { return m_running ? m_running->standardError() : QString(); }

    // Saves an image that explains a failure and tells where it is.
    QString keepForDiagnosis(const QString &name, const QImage &image)
    {
        m_directory.setAutoRemove(false);
        const QString path = m_directory.filePath(name);
        return image.save(path, "PNG") ? QStringLiteral("%1 saved as %2").arg(name, path)
                                       : QStringLiteral("%1 could not be saved as %2").arg(name, path);
    }

    void keepDirectory() { m_directory.setAutoRemove(false); }

private:
    QString copyPath() const { return m_directory.filePath(QStringLiteral("orvane")); }

    QTemporaryDir m_directory;
    QString m_setupFailure;
    // Declared after the directory, so that the program is killed before the directory goes.
    std::optional<RunningProgram> m_running;
};

// The program started beside two pictures, with its main window found on the screen.
struct Session
{
    // The pictures as decoded from their files, as the program gets them.
    QImage first;
    QImage second;
    XWindows::WindowId window;
    MainWindowOnScreen onScreen;
};

} // namespace

Q_DECLARE_METATYPE(BrokenStandardError)

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void combine_data();
    void combine();
    void closeDuringLongPass();
    void failedLoad_data();
    void failedLoad();
    void failedLoadWithBrokenStandardError_data();
    void failedLoadWithBrokenStandardError();

private:
    // Writes the pictures beside the program, starts it and finds its main window's client area
    // on the screen by the first picture, which its box shows at a fixed place inside it.
    // The platform theme is Qt's choice unless one is named.
    std::optional<Session> startShowing(const QImage &first, const QImage &second, QString *failure,
                                        const QString &platformTheme = QString());
    // Checks that the window is the client area with the menu bar above it, and waits until it
    // shows both sources and `result` in their boxes.
    QString waitForWindowShowing(MainWindowOnScreen &onScreen, const QImage &first, const QImage &second,
                                 const QImage &result);
    // Waits until the result box shows at least `points` points of the walk.
    QString waitForProgress(const MainWindowOnScreen &onScreen, const QImage &expected, QSize walk, int points);

    // The test's environment for the program under the named platform theme, the one that a
    // desktop would have Qt load, in a D-Bus session of the test's own (m_desktopSession), as
    // that desktop has one, where the desktop's portal starts when it is first asked for
    // (xdg-desktop-portal): the themes ask the portal for the desktop's settings, and on
    // standard error Qt 6.8's GTK theme warns where there is no session, Qt 6.11's where there
    // is no portal. An empty name leaves the environment as it is. Nothing, with the reason in
    // failure, when the session does not start.
    std::optional<QProcessEnvironment> withPlatformTheme(const QString &theme, QString *failure);

    std::unique_ptr<ProgramUnderTest> m_program;
    std::unique_ptr<AccessibilityBus> m_desktopSession;
};

void TestEndToEnd::init()
{
    m_program = std::make_unique<ProgramUnderTest>();
    QVERIFY2(m_program->setupFailure().isEmpty(), qPrintable(m_program->setupFailure()));
}

void TestEndToEnd::cleanup()
{
    if (QTest::currentTestFailed()) {
        m_program->keepDirectory();
        qInfo().noquote() << "The program's directory is kept for inspection:" << m_program->directory();
        qInfo().noquote() << "The program's standard error:" << m_program->standardError();
    }
    m_program.reset();
    m_desktopSession.reset();
}

std::optional<QProcessEnvironment> TestEndToEnd::withPlatformTheme(const QString &theme, QString *failure)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (theme.isEmpty())
        return environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), theme);
    m_desktopSession = std::make_unique<AccessibilityBus>();
    if (!m_desktopSession->errorString().isEmpty()) {
        *failure = QStringLiteral("the desktop's D-Bus session: ") + m_desktopSession->errorString();
        return std::nullopt;
    }
    // The session bus alone: the accessibility bus behind it starts only once a program asks
    // for it, as on a desktop where no screen reader runs.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_desktopSession->sessionAddress());
    return environment;
}

std::optional<Session> TestEndToEnd::startShowing(const QImage &first, const QImage &second, QString *failure,
                                                  const QString &platformTheme)
{
    const QImage firstWritten = m_program->writePicture(QStringLiteral("image1.bmp"), first);
    const QImage secondWritten = m_program->writePicture(QStringLiteral("image2.bmp"), second);
    if (firstWritten.isNull() || secondWritten.isNull()) {
        *failure = QStringLiteral("cannot write the pictures or read them back");
        return std::nullopt;
    }
    const std::optional<QProcessEnvironment> environment = withPlatformTheme(platformTheme, failure);
    if (!environment)
        return std::nullopt;
    const std::optional<XWindows::WindowId> window
        = m_program->startAndWaitForWindow(QStringLiteral("Orvane"), failure, *environment);
    if (!window)
        return std::nullopt;
    *failure = CheckPlatformThemeLoaded(m_program->running().process(), platformTheme);
    if (!failure->isEmpty())
        return std::nullopt;
    // Screens that explain a failure go with the program's directory, which a failure keeps.
    MainWindowOnScreen onScreen(*window, 1, m_program->directory());
    *failure = onScreen.waitForClientArea(firstWritten);
    if (!failure->isEmpty())
        return std::nullopt;
    return Session{firstWritten, secondWritten, *window, onScreen};
}

QString TestEndToEnd::waitForWindowShowing(MainWindowOnScreen &onScreen, const QImage &first,
                                           const QImage &second, const QImage &result)
{
    if (const QString failure = onScreen.checkFrame(); !failure.isEmpty())
        return failure;
    const QString fault = onScreen.waitForBoxes(first, second, result, ShowTimeoutMs);
    if (fault.isEmpty())
        return QString();
    return fault + QStringLiteral("; ")
        + m_program->keepForDiagnosis(QStringLiteral("expected-Picture3.png"), result);
}

QString TestEndToEnd::waitForProgress(const MainWindowOnScreen &onScreen, const QImage &expected, QSize walk,
                                      int points)
{
    const QRect box = onScreen.resultBoxOnScreen();
    QImage shown;
    Progress progress;
    const bool settled = QTest::qWaitFor(
        [&] {
            shown = GrabScreen(box);
            progress = ReadProgress(shown, expected, walk);
            return !progress.fault.isEmpty() || progress.written >= points;
        },
        PassTimeoutMs);
    if (settled && progress.fault.isEmpty())
        return QString();
    const QString fault = settled
        ? progress.fault
        : QStringLiteral("after %1 ms the result box shows %2 points of the %3 awaited")
              .arg(PassTimeoutMs)
              .arg(progress.written)
              .arg(points);
    return fault + QStringLiteral("; ") + m_program->keepForDiagnosis(QStringLiteral("Picture3.png"), shown)
        + QStringLiteral("; ")
        + m_program->keepForDiagnosis(QStringLiteral("expected-Picture3.png"), expected);
}

void TestEndToEnd::combine_data()
{
    QTest::addColumn<QSize>("firstSize");
    QTest::addColumn<QSize>("secondSize");
    QTest::addColumn<QString>("platformTheme");

    QTest::newRow("pictures of the box size") << QSize(100, 50) << QSize(100, 50) << QString();
    QTest::newRow("second smaller: points it lacks blend with black")
        << QSize(100, 50) << QSize(60, 30) << QString();
    QTest::newRow("first smaller: the walk covers only its points")
        << QSize(70, 35) << QSize(100, 50) << QString();
    // The theme that Qt loads on a GNOME desktop, which brings GTK into the program.
    QTest::newRow("under the gtk3 platform theme")
        << QSize(100, 50) << QSize(100, 50) << QStringLiteral("gtk3");
}

// A whole pass, watched as it goes and compared point by point with the blend worked out
// here, then a close as from a window manager's close button.
void TestEndToEnd::combine()
{
    QFETCH(QSize, firstSize);
    QFETCH(QSize, secondSize);
    QFETCH(QString, platformTheme);

    QString failure;
    std::optional<Session> session
        = startShowing(NoisePicture(firstSize, 1), NoisePicture(secondSize, 2), &failure, platformTheme);
    QVERIFY2(session, qPrintable(failure));
    const QImage &first = session->first;
    const QImage &second = session->second;

    QImage blank(MainWindowLayout::Box, QImage::Format_RGB32);
    blank.fill(White);
    failure = waitForWindowShowing(session->onScreen, first, second, blank);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    failure = ClickAt(session->onScreen.combineButtonCentre());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // A point that the second picture lacks counts as black, and the box stays white wherever
    // the walk over the first picture does not reach.
    const QImage expected = ExpectedBlend(first, second, MainWindowLayout::Box);
    const QSize walk = ShownWalk(first);
    failure = waitForProgress(session->onScreen, expected, walk, walk.width() * walk.height());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The whole window once more: the sources must be as they were, and nothing else moved.
    failure = waitForWindowShowing(session->onScreen, first, second, expected);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    failure = m_program->running().closeAndWaitForSuccess(session->window);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// A close in the middle of a pass must end the program at once and normally. Once its window
// has gone the program gets through about a million points a second, so a program that went on
// with the pass would still end within the bound for a first picture of a million points; with
// sixteen million it takes many times the bound.
void TestEndToEnd::closeDuringLongPass()
{
    QString failure;
    const std::optional<Session> session
        = startShowing(NoisePicture({4000, 4000}, 3), NoisePicture({40, 20}, 4), &failure);
    QVERIFY2(session, qPrintable(failure));

    failure = ClickAt(session->onScreen.combineButtonCentre());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The first blended point on the screen shows that the pass runs.
    const QImage expected = ExpectedBlend(session->first, session->second, MainWindowLayout::Box);
    failure = waitForProgress(session->onScreen, expected, ShownWalk(session->first), 1);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QElapsedTimer sinceClose;
    sinceClose.start();
    failure = m_program->running().closeAndWaitForSuccess(session->window, PromptExitMs);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("closed during a pass: ") + failure));
    qInfo("The program ended %lld ms after the close.", static_cast<long long>(sinceClose.elapsed()));
}

void TestEndToEnd::failedLoad_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("platformTheme");

    QTest::newRow("second picture missing")
        << QStringList{QStringLiteral("image1.bmp")} << QStringLiteral("image2.bmp") << QString();
    QTest::newRow("both missing: the first is reported")
        << QStringList{} << QStringLiteral("image1.bmp") << QString();
    QTest::newRow("second picture missing, under the gtk3 platform theme")
        << QStringList{QStringLiteral("image1.bmp")} << QStringLiteral("image2.bmp") << QStringLiteral("gtk3");
}

// A picture that cannot be loaded is reported on standard error and in a message box, and the
// program ends with a failure status once the user dismisses the box, never showing its window.
void TestEndToEnd::failedLoad()
{
    QFETCH(QStringList, present);
    QFETCH(QString, missing);
    QFETCH(QString, platformTheme);

    for (const QString &name : std::as_const(present))
        QVERIFY(!m_program->writePicture(name, NoisePicture({100, 50}, 5)).isNull());

    // The box bears the program's name, as the main window would; finding exactly one such
    // window also shows that the main window stays hidden.
    QString failure;
    const std::optional<QProcessEnvironment> environment = withPlatformTheme(platformTheme, &failure);
    QVERIFY2(environment, qPrintable(failure));
    const std::optional<XWindows::WindowId> box
        = m_program->startAndWaitForWindow(QStringLiteral("Orvane"), &failure, *environment);
    QVERIFY2(box, qPrintable(failure));
    QVERIFY2(m_program->running().process().state() == QProcess::Running,
             "the program must wait for the box to be dismissed");
    failure = CheckPlatformThemeLoaded(m_program->running().process(), platformTheme);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = DismissBoxAndExpectFailure(m_program->running(), *box);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QString standardError = m_program->standardError();
    const QString path = QDir::toNativeSeparators(m_program->directory() + QLatin1Char('/') + missing);
    QVERIFY2(standardError.count(QLatin1Char('\n')) == 1 && standardError.endsWith(QLatin1Char('\n')),
             qPrintable(QStringLiteral("standard error must hold exactly one line, not: ") + standardError));
    QVERIFY2(standardError.contains(path) && standardError.contains(QLatin1String("does not exist")),
             qPrintable(QStringLiteral("standard error must name %1 and say that it does not exist, not: %2")
                            .arg(path, standardError)));
}

void TestEndToEnd::failedLoadWithBrokenStandardError_data()
{
    QTest::addColumn<BrokenStandardError>("broken");

    QTest::newRow("standard error closed") << BrokenStandardError::Closed;
    QTest::newRow("standard error a pipe whose reader has gone") << BrokenStandardError::ReaderHasGone;
}

// Where the failure line cannot go, the message box still shows and the program still ends
// with status 1 once it is dismissed: a closed standard error must not be taken over by the
// connection to the X server, and a broken pipe must not end the program before the box shows.
void TestEndToEnd::failedLoadWithBrokenStandardError()
{
    QFETCH(BrokenStandardError, broken);

    const PipeWithoutReader pipe;
    QVERIFY2(pipe.writeEnd() != -1, "cannot make a pipe");
    const int pipeEnd = pipe.writeEnd();
    // Runs in the program's process, after QProcess has set up its channels.
    const std::function<void()> breakStandardError = broken == BrokenStandardError::Closed
        ? std::function<void()>([] { ::close(STDERR_FILENO); })
        : std::function<void()>([pipeEnd] { ::dup2(pipeEnd, STDERR_FILENO); });

    QString failure;
    const std::optional<XWindows::WindowId> box = m_program->startAndWaitForWindow(
        QStringLiteral("Orvane"), &failure, QProcessEnvironment::systemEnvironment(), breakStandardError);
    QVERIFY2(box, qPrintable(failure));
    failure = DismissBoxAndExpectFailure(m_program->running(), *box);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        TestEndToEnd test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_endtoend.moc"
