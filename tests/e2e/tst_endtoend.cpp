// End-to-end tests of Orvane. Each test puts a copy of the built program into a directory of
// its own with pictures that it makes there, starts it in the test's own X server, and then
// deals with it only as a user and a window manager would: it looks at the screen as the X
// server holds it, clicks and types with real X input, asks windows to close with the window
// manager's message, and reads the program's exit status and standard error.
#include "xserver.h"
#include "xwindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

namespace {

// Where the main window puts its parts inside the client area, the area below the menu bar,
// in pixels.
namespace Layout {
constexpr QSize ClientArea(382, 122);
// Every picture box starts at this size; a source box then takes its picture's size.
constexpr QSize Box(100, 50);
constexpr QPoint Picture1(11, 10);
constexpr QPoint Picture2(140, 10);
constexpr QRect Picture3(QPoint(269, 10), Box);
constexpr QRect Command1(144, 76, 84, 29);
} // namespace Layout

// Generous bounds, for a machine that runs many tests at once; each wait ends as soon as
// what it waits for has happened.
constexpr int WindowTimeoutMs = 30'000;
constexpr int PassTimeoutMs = 60'000;
constexpr int ShowTimeoutMs = 5'000;
constexpr int ExitTimeoutMs = 10'000;
constexpr int ToolTimeoutMs = 15'000;
// A close during a pass must end the program about at once, not after the pass.
constexpr int PromptExitMs = 3'000;

constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Black = qRgb(0, 0, 0);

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

// The average of two channels, a half going to the even neighbour: 2.5 becomes 2, 3.5 becomes 4.
int EvenRoundedAverage(int a, int b)
{
    const int sum = a + b;
    const int lower = sum / 2;
    return sum % 2 == 1 && lower % 2 == 1 ? lower + 1 : lower;
}

// The part of the walk over the first picture that the result box shows.
QSize ShownWalk(const QImage &first)
{
    return first.size().boundedTo(Layout::Picture3.size());
}

// What the result box shows after a whole pass: the blend wherever the walk over the first
// picture reaches into the box, a point that the second picture lacks counting as black, and
// white everywhere else.
QImage ExpectedResult(const QImage &first, const QImage &second)
{
    QImage result(Layout::Picture3.size(), QImage::Format_RGB32);
    result.fill(White);
    const QSize walk = ShownWalk(first);
    for (int x = 0; x < walk.width(); ++x) {
        for (int y = 0; y < walk.height(); ++y) {
            const QRgb a = first.pixel(x, y);
            const QRgb b = second.rect().contains(x, y) ? second.pixel(x, y) : Black;
            result.setPixel(x, y,
                            qRgb(EvenRoundedAverage(qRed(a), qRed(b)),
                                 EvenRoundedAverage(qGreen(a), qGreen(b)),
                                 EvenRoundedAverage(qBlue(a), qBlue(b))));
        }
    }
    return result;
}

QImage GrabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage GrabScreen(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool ShowsAt(const QImage &screen, QPoint topLeft, const QImage &picture)
{
    if (!screen.rect().contains(QRect(topLeft, picture.size())))
        return false;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *shown
            = reinterpret_cast<const QRgb *>(screen.constScanLine(topLeft.y() + y)) + topLeft.x();
        const auto *wanted = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (!SameColour(shown[x], wanted[x]))
                return false;
        }
    }
    return true;
}

// Where the picture's pixels appear on the screen exactly, if anywhere.
std::optional<QPoint> FindOnScreen(const QImage &screen, const QImage &picture)
{
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y + picture.height() <= screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x + picture.width() <= screen.width(); ++x) {
            if (SameColour(row[x], first) && ShowsAt(screen, {x, y}, picture))
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// Empty when the screen shows `wanted` at topLeft; otherwise names the first point that differs.
QString CompareShown(const QImage &screen, QPoint topLeft, const QImage &wanted, const QString &what)
{
    for (int y = 0; y < wanted.height(); ++y) {
        for (int x = 0; x < wanted.width(); ++x) {
            const QPoint onScreen = topLeft + QPoint(x, y);
            if (!screen.rect().contains(onScreen))
                return QStringLiteral("%1 reaches off the screen at %2").arg(what, Describe(onScreen));
            if (!SameColour(screen.pixel(onScreen), wanted.pixel(x, y))) {
                return QStringLiteral("%1: at its point %2 (screen %3) expected %4, the screen shows %5")
                    .arg(what, Describe(QPoint(x, y)), Describe(onScreen), Describe(wanted.pixel(x, y)),
                         Describe(screen.pixel(onScreen)));
            }
        }
    }
    return QString();
}

// A source box that grows slides beneath its neighbours, but a box's worth of its picture, at
// its top left, always shows.
QImage AlwaysShownPart(const QImage &source)
{
    return source.copy(QRect(QPoint(0, 0), source.size().boundedTo(Layout::Box)));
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

// Runs xdotool to its end; returns what went wrong, or an empty string.
QString RunXdotool(const QStringList &arguments)
{
    const QString command = QStringLiteral("xdotool ") + arguments.join(QLatin1Char(' '));
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForStarted(ToolTimeoutMs))
        return QStringLiteral("cannot run %1: %2").arg(command, xdotool.errorString());
    if (!xdotool.waitForFinished(ToolTimeoutMs)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return QStringLiteral("%1 did not finish within %2 ms").arg(command).arg(ToolTimeoutMs);
    }
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        return QStringLiteral("%1 failed with status %2: %3")
            .arg(command)
            .arg(xdotool.exitCode())
            .arg(QString::fromLocal8Bit(xdotool.readAllStandardError()).trimmed());
    }
    return QString();
}

