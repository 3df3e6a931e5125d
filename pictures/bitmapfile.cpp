#include "bitmapfile.h"

#include <QBuffer>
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
constexpr int AlphaMask = 3;
// Without bit fields, Qt's decoder gives a 32-bit picture alpha for this mask alone.
constexpr quint32 AlphaInHighestByte = 0xFF000000;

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

template <typename T>
T ReadLittleEndian(QByteArrayView bytes, qint64 offset)
{
    return offset + qint64(sizeof(T)) <= bytes.size() ? qFromLittleEndian<T>(bytes.data() + offset) : T(0);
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

// What a decoding reads, and whether the points that it makes are all defined by the file.
struct PixelData
{
    // The file's bytes, or, for run-length data cut inside a command, the commands held whole
    // with an end-of-picture code after them.
    QByteArray source;
    // Whether the decoder defines every point: uncompressed, when the file holds every row
    // whole, since the decoder reads row after row from the pixel data's start; run-length,
    // when the walk over the commands says so.
    bool definesEveryPoint = false;
};

// The first step: what the file holds for the decoder, and whether it can leave points
// undefined, which shows before decoding.
PixelData WhatTheFileDefines(QByteArrayView file, const BitmapHeader &header)
{
    const QByteArray whole = QByteArray::fromRawData(file.data(), file.size());
    if (header.compression != RunLength8 && header.compression != RunLength4) {
        const qint64 storedRowBytes = RowBytes(header.size.width(), header.bitsPerPixel);
        return {whole, file.size() - header.pixelDataOffset >= storedRowBytes * header.size.height()};
    }
    // The decoder's picture holds a row of 8-bit indices for either kind of run-length data.
    const RunLengthWalk walk = WalkRunLengthCommands(file, header, RowBytes(header.size.width(), 8));
    // Ended with an end-of-picture code, the data that is left never runs out where the
    // decoder would refuse the file for holding nothing past its headers.
    if (walk.wholeCommandsEnd < file.size())
        return {QByteArray(file.data(), walk.wholeCommandsEnd).append("\0\1", 2), walk.definesEveryPoint};
    return {whole, walk.definesEveryPoint};
}

// The second step: decodes into picture, which Qt's decoder fills when it has the size and
// format that the decoder makes, as the header says it will (and replaces with a picture of
// its own otherwise, which counts as a failure here).
bool DecodeInto(const QByteArray &source, QImage &picture)
{
    const uchar *const points = picture.constBits();
    QBuffer buffer;
    buffer.setData(source);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    return reader.read(&picture) && picture.constBits() == points;
}

// A point of a decoded picture as stored: its colour index, or its 32 bits.
uint StoredPoint(const QImage &decoded, int x, int y)
{
    switch (decoded.format()) {
    case QImage::Format_Mono:
        return decoded.constScanLine(y)[x / 8] >> (7 - x % 8) & 1;
    case QImage::Format_Indexed8:
        return decoded.constScanLine(y)[x];
    default:
        return reinterpret_cast<const QRgb *>(decoded.constScanLine(y))[x];
    }
}

// The last step: the decoded points as they show, in one of the two 32-bit formats, the
// points that the file left out black. Those are the ones in which two decodings into
// pictures filled differently came out different, when there are two; colour indices, which
// are compared as stored, since two points that look alike may hold different ones, become
// their colours (black for an index past the colour table). A 32-bit picture is shown as it
// is, in the memory of the first decoding.
std::optional<QImage> ShownWithPointsLeftOutBlack(QImage decoded, const QImage &filledOtherwise)
{
    const bool compared = !filledOtherwise.isNull();
    if (decoded.depth() == 32) {
        if (!compared)
            return decoded;
        for (int y = 0; y < decoded.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(decoded.scanLine(y));
            const auto *other = reinterpret_cast<const QRgb *>(filledOtherwise.constScanLine(y));
            for (int x = 0; x < decoded.width(); ++x) {
                if (line[x] != other[x])
                    line[x] = qRgb(0, 0, 0);
            }
        }
        return decoded;
    }

    std::optional<QImage> shown = NewPicture(decoded.size(), QImage::Format_RGB32);
    if (!shown)
        return std::nullopt;
    const QList<QRgb> colours = decoded.colorTable();
    for (int y = 0; y < decoded.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(shown->scanLine(y));
        for (int x = 0; x < decoded.width(); ++x) {
            const uint index = StoredPoint(decoded, x, y);
            const bool leftOut = compared && index != StoredPoint(filledOtherwise, x, y);
            line[x] = !leftOut && index < uint(colours.size()) ? colours[index] : qRgb(0, 0, 0);
        }
    }
    return shown;
}

// Qt decodes a channel of fewer than 8 bits by shifting it up, so that a 5-bit channel's full
// value 31 becomes 248 instead of 255. This stretches each such channel to the full range
// 0..255 instead, to the nearest whole number.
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

} // namespace

