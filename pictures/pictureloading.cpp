#include "pictureloading.h"

#include "bitmapfile.h"
#include "decodedpicture.h"
#include "giffile.h"
#include "jpegfile.h"
#include "pictureformats.h"
#include "picturelimits.h"
#include "pngfile.h"

#include <openedfile.h>
#include <programpaths.h>

#include <cmath>
#include <memory>
#include <new>
#include <variant>

// How a file becomes a picture: LoadPicture has ReadWhole open the file, check through the
// opened file that it is a regular file and read its bytes once (with openedfile.h). It tells
// the format from them (pictureformats.h), and hands them to that format's decoder
// (bitmapfile.h, pngfile.h, jpegfile.h, giffile.h), which checks the size in the header against
// the limit before it allocates anything for the points. A failure becomes one line: the
// reason, from opening the file (OpeningRefusal), reading it (ReadWhole), telling its format
// (LoadPicture: not a picture) or decoding it (PictureOrRefusal), then what would mend it
// (Mending).

namespace {

// What would mend a failure, for the user to do.
enum class Mend {
    PutPicture,     // nothing that could be a picture is there
    PutFile,        // something there is not a file at all, or a loop of symbolic links
    MakeReadable,   // the file is there, but the user may not read it
    CheckDisk,      // the system could not read the file
    StartAgain,     // the file changed while it was read
    PutSmaller,     // the picture, or its file, is larger than the program loads
    FreeMemory,     // the file or picture is within the limits, but the memory for it is not there
    PutWhole,       // the picture is damaged
    SaveAsRead,     // a picture of another format
    SaveAsKindRead, // a kind of picture that the program does not read, in a format that it does
};

// Why a file could not be loaded, and what would mend it.
struct Refusal
{
    QString reason;
    Mend mend;
};

// The sentence that follows the reason, naming the file's path again so that it can be
// copied from the line.
QString Mending(Mend mend, const QString &path)
{
    const QString formats = QLatin1String(AnyFormatRead);
    switch (mend) {
    case Mend::PutPicture:
        return QStringLiteral("Put a %1 picture at %2.").arg(formats, path);
    case Mend::PutFile:
        return QStringLiteral("Put a %1 picture file in its place at %2.").arg(formats, path);
    case Mend::MakeReadable:
        return QStringLiteral("Give yourself permission to read %1, or put there a picture that you may read.")
            .arg(path);
    case Mend::CheckDisk:
        return QStringLiteral("Check the disk that holds %1, or put a copy of the picture there.").arg(path);
    case Mend::StartAgain:
        return QStringLiteral("Start the program again once %1 is written in full.").arg(path);
    case Mend::PutSmaller:
        return QStringLiteral("Put a smaller picture at %1.").arg(path);
    case Mend::FreeMemory:
        return QStringLiteral("Close other programs to free memory, or put a smaller picture at %1.").arg(path);
    case Mend::PutWhole:
        return QStringLiteral("Put a whole, undamaged copy of the picture at %1.").arg(path);
    case Mend::SaveAsRead:
        return QStringLiteral("Save the picture as %1 at %2.").arg(formats, path);
    case Mend::SaveAsKindRead:
        return QStringLiteral("Save the picture again, as this program reads it, at %1.").arg(path);
    }
    return QString();
}

qint64 Megabytes(qint64 bytes)
{
    return qint64(std::ceil(double(bytes) / 1'000'000));
}

Refusal NotEnoughMemory(qint64 bytes)
{
    return {QStringLiteral("there is not enough memory to load it (about %1 MB needed).").arg(Megabytes(bytes)),
            Mend::FreeMemory};
}

Refusal CannotRead(const OpenedFile &file)
{
    return {QStringLiteral("the file cannot be read (%1).").arg(file.systemMessage()), Mend::CheckDisk};
}

// A file's bytes, read once; what the decoders check and decode.
struct FileBytes
{
    std::unique_ptr<char[]> data;
    qint64 size = 0;

