#include "bitmapfile.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <bit>

namespace {

// The file header: the signature "BM", the file's size, two reserved words, and where the
// pixel data begins; the information header follows it, its own size first.
constexpr int FileHeaderSize = 14;
constexpr int PixelDataOffsetField = 10;
constexpr int InfoHeaderSizeField = 14;

// Qt reads these sizes of information header as Windows lays them out, with 32-bit fields
// (OS/2's 64-byte header among them), and any other size as the old 12-byte one of OS/2, with
// a 16-bit width and height, no compression, and three bytes a colour in its colour table.
constexpr std::array<quint32, 4> InfoLayoutSizes{40, 64, 108, 124};
constexpr quint32 CoreHeaderSize = 12;
// Each colour of the colour table takes blue, green, red and a fourth byte that nothing uses;
// OS/2's old header leaves that byte out.
constexpr int ColourSize = 4;
constexpr int CoreColourSize = 3;

// Where the fields that the program reads lie in the file, in each layout, and where the last
// of them ends: a file that ends before that is damaged.
namespace WindowsInfo {
constexpr int Width = 18;
constexpr int Height = 22;
constexpr int Planes = 26;
constexpr int BitsPerPixel = 28;
constexpr int Compression = 30;
constexpr int ColoursUsed = 46;
constexpr int FieldsEnd = 50;
} // namespace WindowsInfo
namespace CoreInfo {
constexpr int Width = 18;
constexpr int Height = 20;
constexpr int Planes = 22;
constexpr int BitsPerPixel = 24;
constexpr int FieldsEnd = 26;
} // namespace CoreInfo

// From version 4 of the header on, the colour masks (red, green, blue, alpha) are fields of
// the header itself, right where a 40-byte header ends; before, three of them follow the
// header when the picture has bit fields.
constexpr quint32 MasksInHeaderSize = 108;
constexpr int MasksInHeaderField = FileHeaderSize + 40;
constexpr int MaskCount = 4;
constexpr int MaskSize = 4;
// The masks after a 64-byte header are the last bytes read here.
constexpr int HeaderBytesRead = FileHeaderSize + 64 + 3 * MaskSize;

constexpr quint32 Uncompressed = 0;
constexpr quint32 RunLength8 = 1;
constexpr quint32 RunLength4 = 2;
constexpr quint32 BitFields = 3;
constexpr std::array<int, 6> DecodableBitsPerPixel{1, 4, 8, 16, 24, 32};

// Run-length data is a list of commands of two bytes or more. A command whose first byte, the
// count, is not zero is a run: that many points of the index in its second byte. A zero count
// makes the second byte an escape code: one of these three, or a number of three or more that
// many indices follow one by one.
constexpr quint8 EndOfLine = 0;
constexpr quint8 EndOfPicture = 1;
constexpr quint8 Delta = 2;

// The bytes that a row of points takes, in a BMP file's pixel data and in a QImage alike: both
// pad each row to a whole number of 32-bit words.
qint64 RowBytes(qint64 points, int bitsPerPoint)
{
    return (points * bitsPerPoint + 31) / 32 * 4;
}

template <typename T>
T ReadLittleEndian(const QByteArray &bytes, int offset)
{
    return offset + int(sizeof(T)) <= bytes.size() ? qFromLittleEndian<T>(bytes.constData() + offset) : T(0);
}

// What a walk over a file's run-length commands finds.
struct RunLengthWalk
{
    // Where the last command that the file holds whole ends.
    qint64 wholeCommandsEnd = 0;
    // Whether the commands define every point: each row filled from its first point exactly
    // to its last, then ended, up to the last row; nothing moved over by a delta, nothing cut
    // short. A run or a list that goes past a row's end (but the bottom row's, where the
    // decoder shortens it) leaves the row's end of line, or the picture's end, past the row's
    // last point, and so counts as skipping.
    bool definesEveryPoint = false;
};

// Walks the run-length commands the way Qt's decoder takes them. The decoder takes a command
// that the file's end cuts short as if the missing bytes were there, with values left from the
// bytes before or never set at all, or refuses the whole file for a cut list of single points;
// cut off before that command, the data ends cleanly and the command's points stay undefined.
// The walk keeps step with the decoder, which moves through an 8-bit picture's memory from the
// bottom row up and shortens any run that would go past the end of the bottom row, so that it
// reads no more of a run than the decoder does.
RunLengthWalk WalkRunLengthCommands(QByteArrayView bytes, const BitmapHeader &header, qint64 bytesPerLine)
{
    const qint64 width = header.size.width();
    const qint64 height = header.size.height();
    const auto rowStart = [&](qint64 y) { return (height - 1 - y) * bytesPerLine; };
    const qint64 end = rowStart(0) + width;
    qint64 x = 0;
    qint64 y = 0;
    qint64 point = rowStart(0);
    qint64 at = header.pixelDataOffset;
    bool skipped = false;
    const auto holds = [&](qint64 length) { return at + length <= bytes.size(); };
    const auto byteAt = [&](qint64 offset) { return quint8(bytes[offset]); };
    const auto cutShort = [&] { return RunLengthWalk{at, false}; };
    while (y < height) {
        if (!holds(2))
            return cutShort();
        const quint8 count = byteAt(at);
        const quint8 code = byteAt(at + 1);
        if (count > 0) { // a run of one index, or for 4 bits of the two in the byte in turn
            const qint64 points = std::min<qint64>(count, end - point);
            point += points;
            x += points;
            at += 2;
        } else if (code == EndOfLine) { // the rest of the row stays as it is; on to the next row
            skipped |= x != width;
            x = 0;
            point = rowStart(++y);
            at += 2;
        } else if (code == EndOfPicture) { // the rest of the picture stays as it is
            return {bytes.size(), !skipped && y == height - 1 && x == width};
        } else if (code == Delta) { // moves right and up by the two bytes that follow
            if (!holds(4))
                return cutShort();
            x = std::min(x + byteAt(at + 2), width - 1);
            y = std::min(y + byteAt(at + 3), height - 1);
            point = rowStart(y) + x;
            skipped = true;
            at += 4;
        } else { // as many indices one by one, padded to a whole number of 16-bit words
            const qint64 points = std::min<qint64>(code, end - point);
            const qint64 length = header.compression == RunLength4 ? (points + 1) / 2 : points;
            if (!holds(2 + length))
                return cutShort();
            point += points;
            x += points;
            at += 2 + length + length % 2;
        }
    }
    // Past the last row's end of line the decoder reads no more.
    return {bytes.size(), !skipped};
}

// A picture with every point's bits as in value, null when it cannot be allocated.
QImage Filled(QSize size, QImage::Format format, uint value)
{
    QImage picture(size, format);
    picture.fill(value);
    return picture;
}

// Decodes into picture, which Qt's decoder reuses when it has the size and format that the
// decoder makes, and replaces with a picture of its own otherwise.
bool DecodeInto(QIODevice &source, QImage &picture)
{
    source.seek(0);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    return reader.read(&picture);
}

// The decoded points in one of the two 32-bit formats, with alpha where the picture has it:
// colour indices become their colours (black for an index past the colour table), a
// picture already in such a format is shared as it is.
QImage Shown(const QImage &decoded)
{
    return decoded.convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

} // namespace

std::optional<BitmapHeader> ReadBitmapHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(HeaderBytesRead);
    const quint32 infoHeaderSize = ReadLittleEndian<quint32>(bytes, InfoHeaderSizeField);
    const bool infoLayout = std::ranges::find(InfoLayoutSizes, infoHeaderSize) != InfoLayoutSizes.end();
    if (!bytes.startsWith("BM") || bytes.size() < (infoLayout ? WindowsInfo::FieldsEnd : CoreInfo::FieldsEnd))
        return std::nullopt;

