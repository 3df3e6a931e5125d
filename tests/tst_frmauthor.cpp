#include <colours.h>
#include <controlsetup.h>
#include <frame.h>
#include <frmauthor.h>
#include <main.h>
#include <picturebox.h>
#include <textbox.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

#include "testcolours.h"
#include "testsupport.h"

namespace {

constexpr ColourWord DefaultTextColour = -2; // stands for "as the system's palette has it"

QRect InTwips(int left, int top, int width, int height)
{
    return {left / 15, top / 15, width / 15, height / 15};
}

// The colour, as a colour word, that a text box's palette gives its text.
ColourWord TextColourOf(const TextBox *box)
{
    return ColourWordFromRgb(box->palette().color(QPalette::Text).rgb());
}

// A point over the named control's own area: for a frame, beside its text box; for the
// panel, its left margin, where no frame lies.
QPoint PointOver(const QWidget &window, const QString &name)
{
    const QWidget *control = window.findChild<QWidget *>(name);
    const bool container = name.startsWith(QLatin1String("Frame")) || name == QLatin1String("Picture1");
    const QPoint local = container ? QPoint(4, control->height() / 2) : control->rect().center();
    return control->mapTo(&window, local);
}

// Opens the About window through the main window's menu item and runs check on it from inside
// its modal loop; check ends by closing it.
void WithAboutWindowOpen(Main &window, const std::function<void(frmAuthor &)> &check)
{
    WithModalWindowOpen(*Find<QAction>(window, "mnuAuthor"), [&check](QDialog &about) {
        QVERIFY(qobject_cast<frmAuthor *>(&about));
        check(static_cast<frmAuthor &>(about));
    });
}

} // namespace

class tst_FrmAuthor : public QObject
{
    Q_OBJECT

private slots:
    // The controls set up as the program sets them up, before any of them is made.
    void initTestCase() { SetUpControls(); }
    void windowHasItsCaptionSizeAndBorder();
    void controlsSitWhereTheLayoutPutsThem_data();
    void controlsSitWhereTheLayoutPutsThem();
    void controlsHaveTheirCaptionsAndSettings();
    void controlsStackAndTakeTheFocusInOrder();
    void everyTabStopShowsTheFocus();
    void openedFromTheKeyboardShowsTheFocusOnThePanel_data();
    void openedFromTheKeyboardShowsTheFocusOnThePanel();
    void textsReadLineByLine();
    void pointerOverAFrameTurnsItsTextBlue_data();
    void pointerOverAFrameTurnsItsTextBlue();
    void keepsTheStandardSchemesColours();
    void textsReadWellUnderADarkScheme_data();
    void textsReadWellUnderADarkScheme();
    void enterClosesTheWindowWhereverTheFocusIs_data();
    void enterClosesTheWindowWhereverTheFocusIs();
    void opensModallyOverTheMainWindowAndAfreshEachTime();
    void opensOnceAndOnlyOverTheMainWindow_data();
    void opensOnceAndOnlyOverTheMainWindow();
    void passWaitsWhileTheWindowIsOpen();
};

void tst_FrmAuthor::windowHasItsCaptionSizeAndBorder()
{
    frmAuthor about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QCOMPARE(about.windowTitle(), QStringLiteral("About The Author"));
    QCOMPARE(about.size(), QSize(327, 262));
    QCOMPARE(about.minimumSize(), about.maximumSize());
    const Qt::WindowFlags flags = about.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    for (const Qt::WindowType absent : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                        Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        QVERIFY(!flags.testFlag(absent));
}

void tst_FrmAuthor::controlsSitWhereTheLayoutPutsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("Picture1") << "Picture1" << "" << InTwips(15, 30, 4890, 3870);
    QTest::newRow("cmdOk") << "cmdOk" << "Picture1" << InTwips(1425, 3390, 2055, 330);
    QTest::newRow("Frame2") << "Frame2" << "Picture1" << InTwips(120, 2115, 4590, 1200);
    QTest::newRow("Text2") << "Text2" << "Frame2" << InTwips(150, 285, 4245, 750);
    QTest::newRow("Frame1") << "Frame1" << "Picture1" << InTwips(105, 60, 4590, 2010);
    QTest::newRow("Text1") << "Text1" << "Frame1" << InTwips(165, 285, 4245, 1575);
    QTest::newRow("Command1") << "Command1" << "Picture1" << InTwips(0, 0, 4830, 3810);
}