    QByteArrayView view() const { return {data.get(), size}; }
};

// Why the file could not be opened as a regular file to read, and what would mend it.
Refusal OpeningRefusal(const OpenedFile &file)
{
    using Failure = OpenedFile::Failure;
    switch (file.failure()) {
    case Failure::DoesNotExist:
        return {QStringLiteral("the file does not exist."), Mend::PutPicture};
    case Failure::PermissionDenied:
        return {QStringLiteral("the file cannot be read (permission denied)."), Mend::MakeReadable};
    case Failure::TooManySymbolicLinks:
        return {QStringLiteral("the file cannot be reached (too many levels of symbolic links)."), Mend::PutFile};
    case Failure::Directory:
        return {QStringLiteral("it is a directory, not a file."), Mend::PutFile};
    case Failure::NotRegularFile:
        return {QStringLiteral("it is not a regular file (but a device, a pipe or a socket)."), Mend::PutFile};
    case Failure::Other:
        return CannotRead(file);
    case Failure::None:
        break;
    }
    // ReadWhole asks only of a file that failed to open. Failure::None is answered all the same,
    // because the compiler warns of a switch over an enum that leaves a value out, and of a
    // function that may end without returning.
    return {QString(), Mend::CheckDisk};
}

// Opens the file and reads the whole of it, of the size that the opened file had, or says why
// not: a file that shrinks or grows meanwhile is refused, rather than decoded from a mixture.
std::variant<FileBytes, Refusal> ReadWhole(const std::filesystem::path &path)
{
    OpenedFile file(path);
    if (file.failure() != OpenedFile::Failure::None)
        return OpeningRefusal(file);
    const qint64 size = file.size();
    if (size == 0)
        return Refusal{QStringLiteral("the file is empty."), Mend::PutPicture};
    if (size > MaxFileBytes) {
        return Refusal{QStringLiteral("the file is too large: %1 MB, more than this program reads (%2 MB).")
                           .arg(Megabytes(size))
                           .arg(MaxFileBytes / 1'000'000),
                       Mend::PutSmaller};
    }
    FileBytes bytes{std::unique_ptr<char[]>(new (std::nothrow) char[size_t(size)]), size};
    if (!bytes.data)
        return NotEnoughMemory(size);
    qint64 read = 0;
    while (read < size) {
        const qint64 more = file.read(bytes.data.get() + read, size - read);
        if (more < 0)
            return CannotRead(file);
        if (more == 0)
            break;
        read += more;
    }
    char beyond = 0;
    if (read != size || file.read(&beyond, 1) != 0)
        return Refusal{QStringLiteral("the file changed while it was read."), Mend::StartAgain};
    return bytes;
}

// Lets std::visit take one lambda for each alternative of a variant. C++20 deduces the
// lambdas' types for it; the guide below does so for compilers that do not yet (Clang before
// 17, which builds the fuzzer).
template <typename... Lambdas>
struct Overloaded : Lambdas...
{
    using Lambdas::operator()...;
};
template <typename... Lambdas>
Overloaded(Lambdas...) -> Overloaded<Lambdas...>;

// Why a picture of this size is refused: it has too many points, or it is too wide.
Refusal SizeRefusal(const TooLargeInSize &tooLarge)
{
    const QSize size = tooLarge.claimed;
    if (qint64(size.width()) * size.height() > MaxPicturePixels) {
        return {QStringLiteral("the picture is too large: %1 x %2 pixels, more than the limit of %3 million pixels.")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(MaxPicturePixels / 1'000'000),
                Mend::PutSmaller};
    }
    return {QStringLiteral("the picture is too large: %1 x %2 pixels, wider than the limit of %3 pixels.")
                .arg(size.width())
                .arg(size.height())
                .arg(MaxPictureWidth),
            Mend::PutSmaller};
}

// The decoder's picture, or why it made none and what would mend it.
std::variant<QImage, Refusal> PictureOrRefusal(DecodedPicture outcome, PictureFormat format, qint64 fileBytes)
{
    using Result = std::variant<QImage, Refusal>;
    // One lambda for each outcome: an outcome added to DecodedPicture does not compile until
    // it is answered here.
    return std::visit(
        Overloaded{
            [](Decoded &decoded) -> Result {
                // What was decoded is checked against the limit too, whatever the header said.
                const QImage &picture = decoded.picture;
                if (std::optional<TooLargeInSize> tooLarge = RefusedForSize(picture.width(), picture.height()))
                    return SizeRefusal(*tooLarge);
                return std::move(decoded.picture);
            },
            [](const Damaged &damaged) -> Result {
                if (damaged.detail.isEmpty())
                    return Refusal{QStringLiteral("the picture is damaged (cut short or inconsistent)."), Mend::PutWhole};
                return Refusal{QStringLiteral("the picture is damaged (cut short or inconsistent): %1.").arg(damaged.detail),
                               Mend::PutWhole};
            },
            [](const TooLargeInSize &tooLarge) -> Result { return SizeRefusal(tooLarge); },
            [](const TooLargeToDecode &tooLarge) -> Result {
                return Refusal{QStringLiteral("the picture is too large: %1.").arg(tooLarge.why), Mend::PutSmaller};
            },
            // The decoding needs its memory on top of the file's bytes, which the loader holds.
            [fileBytes](const OutOfMemory &outOfMemory) -> Result {
                return NotEnoughMemory(outOfMemory.neededBytes + fileBytes);
            },
            [format](const KindNotRead &notRead) -> Result {
                return Refusal{QStringLiteral("it is %1.").arg(notRead.kind),
                               format == PictureFormat::Other ? Mend::SaveAsRead : Mend::SaveAsKindRead};
            },
        },
        outcome);
}

// What the format's decoder makes of the file; a picture of a format that the program does not
// read is named.
DecodedPicture Decode(const IdentifiedFormat &identified, QByteArrayView file)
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
    return KindNotRead{
        QStringLiteral("a picture of another format (%1); %2").arg(identified.other, QLatin1String(FormatsRead))};
}

} // namespace

LoadedPicture LoadPicture(const std::filesystem::path &path)
{
    const auto failed = [&path](const Refusal &refusal) {
        const QString shownPath = ReadablePath(path);
        return LoadedPicture{QImage(), QStringLiteral("Cannot load the picture %1: %2 %3")
                                           .arg(shownPath, refusal.reason, Mending(refusal.mend, shownPath))};
    };

    std::variant<FileBytes, Refusal> read = ReadWhole(path);
    if (const Refusal *refusal = std::get_if<Refusal>(&read))
        return failed(*refusal);
    const QByteArrayView bytes = std::get<FileBytes>(read).view();

    const IdentifiedFormat identified = IdentifyFormat(bytes);
    if (identified.format == PictureFormat::Other && identified.other.isEmpty()) {
        return failed({QStringLiteral("it is not a picture that this program can read; %1 "
                                      "(only the file's content counts, not its name).")
                           .arg(QLatin1String(FormatsRead)),
                       Mend::PutPicture});
    }
    std::variant<QImage, Refusal> decoded = PictureOrRefusal(Decode(identified, bytes), identified.format, bytes.size());
    if (const Refusal *refusal = std::get_if<Refusal>(&decoded))
        return failed(*refusal);
    return {std::get<QImage>(std::move(decoded)), QString()};
}

LoadedPicture LoadPicture(const QString &path)
{
    return LoadPicture(std::filesystem::path(path.toStdU16String()));
}
