#include "decodedpicture.h"

#include <cstdlib>

std::optional<QImage> NewPicture(QSize size, QImage::Format format)
{
    const qint64 rowBytes = RowBytes(size.width(), QImage::toPixelFormat(format).bitsPerPixel());
    if (size.isEmpty() || rowBytes > INT_MAX)
        return std::nullopt;
    void *points = std::malloc(size_t(rowBytes * size.height()));
    if (!points)
        return std::nullopt;
    QImage picture(static_cast<uchar *>(points), size.width(), size.height(), rowBytes, format, std::free, points);
    // Where Qt refuses the size, the picture has not taken the memory over: free it here.
    if (picture.isNull()) {
        std::free(points);
        return std::nullopt;
    }
    return picture;
}

QImage OverWhite(QImage picture)
{
    if (!picture.hasAlphaChannel())
        return picture;
    Q_ASSERT(picture.format() == QImage::Format_ARGB32);
    // Each channel weighed by alpha, white by what alpha leaves, rounded to the nearest.
    const auto overWhite = [](int channel, int alpha) { return (channel * alpha + 255 * (255 - alpha) + 127) / 255; };
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb point = line[x];
            const int alpha = qAlpha(point);
            line[x] = qRgb(overWhite(qRed(point), alpha), overWhite(qGreen(point), alpha), overWhite(qBlue(point), alpha));
        }
    }
    picture.reinterpretAsFormat(QImage::Format_RGB32);
    return picture;
}