void tst_FrmAuthor::controlsSitWhereTheLayoutPutsThem()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, geometry);

    frmAuthor about;
    const QWidget *control = about.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), container);
    QCOMPARE(control->geometry(), geometry);
}

void tst_FrmAuthor::controlsHaveTheirCaptionsAndSettings()
{
    frmAuthor about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    const auto *bye = Find<QPushButton>(about, "cmdOk");
    QCOMPARE(bye->text(), QStringLiteral("Bye "));
    QVERIFY(bye->isDefault());
    const auto *background = Find<QPushButton>(about, "Command1");
    QCOMPARE(background->text(), QString());
    QVERIFY(!background->isEnabled());

    for (const auto &[name, caption] : {std::pair("Frame1", "About the author"), std::pair("Frame2", "Contacts")}) {
        auto *frame = Find<QGroupBox>(about, name);
        QCOMPARE(frame->title(), QLatin1String(caption));
        QCOMPARE(frame->font().pointSizeF(), 9.75);
        // The caption is drawn in blue, smoothed at the edges of its letters.
        const QImage drawn = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect captionArea(0, 0, frame->width(), frame->findChild<TextBox *>()->y());
        int bluePoints = 0;
        for (int y = captionArea.top(); y <= captionArea.bottom(); ++y) {
            for (int x = captionArea.left(); x <= captionArea.right(); ++x) {
                const QRgb point = drawn.pixel(x, y);
                bluePoints += qBlue(point) > 200 && qRed(point) < 100 && qGreen(point) < 100;
            }
        }
        QVERIFY2(bluePoints > 10, qPrintable(QStringLiteral("%1 has %2 blue points in its caption").arg(name).arg(bluePoints)));
    }

    const QColor systemText = QApplication::palette().color(QPalette::Text);
    for (const char *name : {"Text1", "Text2"}) {
        const auto *text = Find<TextBox>(about, name);
        QVERIFY(text->isReadOnly());
        QVERIFY(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(text->palette().color(QPalette::Text), systemText);
        // The frame's larger face is for its caption alone.
        QCOMPARE(text->font().pointSizeF(), about.font().pointSizeF());
    }
}

void tst_FrmAuthor::controlsStackAndTakeTheFocusInOrder()
{
    frmAuthor about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QStringList backToFront;
    for (const QObject *child : Find(about, "Picture1")->children())
        backToFront << child->objectName();
    QCOMPARE(backToFront, QStringList({"Command1", "Frame1", "Frame2", "cmdOk"}));

    QStringList focusOrder{about.focusWidget()->objectName()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(about.focusWidget(), Qt::Key_Tab);
        focusOrder << about.focusWidget()->objectName();
    }
    QCOMPARE(focusOrder, QStringList({"Picture1", "Text2", "Text1", "cmdOk", "Picture1"}));
}

void tst_FrmAuthor::everyTabStopShowsTheFocus()
{
    // A text box with the focus shows its text cursor too, which blinks; held steady, it shows
    // the same in every picture.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restoreFlashTime = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    frmAuthor about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QImage before = about.grab().toImage();

    const QList<TabStop> stops = TabThrough(about, 4);

    QCOMPARE(ControlsReached(stops), QStringList({"Text2", "Text1", "cmdOk", "Picture1"}));
    const QString alike = StopsThatLookAlike(stops);
    QVERIFY2(alike.isEmpty(), qPrintable(alike));
    // A frame, not the text cursor alone, shows the focus, strong enough for anyone to see.
    const QString faint = FocusShownAtEveryStop(about, before, stops);
    QVERIFY2(faint.isEmpty(), qPrintable(faint));
}

void tst_FrmAuthor::openedFromTheKeyboardShowsTheFocusOnThePanel_data()
{
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<int>("openingKey");

    QTest::newRow("Alt and Enter") << int(Qt::Key_Alt) << int(Qt::Key_Return);
    QTest::newRow("F10 and Down") << int(Qt::Key_F10) << int(Qt::Key_Down);
}

// The window opens with the focus on its panel. Opened with a click, it does not show it;
// opened from the keyboard, it does, strongly enough for anyone to see.
void tst_FrmAuthor::openedFromTheKeyboardShowsTheFocusOnThePanel()
{
    QFETCH(int, menuKey);
    QFETCH(int, openingKey);
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QMenuBar *bar = window.menuBar();
    const QPoint item = bar->actionGeometry(Find<QAction>(window, "mnuAuthor")).center();

    QImage openedWithAClick;
    WithModalWindowOpen([&] { QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, item); },
                        [&](QDialog &about) {
                            QCOMPARE(about.focusWidget()->objectName(), QStringLiteral("Picture1"));
                            openedWithAClick = about.grab().toImage();
                        });
    QVERIFY(!openedWithAClick.isNull());
    // What a window manager does once the About window has gone; the offscreen platform has none.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    std::optional<FocusAppearance> onThePanel;
    WithModalWindowOpen(
        [&] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(menuKey),
                            menuKey == Qt::Key_Alt ? Qt::AltModifier : Qt::NoModifier);
            QTest::keyClick(bar, Qt::Key(openingKey));
        },
        [&](QDialog &about) {
            const QWidget *panel = Find(about, "Picture1");
            QCOMPARE(about.focusWidget(), panel);
            onThePanel = MeasureFocusAppearance(openedWithAClick, about.grab().toImage(), InWindow(*panel));
        });

    QVERIFY(onThePanel);
    qInfo("The focus on the panel changes %d points by %.2f:1 at least.", onThePanel->required, onThePanel->change);
    QVERIFY2(onThePanel->change >= 3, qPrintable(QStringLiteral("the panel changes by only %1:1").arg(onThePanel->change)));
}

