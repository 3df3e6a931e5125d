#include "devicepixels.h"

namespace {

QString Describe(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour & RGB_MASK, 6, 16, QLatin1Char('0'));
}

QString Describe(QPoint point)
{
    return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y());
}

QString Describe(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Screens hold no transparency; whatever a grab leaves in the alpha byte means nothing.
bool SameColour(QRgb a, QRgb b)
{
    return (a & RGB_MASK) == (b & RGB_MASK);
}

} // namespace

LogicalPoints ReadAtRatio(const QImage &devicePixels, int ratio)
{
    const QImage device = devicePixels.convertToFormat(QImage::Format_RGB32);
    if (ratio < 1 || device.width() % ratio != 0 || device.height() % ratio != 0) {
        return {QImage(),
                QStringLiteral("%1 device pixels do not divide into blocks of %2x%2")
                    .arg(Describe(device.size()))
                    .arg(ratio)};
    }
    QImage logical(device.size() / ratio, QImage::Format_RGB32);
    for (int y = 0; y < logical.height(); ++y) {
        for (int x = 0; x < logical.width(); ++x) {
            const QPoint corner(x * ratio, y * ratio);
            const QRgb colour = device.pixel(corner);
            for (int dy = 0; dy < ratio; ++dy) {
                for (int dx = 0; dx < ratio; ++dx) {
                    const QPoint pixel = corner + QPoint(dx, dy);
                    if (!SameColour(device.pixel(pixel), colour)) {
                        return {QImage(),
                                QStringLiteral("the block of point %1 is not of one colour: device pixel %2 "
                                               "is %3, device pixel %4 is %5")
                                    .arg(Describe(QPoint(x, y)), Describe(corner), Describe(colour),
                                         Describe(pixel), Describe(device.pixel(pixel)))};
                    }
                }
            }
            logical.setPixel(x, y, colour);
        }
    }
    return {logical, QString()};
}

QImage EnlargedToRatio(const QImage &picture, int ratio)
{
    // Written out rather than left to QImage::scaled(), since the point is to check Qt's own
    // scaling of the window against it.
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QImage enlarged(source.size() * ratio, QImage::Format_RGB32);
    for (int y = 0; y < enlarged.height(); ++y) {
        for (int x = 0; x < enlarged.width(); ++x)
            enlarged.setPixel(x, y, source.pixel(x / ratio, y / ratio));
    }
    return enlarged;
}

QString CompareColours(const QImage &shown, const QImage &wanted, const QString &what)
{
    if (shown.size() != wanted.size()) {
        return QStringLiteral("%1 is %2 points, expected %3")
            .arg(what, Describe(shown.size()), Describe(wanted.size()));
    }
    for (int y = 0; y < wanted.height(); ++y) {
        for (int x = 0; x < wanted.width(); ++x) {
            if (!SameColour(shown.pixel(x, y), wanted.pixel(x, y))) {
                return QStringLiteral("%1 at its point %2 shows %3, expected %4")
                    .arg(what, Describe(QPoint(x, y)), Describe(shown.pixel(x, y)),
                         Describe(wanted.pixel(x, y)));
            }
        }
    }
    return QString();
}
