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