void tst_FrmAuthor::textsReadLineByLine()
{
    frmAuthor about;
    const QStringList contacts = Find<TextBox>(about, "Text2")->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(contacts, QStringList({"Web Site (for programming)", "https://programming.example.org/", "",
                                    "Web Site (for games)", "https://games.example.org/", "", "E-mail address",
                                    "It can be found on my web site", ""}));

    const QStringList credits = Find<TextBox>(about, "Text1")->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(credits.size(), 10); // nine lines, each ended
    QCOMPARE(credits.last(), QString());
    QCOMPARE(credits.first(), QStringLiteral("Orvane was written by the Orvane developers."));
    QVERIFY(credits.join(' ').contains(QLatin1String("learning")));
    QVERIFY(credits.join(' ').contains(QLatin1String("Thank you for downloading")));
}

void tst_FrmAuthor::pointerOverAFrameTurnsItsTextBlue_data()
{
    QTest::addColumn<QStringList>("moves"); // the controls that the pointer moves over, in turn
    QTest::addColumn<ColourWord>("text1");
    QTest::addColumn<ColourWord>("text2");

    QTest::newRow("on opening") << QStringList() << DefaultTextColour << DefaultTextColour;
    QTest::newRow("over Frame1") << QStringList{"Frame1"} << Blue << Black;
    QTest::newRow("over Frame2") << QStringList{"Frame2"} << Black << Blue;
    QTest::newRow("over a text box changes nothing") << QStringList{"Text1", "Text2"} << DefaultTextColour << DefaultTextColour;
    QTest::newRow("over Text2 after Frame1") << QStringList{"Frame1", "Text2"} << Blue << Black;
    QTest::newRow("leaving the frames changes nothing") << QStringList{"Frame2", "cmdOk", "Picture1"} << Black << Blue;
    QTest::newRow("from Frame1 across the panel to Frame2") << QStringList{"Frame1", "Picture1", "Frame2"} << Black << Blue;
    QTest::newRow("repeated moves") << QStringList{"Frame1", "Frame1", "Frame1"} << Blue << Black;
}

void tst_FrmAuthor::pointerOverAFrameTurnsItsTextBlue()
{
    QFETCH(QStringList, moves);
    QFETCH(ColourWord, text1);
    QFETCH(ColourWord, text2);
    frmAuthor about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const ColourWord systemText = TextColourOf(Find<TextBox>(about, "Text1"));

    for (const QString &control : moves)
        QTest::mouseMove(about.windowHandle(), PointOver(about, control));

    QCOMPARE(TextColourOf(Find<TextBox>(about, "Text1")), text1 == DefaultTextColour ? systemText : text1);
    QCOMPARE(TextColourOf(Find<TextBox>(about, "Text2")), text2 == DefaultTextColour ? systemText : text2);
}

