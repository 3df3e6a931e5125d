#include <colours.h>
#include <controlsetup.h>
#include <main.h>
#include <picturebox.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "testcolours.h"
#include "testsupport.h"

namespace {

QRect InTwips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

// The points of a box of this size in the order that a pass walks them.
QList<QPoint> ColumnByColumn(QSize size)
{
    QList<QPoint> points;
    for (int x = 0; x < size.width(); ++x) {
        for (int y = 0; y < size.height(); ++y)
            points.append({x, y});
    }
    return points;
}

} // namespace

class tst_Main : public QObject
{
    Q_OBJECT

private slots:
    // The controls set up as the program sets them up, before any of them is made.
    void initTestCase() { SetUpControls(); }
    void windowHasItsCaptionSizeAndBorder();
    void controlsSitWhereTheLayoutPutsThem_data();
    void controlsSitWhereTheLayoutPutsThem();
    void controlsHaveTheirCaptionsAndFaces();
    void controlsStackAndTakeTheFocusInOrder();
    void everyTabStopShowsTheFocus();
    void focusFramesLeaveAGrownPictureAlone();
    void clickHidesTheFocus();
    void passStartedWithSpaceLeavesTheFocusOnCombine_data();
    void passStartedWithSpaceLeavesTheFocusOnCombine();
    void enterPressesCombine_data();
    void enterPressesCombine();
    void menuBarFromTheKeyboard_data();
    void menuBarFromTheKeyboard();
    void aboutFromTheKeyboardGivesTheFocusBack_data();
    void aboutFromTheKeyboardGivesTheFocusBack();
    void controlsReadWellUnderADarkScheme();
    void combineDrawsTheBlend_data();
    void combineDrawsTheBlend();
    void largeFirstPictureIsHiddenOnlyPastTheResultsReach_data();
    void largeFirstPictureIsHiddenOnlyPastTheResultsReach();
    void combineIsDisabledWhileThePassRuns();
    void windowStaysLiveWhileThePassRuns();
    void pointerShowsThatThePassWorks();
    void closingTheWindowStopsThePass();
    void failedLoadSaysWhichFileAndWhy_data();
    void failedLoadSaysWhichFileAndWhy();
    void pathAtTheRootHoldsTwoSeparators();
};

void tst_Main::windowHasItsCaptionSizeAndBorder()
{
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Orvane"));
    QCOMPARE(window.centralWidget()->size(), QSize(382, 122));
    QCOMPARE(window.centralWidget()->y(), window.menuBar()->height());
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Centred to the pixel, which an odd difference of sizes leaves half a pixel to round.
    const QPoint offCentre = window.geometry().center() - window.screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 1, qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
}

void tst_Main::controlsSitWhereTheLayoutPutsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("Picture1") << "Picture1" << InTwips(165, 150, 1500, 750);
    QTest::newRow("Picture2") << "Picture2" << InTwips(2100, 150, 1500, 750);
    QTest::newRow("Picture3") << "Picture3" << InTwips(4035, 150, 1500, 750);
    QTest::newRow("Command1") << "Command1" << InTwips(2160, 1140, 1260, 435);
}

void tst_Main::controlsSitWhereTheLayoutPutsThem()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);

    Main window;
    QCOMPARE(window.findChild<QWidget *>(name)->geometry(), geometry);
}