    BitmapHeader header;
    quint16 planes = 0;
    quint32 coloursUsed = 0;
    // A negative height stands for a picture stored top row first.
    if (infoLayout) {
        const qint32 height = ReadLittleEndian<qint32>(bytes, WindowsInfo::Height);
        header.size = QSize(ReadLittleEndian<qint32>(bytes, WindowsInfo::Width), height == INT_MIN ? INT_MAX : qAbs(height));
        header.topDown = height < 0;
        planes = ReadLittleEndian<quint16>(bytes, WindowsInfo::Planes);
        header.bitsPerPixel = ReadLittleEndian<quint16>(bytes, WindowsInfo::BitsPerPixel);
        header.compression = ReadLittleEndian<quint32>(bytes, WindowsInfo::Compression);
        coloursUsed = ReadLittleEndian<quint32>(bytes, WindowsInfo::ColoursUsed);
    } else {
        const int height = ReadLittleEndian<qint16>(bytes, CoreInfo::Height);
        header.size = QSize(ReadLittleEndian<qint16>(bytes, CoreInfo::Width), qAbs(height));
        header.topDown = height < 0;
        planes = ReadLittleEndian<quint16>(bytes, CoreInfo::Planes);
        header.bitsPerPixel = ReadLittleEndian<quint16>(bytes, CoreInfo::BitsPerPixel);
    }
    // The decoder refuses these headers outright, whatever size they give: such a file is
    // damaged, not a picture too large.
    const int bits = header.bitsPerPixel;
    const quint32 compression = header.compression;
    const bool decodable = planes == 1 && std::ranges::find(DecodableBitsPerPixel, bits) != DecodableBitsPerPixel.end()
                           && (compression == Uncompressed || (bits == 8 && compression == RunLength8)
                               || (bits == 4 && compression == RunLength4) || ((bits == 16 || bits == 32) && compression == BitFields));
    if (!decodable)
        return std::nullopt;

