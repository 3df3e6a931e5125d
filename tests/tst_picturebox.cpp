#include <colours.h>
#include <controlsetup.h>
#include <events.h>
#include <picturebox.h>

#include <QPushButton>
#include <QTest>

#include <functional>

#include "testcolours.h"
#include "testsupport.h"

namespace {

// A picture box among other controls, as in the main window: the box is 100 x 50 at (10, 10)
// in a client area of 80 x 50 at the window's top left, so that the client area's edges cut
// it off; one button lies behind it, one in front of it at (30, 20) to (39, 29) of the client
// area, and a hidden one at (50, 10); another button lies in front of the client area, at
// (100, 0) to (119, 19) of the window, where it covers nothing yet.
struct BoxAmongControls
{
    BoxAmongControls()
    {
        window.resize(200, 100);
        clientArea->setGeometry(0, 0, 80, 50);
        behind->setGeometry(10, 40, 10, 10);
        box->setGeometry(10, 10, 100, 50);
        inFront->setGeometry(30, 20, 10, 10);
        hidden->setGeometry(50, 10, 10, 10);
        hidden->hide();
        inFrontOfTheClientArea->setGeometry(100, 0, 20, 20);
    }

    bool shows(QPoint point) const { return box->readPixel(point.x(), point.y()) != CLR_INVALID; }

    QWidget otherWindow; // for the box to move to
    QWidget window;
    QWidget *clientArea = new QWidget(&window);
    QPushButton *behind = new QPushButton(clientArea);
    PictureBox *box = new PictureBox(clientArea);
    QPushButton *inFront = new QPushButton(clientArea);
    QPushButton *hidden = new QPushButton(clientArea);
    QPushButton *inFrontOfTheClientArea = new QPushButton(&window);
};

using ChangeAround = std::function<void(BoxAmongControls &)>;

// A picture of 5 x 3 points in format, every point of it colour. An indexed picture's rows of
// one byte a point end well before 32-bit points would.
QImage Filled(QImage::Format format, QRgb colour)
{
    QImage picture(5, 3, format);
    if (format == QImage::Format_Indexed8) {
        picture.setColorTable({colour});
        picture.fill(0);
    } else {
        picture.fill(QColor::fromRgba(colour));
    }
    return picture;
}

} // namespace

Q_DECLARE_METATYPE(ChangeAround)

class tst_PictureBox : public QObject
{
    Q_OBJECT

private slots:
    // The controls set up as the program sets them up, before any of them is made.
    void initTestCase() { SetUpControls(); }
    void readsTheColourWordShown();
    void readsNothingWhereTheBoxShowsNothing_data();
    void readsNothingWhereTheBoxShowsNothing();
    void readsFollowWhatChangesAroundTheBox_data();
    void readsFollowWhatChangesAroundTheBox();
    void writtenPointShowsAndSurvivesARepaint();
    void lastPointsShowWithoutAnotherWrite_data();
    void lastPointsShowWithoutAnotherWrite();
    void writeOutsideTheBoxIsIgnored();
    void keepsToItsPictureUntilANewSizeTakesEffect();
    void takesThePicturesSizeAndKeepsItsPlace();
    void showsWhiteThroughATransparentPicture();
    void showsOverWhiteInThePicturesOwnMemory();
    void showsAPictureOfAnyFormatOverWhite_data();
    void showsAPictureOfAnyFormatOverWhite();
};

void tst_PictureBox::readsTheColourWordShown()
{
    QWidget window;
    PictureBox box(&window);
    box.move(5, 5);
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(0x12, 0x34, 0x56));
    picture.setPixel(1, 0, qRgb(0xFF, 0x00, 0x80));
    box.setPicture(picture);

    QCOMPARE(box.readPixel(0, 0), 0x00563412);
    QCOMPARE(box.readPixel(1, 0), 0x008000FF);
}