void tst_Main::controlsHaveTheirCaptionsAndFaces()
{
    // The face that the windows were drawn for where the system has it (Windows), otherwise the
    // stand-in.
    const QString face = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif")) ? QStringLiteral("MS Sans Serif")
                                                                                   : QStringLiteral("Liberation Sans");
    Main window;
    for (const auto &[name, caption, left, top] : {std::tuple("Label1", "+", 1785, 375), std::tuple("Label2", "=", 3780, 375)}) {
        const auto *label = window.findChild<QLabel *>(QLatin1String(name));
        QCOMPARE(label->text(), QLatin1String(caption));
        QCOMPARE(label->pos(), QPoint(left / 15, top / 15));
        QCOMPARE(label->size(), label->sizeHint()); // it sizes itself to its caption
        QCOMPARE(QFontInfo(label->font()).family(), face);
        QCOMPARE(label->font().pointSizeF(), 13.5);
        QVERIFY(label->font().bold());
        QVERIFY(!label->autoFillBackground());
    }
    const auto *combine = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    QCOMPARE(combine->text(), QStringLiteral("Combine"));
    QCOMPARE(QFontInfo(combine->font()).family(), face);
    QCOMPARE(combine->font().pointSizeF(), 8.25);
    QVERIFY(combine->font().bold());

    const QList<QAction *> barItems = window.menuBar()->actions();
    QCOMPARE(barItems.size(), 1);
    QCOMPARE(barItems.first()->text(), QStringLiteral("About The Author"));
    QVERIFY(!barItems.first()->menu());
}

void tst_Main::controlsStackAndTakeTheFocusInOrder()
{
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList backToFront;
    for (const QObject *child : window.centralWidget()->children())
        backToFront << child->objectName();
    QCOMPARE(backToFront, QStringList({"Label1", "Label2", "Picture1", "Picture2", "Command1", "Picture3"}));

    QStringList focusOrder{window.focusWidget()->objectName()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        focusOrder << window.focusWidget()->objectName();
    }
    QCOMPARE(focusOrder, QStringList({"Picture1", "Picture2", "Command1", "Picture3", "Picture1"}));
}

void tst_Main::everyTabStopShowsTheFocus()
{
    const ProgramDirectory directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage before = window.grab().toImage();

    const QList<TabStop> stops = TabThrough(window, 4);

    QCOMPARE(ControlsReached(stops), QStringList({"Picture2", "Command1", "Picture3", "Picture1"}));
    const QString alike = StopsThatLookAlike(stops);
    QVERIFY2(alike.isEmpty(), qPrintable(alike));
    const QString faint = FocusShownAtEveryStop(window, before, stops);
    QVERIFY2(faint.isEmpty(), qPrintable(faint));
    // The focus frame lies beside a box, never over its points.
    for (const char *name : {"Picture1", "Picture2", "Picture3"}) {
        const QRect box = window.findChild<QWidget *>(QLatin1String(name))->geometry().translated(window.centralWidget()->pos());
        for (const TabStop &stop : stops)
            QVERIFY2(stop.screen.copy(box) == before.copy(box), qPrintable(QStringLiteral("%1 at the stop on %2").arg(name, stop.control)));
    }
}