// No --sync: xdotool would wait forever for a motion when the pointer is there already, and the
// server handles the motion and the click in the order sent anyway.
QString ClickAt(QPoint point)
{
    return RunXdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
}

// A copy of the program in a directory of its own, beside the pictures that a test writes
// there, since the program loads them from its own directory. On destruction the program is
// killed if it still runs, and the directory goes unless kept for diagnosis.
class ProgramUnderTest
{
public:
    ProgramUnderTest()
    {
        const QString copy = m_directory.filePath(QStringLiteral("orvane"));
        m_process.setProgram(copy);
        m_process.setWorkingDirectory(m_directory.path());
        if (!m_directory.isValid()) {
            m_setupFailure = QStringLiteral("cannot make a directory: ") + m_directory.errorString();
            return;
        }
        // QFile::copy keeps the permissions, so the copy can run.
        const QString built = QStringLiteral(ORVANE_EXECUTABLE);
        if (!QFile::copy(built, copy))
            m_setupFailure = QStringLiteral("cannot copy %1 to %2").arg(built, copy);
    }

    ~ProgramUnderTest()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    ProgramUnderTest(const ProgramUnderTest &) = delete;
    ProgramUnderTest &operator=(const ProgramUnderTest &) = delete;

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
    std::optional<XWindows::WindowId> startAndWaitForWindow(const QString &title, QString *failure)
    {
        m_process.start();
        if (!m_process.waitForStarted(ToolTimeoutMs)) {
            *failure = QStringLiteral("cannot start the program: ") + m_process.errorString();
            return std::nullopt;
        }
        return waitForWindow(title, failure);
    }

    QProcess &process() { return m_process; }

    // Everything that the program has written to standard error so far.
    QString standardError()
    {
        m_standardError += m_process.readAllStandardError();
        return QString::fromLocal8Bit(m_standardError);
    }

    // Waits for the program to end by itself.
    QString waitForExit(int timeoutMs)
    {
        if (m_process.waitForFinished(timeoutMs))
            return QString();
        return QStringLiteral("the program is still running %1 ms later").arg(timeoutMs);
    }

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
    std::optional<XWindows::WindowId> waitForWindow(const QString &title, QString *failure)
    {
        // xdotool waits by itself with --sync; the program is watched meanwhile, since one that
        // dies never shows a window.
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--all"), QStringLiteral("--pid"),
                      QString::number(m_process.processId()), QStringLiteral("--name"),
                      QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        const bool ended = QTest::qWaitFor(
            [&] {
                return search.state() == QProcess::NotRunning || m_process.state() == QProcess::NotRunning;
            },
            WindowTimeoutMs);
        if (search.state() != QProcess::NotRunning) {
            search.kill();
            search.waitForFinished();
            *failure = ended ? QStringLiteral("the program ended (status %1) without showing a window \"%2\"")
                                   .arg(m_process.exitCode())
                                   .arg(title)
                             : QStringLiteral("no window \"%1\" of the program appeared within %2 ms")
                                   .arg(title)
                                   .arg(WindowTimeoutMs);
            return std::nullopt;
        }
        const QStringList windows = QString::fromLocal8Bit(search.readAllStandardOutput())
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (search.exitCode() != 0 || windows.size() != 1) {
            *failure
                = QStringLiteral("expected one visible window \"%1\" of the program, xdotool (status %2) "
                                 "found: %3")
                      .arg(title)
                      .arg(search.exitCode())
                      .arg(windows.join(QLatin1Char(' ')));
            return std::nullopt;
        }
        bool isNumber = false;
        const XWindows::WindowId window = windows.first().toULong(&isNumber);
        if (!isNumber) {
            *failure = QStringLiteral("xdotool gave no window id but: ") + windows.first();
            return std::nullopt;
        }
        return window;
    }

