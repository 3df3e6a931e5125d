#include "bitmapfile.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// The file header: the signature "BM", the file's size, two reserved words, and where the
// pixel data begins; the information header follows it, its own size first.
constexpr int FileHeaderSize = 14;
constexpr int PixelDataOffsetField = 10;
constexpr int InfoHeaderSizeField = 14;

// The sizes of information header that the format has: OS/2's first one, of 16-bit fields,
// and Windows' one with its later versions 4 and 5, whose first 40 bytes OS/2's second one
// (64 bytes) shares. Any other size is damage.
constexpr quint32 CoreHeaderSize = 12;
constexpr std::array<quint32, 4> InfoHeaderSizes{40, 64, 108, 124};
constexpr quint32 MasksInHeaderSize = 108; // versions 4 and 5

// Where each field lies in the file, in each layout, and where the last one read ends.
namespace CoreInfo {
constexpr int Width = 18; // unsigned 16-bit, as is the height: no OS/2 picture is stored top row first
constexpr int Height = 20;
constexpr int Planes = 22;
constexpr int BitsPerPixel = 24;
constexpr int FieldsEnd = 26;
} // namespace CoreInfo
namespace WindowsInfo {
constexpr int Width = 18; // 32-bit, as is the height
constexpr int Height = 22;
constexpr int Planes = 26;
constexpr int BitsPerPixel = 28;
constexpr int Compression = 30;
constexpr int ColoursUsed = 46;
constexpr int FieldsEnd = 50;
// Versions 4 and 5 hold the four masks, red, green, blue and alpha, right where the 40-byte
// header ends; with bit fields, the 40-byte and 64-byte headers are followed by three,
// without alpha.
constexpr int Masks = 54;
} // namespace WindowsInfo
constexpr int MaskBytes = 4;

// Each colour of the colour table takes blue, green, red and a fourth byte that nothing uses;
// OS/2's first header leaves that byte out.
constexpr int ColourBytes = 4;
constexpr int CoreColourBytes = 3;
constexpr int MostColours = 256;

constexpr quint32 Uncompressed = 0;
constexpr quint32 RunLength8 = 1;
constexpr quint32 RunLength4 = 2;
constexpr quint32 BitFields = 3;

// The masks of 16 and 32 bits without bit fields: 5-5-5 (the highest bit unused) and 8-8-8,
// the fourth byte alpha only where a version 4 or 5 header's alpha mask names exactly that
// byte, as writers that keep alpha there say; otherwise it is unused.
constexpr std::array<quint32, 4> Masks555{0x7C00, 0x03E0, 0x001F, 0};
constexpr std::array<quint32, 4> Masks888{0xFF0000, 0x00FF00, 0x0000FF, 0};
constexpr quint32 AlphaInFourthByte = 0xFF000000;
constexpr int Alpha = 3;

constexpr QRgb Black = 0xFF000000;

template <typename T>
T ReadLittleEndian(QByteArrayView bytes, qint64 offset)
{
    return offset + qint64(sizeof(T)) <= bytes.size() ? qFromLittleEndian<T>(bytes.data() + offset) : T(0);
}

// The depths that the format has, and the compressions that each of them may take.
bool Decodable(int bitsPerPixel, quint32 compression)
{
    switch (bitsPerPixel) {
    case 1:
    case 24:
        return compression == Uncompressed;
    case 4:
        return compression == Uncompressed || compression == RunLength4;
    case 8:
        return compression == Uncompressed || compression == RunLength8;
    case 16:
    case 32:
        return compression == Uncompressed || compression == BitFields;
    default:
        return false;
    }
}

// The mask rules: each mask one run of contiguous bits (or none), inside the pixel's bits,
// and no bit in two masks. Anything else is damage, not a picture to guess at.
bool MasksAreSound(const std::array<quint32, 4> &masks, int bitsPerPixel)
{
    const quint32 pixelBits = bitsPerPixel == 32 ? ~0u : (1u << bitsPerPixel) - 1;
    quint32 taken = 0;
    for (const quint32 mask : masks) {
        // Shifted down to its lowest set bit, a single run is one less than a power of two.
        const quint32 run = mask == 0 ? 0 : mask >> std::countr_zero(mask);
        if ((run & (run + 1)) != 0 || (mask & ~pixelBits) != 0 || (mask & taken) != 0)
            return false;
        taken |= mask;
    }
    return true;
}