// A first picture grown beneath its neighbours leaves no room around it for its focus frame
// there, and lies beneath the frames of the controls in front of it: at no stop does any of
// the points that it shows change.
void tst_Main::focusFramesLeaveAGrownPictureAlone()
{
    const ProgramDirectory directory(Pattern({170, 90}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage before = window.grab().toImage();

    const QList<TabStop> stops = TabThrough(window, 4);

    QCOMPARE(ControlsReached(stops), QStringList({"Picture2", "Command1", "Picture3", "Picture1"}));
    QRegion shown(InWindow(*window.findChild<QWidget *>(QStringLiteral("Picture1"))));
    for (const char *inFront : {"Picture2", "Command1", "Picture3"})
        shown -= InWindow(*window.findChild<QWidget *>(QLatin1String(inFront)));
    for (const TabStop &stop : stops) {
        for (const QRect &part : shown) {
            QVERIFY2(stop.screen.copy(part) == before.copy(part),
                     qPrintable(QStringLiteral("at the stop on %1").arg(stop.control)));
        }
    }
}

// The focus shows once the keyboard has moved it, and no longer once the mouse has: a second
// click on the first picture, which takes the focus, leaves the window as the first left it.
void tst_Main::clickHidesTheFocus()
{
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *picture1 = window.findChild<QWidget *>(QStringLiteral("Picture1"));
    QTest::mouseClick(picture1, Qt::LeftButton);
    const QImage unframed = window.grab().toImage();
    const TabStop onCombine = TabThrough(window, 2).last();
    QCOMPARE(onCombine.control, QStringLiteral("Command1"));
    QVERIFY(onCombine.screen != unframed);

    QTest::mouseClick(picture1, Qt::LeftButton);

    QCOMPARE(QApplication::focusWidget(), picture1);
    QCOMPARE(window.grab().toImage(), unframed);
}

void tst_Main::passStartedWithSpaceLeavesTheFocusOnCombine_data()
{
    QTest::addColumn<bool>("tabDuringThePass");
    QTest::addColumn<QString>("focusAfterThePass");

    QTest::newRow("the focus back on Combine") << false << "Command1";
    QTest::newRow("the focus where a Tab during the pass took it") << true << "Picture1";
}

void tst_Main::passStartedWithSpaceLeavesTheFocusOnCombine()
{
    QFETCH(bool, tabDuringThePass);
    QFETCH(QString, focusAfterThePass);
    const ProgramDirectory directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *combine = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    const TabStop onCombine = TabThrough(window, 2).last();
    QCOMPARE(onCombine.control, QStringLiteral("Command1"));
    const QImage focusedCombine = combine->grab().toImage();
    const QRect aroundCombine = InWindow(*combine).marginsAdded(QMargins(2, 2, 2, 2));

    // From inside the pass: Qt has moved the focus off the disabled button, to the next stop.
    QString focusDuringThePass;
    QTimer::singleShot(0, combine, [&] {
        focusDuringThePass = QApplication::focusWidget()->objectName();
        if (tabDuringThePass)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    });
    QSignalSpy clicks(combine, &QPushButton::clicked);
    QTest::keyClick(combine, Qt::Key_Space);

    QCOMPARE(clicks.count(), 1);
    QCOMPARE(focusDuringThePass, QStringLiteral("Picture3"));
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfterThePass);
    if (focusAfterThePass == QLatin1String("Command1")) {
        // And shows it as it did before the pass, inside the button and in the frame around it.
        QCOMPARE(combine->grab().toImage(), focusedCombine);
        QCOMPARE(window.grab().toImage().copy(aroundCombine), onCombine.screen.copy(aroundCombine));
    }
}

void tst_Main::enterPressesCombine_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

void tst_Main::enterPressesCombine()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    const ProgramDirectory directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *combine = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    QCOMPARE(TabThrough(window, 2).last().control, QStringLiteral("Command1"));
    QSignalSpy clicks(combine, &QPushButton::clicked);

    QTest::keyClick(combine, Qt::Key(key), modifiers);

    QCOMPARE(clicks.count(), 1);
    QTRY_COMPARE(ShownOnScreen(window.findChild<QWidget *>(QStringLiteral("Picture3"))),
                 ExpectedBlend(directory.first(), directory.second()));
}

void tst_Main::menuBarFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");

    QTest::newRow("a tap of Alt") << int(Qt::Key_Alt);
    QTest::newRow("F10") << int(Qt::Key_F10);
}

// The key selects the menu bar's item, which shows it as a focus must show, and Escape gives the
// focus back to the control that had it, showing there as before.
void tst_Main::menuBarFromTheKeyboard()
{
    QFETCH(int, key);
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(TabThrough(window, 2).last().control, QStringLiteral("Command1"));
    const QImage focusOnCombine = window.grab().toImage();
    QMenuBar *bar = window.menuBar();
    QAction *about = window.findChild<QAction *>(QStringLiteral("mnuAuthor"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), key == Qt::Key_Alt ? Qt::AltModifier : Qt::NoModifier);

    QCOMPARE(QApplication::focusWidget(), bar);
    QCOMPARE(bar->activeAction(), about);
    const FocusAppearance selected
        = MeasureHighlight(focusOnCombine, window.grab().toImage(), bar->actionGeometry(about).translated(bar->pos()));
    qInfo("The selected menu item changes %d points by %.2f:1 at least.", selected.required, selected.change);
    QVERIFY2(selected.change >= 3, qPrintable(QStringLiteral("the item changes by only %1:1").arg(selected.change)));

    QTest::keyClick(bar, Qt::Key_Escape);

    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
    QCOMPARE(window.grab().toImage(), focusOnCombine);
}

