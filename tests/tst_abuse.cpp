// The main window under abuse while a pass runs: clicks on Combine, keys, the About window
// opened and closed again and again, and a close from the window system while the About
// window blocks the main one. Whatever comes, one pass runs, to its exact result.
#include <controlsetup.h>
#include <frmauthor.h>
#include <main.h>
#include <picturebox.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include "testcolours.h"
#include "testsupport.h"

namespace {

int PointsDrawn(const PictureBox &box)
{
    int drawn = 0;
    for (int x = 0; x < box.width(); ++x) {
        for (int y = 0; y < box.height(); ++y)
            drawn += box.readPixel(x, y) != White;
    }
    return drawn;
}

// Counts the passes that start: each one disables its trigger, the Combine button, first.
class PassCounter : public QObject
{
public:
    explicit PassCounter(QWidget &trigger)
        : m_trigger(trigger)
    {
        trigger.installEventFilter(this);
    }

    int started() const { return m_started; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_trigger && event->type() == QEvent::EnabledChange && !m_trigger.isEnabled())
            ++m_started;
        return false;
    }

private:
    QWidget &m_trigger;
    int m_started = 0;
};

// A main window showing two pictures of 100 x 50, whose pass takes 5000 points, each of which
// hands control to the event loop.
struct Program
{
    Program()
        : directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2))
        , expected(ExpectedBlend(directory.first(), directory.second()))
    {
    }

    bool start()
    {
        if (!window.loadPictures(directory.path()).isEmpty())
            return false;
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    ProgramDirectory directory;
    QImage expected;
    Main window;
    QPushButton *combine = Find<QPushButton>(window, "Command1");
    QAction *mnuAuthor = Find<QAction>(window, "mnuAuthor");
    PictureBox *result = Find<PictureBox>(window, "Picture3");
};

} // namespace

class tst_Abuse : public QObject
{
    Q_OBJECT

private slots:
    // The controls set up as the program sets them up, before any of them is made.
    void initTestCase() { SetUpControls(); }
    void abuseDuringAPassLeavesOneExactPass();
    void closeFromTheWindowSystemWhileAboutIsOpenIsIgnored();
};

void tst_Abuse::abuseDuringAPassLeavesOneExactPass()
{
    Program program;
    QVERIFY(program.start());
    Main &window = program.window;
    QSignalSpy combineClicks(program.combine, &QPushButton::clicked);
    const PassCounter passes(*program.combine);
    const QPoint onCombine = program.combine->mapTo(&window, program.combine->rect().center());

    // One action on every turn of the event loop, which the pass gives after each point, in
    // rounds of: a click on Combine through the window system as a user's comes, a click
    // sent to the button itself, a burst of keys, and the About window opened from the menu
    // item. While the About window is open, each turn clicks and types at the blocked main
    // window, and every third turn closes it with its Bye button.
    constexpr int Rounds = 25;
    int step = 0;
    int aboutTurns = 0;
    bool busy = false;        // inside a turn: the clicks and keys run the event loop themselves
    bool opening = false;     // the About window is to open on the next turn of the event loop
    bool passEnded = false;   // the pass ended before the abuse did
    const frmAuthor *openAbout = nullptr;
    QList<int> drawnAtOpening;
    QList<int> drawnAtClosing;
    QTimer abuser;
    abuser.setInterval(0);
    connect(&abuser, &QTimer::timeout, &window, [&] {
        if (busy)
            return;
        if (program.combine->isEnabled()) {
            passEnded = true;
            abuser.stop();
            return;
        }
        busy = true;
        if (auto *about = qobject_cast<frmAuthor *>(QApplication::activeModalWidget())) {
            if (!openAbout) {
                openAbout = about;
                opening = false;
                drawnAtOpening.append(PointsDrawn(*program.result));
            }
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onCombine);
            QTest::keyClick(window.windowHandle(), Qt::Key_Space);
            if (++aboutTurns % 3 == 0) {
                drawnAtClosing.append(PointsDrawn(*program.result));
                openAbout = nullptr;
                QTest::mouseClick(Find(*about, "cmdOk"), Qt::LeftButton);
            }
        } else if (opening) {
            // The About window opens from the event loop once its action has returned.
        } else if (step == 4 * Rounds) {
            abuser.stop();
        } else {
            switch (step++ % 4) {
            case 0:
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onCombine);
                break;
            case 1:
                QTest::mouseClick(program.combine, Qt::LeftButton);
                break;
            case 2:
                for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Backtab,
                                          Qt::Key_Escape, Qt::Key_C, Qt::Key_F1})
                    QTest::keyClick(window.windowHandle(), key);
                break;
            case 3:
                opening = true;
                program.mnuAuthor->trigger();
                break;
            }
        }
        busy = false;
    });
    abuser.start();
    QTest::mouseClick(program.combine, Qt::LeftButton); // returns when the pass ends

    QVERIFY2(!passEnded && step == 4 * Rounds, qPrintable(QStringLiteral("the pass ended after %1 actions").arg(step)));
    QCOMPARE(drawnAtOpening.size(), Rounds);
    // The pass drew nothing while the About window was open, however long it stayed.
    QCOMPARE(drawnAtClosing, drawnAtOpening);
    QVERIFY(drawnAtOpening.first() > 0 && drawnAtOpening.last() < 5000);
    QVERIFY(!window.findChild<frmAuthor *>());

    // Whatever input is still queued comes now; none of it may start another pass.
    QCoreApplication::processEvents();
    QCOMPARE(passes.started(), 1);
    QCOMPARE(combineClicks.count(), 1);
    QVERIFY(program.combine->isEnabled());
    QTRY_COMPARE(ShownOnScreen(program.result), program.expected);
}