// One channel of a 16-bit or 32-bit pixel: its bits, and the level 0..255 of each value, an
// n-bit value v stretched as v x 255 / (2^n - 1) to the nearest whole number (the divisor is
// odd, so there are no halves to round). Up to 16 bits the levels are a table, looked up
// once a point; wider channels, which only 32-bit masks give, are computed.
class Channel
{
public:
    // absent: the level where the mask is zero, 0 for a colour, 255 (opaque) for alpha
    Channel(quint32 mask, quint8 absent)
        : m_mask(mask)
        , m_shift(mask == 0 ? 0 : std::countr_zero(mask))
        , m_largest(mask >> m_shift)
    {
        if (mask == 0) {
            m_levels.assign(1, absent);
        } else if (m_largest <= MostTabled) {
            m_levels.reserve(m_largest + 1);
            for (quint32 value = 0; value <= m_largest; ++value)
                m_levels.push_back(stretched(value));
        }
    }

    quint8 level(quint32 pixel) const
    {
        const quint32 value = (pixel & m_mask) >> m_shift;
        return m_levels.empty() ? stretched(value) : m_levels[value];
    }

private:
    static constexpr quint32 MostTabled = 0xFFFF;

    quint8 stretched(quint32 value) const
    {
        return quint8((quint64(value) * 255 * 2 + m_largest) / (quint64(m_largest) * 2));
    }

    quint32 m_mask;
    int m_shift;
    quint32 m_largest; // the channel's largest value, 2^n - 1
    std::vector<quint8> m_levels;
};

// Turns one row of the file's pixel data into points of 32 bits, for every uncompressed form.
class RowDecoder
{
public:
    RowDecoder(const BitmapHeader &header, const std::array<QRgb, MostColours> &colours)
        : m_bitsPerPixel(header.bitsPerPixel)
        , m_colours(colours)
        , m_red(header.masks[0], 0)
        , m_green(header.masks[1], 0)
        , m_blue(header.masks[2], 0)
        , m_alpha(header.masks[Alpha], 255)
    {
    }

    // The first points of line from stored, which holds at least their bytes.
    void decode(const uchar *stored, int points, QRgb *line) const
    {
        switch (m_bitsPerPixel) {
        case 1: // the leftmost point in the highest bit
            for (int x = 0; x < points; ++x)
                line[x] = m_colours[stored[x / 8] >> (7 - x % 8) & 1];
            break;
        case 4: // the leftmost point in the high half of the byte
            for (int x = 0; x < points; ++x)
                line[x] = m_colours[stored[x / 2] >> (x % 2 == 0 ? 4 : 0) & 0xF];
            break;
        case 8:
            for (int x = 0; x < points; ++x)
                line[x] = m_colours[stored[x]];
            break;
        case 16:
            for (int x = 0; x < points; ++x)
                line[x] = throughMasks(qFromLittleEndian<quint16>(stored + 2 * x));
            break;
        case 24: // blue, green, red
            for (int x = 0; x < points; ++x, stored += 3)
                line[x] = qRgb(stored[2], stored[1], stored[0]);
            break;
        case 32:
            for (int x = 0; x < points; ++x)
                line[x] = throughMasks(qFromLittleEndian<quint32>(stored + 4 * x));
            break;
        }
    }

private:
    QRgb throughMasks(quint32 pixel) const
    {
        return qRgba(m_red.level(pixel), m_green.level(pixel), m_blue.level(pixel), m_alpha.level(pixel));
    }

    int m_bitsPerPixel;
    std::array<QRgb, MostColours> m_colours;
    Channel m_red;
    Channel m_green;
    Channel m_blue;
    Channel m_alpha;
};

// The rows of the picture in the order the file stores them: bottom row first, but for a
// top-down file.
class RowsInFileOrder
{
public:
    RowsInFileOrder(QImage &picture, bool topDown)
        : m_points(picture.bits())
        , m_bytesPerLine(picture.bytesPerLine())
        , m_height(picture.height())
        , m_topDown(topDown)
    {
    }

    QRgb *row(int fileRow) const
    {
        const int y = m_topDown ? fileRow : m_height - 1 - fileRow;
        return reinterpret_cast<QRgb *>(m_points + qsizetype(y) * m_bytesPerLine);
    }

private:
    uchar *m_points;
    qsizetype m_bytesPerLine;
    int m_height;
    bool m_topDown;
};

// The colour table, every index from 0 to 255 black past the colours that it lists, so that an
// index past the table shows black without a check at every point.
std::array<QRgb, MostColours> ColourTable(QByteArrayView file, const BitmapHeader &header)
{
    std::array<QRgb, MostColours> colours;
    colours.fill(Black);
    for (int index = 0; index < header.colourCount; ++index) {
        const qint64 at = header.colourTableOffset + qint64(index) * header.colourBytes;
        colours[index] = qRgb(quint8(file[at + 2]), quint8(file[at + 1]), quint8(file[at]));
    }
    return colours;
}