void tst_PictureBox::readsNothingWhereTheBoxShowsNothing_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("shown");

    // Points of the box among the controls of BoxAmongControls: the button in front hides
    // (20, 10) to (29, 19); the hidden one and the one behind hide nothing.
    QTest::newRow("inside") << QPoint(0, 0) << true;
    QTest::newRow("left of the box") << QPoint(-1, 0) << false;
    QTest::newRow("above the box") << QPoint(0, -1) << false;
    QTest::newRow("last point inside the client area") << QPoint(69, 39) << true;
    QTest::newRow("cut off by the client area's right edge") << QPoint(70, 0) << false;
    QTest::newRow("cut off by the client area's bottom edge") << QPoint(0, 40) << false;
    QTest::newRow("beneath the button in front") << QPoint(20, 10) << false;
    QTest::newRow("last point beneath the button") << QPoint(29, 19) << false;
    QTest::newRow("just past the button") << QPoint(30, 19) << true;
    QTest::newRow("beneath the hidden button") << QPoint(45, 5) << true;
    QTest::newRow("over the button behind") << QPoint(5, 35) << true;
    QTest::newRow("far outside") << QPoint(100000, -100000) << false;
}

void tst_PictureBox::readsNothingWhereTheBoxShowsNothing()
{
    QFETCH(QPoint, point);
    QFETCH(bool, shown);

    BoxAmongControls around;
    around.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&around.window));

    QCOMPARE(around.box->readPixel(point.x(), point.y()), shown ? White : CLR_INVALID);
}