void tst_Main::aboutFromTheKeyboardGivesTheFocusBack_data()
{
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<int>("openingKey");
    QTest::addColumn<QString>("closing");

    QTest::newRow("Alt and Enter, closed with Enter") << int(Qt::Key_Alt) << int(Qt::Key_Return) << "Enter";
    QTest::newRow("Alt and Down, closed with Escape") << int(Qt::Key_Alt) << int(Qt::Key_Down) << "Escape";
    QTest::newRow("F10 and Enter, closed with a click on Bye") << int(Qt::Key_F10) << int(Qt::Key_Return) << "Bye";
}

// After the About window opened from the keyboard has closed, whichever way, the focus is back
// on the control that had it, and shows there.
void tst_Main::aboutFromTheKeyboardGivesTheFocusBack()
{
    QFETCH(int, menuKey);
    QFETCH(int, openingKey);
    QFETCH(QString, closing);
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(TabThrough(window, 2).last().control, QStringLiteral("Command1"));
    const QImage focusOnCombine = window.grab().toImage();

    bool opened = false;
    WithModalWindowOpen(
        [&] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(menuKey),
                            menuKey == Qt::Key_Alt ? Qt::AltModifier : Qt::NoModifier);
            QTest::keyClick(window.menuBar(), Qt::Key(openingKey));
        },
        [&](QDialog &about) {
            opened = true;
            if (closing == QLatin1String("Bye"))
                QTest::mouseClick(about.findChild<QWidget *>(QStringLiteral("cmdOk")), Qt::LeftButton);
            else
                QTest::keyClick(&about, closing == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Escape);
            QVERIFY(!about.isVisible());
        });
    QVERIFY(opened);
    // A window manager gives the main window the keyboard again once the About window has
    // gone; the offscreen platform has none, so the test does it.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
    QCOMPARE(window.grab().toImage(), focusOnCombine);
}

void tst_Main::controlsReadWellUnderADarkScheme()
{
    const DarkScheme dark;
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shown = window.grab().toImage();
    QAction *about = window.findChild<QAction *>(QStringLiteral("mnuAuthor"));

    const auto inWindow = [&](const char *name) {
        return window.findChild<QWidget *>(QLatin1String(name))->geometry().translated(window.centralWidget()->pos());
    };
    const QList<std::pair<QString, QRect>> captions{
        {"Label1", inWindow("Label1")},
        {"Label2", inWindow("Label2")},
        {"Command1", inWindow("Command1")},
        {"mnuAuthor", window.menuBar()->actionGeometry(about).translated(window.menuBar()->pos())},
    };
    for (const auto &[name, area] : captions) {
        const ShownText caption = ReadShownText(shown.copy(area));
        QVERIFY2(caption.contrast >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(caption.contrast)));
    }
}

void tst_Main::combineDrawsTheBlend_data()
{
    QTest::addColumn<QSize>("firstSize");
    QTest::addColumn<QSize>("secondSize");

    QTest::newRow("both fill their boxes") << QSize(100, 50) << QSize(100, 50);
    QTest::newRow("second smaller than the first") << QSize(100, 50) << QSize(40, 30);
    QTest::newRow("first smaller than the box") << QSize(60, 20) << QSize(100, 50);
    QTest::newRow("first larger, beneath its neighbours") << QSize(170, 90) << QSize(100, 50);
}

