// The About window as a user meets it: opened from the main window's menu bar with a real
// click, its highlight following real pointer moves, and closed with Enter, all in an X server
// of the test's own and read back from the screen.
#include "commands.h"
#include "desktop.h"
#include "testsupport.h"

#include <QTest>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

namespace {

constexpr int ToolTimeoutMs = 15'000;
constexpr int ShowTimeoutMs = 5'000;
const QString AboutTitle = QStringLiteral("About The Author");

// A point 4 pixels in from a frame's left edge is the frame's own, beside its text box.
constexpr QPoint OverFrame1 = AboutWindowLayout::Frame1.topLeft() + QPoint(4, 67);
constexpr QPoint OverFrame2 = AboutWindowLayout::Frame2.topLeft() + QPoint(4, 40);
constexpr QRect Text1 = AboutWindowLayout::Text1;
constexpr QRect Text2 = AboutWindowLayout::Text2;

QString MovePointerTo(QPoint point)
{
    return RunCommand(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())},
                      ToolTimeoutMs)
        .failure;
}

// How many points of area on the screen are drawn in blue: text in pure blue, with the
// smoothed edges of its letters.
int BluePoints(const QImage &screen, const QRect &area)
{
    int blue = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb point = screen.pixel(x, y);
            blue += qBlue(point) > 200 && qRed(point) < 100 && qGreen(point) < 100;
        }
    }
    return blue;
}

// Waits until the screen shows the text of the one box in blue and of the other in black;
// returns what the screen showed instead, or an empty string.
QString WaitForBlueText(QPoint about, const QRect &blueBox, const QRect &blackBox)
{
    int blue = 0;
    int strayBlue = 0;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QImage screen = GrabScreen();
            blue = BluePoints(screen, blueBox.translated(about));
            strayBlue = BluePoints(screen, blackBox.translated(about));
            // A line of text in blue has far more than 50 blue points.
            return blue > 50 && strayBlue == 0;
        },
        ShowTimeoutMs);
    return shown ? QString()
                 : QStringLiteral("the text to be blue has %1 blue points, the other %2").arg(blue).arg(strayBlue);
}

} // namespace

class tst_AboutWindow : public QObject
{
    Q_OBJECT

private slots:
    void opensHighlightsAndClosesWithEnter();
};

void tst_AboutWindow::opensHighlightsAndClosesWithEnter()
{
    ProgramOnScreen program(QStringLiteral(ORVANE_EXECUTABLE));
    QVERIFY2(program.failure().isEmpty(), qPrintable(program.failure()));
    QString failure;
    const std::optional<XWindows::WindowId> about = program.openAbout(&failure);
    QVERIFY2(about, qPrintable(failure));
    const std::optional<QRect> aboutFrame = XWindows::Geometry(*about);
    QVERIFY(aboutFrame);
    QCOMPARE(aboutFrame->size(), AboutWindowLayout::Window);
    const QPoint origin = aboutFrame->topLeft();

    QVERIFY2(MovePointerTo(origin + OverFrame1).isEmpty(), "cannot move the pointer");
    failure = WaitForBlueText(origin, Text1, Text2);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("over Frame1: ") + failure));

    QVERIFY2(MovePointerTo(origin + OverFrame2).isEmpty(), "cannot move the pointer");
    failure = WaitForBlueText(origin, Text2, Text1);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("over Frame2: ") + failure));

    // With no window manager, the focus goes where the test puts it.
    const QString window = QString::number(*about);
    const CommandRun enter = RunCommand(QStringLiteral("xdotool"),
                                        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                                         QStringLiteral("key"), QStringLiteral("Return")},
                                        ToolTimeoutMs);
    QVERIFY2(enter.failure.isEmpty(), qPrintable(enter.failure));
    const bool closed = QTest::qWaitFor(
        [&] {
            // xdotool finds no visible window of that title once the About window has closed.
            return RunCommand(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QLatin1Char('^') + AboutTitle + QLatin1Char('$')},
                              ToolTimeoutMs)
                       .exitCode
                   == 1;
        },
        ShowTimeoutMs);
    QVERIFY2(closed, "the About window is still open after Enter");

    failure = program.running().closeAndWaitForSuccess(program.window());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_AboutWindow test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_aboutwindow.moc"
