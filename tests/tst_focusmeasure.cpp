// The measure of a focus indicator that the focus tests of both windows rest on, here and on
// real desktops (e2e/), taken of pictures drawn for the case: it must find a line two pixels
// wide that changes by 21:1, and nothing where nothing changes or where there is no area.
#include <QPainter>
#include <QTest>

#include "testsupport.h"

namespace {

// A white picture of 60 x 40 points with a black frame of the given width around area, outside
// it, where the focus frames of the program's controls lie.
QImage WithFrameAround(const QRect &area, int width)
{
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (width > 0) {
        QPainter painter(&picture);
        const QRect outer = area.marginsAdded(QMargins(width, width, width, width));
        painter.fillRect(outer, Qt::black);
        painter.fillRect(area, Qt::white);
    }
    return picture;
}

} // namespace

class tst_FocusMeasure : public QObject
{
    Q_OBJECT

private slots:
    void measuresTheLineAroundAControl_data();
    void measuresTheLineAroundAControl();
    void measuresAHighlightOverAllOfAnItem_data();
    void measuresAHighlightOverAllOfAnItem();
};

void tst_FocusMeasure::measuresTheLineAroundAControl_data()
{
    QTest::addColumn<QRect>("control");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("required");
    QTest::addColumn<double>("change");

    QTest::newRow("no frame") << QRect(10, 10, 30, 20) << 0 << 30 * 20 - 26 * 16 << 1.0;
    QTest::newRow("a frame two pixels wide") << QRect(10, 10, 30, 20) << 2 << 30 * 20 - 26 * 16 << 21.0;
    // Fewer points change than a line two pixels wide holds.
    QTest::newRow("a frame one pixel wide") << QRect(10, 10, 30, 20) << 1 << 30 * 20 - 26 * 16 << 1.0;
    QTest::newRow("a control thinner than two lines, framed") << QRect(10, 10, 3, 20) << 2 << 3 * 20 << 21.0;
    QTest::newRow("no control at all") << QRect() << 2 << 0 << 1.0;
}

void tst_FocusMeasure::measuresTheLineAroundAControl()
{
    QFETCH(QRect, control);
    QFETCH(int, frameWidth);
    QFETCH(int, required);
    QFETCH(double, change);

    const FocusAppearance shown = MeasureFocusAppearance(WithFrameAround(control, 0), WithFrameAround(control, frameWidth), control);

    QCOMPARE(shown.required, required);
    QCOMPARE(shown.change, change);
}

void tst_FocusMeasure::measuresAHighlightOverAllOfAnItem_data()
{
    QTest::addColumn<QRect>("item");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<double>("change");

    QTest::newRow("highlighted") << QRect(10, 10, 30, 20) << true << 21.0;
    QTest::newRow("not highlighted") << QRect(10, 10, 30, 20) << false << 1.0;
    // As a test finds an item that shows no change yet: by the points that changed.
    QTest::newRow("no item at all") << QRect() << false << 1.0;
}

void tst_FocusMeasure::measuresAHighlightOverAllOfAnItem()
{
    QFETCH(QRect, item);
    QFETCH(bool, highlighted);
    QFETCH(double, change);
    QImage unselected(60, 40, QImage::Format_RGB32);
    unselected.fill(Qt::white);
    QImage selected = unselected;
    if (highlighted)
        QPainter(&selected).fillRect(item, Qt::black);

    QCOMPARE(MeasureHighlight(unselected, selected, item).change, change);
}

QTEST_MAIN(tst_FocusMeasure)
#include "tst_focusmeasure.moc"