std::optional<BitmapHeader> ReadBitmapHeader(QByteArrayView bytes)
{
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
    const bool bitFields = header.compression == BitFields;
    const bool masksInHeader = infoLayout && infoHeaderSize >= MasksInHeaderSize;
    std::array<quint32, MaskCount> masks{};
    if (masksInHeader) {
        for (int channel = 0; channel < MaskCount; ++channel)
            masks[channel] = ReadLittleEndian<quint32>(bytes, MasksInHeaderField + channel * MaskSize);
    } else if (bitFields) { // red, green and blue only
        for (int channel = 0; channel < 3; ++channel)
            masks[channel] = ReadLittleEndian<quint32>(bytes, position + channel * MaskSize);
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

    // Qt's header query gives every 32-bit picture without bit fields as opaque, but its
    // decoder makes one with an alpha mask of the highest byte with alpha.
    const bool alpha = masks[AlphaMask] != 0 && (bitFields || (bits == 32 && masks[AlphaMask] == AlphaInHighestByte));
    header.decodedFormat = bits == 1   ? QImage::Format_Mono
                           : bits <= 8 ? QImage::Format_Indexed8
                           : alpha     ? QImage::Format_ARGB32
                                       : QImage::Format_RGB32;

    if (header.bitsPerPixel == 16 && header.compression == Uncompressed) {
        header.channelBits = {5, 5, 5, 0};
    } else if (header.bitsPerPixel == 16 && bitFields) {
        for (int channel = 0; channel < MaskCount; ++channel)
            header.channelBits[channel] = std::popcount(masks[channel]);
    }
    return header;
}

DecodedPicture DecodeBitmap(QByteArrayView file)
{
    const std::optional<BitmapHeader> header = ReadBitmapHeader(file);
    if (!header)
        return DecodedPicture::Damaged();
    const QSize size = header->size;
    if (std::optional<DecodedPicture> tooLarge = RefusedForSize(size.width(), size.height()))
        return *tooLarge;
    // Qt refuses a picture of no points, or of a negative width, and a file that holds nothing
    // past its headers, all but one with colour masks after a 40-byte header, which it shows
    // all black; that one is refused too, like the rest. A size of no points is refused here,
    // before anything is computed from it.
    if (size.isEmpty() || file.size() <= header->headersEnd)
        return DecodedPicture::Damaged();

    // Pixel data that would start past the end of the file defines no point at all: all black.
    // Qt's decoder would seek there first, which it may in a file but not in these bytes.
    if (header->pixelDataOffset >= file.size()) {
        std::optional<QImage> black = NewPicture(size, QImage::Format_RGB32);
        if (!black)
            return DecodedPicture::OutOfMemory(PictureBytes(size, QImage::Format_RGB32));
        black->fill(qRgb(0, 0, 0));
        return DecodedPicture::Of(*std::move(black));
    }

    // A decoded picture of 32 bits a point is shown as it is, sharing its memory; one of
    // colour indices takes a picture of 32 bits a point more. A second decoding takes another
    // decoded picture.
    const qint64 decodedBytes = PictureBytes(size, header->decodedFormat);
    const qint64 shownBytes = header->decodedFormat == QImage::Format_Mono || header->decodedFormat == QImage::Format_Indexed8
                                  ? PictureBytes(size, QImage::Format_RGB32)
                                  : 0;
    const PixelData pixelData = WhatTheFileDefines(file, *header);
    const qint64 neededBytes = decodedBytes * (pixelData.definesEveryPoint ? 1 : 2) + shownBytes;

    // Each picture that a decoding fills is allocated here, since Qt's decoder fails alike for
    // a picture that it cannot allocate and for a damaged file. Qt's decoder leaves the points
    // that the file does not define as it found them: decoding twice, into pictures filled
    // first with all bits clear and then with all bits set, shows which points those are.
    std::optional<QImage> decoded = NewPicture(size, header->decodedFormat);
    if (!decoded)
        return DecodedPicture::OutOfMemory(neededBytes);
    QImage filledOtherwise;
    if (!pixelData.definesEveryPoint) {
        std::optional<QImage> set = NewPicture(size, header->decodedFormat);
        if (!set)
            return DecodedPicture::OutOfMemory(neededBytes);
        decoded->fill(0u);
        set->fill(~0u);
        if (!DecodeInto(pixelData.source, *set))
            return DecodedPicture::Damaged();
        filledOtherwise = *set;
    }
    if (!DecodeInto(pixelData.source, *decoded))
        return DecodedPicture::Damaged();

    std::optional<QImage> shown = ShownWithPointsLeftOutBlack(*std::move(decoded), filledOtherwise);
    if (!shown)
        return DecodedPicture::OutOfMemory(neededBytes);
    // Qt clears an uncompressed 4-bit picture before decoding it, so both decodings agree on
    // the rows that the file lacks: all past the last one that it holds whole, since the
    // decoder takes no part of a row.
    if (!pixelData.definesEveryPoint && header->bitsPerPixel == 4 && header->compression == Uncompressed) {
        const qint64 storedRowBytes = RowBytes(size.width(), header->bitsPerPixel);
        const qint64 rowsHeld = std::max<qint64>(0, file.size() - header->pixelDataOffset) / storedRowBytes;
        for (qint64 row = rowsHeld; row < size.height(); ++row) {
            const int y = header->topDown ? int(row) : size.height() - 1 - int(row);
            auto *line = reinterpret_cast<QRgb *>(shown->scanLine(y));
            std::fill(line, line + size.width(), qRgb(0, 0, 0));
        }
    }
    ExpandShortChannels(*shown, header->channelBits);
    return DecodedPicture::Of(*std::move(shown));
}