    QTemporaryDir m_directory;
    QString m_setupFailure;
    QProcess m_process;
    QByteArray m_standardError;
};

} // namespace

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

private:
    // Finds the main window's client area on the screen by the first picture, which its box
    // shows at a fixed place inside it.
    std::optional<QPoint> waitForClientArea(const QImage &first, QString *failure);
    // Checks that the window, whose client area lies at `client`, is the client area with the
    // menu bar above it, and waits until it shows both sources and `result` in their boxes.
    QString waitForWindowShowing(XWindows::WindowId window, QPoint client, const QImage &first,
                                 const QImage &second, const QImage &result);
    // Waits until the result box shows at least `points` points of the walk.
    QString waitForProgress(QPoint client, const QImage &expected, QSize walk, int points);

    std::unique_ptr<ProgramUnderTest> m_program;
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
}

std::optional<QPoint> TestEndToEnd::waitForClientArea(const QImage &first, QString *failure)
{
    // A window is visible to xdotool once mapped, which can be before its first paint.
    const QImage part = AlwaysShownPart(first);
    QImage screen;
    std::optional<QPoint> picture1;
    const bool found = QTest::qWaitFor(
        [&] {
            screen = GrabScreen();
            picture1 = FindOnScreen(screen, part);
            return picture1.has_value();
        },
        WindowTimeoutMs);
    if (!found) {
        *failure = QStringLiteral("the first picture shows nowhere on the screen; ")
            + m_program->keepForDiagnosis(QStringLiteral("screen.png"), screen);
        return std::nullopt;
    }
    return *picture1 - Layout::Picture1;
}

QString TestEndToEnd::waitForWindowShowing(XWindows::WindowId window, QPoint client, const QImage &first,
                                           const QImage &second, const QImage &result)
{
    const std::optional<QRect> frame = XWindows::Geometry(window);
    if (!frame)
        return QStringLiteral("cannot read the geometry of window %1").arg(window);
    const QRect clientArea(client, Layout::ClientArea);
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

    QImage screen;
    QString fault;
    const bool shown = QTest::qWaitFor(
        [&] {
            screen = GrabScreen();
            fault = CompareShown(screen, client + Layout::Picture1, AlwaysShownPart(first),
                                 QStringLiteral("Picture1"));
            if (fault.isEmpty())
                fault = CompareShown(screen, client + Layout::Picture2, AlwaysShownPart(second),
                                     QStringLiteral("Picture2"));
            if (fault.isEmpty())
                fault = CompareShown(screen, client + Layout::Picture3.topLeft(), result,
                                     QStringLiteral("Picture3"));
            return fault.isEmpty();
        },
        ShowTimeoutMs);
    if (shown)
        return QString();
    return fault + QStringLiteral("; ") + m_program->keepForDiagnosis(QStringLiteral("screen.png"), screen)
        + QStringLiteral("; ") + m_program->keepForDiagnosis(QStringLiteral("expected-Picture3.png"), result);
}

QString TestEndToEnd::waitForProgress(QPoint client, const QImage &expected, QSize walk, int points)
{
    const QRect box(client + Layout::Picture3.topLeft(), Layout::Picture3.size());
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

    QTest::newRow("pictures of the box size") << QSize(100, 50) << QSize(100, 50);
    QTest::newRow("second smaller: points it lacks blend with black") << QSize(100, 50) << QSize(60, 30);
    QTest::newRow("first smaller: the walk covers only its points") << QSize(70, 35) << QSize(100, 50);
}

// A whole pass, watched as it goes and compared point by point with the blend worked out
// here, then a close as from a window manager's close button.
void TestEndToEnd::combine()
{
    QFETCH(QSize, firstSize);
    QFETCH(QSize, secondSize);

    const QImage first = m_program->writePicture(QStringLiteral("image1.bmp"), NoisePicture(firstSize, 1));
    const QImage second = m_program->writePicture(QStringLiteral("image2.bmp"), NoisePicture(secondSize, 2));
    QVERIFY(!first.isNull() && !second.isNull());

    QString failure;
    const std::optional<XWindows::WindowId> window
        = m_program->startAndWaitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));

    const std::optional<QPoint> client = waitForClientArea(first, &failure);
    QVERIFY2(client, qPrintable(failure));
    QImage blank(Layout::Picture3.size(), QImage::Format_RGB32);
    blank.fill(White);
    failure = waitForWindowShowing(*window, *client, first, second, blank);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    failure = ClickAt(*client + Layout::Command1.center());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QImage expected = ExpectedResult(first, second);
    const QSize walk = ShownWalk(first);
    failure = waitForProgress(*client, expected, walk, walk.width() * walk.height());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The whole window once more: the sources must be as they were, and nothing else moved.
    failure = waitForWindowShowing(*window, *client, first, second, expected);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QVERIFY2(XWindows::TakesDeleteWindow(*window), "the window does not ask to be told of a close");
    failure = XWindows::SendDeleteWindow(*window);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_program->waitForExit(ExitTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(m_program->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->process().exitCode(), 0);
}