void tst_Main::combineDrawsTheBlend()
{
    QFETCH(QSize, firstSize);
    QFETCH(QSize, secondSize);
    const ProgramDirectory directory(Pattern(firstSize, 1), Pattern(secondSize, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *picture1 = window.findChild<QWidget *>(QStringLiteral("Picture1"));
    auto *picture3 = window.findChild<QWidget *>(QStringLiteral("Picture3"));
    auto *combine = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    QCOMPARE(picture1->size(), firstSize);
    QCOMPARE(picture3->size(), QSize(100, 50));

    const QImage expected = ExpectedBlend(directory.first(), directory.second());
    QTest::mouseClick(combine, Qt::LeftButton);
    QTRY_COMPARE(ShownOnScreen(picture3), expected);

    // A second click draws every point again, with the same result.
    QTest::mouseClick(combine, Qt::LeftButton);
    QTRY_COMPARE(ShownOnScreen(picture3), expected);
}

void tst_Main::largeFirstPictureIsHiddenOnlyPastTheResultsReach_data()
{
    QTest::addColumn<QPoint>("point"); // of the first picture
    QTest::addColumn<bool>("shown");

    // The first box at (11, 10) in the client area of 382 x 122 pixels, grown to 400 x 150; in
    // front of it the second box at (140, 10), 100 x 50, Combine at (144, 76), 84 x 29, and the
    // result at (269, 10), 100 x 50. So in the first picture's own points, nothing is hidden
    // within the 100 x 50 of the result box.
    QTest::newRow("the last point that the result box takes") << QPoint(99, 49) << true;
    QTest::newRow("just left of the second box") << QPoint(128, 0) << true;
    QTest::newRow("beneath the second box") << QPoint(129, 0) << false;
    QTest::newRow("below the second box") << QPoint(129, 50) << true;
    QTest::newRow("beneath Combine") << QPoint(133, 66) << false;
    QTest::newRow("right of Combine") << QPoint(217, 66) << true;
    QTest::newRow("beneath the result") << QPoint(258, 0) << false;
    QTest::newRow("the last point inside the client area") << QPoint(370, 111) << true;
    QTest::newRow("past the client area's right edge") << QPoint(371, 100) << false;
    QTest::newRow("past the client area's bottom edge") << QPoint(0, 112) << false;
}

void tst_Main::largeFirstPictureIsHiddenOnlyPastTheResultsReach()
{
    QFETCH(QPoint, point);
    QFETCH(bool, shown);
    const ProgramDirectory directory(Pattern({400, 150}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto *picture1 = window.findChild<PictureBox *>(QStringLiteral("Picture1"));

    const ColourWord read = picture1->readPixel(point.x(), point.y());
    QCOMPARE(read == CLR_INVALID, !shown);
    if (shown)
        QCOMPARE(read, ColourWordFromRgb(directory.first().pixel(point)));
}

void tst_Main::combineIsDisabledWhileThePassRuns()
{
    const ProgramDirectory directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *combine = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    QSignalSpy clicks(combine, &QPushButton::clicked);

    // Runs from inside the pass, where the pass hands control to the event loop.
    bool enabledDuringPass = true;
    QTimer::singleShot(0, combine, [&] {
        enabledDuringPass = combine->isEnabled();
        QTest::mouseClick(combine, Qt::LeftButton);
    });
    QTest::mouseClick(combine, Qt::LeftButton);

    QVERIFY(!enabledDuringPass);
    QCOMPARE(clicks.count(), 1); // the click during the pass was ignored
    QVERIFY(combine->isEnabled());
}

void tst_Main::windowStaysLiveWhileThePassRuns()
{
    const ProgramDirectory directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *picture3 = window.findChild<PictureBox *>(QStringLiteral("Picture3"));
    const QImage expected = ExpectedBlend(directory.first(), directory.second());

    // Half-way through the pass, once the first point of column 50 is written, the pass is
    // held where it hands control to the event loop until the screen shows that point:
    // the window goes on painting what the pass has drawn so far, and nothing else.
    QImage shownMidway;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, picture3, [&] {
        if (picture3->readPixel(50, 0) != ColourWordFromRgb(expected.pixel(50, 0)))
            return;
        timer.stop();
        if (QTest::qWaitFor([&] { return ShownOnScreen(picture3).pixel(50, 0) == expected.pixel(50, 0); }))
            shownMidway = ShownOnScreen(picture3);
    });
    timer.start();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);

    QVERIFY(!shownMidway.isNull());
    QCOMPARE(shownMidway.copy(0, 0, 50, 50), expected.copy(0, 0, 50, 50));
    QCOMPARE(shownMidway.pixel(99, 49), qRgb(255, 255, 255));
    // What the screen showed is a beginning of the walk, column by column: the blend up to
    // some point, and white from there on.
    const QList<QPoint> walk = ColumnByColumn(expected.size());
    const auto firstUndrawn = std::find_if(walk.begin(), walk.end(), [&](QPoint point) {
        return shownMidway.pixel(point) != expected.pixel(point);
    });
    QVERIFY(firstUndrawn != walk.end());
    QVERIFY(std::all_of(firstUndrawn, walk.end(), [&](QPoint point) {
        return shownMidway.pixel(point) == qRgb(255, 255, 255);
    }));
}

// Over the window, the pointer shows that the pass works while it runs, and no longer once it
// has ended.
void tst_Main::pointerShowsThatThePassWorks()
{
    const ProgramDirectory directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);

    Qt::CursorShape duringThePass = Qt::ArrowCursor;
    QTimer::singleShot(0, &window, [&] { duringThePass = window.cursor().shape(); });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);

    QCOMPARE(duringThePass, Qt::BusyCursor);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
}

