#include "pictureloading.h"

#include "bitmapfile.h"
#include "giffile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Qt's decoders refuse to allocate more than this many megabytes for one picture. Eight
// bytes a pixel covers the widest form a decoder produces (64-bit colour), so that no picture
// within MaxPicturePixels is refused by it.
constexpr int DecoderAllocationLimitMegabytes = int(MaxPicturePixels * 8 / 1'000'000);

QString FailureMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("Cannot load the picture %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

// Keeps what Qt's picture decoders say off standard error while it lives, and notes what they
// said: a failed load is reported in one line of the loader's own, and a load that works says
// nothing. Qt's image plugins and QImage speak through Qt's message system, which a message
// handler catches: the JPEG plugin passes on libjpeg's warnings ("Corrupt JPEG data: ..."),
// QImage says when it cannot allocate a converted picture. Every other message goes on to the
// handler that was there before.
class DecoderMessages
{
public:
    DecoderMessages()
        : m_previousHandler(qInstallMessageHandler(&DecoderMessages::handle))
    {
        s_active = this;
    }

    ~DecoderMessages()
    {
        qInstallMessageHandler(m_previousHandler);
        s_active = nullptr;
    }

    DecoderMessages(const DecoderMessages &) = delete;
    DecoderMessages &operator=(const DecoderMessages &) = delete;

    // Whether a decoder warned of what it read, which libjpeg does for data that is damaged
    // or cut short, while Qt's JPEG plugin still reports the picture as read.
    bool decoderWarned() const { return m_decoderWarned; }
    // Whether QImage could not allocate a picture for a decoder or a conversion.
    bool outOfMemory() const { return m_outOfMemory; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (QByteArrayView(context.category).startsWith("qt.gui.imageio")) {
            s_active->m_decoderWarned |= type != QtDebugMsg && type != QtInfoMsg;
        } else if (message.startsWith(QLatin1String("QImage: out of memory"))) {
            s_active->m_outOfMemory = true;
        } else {
            s_active->m_previousHandler(type, context, message);
        }
    }

    static inline DecoderMessages *s_active = nullptr;
    QtMessageHandler m_previousHandler;
    bool m_decoderWarned = false;
    bool m_outOfMemory = false;
};

// Points standard error at nothing while it lives. libpng's errors bypass Qt's message system:
// Qt's PNG plugin sets no error function, so libpng's default one writes "libpng error: ..."
// to standard error itself, which only pointing that descriptor elsewhere keeps quiet. It is
// kept to the decoding of a PNG file, since whatever else the process writes there meanwhile
// (a sanitizer's report, say) is lost with it.
class StandardErrorSilenced
{
public:
    StandardErrorSilenced()
        : m_standardError(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        if (const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC); nowhere >= 0) {
            ::dup2(nowhere, STDERR_FILENO);
            ::close(nowhere);
        }
    }

    ~StandardErrorSilenced()
    {
        std::fflush(stderr);
        if (m_standardError >= 0) {
            ::dup2(m_standardError, STDERR_FILENO);
            ::close(m_standardError);
        }
    }

    StandardErrorSilenced(const StandardErrorSilenced &) = delete;
    StandardErrorSilenced &operator=(const StandardErrorSilenced &) = delete;

private:
    int m_standardError;
};

// Decodes a picture of any format but BMP, of the size that its header gives. Qt's JPEG
// decoder shows what a damaged file lacks as grey, and its GIF decoder what a file cut short,
// or one whose compressed points end early, lacks as black or transparent, or as copies of the
// rows above where the rows are interlaced, both reporting the picture as read: such files are
// refused as damaged, as are damaged PNG files, which Qt itself refuses.
DecodedPicture DecodeOtherFormat(QImageReader &reader, QSize size, const DecoderMessages &decoders)
{
    const QByteArray fileFormat = reader.format(); // which the reader forgets once it has read
    // The format of the picture that the decoder makes: GIF's gives none before decoding, and
    // makes one of 32 bits a point.
    const QImage::Format format = reader.imageFormat() != QImage::Format_Invalid ? reader.imageFormat()
                                                                                 : QImage::Format_ARGB32;
    DecodedPicture decoded{QImage(), PictureBytes(size, format)};
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // Qt's decoders fail alike for a picture that they cannot allocate and for a damaged
        // file: a picture of the same size that cannot be allocated here either, once the
        // decoder has let go of what it held, tells which.
        decoded.outOfMemory = !size.isEmpty() && QImage(size, format).isNull();
        return decoded;
    }

    if (fileFormat == "jpeg" && decoders.decoderWarned())
        return decoded;
    if (fileFormat == "gif") {
        QFile file(reader.fileName());
        const uchar *mapped = file.open(QIODevice::ReadOnly) ? file.map(0, file.size()) : nullptr;
        if (!mapped || !HoldsFirstGifPictureWhole(QByteArrayView(mapped, file.size())))
            return decoded;
    }
    decoded.picture = picture;
    return decoded;
}

} // namespace

LoadedPicture LoadPicture(const QString &path)
{
    const auto failed = [&path](const QString &reason) {
        return LoadedPicture{QImage(), FailureMessage(path, reason)};
    };

    // QFileInfo looks at the file without opening it, so that a pipe, whose opening would
    // wait for a writer, is refused here like a device or a socket, none of which holds a
    // picture of a size to check.
    const QFileInfo file(path);
    if (!file.exists())
        return failed(QStringLiteral("the file does not exist."));
    if (file.isDir())
        return failed(QStringLiteral("it is a directory, not a file."));
    if (!file.isFile())
        return failed(QStringLiteral("it is not a regular file (but a device, a pipe or a socket)."));
    if (!file.isReadable())
        return failed(QStringLiteral("the file cannot be read (permission denied)."));
    if (file.size() == 0)
        return failed(QStringLiteral("the file is empty."));

    const DecoderMessages decoders;
    QImageReader::setAllocationLimit(DecoderAllocationLimitMegabytes);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        return failed(QStringLiteral("it is not a picture that this program can read "
                                     "(only the file's content counts, not its name)."));
    }

    // The size comes from the header, before anything is decoded. Qt gives none for a BMP
    // larger than it decodes at all, so the program reads that one's header itself.
    const QByteArray format = reader.format();
    // From the header on, which Qt's PNG plugin hands to libpng.
    std::optional<StandardErrorSilenced> libpngSilenced;
    if (format == "png")
        libpngSilenced.emplace();
    const std::optional<BitmapHeader> header = format == "bmp" ? ReadBitmapHeader(path) : std::nullopt;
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
    DecodedPicture decoded = header && size.isValid() ? DecodeBitmap(path, *header, reader.imageFormat())
                                                      : DecodeOtherFormat(reader, size, decoders);
    if (decoded.picture.isNull() && (decoded.outOfMemory || decoders.outOfMemory())) {
        const auto megabytes = qint64(std::ceil(double(decoded.peakBytes) / 1'000'000));
        return failed(QStringLiteral("there is not enough memory to load it (about %1 MB needed).").arg(megabytes));
    }
    if (decoded.picture.isNull())
        return failed(QStringLiteral("the picture is damaged (cut short or inconsistent)."));
    if (header)
        ExpandShortChannels(decoded.picture, header->channelBits);
    return {std::move(decoded.picture), QString()};
}