// A close in the middle of a pass must end the program at once and normally. Once its window
// has gone the program gets through about a million points a second, so a program that went on
// with the pass would still end within the bound for a first picture of a million points; with
// sixteen million it takes many times the bound.
void TestEndToEnd::closeDuringLongPass()
{
    const QImage first = m_program->writePicture(QStringLiteral("image1.bmp"), NoisePicture({4000, 4000}, 3));
    const QImage second = m_program->writePicture(QStringLiteral("image2.bmp"), NoisePicture({40, 20}, 4));
    QVERIFY(!first.isNull() && !second.isNull());

    QString failure;
    const std::optional<XWindows::WindowId> window
        = m_program->startAndWaitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));
    const std::optional<QPoint> client = waitForClientArea(first, &failure);
    QVERIFY2(client, qPrintable(failure));

    failure = ClickAt(*client + Layout::Command1.center());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The first blended point on the screen shows that the pass runs.
    failure = waitForProgress(*client, ExpectedResult(first, second), ShownWalk(first), 1);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QVERIFY2(XWindows::TakesDeleteWindow(*window), "the window does not ask to be told of a close");
    QElapsedTimer sinceClose;
    sinceClose.start();
    failure = XWindows::SendDeleteWindow(*window);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_program->waitForExit(PromptExitMs);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("closed during a pass, ") + failure));
    qInfo("The program ended %lld ms after the close.", static_cast<long long>(sinceClose.elapsed()));
    QCOMPARE(m_program->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->process().exitCode(), 0);
}

void TestEndToEnd::failedLoad_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("missing");

    QTest::newRow("second picture missing")
        << QStringList{QStringLiteral("image1.bmp")} << QStringLiteral("image2.bmp");
    QTest::newRow("both missing: the first is reported") << QStringList{} << QStringLiteral("image1.bmp");
}

// A picture that cannot be loaded is reported on standard error and in a message box, and the
// program ends with a failure status once the user dismisses the box, never showing its window.
void TestEndToEnd::failedLoad()
{
    QFETCH(QStringList, present);
    QFETCH(QString, missing);

    for (const QString &name : std::as_const(present))
        QVERIFY(!m_program->writePicture(name, NoisePicture({100, 50}, 5)).isNull());

    // The box bears the program's name, as the main window would; finding exactly one such
    // window also shows that the main window stays hidden.
    QString failure;
    const std::optional<XWindows::WindowId> box
        = m_program->startAndWaitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(box, qPrintable(failure));
    QVERIFY2(m_program->process().state() == QProcess::Running,
             "the program must wait for the box to be dismissed");

    // No window manager gives the box the focus, so the test does, as a user's click would.
    failure = RunXdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(*box)});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = RunXdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_program->waitForExit(ExitTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("after Return in the message box, ") + failure));
    QCOMPARE(m_program->process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(m_program->process().exitCode() != 0, "a failed load must end with a failure status");

    const QString standardError = m_program->standardError();
    const QString path = QDir::toNativeSeparators(m_program->directory() + QLatin1Char('/') + missing);
    QVERIFY2(standardError.count(QLatin1Char('\n')) == 1 && standardError.endsWith(QLatin1Char('\n')),
             qPrintable(QStringLiteral("standard error must hold exactly one line, not: ") + standardError));
    QVERIFY2(standardError.contains(path) && standardError.contains(QLatin1String("does not exist")),
             qPrintable(QStringLiteral("standard error must name %1 and say that it does not exist, not: %2")
                            .arg(path, standardError)));
}

int main(int argc, char *argv[])
{
    // First of all, so that it outlives every connection to it.
    const VirtualXServer server;
    if (server.displayName().isEmpty()) {
        std::fprintf(stderr, "cannot start an X server: %s\n", server.errorString().constData());
        return EXIT_FAILURE;
    }
    qputenv("DISPLAY", server.displayName());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Screen coordinates must be device pixels, in the test and in the program it starts.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    // Without a private runtime directory Qt warns on standard error, which the tests read.
    const QTemporaryDir runtimeDirectory;
    if (!runtimeDirectory.isValid()) {
        std::fprintf(stderr, "cannot make a runtime directory\n");
        return EXIT_FAILURE;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDirectory.path()));

    const QGuiApplication application(argc, argv);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endtoend.moc"
