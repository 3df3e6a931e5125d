#include "bitmapfile.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <bit>

namespace {

// Offsets into the file: the file header takes 14 bytes, the information header follows.
constexpr int InfoHeaderSizeOffset = 14;
constexpr int WidthOffset = 18;
constexpr int BitsPerPixelOffset = 28;
constexpr int CompressionOffset = 30;
// Red, green, blue and alpha masks, right after a 40-byte information header or inside a
// longer one, at the same place either way.
constexpr int MasksOffset = 54;
constexpr int MaskCount = 4;
// The old 12-byte header of OS/2 bitmaps, with 16-bit width and height.
constexpr quint32 CoreHeaderSize = 12;
constexpr std::array<quint32, 7> KnownInfoHeaderSizes{CoreHeaderSize, 40, 52, 56, 64, 108, 124};
constexpr quint32 Uncompressed = 0;
constexpr quint32 BitFields = 3;

template <typename T>
T ReadLittleEndian(const QByteArray &bytes, int offset)
{
    return offset + int(sizeof(T)) <= bytes.size() ? qFromLittleEndian<T>(bytes.constData() + offset) : T(0);
}

// Decodes into a picture that the caller made, which Qt's decoders reuse when it has the size
// and format that they decode to.
bool DecodeInto(const QString &path, QImage &picture)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read(&picture);
}

// Each point's value as stored, before any colour table: two points that look alike may still
// hold different indices.
quint32 StoredValue(const QImage &picture, int x, int y)
{
    return picture.colorCount() > 0 ? quint32(picture.pixelIndex(x, y)) : picture.pixel(x, y);
}

} // namespace

std::optional<BitmapHeader> ReadBitmapHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MasksOffset + MaskCount * 4);
    if (!bytes.startsWith("BM") || bytes.size() < BitsPerPixelOffset + 2)
        return std::nullopt;

    // The information header's size tells its version; any other value is no BMP header.
    const quint32 infoHeaderSize = ReadLittleEndian<quint32>(bytes, InfoHeaderSizeOffset);
    if (std::ranges::find(KnownInfoHeaderSizes, infoHeaderSize) == KnownInfoHeaderSizes.end())
        return std::nullopt;

    BitmapHeader header;
    if (infoHeaderSize == CoreHeaderSize) {
        header.size = QSize(ReadLittleEndian<quint16>(bytes, WidthOffset), ReadLittleEndian<quint16>(bytes, WidthOffset + 2));
        return header;
    }
    // A negative height stands for a picture stored top row first.
    const qint32 height = ReadLittleEndian<qint32>(bytes, WidthOffset + 4);
    header.size = QSize(ReadLittleEndian<qint32>(bytes, WidthOffset), height == INT_MIN ? INT_MAX : qAbs(height));
    header.bitsPerPixel = ReadLittleEndian<quint16>(bytes, BitsPerPixelOffset);
    const quint32 compression = ReadLittleEndian<quint32>(bytes, CompressionOffset);
    if (header.bitsPerPixel == 16 && compression == Uncompressed) {
        header.channelBits = {5, 5, 5, 0};
    } else if (header.bitsPerPixel == 16 && compression == BitFields) {
        for (int channel = 0; channel < MaskCount; ++channel)
            header.channelBits[channel] = std::popcount(ReadLittleEndian<quint32>(bytes, MasksOffset + channel * 4));
    }
    return header;
}

QImage DecodeBitmap(const QString &path, QSize size, QImage::Format format)
{
    // Qt's decoder leaves the points that the file does not define as it found them. Decoding
    // twice, into pictures filled first with all bits clear and then with all bits set, shows
    // which points those are: the ones that came out different.
    QImage clear(size, format);
    QImage set(size, format);
    if (clear.isNull() || set.isNull())
        return QImage();
    clear.fill(0u);
    set.fill(~0u);
    if (!DecodeInto(path, clear) || !DecodeInto(path, set))
        return QImage();

    QImage picture = clear.convertToFormat(clear.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (StoredValue(clear, x, y) != StoredValue(set, x, y))
                picture.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    return picture;
}

void ExpandShortChannels(QImage &picture, const std::array<int, 4> &channelBits)
{
    // For each channel, what Qt's shifted value becomes: v of n bits arrives as v << (8 - n)
    // and leaves as v x 255 / (2^n - 1), rounded; an odd divisor leaves no halves to round.
    std::array<std::array<quint8, 256>, 4> expanded{};
    for (int channel = 0; channel < 4; ++channel) {
        const int bits = channelBits[channel];
        for (int shifted = 0; shifted < 256; ++shifted) {
            if (bits == 0 || bits >= 8) { // nothing shifted: keep as it is
                expanded[channel][shifted] = quint8(shifted);
                continue;
            }
            const int value = shifted >> (8 - bits);
            const int largest = (1 << bits) - 1;
            expanded[channel][shifted] = quint8((value * 255 * 2 + largest) / (2 * largest));
        }
    }

    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb point = line[x];
            line[x] = qRgba(expanded[0][qRed(point)], expanded[1][qGreen(point)], expanded[2][qBlue(point)],
                            expanded[3][qAlpha(point)]);
        }
    }
}