// The window fixes its colours so as to keep them under any scheme; under the standard one, the
// tests' own, they are the scheme's, so that it looks as it would without them.
void tst_FrmAuthor::keepsTheStandardSchemesColours()
{
    const frmAuthor about;
    const QPalette standard = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QRgb own = about.palette().color(group, QPalette::ColorRole(role)).rgba();
            const QRgb expected = standard.color(group, QPalette::ColorRole(role)).rgba();
            QVERIFY2(own == expected, qPrintable(QStringLiteral("group %1, role %2: %3, not %4")
                                                     .arg(group)
                                                     .arg(role)
                                                     .arg(own, 8, 16, QLatin1Char('0'))
                                                     .arg(expected, 8, 16, QLatin1Char('0'))));
        }
    }
}

void tst_FrmAuthor::textsReadWellUnderADarkScheme_data()
{
    QTest::addColumn<QString>("pointerOver"); // the frame that the pointer moved over last, if any

    QTest::newRow("on opening") << QString();
    QTest::newRow("credits in blue") << "Frame1";
    QTest::newRow("contacts in blue") << "Frame2";
}

// The captions and the texts keep their own colours, and their backgrounds keep them readable.
void tst_FrmAuthor::textsReadWellUnderADarkScheme()
{
    QFETCH(QString, pointerOver);
    const DarkScheme dark;
    frmAuthor about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    if (!pointerOver.isEmpty())
        QTest::mouseMove(about.windowHandle(), PointOver(about, pointerOver));

    const QImage shown = about.grab().toImage();
    const auto areaOf = [&](const QWidget *widget, const QRect &area) {
        return shown.copy(QRect(widget->mapTo(&about, area.topLeft()), area.size()));
    };
    for (const char *name : {"Frame1", "Frame2"}) {
        const auto *frame = Find<Frame>(about, name);
        const ShownText caption = ReadShownText(areaOf(frame, QRect(0, 0, frame->width(), frame->findChild<TextBox *>()->y())));
        QCOMPARE(QColor(caption.text), ColorFromColourWord(Blue));
        QVERIFY2(caption.contrast >= 4.5, qPrintable(QStringLiteral("%1's caption: %2:1").arg(name).arg(caption.contrast)));
    }
    for (const char *name : {"Text1", "Text2"}) {
        const auto *box = Find<TextBox>(about, name);
        const ShownText text = ReadShownText(areaOf(box->viewport(), box->viewport()->rect()));
        QCOMPARE(QColor(text.text), ColorFromColourWord(TextColourOf(box)));
        QVERIFY2(text.contrast >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(text.contrast)));
    }
}

void tst_FrmAuthor::enterClosesTheWindowWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");

    QTest::newRow("Enter on the panel") << "Picture1" << int(Qt::Key_Enter);
    QTest::newRow("Return in Text1") << "Text1" << int(Qt::Key_Return);
    QTest::newRow("Enter in Text2") << "Text2" << int(Qt::Key_Enter);
}

void tst_FrmAuthor::enterClosesTheWindowWhereverTheFocusIs()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    frmAuthor about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QWidget *control = about.findChild<QWidget *>(focus);
    control->setFocus();
    QCOMPARE(QApplication::focusWidget(), control);

    QTest::keyClick(control, Qt::Key(key));

    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void tst_FrmAuthor::opensModallyOverTheMainWindowAndAfreshEachTime()
{
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *combine = Find<QPushButton>(window, "Command1");
    QSignalSpy combineClicks(combine, &QPushButton::clicked);

    bool opened = false;
    WithAboutWindowOpen(window, [&](frmAuthor &about) {
        opened = true;
        QCOMPARE(about.windowModality(), Qt::ApplicationModal);
        // Centred to the pixel, which an odd difference of sizes leaves half a pixel to round.
        QVERIFY((about.geometry().center() - window.geometry().center()).manhattanLength() <= 2);
        // Through the window system, as a user's click comes, which holds back input to
        // windows that a modal one blocks.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, combine->mapTo(&window, combine->rect().center()));
        QTest::mouseMove(about.windowHandle(), PointOver(about, "Frame1"));
        QCOMPARE(TextColourOf(Find<TextBox>(about, "Text1")), Blue);
        QTest::mouseClick(Find(about, "cmdOk"), Qt::LeftButton);
    });
    QVERIFY(opened);
    QCOMPARE(combineClicks.count(), 0);
    QVERIFY(!window.findChild<frmAuthor *>()); // destroyed when it closed

    ColourWord text1AtReopening = 0;
    WithAboutWindowOpen(window, [&](frmAuthor &about) {
        text1AtReopening = TextColourOf(Find<TextBox>(about, "Text1"));
        QTest::keyClick(&about, Qt::Key_Return);
    });
    QCOMPARE(text1AtReopening, TextColourOf(Find<TextBox>(frmAuthor(), "Text1")));
    QVERIFY(text1AtReopening != Blue);
}

