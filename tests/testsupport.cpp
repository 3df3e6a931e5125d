#include "testsupport.h"

#include "evenrounding.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

QImage Pattern(QSize size, int seed)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 13 + seed * 3) % 256, (x * y + seed) % 256));
    }
    return picture;
}

QImage ExpectedBlend(const QImage &first, const QImage &second, QSize resultSize)
{
    QImage result(resultSize, QImage::Format_RGB32);
    result.fill(Qt::white);
    for (int y = 0; y < qMin(first.height(), result.height()); ++y) {
        for (int x = 0; x < qMin(first.width(), result.width()); ++x) {
            const QRgb a = first.pixel(x, y);
            const QRgb b = second.rect().contains(x, y) ? second.pixel(x, y) : qRgb(0, 0, 0);
            result.setPixel(x, y, qRgb(EvenRoundedAverage(qRed(a), qRed(b)), EvenRoundedAverage(qGreen(a), qGreen(b)),
                                       EvenRoundedAverage(qBlue(a), qBlue(b))));
        }
    }
    return result;
}

QImage ShownOnScreen(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    return shown.copy(area).convertToFormat(QImage::Format_RGB32);
}

ProgramDirectory::ProgramDirectory(const QImage &first, const QImage &second)
{
    if (!first.isNull())
        first.save(path() + QStringLiteral("/image1.bmp"), "BMP");
    if (!second.isNull())
        second.save(path() + QStringLiteral("/image2.bmp"), "BMP");
}

void WithModalWindowOpen(QAction &opener, const std::function<void(QDialog &)> &check)
{
    QTimer::singleShot(0, &opener, [check] {
        auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        check(*window);
        if (window->isVisible())
            window->reject();
    });
    opener.trigger();
}
