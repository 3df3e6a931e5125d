#include "pictureloading.h"

#include "bitmapfile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Qt's decoders refuse to allocate more than this many megabytes for one picture. Eight
// bytes a pixel covers the widest form a decoder produces (64-bit colour), so that no picture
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

    // The size comes from the header, before anything is decoded. Qt gives none for a BMP
    // larger than it decodes at all, so the program reads that one's header itself.
    const std::optional<BitmapHeader> header = reader.format() == "bmp" ? ReadBitmapHeader(path) : std::nullopt;
    const QSize size = reader.size().isValid() || !header ? reader.size() : header->size;
    if (qint64(size.width()) * size.height() > MaxPicturePixels) {
        return failed(QStringLiteral("the picture is too large: %1 x %2 pixels, more than "
                                     "the limit of %3 million pixels.")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(MaxPicturePixels / 1'000'000));
    }

    // Qt's BMP decoder reports success for damaged files and leaves undefined what they do not
    // hold, and it shifts short channels instead of stretching them; DecodeBitmap and
    // ExpandShortChannels take care of both.
    QImage picture = header && size.isValid() ? DecodeBitmap(path, *header, reader.imageFormat()) : reader.read();
    if (picture.isNull())
        return failed(QStringLiteral("the picture is damaged (cut short or inconsistent)."));
    if (header)
        ExpandShortChannels(picture, header->channelBits);
    return {std::move(picture), QString()};
}
