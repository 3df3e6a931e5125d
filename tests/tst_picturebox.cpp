#include <colours.h>
#include <events.h>
#include <picturebox.h>

#include <QPushButton>
#include <QTest>

#include "testsupport.h"

class tst_PictureBox : public QObject
{
    Q_OBJECT

private slots:
    void readsTheColourWordShown();
    void readsNothingWhereTheBoxShowsNothing_data();
    void readsNothingWhereTheBoxShowsNothing();
    void writtenPointShowsAndSurvivesARepaint();
    void lastPointsShowWithoutAnotherWrite_data();
    void lastPointsShowWithoutAnotherWrite();
    void writeOutsideTheBoxIsIgnored();
    void takesThePicturesSizeAndKeepsItsPlace();
    void showsWhiteThroughATransparentPicture();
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

    // The box is 100 x 50 at (10, 10) in a client area of 80 x 50; a visible button lies in
    // front of it at (30, 20) to (39, 29) of the client area; a hidden one and one behind it
    // hide nothing.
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

    QWidget window;
    QWidget clientArea(&window);
    clientArea.setGeometry(0, 0, 80, 50);
    QPushButton behind(&clientArea);
    behind.setGeometry(10, 40, 10, 10);
    PictureBox box(&clientArea);
    box.setGeometry(10, 10, 100, 50);
    QPushButton inFront(&clientArea);
    inFront.setGeometry(30, 20, 10, 10);
    QPushButton hidden(&clientArea);
    hidden.setGeometry(50, 10, 10, 10);
    hidden.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(box.readPixel(point.x(), point.y()), shown ? White : CLR_INVALID);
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

QTEST_MAIN(tst_PictureBox)
#include "tst_picturebox.moc"