void tst_PictureBox::readsFollowWhatChangesAroundTheBox_data()
{
    QTest::addColumn<ChangeAround>("change");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("windowShown");

    // Points of the box; the client area's coordinates are 10 more in each direction.
    QTest::newRow("the control in front moves away")
        << ChangeAround([](BoxAmongControls &f) { f.inFront->move(60, 30); })
        << QPoint(20, 10) << false << true;
    QTest::newRow("the control in front moves over the point")
        << ChangeAround([](BoxAmongControls &f) { f.inFront->move(60, 30); })
        << QPoint(55, 25) << true << true;
    QTest::newRow("the control in front grows over the point")
        << ChangeAround([](BoxAmongControls &f) { f.inFront->resize(30, 10); })
        << QPoint(35, 10) << true << true;
    QTest::newRow("the control in front shrinks off the point")
        << ChangeAround([](BoxAmongControls &f) { f.inFront->resize(5, 5); })
        << QPoint(29, 19) << false << true;
    QTest::newRow("the control in front hides")
        << ChangeAround([](BoxAmongControls &f) { f.inFront->hide(); })
        << QPoint(20, 10) << false << true;
    QTest::newRow("the hidden control shows")
        << ChangeAround([](BoxAmongControls &f) { f.hidden->show(); })
        << QPoint(45, 5) << true << true;
    QTest::newRow("the hidden control shows once more after a read")
        << ChangeAround([](BoxAmongControls &f) {
               f.hidden->show();
               f.hidden->hide();
               f.shows({45, 5});
               f.hidden->show();
           })
        << QPoint(45, 5) << true << true;
    QTest::newRow("the control in front moves while the window is hidden")
        << ChangeAround([](BoxAmongControls &f) {
               f.window.hide();
               f.inFront->move(60, 30);
               f.window.show();
           })
        << QPoint(55, 25) << true << true;
    QTest::newRow("the control in front moves away while the window is hidden")
        << ChangeAround([](BoxAmongControls &f) {
               f.window.hide();
               f.inFront->move(60, 30);
           })
        << QPoint(20, 10) << false << true;
    // Before the window shows, Qt tells no widget of its moves and resizes.
    QTest::newRow("the control in front moves away before the window shows")
        << ChangeAround([](BoxAmongControls &f) { f.inFront->move(60, 30); })
        << QPoint(20, 10) << false << false;
    QTest::newRow("the client area shrinks before the window shows")
        << ChangeAround([](BoxAmongControls &f) { f.clientArea->resize(50, 50); })
        << QPoint(45, 0) << true << false;
    QTest::newRow("a control is added in front")
        << ChangeAround([](BoxAmongControls &f) {
               auto *added = new QPushButton(f.clientArea);
               added->setGeometry(60, 30, 10, 10);
               added->show();
           })
        << QPoint(55, 25) << true << true;
    QTest::newRow("the control in front is deleted")
        << ChangeAround([](BoxAmongControls &f) { delete f.inFront; })
        << QPoint(20, 10) << false << true;
    QTest::newRow("the control in front becomes a window of its own")
        << ChangeAround([](BoxAmongControls &f) { f.inFront->setWindowFlag(Qt::Window); })
        << QPoint(20, 10) << false << true;
    QTest::newRow("the control in front is lowered")
        << ChangeAround([](BoxAmongControls &f) { f.inFront->lower(); })
        << QPoint(20, 10) << false << true;
    QTest::newRow("the control in front is stacked under the box")
        << ChangeAround([](BoxAmongControls &f) { f.inFront->stackUnder(f.box); })
        << QPoint(20, 10) << false << true;
    QTest::newRow("the control behind is raised")
        << ChangeAround([](BoxAmongControls &f) { f.behind->raise(); })
        << QPoint(5, 35) << true << true;
    QTest::newRow("the box is raised")
        << ChangeAround([](BoxAmongControls &f) { f.box->raise(); })
        << QPoint(20, 10) << false << true;
    QTest::newRow("the box moves beneath the control in front")
        << ChangeAround([](BoxAmongControls &f) { f.box->move(20, 20); })
        << QPoint(10, 0) << true << true;
    QTest::newRow("the box takes a smaller picture")
        << ChangeAround([](BoxAmongControls &f) { f.box->setPicture(Pattern({20, 20})); })
        << QPoint(25, 5) << true << true;
    QTest::newRow("the box moves to another container")
        << ChangeAround([](BoxAmongControls &f) {
               f.box->setParent(&f.window);
               f.box->show();
           })
        << QPoint(20, 10) << false << true;
    QTest::newRow("the box's new window shrinks after a read")
        << ChangeAround([](BoxAmongControls &f) {
               f.otherWindow.resize(200, 100);
               f.otherWindow.show();
               f.box->setParent(&f.otherWindow);
               f.box->move(10, 10);
               f.box->show();
               f.shows({30, 0});
               f.otherWindow.resize(20, 100);
           })
        << QPoint(30, 0) << true << true;
    QTest::newRow("the client area grows")
        << ChangeAround([](BoxAmongControls &f) { f.clientArea->resize(120, 70); })
        << QPoint(75, 45) << false << true;
    QTest::newRow("the client area shrinks")
        << ChangeAround([](BoxAmongControls &f) { f.clientArea->resize(50, 50); })
        << QPoint(45, 0) << true << true;
    QTest::newRow("the client area moves beneath the control in front of it")
        << ChangeAround([](BoxAmongControls &f) { f.clientArea->move(60, 0); })
        << QPoint(30, 0) << true << true;
    QTest::newRow("the window shrinks")
        << ChangeAround([](BoxAmongControls &f) { f.window.resize(40, 100); })
        << QPoint(35, 0) << true << true;
}

// What covers the box is worked out once and kept, so every kind of change around it must be
// seen at once: each case reads a point, changes one thing, and reads it again.
void tst_PictureBox::readsFollowWhatChangesAroundTheBox()
{
    QFETCH(ChangeAround, change);
    QFETCH(QPoint, point);
    QFETCH(bool, shownBefore);
    QFETCH(bool, windowShown);

    BoxAmongControls around;
    if (windowShown) {
        around.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&around.window));
    }
    QCOMPARE(around.shows(point), shownBefore);

    change(around);
    QCOMPARE(around.shows(point), !shownBefore);
}