// Rows stored one after another, each padded to a whole number of 32-bit words. Where the data
// runs out, the row cut through keeps the points that it holds whole, and the rest is black.
void DecodeUncompressed(QByteArrayView data, const BitmapHeader &header, const RowDecoder &decoder, const RowsInFileOrder &rows)
{
    const int width = header.size.width();
    const qint64 storedRowBytes = RowBytes(width, header.bitsPerPixel);
    for (int fileRow = 0; fileRow < header.size.height(); ++fileRow) {
        const qint64 held = std::max<qint64>(0, data.size() - fileRow * storedRowBytes);
        const int points = int(std::min<qint64>(width, held * 8 / header.bitsPerPixel));
        QRgb *const line = rows.row(fileRow);
        if (points > 0)
            decoder.decode(reinterpret_cast<const uchar *>(data.data()) + fileRow * storedRowBytes, points, line);
        std::fill(line + points, line + width, Black);
    }
}

// Run-length data is a list of commands of two bytes or more, starting at the first row's
// first point. A command whose first byte, the count, is not zero is a run: that many points
// of the index in its second byte, or for 4 bits of the two indices in that byte in turn. A
// zero count makes the second byte an escape code: one of these three, or a number of three
// or more that many indices follow one by one, padded to a whole number of 16-bit words.
constexpr quint8 EndOfLine = 0;
constexpr quint8 EndOfPicture = 1;
constexpr quint8 Delta = 2; // moves right and on by as many rows as the two bytes that follow

// Decodes into rows that are black already: the points that no command reaches stay black,
// and so do those of a command that the data's end cuts short. Points past a row's end are
// no points of the picture, and are dropped.
void DecodeRunLength(QByteArrayView data, const BitmapHeader &header, const std::array<QRgb, MostColours> &colours,
                     const RowsInFileOrder &rows)
{
    const bool fourBits = header.compression == RunLength4;
    const qint64 width = header.size.width();
    const int height = header.size.height();
    const auto byteAt = [&data](qint64 offset) { return quint8(data[offset]); };
    // The index of the i-th point of a run or a list, from the byte that holds it: a 4-bit
    // picture's byte holds two, the first in its high half.
    const auto indexIn = [fourBits](quint8 byte, qint64 i) -> int {
        if (!fourBits)
            return byte;
        return i % 2 == 0 ? byte >> 4 : byte & 0xF;
    };
    qint64 at = 0;
    qint64 x = 0;
    // How many of count points from x lie within the row, and so are drawn.
    const auto withinRow = [width, &x](qint64 count) { return std::clamp<qint64>(width - x, 0, count); };
    int fileRow = 0;
    while (fileRow < height && at + 2 <= data.size()) {
        const quint8 count = byteAt(at);
        const quint8 code = byteAt(at + 1);
        QRgb *const line = rows.row(fileRow);
        if (count > 0) {
            const qint64 shown = withinRow(count);
            for (qint64 i = 0; i < shown; ++i)
                line[x + i] = colours[indexIn(code, i)];
            x += count;
            at += 2;
        } else if (code == EndOfLine) {
            x = 0;
            ++fileRow;
            at += 2;
        } else if (code == EndOfPicture) {
            return;
        } else if (code == Delta) {
            if (at + 4 > data.size())
                return;
            x += byteAt(at + 2);
            fileRow += byteAt(at + 3);
            at += 4;
        } else {
            const qint64 length = fourBits ? (code + 1) / 2 : code;
            if (at + 2 + length > data.size())
                return;
            const qint64 shown = withinRow(code);
            for (qint64 i = 0; i < shown; ++i)
                line[x + i] = colours[indexIn(byteAt(at + 2 + (fourBits ? i / 2 : i)), i)];
            x += code;
            at += 2 + length + length % 2;
        }
    }
}

} // namespace

