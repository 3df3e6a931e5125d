#include "pictureloading.h"

#include "bitmapfile.h"
#include "giffile.h"
#include "jpegfile.h"
#include "pictureformats.h"
#include "pngfile.h"

#include <openedfile.h>
#include <programpaths.h>

#include <cmath>
#include <memory>
#include <new>
#include <variant>

// How a file becomes a picture: LoadPicture opens the file, checks through the opened file that
// it is a regular file, reads its bytes once (ReadWhole, with openedfile.h), tells the format
// from them (pictureformats.h), and hands them to that format's decoder (bitmapfile.h,
// pngfile.h, jpegfile.h, giffile.h), which checks the size in the header against the limit
// before it allocates anything for the points. The decoder's outcome becomes the one line of a
// failure (Reason).

namespace {

// No picture within the limit takes a file larger than this: the largest, a PNG of 16-bit
// channels with alpha stored without compression, takes eight bytes a point, 800 MB.
constexpr qint64 MaxFileBytes = 1'000'000'000;

qint64 Megabytes(qint64 bytes)
{
    return qint64(std::ceil(double(bytes) / 1'000'000));
}

QString NotEnoughMemory(qint64 bytes)
{
    return QStringLiteral("there is not enough memory to load it (about %1 MB needed).").arg(Megabytes(bytes));
}

// A file's bytes, read once; what the decoders check and decode.
struct FileBytes
{
    std::unique_ptr<char[]> data;
    qint64 size = 0;

    QByteArrayView view() const { return {data.get(), size}; }
};

// Why the file could not be opened as a regular file to read, as the last part of a message.
QString Reason(const OpenedFile &file)
{
    using Failure = OpenedFile::Failure;
    switch (file.failure()) {
    case Failure::None:
        break;
    case Failure::DoesNotExist:
        return QStringLiteral("the file does not exist.");
    case Failure::PermissionDenied:
        return QStringLiteral("the file cannot be read (permission denied).");
    case Failure::TooManySymbolicLinks:
        return QStringLiteral("the file cannot be reached (too many levels of symbolic links).");
    case Failure::Directory:
        return QStringLiteral("it is a directory, not a file.");
    case Failure::NotRegularFile:
        return QStringLiteral("it is not a regular file (but a device, a pipe or a socket).");
    case Failure::Other:
        return QStringLiteral("the file cannot be read (%1).").arg(file.systemMessage());
    }
    return QString();
}

// Opens the file and reads the whole of it, of the size that the opened file had, or says why
// not: a file that shrinks or grows meanwhile is refused, rather than decoded from a mixture.
std::variant<FileBytes, QString> ReadWhole(const std::filesystem::path &path)
{
    OpenedFile file(path);
    if (file.failure() != OpenedFile::Failure::None)
        return Reason(file);
    const qint64 size = file.size();
    if (size == 0)
        return QStringLiteral("the file is empty.");
    if (size > MaxFileBytes) {
        return QStringLiteral("the file is too large: %1 MB, more than any picture within the limit takes (%2 MB).")
            .arg(Megabytes(size))
            .arg(MaxFileBytes / 1'000'000);
    }
    FileBytes bytes{std::unique_ptr<char[]>(new (std::nothrow) char[size_t(size)]), size};
    if (!bytes.data)
        return NotEnoughMemory(size);
    qint64 read = 0;
    while (read < size) {
        const qint64 more = file.read(bytes.data.get() + read, size - read);
        if (more < 0)
            return QStringLiteral("the file cannot be read (%1).").arg(file.systemMessage());
        if (more == 0)
            break;
        read += more;
    }
    char beyond = 0;
    if (read != size || file.read(&beyond, 1) != 0)
        return QStringLiteral("the file changed while it was read.");
    return bytes;
}

// The reason of a failure, as the last part of its message. The memory that a decoding needs
// comes on top of the file's bytes, which the loader holds meanwhile.
QString Reason(const DecodedPicture &decoded, qint64 fileBytes)
{
    using Outcome = DecodedPicture::Outcome;
    switch (decoded.outcome) {
    case Outcome::Decoded:
        break;
    case Outcome::Damaged:
        if (decoded.detail.isEmpty())
            return QStringLiteral("the picture is damaged (cut short or inconsistent).");
        return QStringLiteral("the picture is damaged (cut short or inconsistent): %1.").arg(decoded.detail);
    case Outcome::TooLarge: {
        if (!decoded.detail.isEmpty())
            return QStringLiteral("the picture is too large: %1.").arg(decoded.detail);
        const QSize size = decoded.claimedSize;
        if (qint64(size.width()) * size.height() > MaxPicturePixels) {
            return QStringLiteral("the picture is too large: %1 x %2 pixels, more than the limit of %3 million pixels.")
                .arg(size.width())
                .arg(size.height())
                .arg(MaxPicturePixels / 1'000'000);
        }
        return QStringLiteral("the picture is too large: %1 x %2 pixels, wider than the limit of %3 pixels.")
            .arg(size.width())
            .arg(size.height())
            .arg(MaxPictureWidth);
    }
    case Outcome::OutOfMemory:
        return NotEnoughMemory(decoded.neededBytes + fileBytes);
    case Outcome::KindNotRead:
        return QStringLiteral("it is %1.").arg(decoded.detail);
    }
    return QString();
}

// What the format's decoder makes of the file; a format known by its signature but not read
// is named.
DecodedPicture Decoded(const IdentifiedFormat &identified, QByteArrayView file)
{
    switch (identified.format) {
    case PictureFormat::Bmp:
        return DecodeBitmap(file);
    case PictureFormat::Png:
        return DecodePng(file);
    case PictureFormat::Jpeg:
        return DecodeJpeg(file);
    case PictureFormat::Gif:
        return DecodeGif(file);
    case PictureFormat::Other:
        break;
    }
    return DecodedPicture::KindNotRead(QStringLiteral("%1; %2").arg(identified.other, QLatin1String(FormatsRead)));
}

} // namespace

LoadedPicture LoadPicture(const std::filesystem::path &path)
{
    const auto failed = [&path](const QString &reason) {
        return LoadedPicture{QImage(), QStringLiteral("Cannot load the picture %1: %2").arg(ReadablePath(path), reason)};
    };

    std::variant<FileBytes, QString> read = ReadWhole(path);
    if (const QString *reason = std::get_if<QString>(&read))
        return failed(*reason);
    const QByteArrayView bytes = std::get<FileBytes>(read).view();

    const IdentifiedFormat identified = IdentifyFormat(bytes);
    if (identified.format == PictureFormat::Other && identified.other.isEmpty()) {
        return failed(QStringLiteral("it is not a picture that this program can read; %1 "
                                     "(only the file's content counts, not its name).")
                          .arg(QLatin1String(FormatsRead)));
    }
    DecodedPicture decoded = Decoded(identified, bytes);
    if (decoded.outcome != DecodedPicture::Outcome::Decoded)
        return failed(Reason(decoded, bytes.size()));
    // What was decoded is checked against the limit too, whatever the header said.
    if (std::optional<DecodedPicture> tooLarge = RefusedForSize(decoded.picture.width(), decoded.picture.height()))
        return failed(Reason(*tooLarge, bytes.size()));
    return {std::move(decoded.picture), QString()};
}

LoadedPicture LoadPicture(const QString &path)
{
    return LoadPicture(std::filesystem::path(path.toStdU16String()));
}