void tst_Main::closingTheWindowStopsThePass()
{
    const ProgramDirectory directory(Pattern({1000, 1000}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *picture3 = window.findChild<PictureBox *>(QStringLiteral("Picture3"));

    QTimer::singleShot(0, &window, &QWidget::close);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);

    // The click returned although a million points were waiting: the pass stopped at the
    // close, leaving the rest of the result box white.
    QVERIFY(!window.isVisible());
    QCOMPARE(picture3->readPixel(99, 49), White);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor); // no busy pointer stays behind
    QVERIFY(!picture3->isBusy());                       // nor a busy result box
}

void tst_Main::failedLoadSaysWhichFileAndWhy_data()
{
    QTest::addColumn<bool>("firstPresent");
    QTest::addColumn<QByteArray>("secondContent");
    QTest::addColumn<QString>("failingName");
    QTest::addColumn<QString>("reason");

    QTest::newRow("first missing") << false << QByteArray() << "image1.bmp" << "the file does not exist.";
    QTest::newRow("second missing though the first loaded")
        << true << QByteArray() << "image2.bmp" << "the file does not exist.";
    QTest::newRow("second not a picture") << true << QByteArray("plain text\n") << "image2.bmp"
                                          << "it is not a picture that this program can read";
}

void tst_Main::failedLoadSaysWhichFileAndWhy()
{
    QFETCH(bool, firstPresent);
    QFETCH(QByteArray, secondContent);
    QFETCH(QString, failingName);
    QFETCH(QString, reason);
    const ProgramDirectory directory(firstPresent ? Pattern({10, 10}, 1) : QImage(), QImage());
    if (!secondContent.isEmpty()) {
        QFile file(directory.path() + "/image2.bmp");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(secondContent);
    }

    Main window;
    const QString failure = window.loadPictures(directory.path());

    QVERIFY2(failure.contains(QDir::toNativeSeparators(directory.path() + '/' + failingName)), qPrintable(failure));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
}

// The root is "/" on Linux and the system drive, such as "C:/", on Windows.
void tst_Main::pathAtTheRootHoldsTwoSeparators()
{
    const QString root = QDir::rootPath();
    if (QFile::exists(root + QStringLiteral("image1.bmp")))
        QSKIP("this machine has an image1.bmp at its root");
    Main window;
    const QString failure = window.loadPictures(root);
    const QString path = QDir::toNativeSeparators(root + QStringLiteral("/image1.bmp"));
    QVERIFY2(failure.contains(QLatin1Char(' ') + path + QStringLiteral(": the file does not exist.")), qPrintable(failure));
}

QTEST_MAIN(tst_Main)
#include "tst_main.moc"