std::optional<BitmapHeader> ReadBitmapHeader(QByteArrayView bytes)
{
    const quint32 infoHeaderSize = ReadLittleEndian<quint32>(bytes, InfoHeaderSizeField);
    const bool core = infoHeaderSize == CoreHeaderSize;
    if (!core && std::ranges::find(InfoHeaderSizes, infoHeaderSize) == InfoHeaderSizes.end())
        return std::nullopt;
    if (!bytes.startsWith("BM") || bytes.size() < (core ? CoreInfo::FieldsEnd : WindowsInfo::FieldsEnd))
        return std::nullopt;

    BitmapHeader header;
    quint16 planes = 0;
    quint32 coloursUsed = 0;
    if (core) {
        header.size = QSize(ReadLittleEndian<quint16>(bytes, CoreInfo::Width), ReadLittleEndian<quint16>(bytes, CoreInfo::Height));
        planes = ReadLittleEndian<quint16>(bytes, CoreInfo::Planes);
        header.bitsPerPixel = ReadLittleEndian<quint16>(bytes, CoreInfo::BitsPerPixel);
        header.compression = Uncompressed;
    } else {
        // A negative height stands for a picture stored top row first.
        const qint32 height = ReadLittleEndian<qint32>(bytes, WindowsInfo::Height);
        // The height of -2^31 has no positive counterpart: the largest stands for it.
        header.size = QSize(ReadLittleEndian<qint32>(bytes, WindowsInfo::Width), height == INT_MIN ? INT_MAX : qAbs(height));
        header.topDown = height < 0;
        planes = ReadLittleEndian<quint16>(bytes, WindowsInfo::Planes);
        header.bitsPerPixel = ReadLittleEndian<quint16>(bytes, WindowsInfo::BitsPerPixel);
        header.compression = ReadLittleEndian<quint32>(bytes, WindowsInfo::Compression);
        coloursUsed = ReadLittleEndian<quint32>(bytes, WindowsInfo::ColoursUsed);
    }
    const int bits = header.bitsPerPixel;
    if (planes != 1 || !Decodable(bits, header.compression))
        return std::nullopt;

    qint64 position = FileHeaderSize + qint64(infoHeaderSize);
    const bool masksInHeader = infoHeaderSize >= MasksInHeaderSize;
    const auto maskAt = [&bytes](qint64 offset, int channel) { return ReadLittleEndian<quint32>(bytes, offset + channel * MaskBytes); };
    if (header.compression == BitFields) {
        for (int channel = 0; channel < (masksInHeader ? 4 : 3); ++channel)
            header.masks[channel] = maskAt(masksInHeader ? WindowsInfo::Masks : position, channel);
        if (!masksInHeader)
            position += 3 * MaskBytes;
    } else if (bits == 16) {
        header.masks = Masks555;
    } else if (bits == 32) {
        header.masks = Masks888;
        if (masksInHeader && maskAt(WindowsInfo::Masks, Alpha) == AlphaInFourthByte)
            header.masks[Alpha] = AlphaInFourthByte;
    }
    if (!MasksAreSound(header.masks, bits))
        return std::nullopt;

    // Only a picture of colour indices has a colour table that the decoder reads; it lists
    // all the colours of its depth unless the header says how many. A 1-bit or 4-bit
    // picture may list more than it can use, up to the 256 that an 8-bit one can.
    if (bits <= 8) {
        const qint64 colours = coloursUsed != 0 ? coloursUsed : qint64(1) << bits;
        if (colours > MostColours)
            return std::nullopt;
        header.colourTableOffset = position;
        header.colourCount = int(colours);
        header.colourBytes = core ? CoreColourBytes : ColourBytes;
        position += colours * header.colourBytes;
    }
    header.headersEnd = position;
    // Writers that leave the offset zero mean the data that follows the headers; an offset
    // back into them, or negative as a signed number, can mean nothing else either.
    header.pixelDataOffset = std::max<qint64>(position, ReadLittleEndian<qint32>(bytes, PixelDataOffsetField));
    return header;
}

DecodedPicture DecodeBitmap(QByteArrayView file)
{
    const std::optional<BitmapHeader> header = ReadBitmapHeader(file);
    if (!header)
        return Damaged{};
    const QSize size = header->size;
    if (std::optional<TooLargeInSize> tooLarge = RefusedForSize(size.width(), size.height()))
        return *tooLarge;
    // A file cut inside its headers is damaged; one cut right after them, or one whose pixel
    // data starts past its end, holds no point and shows all black, like any other file that
    // ends before its pixel data does.
    if (size.isEmpty() || file.size() < header->headersEnd)
        return Damaged{};

    const QImage::Format format = header->masks[Alpha] != 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    std::optional<QImage> picture = NewPicture(size, format);
    if (!picture)
        return OutOfMemory{PictureBytes(size, format)};
    const RowsInFileOrder rows(*picture, header->topDown);
    const QByteArrayView data = header->pixelDataOffset < file.size() ? file.sliced(header->pixelDataOffset) : QByteArrayView();
    const std::array<QRgb, MostColours> colours = ColourTable(file, *header);
    if (header->compression == RunLength8 || header->compression == RunLength4) {
        picture->fill(Black);
        DecodeRunLength(data, *header, colours, rows);
    } else {
        DecodeUncompressed(data, *header, RowDecoder(*header, colours), rows);
    }
    return Decoded(*std::move(picture));
}