void tst_Abuse::closeFromTheWindowSystemWhileAboutIsOpenIsIgnored()
{
    Program program;
    QVERIFY(program.start());
    Main &window = program.window;
    const PassCounter passes(*program.combine);

    // The About window is opened from inside the pass, after its first point, and the pass goes
    // on handling its events, which open it. On the first round of the event loop with the
    // window open, the window system asks the main window to close; Qt drops the request. What
    // the request did is read on the next round: the pass stays held, a pass that went on would
    // have drawn a point in between, and the windows stay open. Once Bye closes the About window,
    // the pass runs to its end.
    int drawnAtOpening = -1;
    int drawnAfterTheClose = -1;
    bool shownAfterTheClose = false;
    bool aboutOpenAfterTheClose = false;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &window, [&] {
        auto *about = qobject_cast<frmAuthor *>(QApplication::activeModalWidget());
        if (!about)
            return;
        if (drawnAtOpening < 0) {
            drawnAtOpening = PointsDrawn(*program.result);
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window.windowHandle());
            return;
        }
        watch.stop();
        shownAfterTheClose = window.isVisible();
        aboutOpenAfterTheClose = about->isVisible();
        drawnAfterTheClose = PointsDrawn(*program.result);
        QTest::mouseClick(Find(*about, "cmdOk"), Qt::LeftButton);
    });
    watch.start();
    QTimer::singleShot(0, &window, [&] { program.mnuAuthor->trigger(); });
    QTest::mouseClick(program.combine, Qt::LeftButton);

    QVERIFY(drawnAtOpening > 0 && drawnAtOpening < 5000);
    QVERIFY(shownAfterTheClose);
    QVERIFY(aboutOpenAfterTheClose);
    QCOMPARE(drawnAfterTheClose, drawnAtOpening);
    QVERIFY(window.isVisible());
    QCOMPARE(passes.started(), 1);
    QTRY_COMPARE(ShownOnScreen(program.result), program.expected);

    // The same request with nothing blocking the window closes it: the one above was real.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window.windowHandle());
    QTRY_VERIFY(!window.isVisible());
}

QTEST_MAIN(tst_Abuse)
#include "tst_abuse.moc"
