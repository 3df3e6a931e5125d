// Hands each input to LoadPicture as a file, the way the program meets its pictures, and
// checks what the loader promises: a picture or a reason, never both or neither, and never a
// picture beyond the size limit.
#include <bitmapfile.h>
#include <pictureloading.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Decoding a picture of up to the limit's hundred million points takes seconds, which would
// slow the fuzzer to a crawl and make it report timeouts; the corpus test loads such pictures,
// with their memory measured. Inputs that claim more points than this are skipped unless the
// loader refuses them for their size before decoding anything.
constexpr qint64 SlowPoints = 1 << 22;

QString g_path;

// The width and height in the first frame header (a marker from 0xC0 to 0xCF but for 0xC4,
// 0xC8 and 0xCC, which are no frames) of a JPEG file, as their product.
qint64 JpegFramePoints(QByteArrayView bytes)
{
    for (qsizetype at = 2; at + 9 <= bytes.size();) {
        const quint8 marker = quint8(bytes[at + 1]);
        if (quint8(bytes[at]) != 0xFF)
            return 0;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return qint64(qFromBigEndian<quint16>(bytes.data() + at + 5)) * qFromBigEndian<quint16>(bytes.data() + at + 7);
        at += 2 + qFromBigEndian<quint16>(bytes.data() + at + 2);
    }
    return 0;
}

// The points that the header of a BMP, PNG, GIF (its logical screen) or JPEG claims.
qint64 ClaimedPoints(QByteArrayView bytes)
{
    if (const std::optional<BitmapHeader> header = ReadBitmapHeader(bytes))
        return qint64(header->size.width()) * header->size.height();
    // A PNG's width and height are of 31 bits at most.
    if (bytes.startsWith("\x89PNG") && bytes.size() >= 24) {
        return qint64(qFromBigEndian<quint32>(bytes.data() + 16) & 0x7FFFFFFF)
               * (qFromBigEndian<quint32>(bytes.data() + 20) & 0x7FFFFFFF);
    }
    if (bytes.startsWith("GIF") && bytes.size() >= 10)
        return qint64(qFromLittleEndian<quint16>(bytes.data() + 6)) * qFromLittleEndian<quint16>(bytes.data() + 8);
    return bytes.startsWith("\xFF\xD8") ? JpegFramePoints(bytes) : 0;
}

void Broken(const char *promise, const LoadedPicture &loaded)
{
    std::fprintf(stderr, "the loader broke its promise: %s (failure: \"%s\", picture %d x %d)\n", promise,
                 qPrintable(loaded.failure), loaded.picture.width(), loaded.picture.height());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt finds its image format plugins through the application object.
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir directory;
    if (!directory.isValid()) {
        std::fprintf(stderr, "cannot make a temporary directory\n");
        std::abort();
    }
    g_path = directory.filePath(QStringLiteral("image1.bmp"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(g_path));
            std::abort();
        }
    }
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const qint64 points = ClaimedPoints(bytes); points > SlowPoints && points <= MaxPicturePixels)
        return 0;

    const LoadedPicture loaded = LoadPicture(g_path);
    if (loaded.picture.isNull() == loaded.failure.isEmpty())
        Broken("a picture or a reason, not both nor neither", loaded);
    if (qint64(loaded.picture.width()) * loaded.picture.height() > MaxPicturePixels)
        Broken("no picture over the size limit", loaded);
    if (!loaded.failure.isEmpty() && !loaded.failure.startsWith(QStringLiteral("Cannot load the picture ")))
        Broken("a reason that names the file", loaded);
    return 0;
}