void tst_PictureBox::writtenPointShowsAndSurvivesARepaint()
{
    QWidget window;
    window.resize(60, 40);
    PictureBox box(&window);
    box.setGeometry(10, 10, 20, 10);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    box.writePixel(3, 4, Blue);
    QCOMPARE(box.readPixel(3, 4), Blue);
    QTRY_COMPARE(ShownOnScreen(&window).pixel(13, 14), qRgb(0, 0, 255));
    QCOMPARE(ShownOnScreen(&window).pixel(14, 14), qRgb(255, 255, 255));

    // Hidden and shown again, the box paints itself anew from what it keeps.
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box.repaint();
    QTRY_COMPARE(ShownOnScreen(&window).pixel(13, 14), qRgb(0, 0, 255));
    QCOMPARE(box.readPixel(3, 4), Blue);
}

void tst_PictureBox::lastPointsShowWithoutAnotherWrite_data()
{
    QTest::addColumn<int>("points");

    QTest::newRow("a single point") << 1;
    QTest::newRow("part of the first column") << 7;
    QTest::newRow("every point of the box") << 20 * 10;
}

// The box paints what was written at most once a display frame, and a pass writes nothing
// after its last points: they must show all the same.
void tst_PictureBox::lastPointsShowWithoutAnotherWrite()
{
    QFETCH(int, points);

    QWidget window;
    window.resize(60, 40);
    PictureBox box(&window);
    box.setGeometry(10, 10, 20, 10);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage pattern = Pattern(box.size());

    // Written as a pass writes them, column by column with the pending events handled after
    // every point; then the run ends.
    QImage expected(box.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    for (int i = 0; i < points; ++i) {
        const QPoint point(i / box.height(), i % box.height());
        box.writePixel(point.x(), point.y(), ColourWordFromRgb(pattern.pixel(point)));
        expected.setPixel(point, pattern.pixel(point));
        QCOMPARE(ProcessPendingEvents(window), Continuation::GoOn);
    }

    QTRY_COMPARE(ShownOnScreen(&box), expected);
}

void tst_PictureBox::writeOutsideTheBoxIsIgnored()
{
    QWidget window;
    PictureBox box(&window);
    box.setGeometry(0, 0, 4, 3);
    const QImage before = box.grab().toImage();

    for (const QPoint p : {QPoint(-1, 0), QPoint(0, -1), QPoint(4, 0), QPoint(0, 3), QPoint(INT_MAX, INT_MIN)})
        box.writePixel(p.x(), p.y(), Blue);

    QCOMPARE(box.grab().toImage(), before);
    QCOMPARE(box.size(), QSize(4, 3));
}

// Qt tells a box in a hidden window of a new size only when the window shows: until then the
// box holds only the points of its picture, and a write beyond them goes nowhere.
void tst_PictureBox::keepsToItsPictureUntilANewSizeTakesEffect()
{
    QWidget window;
    window.resize(60, 40);
    PictureBox box(&window);
    const QImage picture = Pattern({4, 3});
    box.setPicture(picture);
    box.resize(20, 10);

    box.writePixel(3, 2, Blue);
    box.writePixel(10, 5, Blue);
    QCOMPARE(box.readPixel(3, 2), Blue);
    QCOMPARE(box.readPixel(10, 5), CLR_INVALID);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(box.readPixel(0, 0), ColourWordFromRgb(picture.pixel(0, 0)));
    QCOMPARE(box.readPixel(3, 2), Blue);
    QCOMPARE(box.readPixel(10, 5), White);
    box.writePixel(10, 5, Blue);
    QCOMPARE(box.readPixel(10, 5), Blue);
}

void tst_PictureBox::takesThePicturesSizeAndKeepsItsPlace()
{
    QWidget window;
    PictureBox box(&window);
    box.setGeometry(11, 10, 100, 50);
    QCOMPARE(box.widthInTwips(), 1500.f);
    QCOMPARE(box.heightInTwips(), 750.f);

    const QImage small = Pattern({30, 20});
    box.setPicture(small);
    QCOMPARE(box.geometry(), QRect(11, 10, 30, 20));
    QCOMPARE(box.widthInTwips(), 450.f);
    QCOMPARE(box.heightInTwips(), 300.f);
    QCOMPARE(box.readPixel(29, 19), ColourWordFromRgb(small.pixel(29, 19)));

    const QImage large = Pattern({120, 70});
    box.setPicture(large);
    QCOMPARE(box.geometry(), QRect(11, 10, 120, 70));
    QCOMPARE(box.grab().toImage().convertToFormat(QImage::Format_RGB32), large);
}

void tst_PictureBox::showsWhiteThroughATransparentPicture()
{
    QWidget window;
    PictureBox box(&window);
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(1, 0, qRgba(255, 0, 0, 255));
    box.setPicture(picture);

    QCOMPARE(box.readPixel(0, 0), White);
    QCOMPARE(box.readPixel(1, 0), 0x000000FF);
}

void tst_PictureBox::showsOverWhiteInThePicturesOwnMemory()
{
    QImage translucent(3, 1, QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(0, 0, 0, 0));
    translucent.setPixel(1, 0, qRgba(200, 100, 0, 255));
    translucent.setPixel(2, 0, qRgba(0, 100, 200, 128));
    const uchar *const points = translucent.constBits();

    const QImage shown = OverWhite(std::move(translucent));

    QCOMPARE(shown.format(), QImage::Format_RGB32);
    QCOMPARE(shown.constBits(), points);
    QCOMPARE(shown.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(shown.pixel(1, 0), qRgb(200, 100, 0));
    // 0 * 128 / 255 + 255 * 127 / 255 = 127; 100 * 128 / 255 + 127 = 177.2; 200 * 128 / 255 + 127 = 227.4
    QCOMPARE(shown.pixel(2, 0), qRgb(127, 177, 227));
}

void tst_PictureBox::showsAPictureOfAnyFormatOverWhite_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRgb>("shown");

    const QRgb translucent = qRgba(0, 100, 200, 128);
    const QRgb onWhite = qRgb(127, 177, 227); // as in showsOverWhiteInThePicturesOwnMemory
    const QRgb opaque = qRgb(200, 100, 0);
    const QRgb white = qRgb(255, 255, 255);
    QTest::newRow("ARGB32, translucent") << Filled(QImage::Format_ARGB32, translucent) << onWhite;
    QTest::newRow("Indexed8, translucent") << Filled(QImage::Format_Indexed8, translucent) << onWhite;
    QTest::newRow("Indexed8, transparent") << Filled(QImage::Format_Indexed8, qRgba(0, 0, 0, 0)) << white;
    QTest::newRow("Indexed8, opaque") << Filled(QImage::Format_Indexed8, opaque) << opaque;
    QTest::newRow("ARGB32 premultiplied, opaque") << Filled(QImage::Format_ARGB32_Premultiplied, opaque) << opaque;
    QTest::newRow("ARGB32 premultiplied, transparent")
        << Filled(QImage::Format_ARGB32_Premultiplied, qRgba(0, 0, 0, 0)) << white;
    QTest::newRow("RGB888, opaque") << Filled(QImage::Format_RGB888, opaque) << opaque;
}

// Whatever its format, a picture is shown in Format_RGB32, over white where it has alpha, and
// the box shows what OverWhite() makes of it, point for point.
void tst_PictureBox::showsAPictureOfAnyFormatOverWhite()
{
    QFETCH(QImage, picture);
    QFETCH(QRgb, shown);
    QWidget window;
    PictureBox box(&window);
    const QImage before = picture.copy();

    const QImage composed = OverWhite(picture);
    box.setPicture(picture);

    QCOMPARE(picture, before); // a picture that the caller keeps is composed in a copy
    QCOMPARE(composed.format(), QImage::Format_RGB32);
    QCOMPARE(composed.size(), picture.size());
    QCOMPARE(box.size(), picture.size());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            QCOMPARE(composed.pixel(x, y), shown);
            QCOMPARE(box.readPixel(x, y), ColourWordFromRgb(shown));
        }
    }
}

QTEST_MAIN(tst_PictureBox)
#include "tst_picturebox.moc"
