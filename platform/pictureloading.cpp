#include "pictureloading.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Qt's decoders refuse to allocate more than this many megabytes for one picture. Eight
// bytes a pixel covers the widest form a decoder produces (64-bit colour), so no picture
// within MaxPicturePixels is refused by it.
constexpr int DecoderAllocationLimitMegabytes = int(MaxPicturePixels * 8 / 1'000'000);

QString FailureMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot load the picture %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

LoadedPicture LoadPicture(const QString &path)
{
    const auto failed = [&path](const QString &reason) {
        return LoadedPicture{QImage(), FailureMessage(path, reason)};
    };

    const QFileInfo file(path);
    if (!file.exists())
        return failed(QStringLiteral("the file does not exist."));
    if (file.isDir())
        return failed(QStringLiteral("it is a directory, not a file."));
    if (!file.isReadable())
        return failed(QStringLiteral("the file cannot be read (permission denied)."));
    if (file.size() == 0)
        return failed(QStringLiteral("the file is empty."));

    QImageReader::setAllocationLimit(DecoderAllocationLimitMegabytes);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        return failed(QStringLiteral("it is not a picture that this program can read "
                                     "(only the file's content counts, not its name)."));
    }

    // The header tells the size before anything is decoded.
    const QSize size = reader.size();
    if (qint64(size.width()) * size.height() > MaxPicturePixels) {
        return failed(QStringLiteral("the picture is too large: %1 x %2 pixels, more than "
                                     "the limit of %3 million pixels.")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(MaxPicturePixels / 1'000'000));
    }

    QImage picture = reader.read();
    if (picture.isNull())
        return failed(QStringLiteral("the picture is damaged (cut short or inconsistent)."));
    return {std::move(picture), QString()};
}