void tst_FrmAuthor::opensOnceAndOnlyOverTheMainWindow_data()
{
    QTest::addColumn<int>("triggers"); // before the window opens
    QTest::addColumn<bool>("pressedWhileOpen");
    QTest::addColumn<bool>("mainWindowClosed");
    QTest::addColumn<int>("openings");

    QTest::newRow("triggered twice before it opens") << 2 << false << false << 1;
    QTest::newRow("pressed by a screen reader while it is open") << 1 << true << false << 1;
    QTest::newRow("the main window closed before it opens") << 1 << false << true << 0;
}

// The About window opens from the event loop, after the menu item's action has returned. Before
// it opens, a second trigger may come (two quick clicks), or the main window may close; while it
// is open, a screen reader may press the menu item, which a modal window does not hold back.
void tst_FrmAuthor::opensOnceAndOnlyOverTheMainWindow()
{
    QFETCH(int, triggers);
    QFETCH(bool, pressedWhileOpen);
    QFETCH(bool, mainWindowClosed);
    QFETCH(int, openings);
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *about = Find<QAction>(window, "mnuAuthor");
    // On every round of the event loop, so from inside the loop of any About window that is
    // open too, each About window that shows is counted and closed; where a screen reader is
    // to press the menu item while one is open, the first one is left open for a round after
    // the press.
    int opened = 0;
    bool pressed = false;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &window, [&] {
        for (QWidget *shown : QApplication::topLevelWidgets()) {
            auto *aboutWindow = qobject_cast<frmAuthor *>(shown);
            if (!aboutWindow || !aboutWindow->isVisible())
                continue;
            if (pressedWhileOpen && !pressed) {
                pressed = true;
                QAccessibleInterface *item = QAccessible::queryAccessibleInterface(window.menuBar())->child(0);
                item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                return;
            }
            ++opened;
            aboutWindow->reject();
        }
    });
    watch.start();

    for (int i = 0; i < triggers; ++i)
        about->trigger();
    if (mainWindowClosed)
        window.close();
    // Each opening that was asked for is a call queued to the main window: all are made here.
    QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);

    QCOMPARE(pressed, pressedWhileOpen);
    QCOMPARE(opened, openings);
}

void tst_FrmAuthor::passWaitsWhileTheWindowIsOpen()
{
    const ProgramDirectory directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *result = Find<PictureBox>(window, "Picture3");
    const QImage expected = ExpectedBlend(directory.first(), directory.second());
    const auto pointsDrawn = [&] {
        int drawn = 0;
        for (int x = 0; x < 100; ++x) {
            for (int y = 0; y < 50; ++y)
                drawn += result->readPixel(x, y) != White;
        }
        return drawn;
    };

    // The menu item is triggered from inside the pass, after its first point, and the pass goes
    // on handling its events, which open the window. While it is open, the pass must not draw
    // another point, however many rounds of the event loop run: a pass that went on would draw
    // one each round. So the window is watched round by round, from a timer that returns to the
    // loop each time, as a pass does; waiting inside the check would hold a pass up itself.
    constexpr int RoundsWatched = 100;
    int roundsOpen = 0;
    int drawnAtOpening = -1;
    int drawnBeforeClosing = -1;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &window, [&] {
        auto *about = qobject_cast<frmAuthor *>(QApplication::activeModalWidget());
        if (!about || !about->windowHandle()->isExposed())
            return;
        if (roundsOpen++ == 0)
            drawnAtOpening = pointsDrawn();
        if (roundsOpen < RoundsWatched)
            return;
        watch.stop();
        drawnBeforeClosing = pointsDrawn();
        QTest::mouseClick(Find(*about, "cmdOk"), Qt::LeftButton);
    });
    watch.start();
    QTimer::singleShot(0, &window, [&] { Find<QAction>(window, "mnuAuthor")->trigger(); });
    QTest::mouseClick(Find(window, "Command1"), Qt::LeftButton);

    QVERIFY(drawnAtOpening > 0 && drawnAtOpening < 5000);
    QCOMPARE(drawnBeforeClosing, drawnAtOpening);
    QTRY_COMPARE(ShownOnScreen(result), expected);
}

QTEST_MAIN(tst_FrmAuthor)
#include "tst_frmauthor.moc"