    // The decoder looks for the masks or the colour table right after the information header.
    qint64 position = FileHeaderSize + qint64(infoHeaderSize);
    const bool bitFields = header.compression == BitFields && (header.bitsPerPixel == 16 || header.bitsPerPixel == 32);
    std::array<quint32, MaskCount> masks{};
    if (infoLayout && infoHeaderSize >= MasksInHeaderSize) {
        for (int channel = 0; channel < MaskCount; ++channel)
            masks[channel] = ReadLittleEndian<quint32>(bytes, MasksInHeaderField + channel * MaskSize);
    } else if (bitFields) { // red, green and blue only
        for (int channel = 0; channel < 3; ++channel)
            masks[channel] = ReadLittleEndian<quint32>(bytes, int(position) + channel * MaskSize);
        position += 3 * MaskSize;
    }
    if (header.bitsPerPixel <= 8) {
        const qint64 colours = coloursUsed != 0 ? coloursUsed : qint64(1) << header.bitsPerPixel;
        position += colours * (infoHeaderSize == CoreHeaderSize ? CoreColourSize : ColourSize);
    }
    header.headersEnd = position;
    // The decoder ignores an offset that points back into the headers, or that is negative
    // as a signed number.
    header.pixelDataOffset = std::max<qint64>(position, ReadLittleEndian<qint32>(bytes, PixelDataOffsetField));

    if (header.bitsPerPixel == 16 && header.compression == Uncompressed) {
        header.channelBits = {5, 5, 5, 0};
    } else if (header.bitsPerPixel == 16 && bitFields) {
        for (int channel = 0; channel < MaskCount; ++channel)
            header.channelBits[channel] = std::popcount(masks[channel]);
    }
    return header;
}

qint64 PictureBytes(QSize size, QImage::Format format)
{
    return RowBytes(size.width(), QImage::toPixelFormat(format).bitsPerPixel()) * size.height();
}

