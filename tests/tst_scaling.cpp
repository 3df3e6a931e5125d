// The main window on a display scaled by two, as CTest runs this test (QT_SCALE_FACTOR=2 on
// the offscreen platform). Layout and blending work in Qt's logical pixels, while the screen
// holds device pixels; each logical point must then cover a block of 2x2 device pixels of its
// own colour, with neither blur from scaling nor a shift by part of a point.
#include <colours.h>
#include <controlsetup.h>
#include <main.h>
#include <picturebox.h>

#include <QBackingStore>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "devicepixels.h"
#include "testsupport.h"

namespace {

constexpr int Ratio = 2;
constexpr QSize ClientArea(382, 122);
constexpr QSize Box(100, 50);

// What the screen shows of the window, in device pixels: on the offscreen platform, which
// shows nothing anywhere, its backing store itself. QScreen::grabWindow() does not serve above a
// ratio of one there, since the platform clips a window's grab to the window's size in logical
// pixels, and so returns only the top left quarter of its device pixels at a ratio of two.
// Null while the window has never been painted.
QImage ShownInDevicePixels(QWidget *window)
{
    const QPaintDevice *device = window->backingStore() ? window->backingStore()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return QImage();
    return static_cast<const QImage *>(device)->convertToFormat(QImage::Format_RGB32);
}

// The device pixels that the screen shows of widget, read back as logical points.
LogicalPoints ShownAtRatio(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)) * Ratio, widget->size() * Ratio);
    return ReadAtRatio(ShownInDevicePixels(window).copy(area), Ratio);
}

// Empty once the screen shows exactly `wanted` in widget; otherwise what it shows instead.
QString ShownFault(QWidget *widget, const QImage &wanted)
{
    if (ShownInDevicePixels(widget->window()).isNull())
        return QStringLiteral("the window has no painted backing store");
    const LogicalPoints shown = ShownAtRatio(widget);
    if (!shown.fault.isEmpty())
        return widget->objectName() + QStringLiteral(": ") + shown.fault;
    return CompareColours(shown.picture, wanted, widget->objectName());
}

// Waits for the screen to show `wanted` in widget, since written points reach the screen only
// with the next paint; returns the last fault when it never does.
QString WaitUntilShown(QWidget *widget, const QImage &wanted)
{
    QString fault;
    return QTest::qWaitFor([&] { return (fault = ShownFault(widget, wanted)).isEmpty(); }) ? QString() : fault;
}

} // namespace

class tst_Scaling : public QObject
{
    Q_OBJECT

private slots:
    // The controls set up as the program sets them up, before any of them is made.
    void initTestCase() { SetUpControls(); }
    void windowIsTwiceAsLargeInDevicePixels();
    void sourcesShowTheirPicturesUnblurred_data();
    void sourcesShowTheirPicturesUnblurred();
    void combineShowsTheWholeBlend_data();
    void combineShowsTheWholeBlend();
};

void tst_Scaling::windowIsTwiceAsLargeInDevicePixels()
{
    const ProgramDirectory directory(Pattern(Box, 1), Pattern(Box, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.devicePixelRatio(), qreal(Ratio));
    QCOMPARE(window.windowHandle()->devicePixelRatio(), qreal(Ratio));
    // The layout stays in logical pixels: the same client area as on an unscaled display.
    QCOMPARE(window.centralWidget()->size(), ClientArea);
    QTRY_VERIFY(!ShownInDevicePixels(&window).isNull());
    QCOMPARE(ShownInDevicePixels(&window).size(), window.size() * Ratio);
}

void tst_Scaling::sourcesShowTheirPicturesUnblurred_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QSize>("pictureSize");

    QTest::newRow("Picture1, a picture of the box's size") << QStringLiteral("Picture1") << Box;
    QTest::newRow("Picture2, a picture of the box's size") << QStringLiteral("Picture2") << Box;
    QTest::newRow("Picture1, a smaller picture") << QStringLiteral("Picture1") << QSize(37, 21);
    QTest::newRow("Picture2, a smaller picture") << QStringLiteral("Picture2") << QSize(37, 21);
}

void tst_Scaling::sourcesShowTheirPicturesUnblurred()
{
    QFETCH(QString, box);
    QFETCH(QSize, pictureSize);
    const ProgramDirectory directory(Pattern(pictureSize, 1), Pattern(pictureSize, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *shownIn = window.findChild<QWidget *>(box);
    QCOMPARE(shownIn->size(), pictureSize);
    const QImage picture = box == QLatin1String("Picture1") ? directory.first() : directory.second();
    const QString fault = WaitUntilShown(shownIn, picture);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void tst_Scaling::combineShowsTheWholeBlend_data()
{
    QTest::addColumn<QSize>("firstSize");
    QTest::addColumn<QSize>("secondSize");

    QTest::newRow("both fill their boxes") << Box << Box;
    QTest::newRow("second smaller: points it lacks blend with black") << Box << QSize(40, 30);
    QTest::newRow("first smaller than the result box") << QSize(60, 20) << Box;
}

void tst_Scaling::combineShowsTheWholeBlend()
{
    QFETCH(QSize, firstSize);
    QFETCH(QSize, secondSize);
    const ProgramDirectory directory(Pattern(firstSize, 1), Pattern(secondSize, 2));
    Main window;
    QCOMPARE(window.loadPictures(directory.path()), QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *picture3 = window.findChild<PictureBox *>(QStringLiteral("Picture3"));
    QCOMPARE(picture3->size(), Box);

    // The pass runs inside the click.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);

    // The walk is counted in logical points, so a scaled display changes nothing of what the
    // box holds: every point of the first picture, blended.
    const QImage expected = ExpectedBlend(directory.first(), directory.second(), Box);
    for (int y = 0; y < Box.height(); ++y) {
        for (int x = 0; x < Box.width(); ++x) {
            const ColourWord held = picture3->readPixel(x, y);
            if (held != ColourWordFromRgb(expected.pixel(x, y))) {
                QFAIL(qPrintable(QStringLiteral("Picture3 holds %1 at (%2, %3), expected %4")
                                     .arg(RgbFromColourWord(held) & RGB_MASK, 6, 16, QLatin1Char('0'))
                                     .arg(x)
                                     .arg(y)
                                     .arg(expected.pixel(x, y) & RGB_MASK, 6, 16, QLatin1Char('0'))));
            }
        }
    }
    const QString fault = WaitUntilShown(picture3, expected);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(tst_Scaling)
#include "tst_scaling.moc"