DecodedPicture DecodeBitmap(const QString &path, const BitmapHeader &header, QImage::Format format)
{
    const QSize size = header.size;
    // A decoded picture of 32 bits a point is shown as it is, sharing its memory; one of
    // colour indices takes a picture of 32 bits a point more. A second decoding takes another
    // decoded picture.
    const qint64 decodedBytes = PictureBytes(size, format);
    const qint64 shownBytes = PictureBytes(size, QImage::Format_RGB32);
    DecodedPicture decoded{QImage(), decodedBytes + (decodedBytes == shownBytes ? 0 : shownBytes)};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return decoded;
    // Qt refuses a file that holds nothing past its headers, all but one with colour masks
    // after a 40-byte header, which it shows all black; that one is refused too, like the rest.
    // It refuses a picture of no points as well.
    if (file.size() <= header.headersEnd || size.isEmpty())
        return decoded;

    // A row of the pixel data of an uncompressed file.
    const qint64 storedRowBytes = RowBytes(size.width(), header.bitsPerPixel);
    // Whether the decoder defines every point: uncompressed, when the file holds every row
    // whole, since the decoder reads row after row from the pixel data's start; run-length,
    // when the walk over the commands says so. Only the other files need the second decoding
    // that finds the points left out.
    QIODevice *source = &file;
    QBuffer wholeCommands;
    bool definesEveryPoint = false;
    if (header.compression == RunLength8 || header.compression == RunLength4) {
        const uchar *mapped = file.map(0, file.size());
        if (!mapped)
            return decoded;
        const QByteArrayView bytes(mapped, file.size());
        // A row of the decoder's picture, of 8-bit indices.
        const qint64 bytesPerLine = RowBytes(size.width(), 8);
        const RunLengthWalk walk = WalkRunLengthCommands(bytes, header, bytesPerLine);
        definesEveryPoint = walk.definesEveryPoint;
        // Ended with an end-of-picture code, the data that is left never runs out where the
        // decoder would refuse the file for holding nothing past its headers.
        if (walk.wholeCommandsEnd < bytes.size()) {
            wholeCommands.setData(QByteArray(reinterpret_cast<const char *>(mapped), walk.wholeCommandsEnd).append("\0\1", 2));
            wholeCommands.open(QIODevice::ReadOnly);
            source = &wholeCommands;
        }
    } else {
        definesEveryPoint = file.size() - header.pixelDataOffset >= storedRowBytes * size.height();
    }

    // Each picture that a decoding fills is allocated here, since Qt's decoder fails alike for
    // a picture that it cannot allocate and for a damaged file.
    if (definesEveryPoint) {
        QImage picture(size, format);
        decoded.outOfMemory = picture.isNull();
        if (!decoded.outOfMemory && DecodeInto(*source, picture))
            decoded.picture = Shown(picture);
        return decoded;
    }

    // Qt's decoder leaves the points that the file does not define as it found them. Decoding
    // twice, into pictures filled first with all bits clear and then with all bits set, shows
    // which points those are: the ones that came out different.
    decoded.peakBytes += decodedBytes;
    QImage clear = Filled(size, format, 0u);
    decoded.outOfMemory = clear.isNull();
    if (decoded.outOfMemory || !DecodeInto(*source, clear))
        return decoded;
    // Qt's header query and its decoder disagree on one form, 32 bits without bit fields but
    // with an alpha mask in a version 4 or 5 header: the query gives it as opaque, the decoder
    // makes it with alpha, in a picture of its own whose undefined points hold whatever the
    // memory held. Decoding again in the decoder's own format keeps them defined.
    if (clear.format() != format) {
        format = clear.format();
        clear = Filled(size, format, 0u);
        decoded.outOfMemory = clear.isNull();
        if (decoded.outOfMemory || !DecodeInto(*source, clear))
            return decoded;
    }
    QImage set = Filled(size, format, ~0u);
    decoded.outOfMemory = set.isNull();
    if (decoded.outOfMemory || !DecodeInto(*source, set) || clear.size() != size || set.size() != size
        || clear.format() != format || set.format() != format)
        return decoded;

    QImage picture = Shown(clear);
    if (picture.format() == clear.format()) {
        // The picture shares the points of the first decoding, which it now holds alone, so
        // that marking them copies nothing.
        clear = QImage();
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            const auto *other = reinterpret_cast<const QRgb *>(set.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                if (line[x] != other[x])
                    line[x] = qRgb(0, 0, 0);
            }
        }
    } else { // colour indices, compared as stored: two points that look alike may hold different ones
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (clear.pixelIndex(x, y) != set.pixelIndex(x, y))
                    picture.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
    }

    // Qt clears an uncompressed 4-bit picture before decoding it, so both decodings agree on
    // the rows that the file lacks: all past the last one that it holds whole, since the
    // decoder takes no part of a row.
    if (header.bitsPerPixel == 4 && header.compression == Uncompressed) {
        const qint64 rowsHeld = std::max<qint64>(0, file.size() - header.pixelDataOffset) / storedRowBytes;
        for (qint64 row = rowsHeld; row < size.height(); ++row) {
            const int y = header.topDown ? int(row) : size.height() - 1 - int(row);
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            std::fill(line, line + size.width(), qRgb(0, 0, 0));
        }
    }
    decoded.picture = picture;
    return decoded;
}

void ExpandShortChannels(QImage &picture, const std::array<int, 4> &channelBits)
{
    // Most BMPs have no short channel at all (only 16-bit ones do), and their points stay as
    // they are: no pass over them.
    if (std::ranges::none_of(channelBits, [](int bits) { return bits > 0 && bits < 8; }))
        return;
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
