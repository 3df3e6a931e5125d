// Every form of BMP file that the program meets, well made or hostile, written here byte by
// byte, and what loading each must give: exactly the points that the file holds, black where
// it holds none, or the reason why it cannot be shown. The same corpus seeds the fuzzer:
// "tst_bitmapcorpus --write-corpus DIRECTORY" writes it out.
#include <picturelimits.h>
#include <pictureloading.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QtEndian>

#include <bit>
#include <cctype>
#include <functional>
#include <optional>

#include "loadingsupport.h"
#include "systemcalls.h"

namespace {

constexpr quint32 Uncompressed = 0;
constexpr quint32 RunLength8 = 1;
constexpr quint32 RunLength4 = 2;
constexpr quint32 BitFields = 3;

// The information header's size tells its kind: OS/2's old one with 16-bit fields, the
// Windows one, OS/2's later one, and versions 4 and 5 with the colour masks among its fields.
enum class Header : quint32 { Core = 12, Info = 40, Os2 = 64, V4 = 108, V5 = 124 };

struct Bitmap
{
    Header header = Header::Info;
    qint32 width = 1;
    qint32 height = 1; // negative: the top row comes first (not in the OS/2 header, whose fields are unsigned)
    quint16 planes = 1;
    quint16 bitsPerPixel = 24;
    quint32 compression = Uncompressed;
    QList<QRgb> palette{};
    std::optional<quint32> coloursUsed{}; // the palette's size unless given
    std::array<quint32, 4> masks{};     // red, green, blue, alpha
    QByteArray pixels{};
    std::optional<quint32> pixelOffset{}; // right after the headers unless given
};

void Append16(QByteArray &bytes, quint16 value)
{
    char little[2];
    qToLittleEndian(value, little);
    bytes.append(little, 2);
}

void Append32(QByteArray &bytes, quint32 value)
{
    char little[4];
    qToLittleEndian(value, little);
    bytes.append(little, 4);
}

QByteArray Encoded(const Bitmap &bitmap)
{
    const quint32 headerSize = quint32(bitmap.header);
    QByteArray headers;
    Append32(headers, headerSize);
    if (bitmap.header == Header::Core) {
        Append16(headers, quint16(bitmap.width));
        Append16(headers, quint16(bitmap.height));
        Append16(headers, bitmap.planes);
        Append16(headers, bitmap.bitsPerPixel);
    } else {
        Append32(headers, quint32(bitmap.width));
        Append32(headers, quint32(bitmap.height));
        Append16(headers, bitmap.planes);
        Append16(headers, bitmap.bitsPerPixel);
        Append32(headers, bitmap.compression);
        Append32(headers, quint32(bitmap.pixels.size()));
        Append32(headers, 2835); // 72 dots per inch, either way
        Append32(headers, 2835);
        Append32(headers, bitmap.coloursUsed.value_or(quint32(bitmap.palette.size())));
        Append32(headers, 0); // all colours important
        if (headerSize >= quint32(Header::V4)) {
            for (const quint32 mask : bitmap.masks)
                Append32(headers, mask);
            Append32(headers, 0x73524742); // the sRGB colour space, which needs no end points
            headers.append(9 * 4 + 3 * 4, '\0');
            if (bitmap.header == Header::V5) {
                Append32(headers, 4); // rendering intent: pictures
                headers.append(3 * 4, '\0');
            }
        }
        headers.resize(headerSize, '\0');
        if (headerSize < quint32(Header::V4) && bitmap.compression == BitFields) {
            for (int channel = 0; channel < 3; ++channel)
                Append32(headers, bitmap.masks[channel]);
        }
    }
    for (const QRgb colour : bitmap.palette) {
        headers.append(char(qBlue(colour)));
        headers.append(char(qGreen(colour)));
        headers.append(char(qRed(colour)));
        if (bitmap.header != Header::Core)
            headers.append('\0');
    }

    const quint32 dataStart = quint32(14 + headers.size());
    QByteArray file("BM");
    Append32(file, dataStart + quint32(bitmap.pixels.size()));
    Append32(file, 0);
    Append32(file, bitmap.pixelOffset.value_or(dataStart));
    return file + headers + bitmap.pixels;
}

// Points as stored, one list a row, the top row first: colour indices, 16-bit words, or
// 0xAARRGGBB for 24 and 32 bits (a 24-bit point keeps only the low three bytes).
using Points = QList<QList<quint32>>;

QByteArray PackedRows(const Points &rows, int bitsPerPixel, bool topDown)
{
    QByteArray data;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QList<quint32> &row = rows[topDown ? i : rows.size() - 1 - i];
        QByteArray packed;
        if (bitsPerPixel < 8) { // the leftmost point in the highest bits
            uint pending = 0;
            int pendingBits = 0;
            for (const quint32 value : row) {
                pending = pending << bitsPerPixel | value;
                pendingBits += bitsPerPixel;
                if (pendingBits == 8) {
                    packed.append(char(pending));
                    pending = 0;
                    pendingBits = 0;
                }
            }
            if (pendingBits > 0)
                packed.append(char(pending << (8 - pendingBits)));
        } else {
            for (const quint32 value : row) {
                for (int byte = 0; byte < bitsPerPixel / 8; ++byte)
                    packed.append(char(value >> (8 * byte)));
            }
        }
        packed.append((4 - packed.size() % 4) % 4, '\0'); // each row fills whole 32-bit words
        data += packed;
    }
    return data;
}

// A point pattern in which neighbours differ, every value in range - 1 first, so that each
// form shows its brightest point (and white of a short channel must come out 255).
Points PatternValues(QSize size, quint64 range)
{
    Points rows;
    for (int y = 0; y < size.height(); ++y) {
        QList<quint32> row;
        for (int x = 0; x < size.width(); ++x) {
            const quint64 mixed = quint64(x) * 2654435761u + quint64(y) * 40503u + quint64(x * y) * 97;
            row.append(x == 0 && y == 0 ? quint32(range - 1) : quint32(mixed % range));
        }
        rows.append(row);
    }
    return rows;
}

// Colours that differ from one index to the next, none of them black, which stands for the
// points that a file does not define.
QList<QRgb> PaletteOf(int count)
{
    QList<QRgb> palette;
    for (int i = 0; i < count; ++i)
        palette.append(qRgb(1 + (i * 53) % 255, (90 + i * 29) % 256, (160 + i * 71) % 256));
    return palette;
}

QImage PictureOf(const Points &rows, const std::function<QRgb(quint32)> &colourOf)
{
    QImage picture(int(rows.value(0).size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, colourOf(rows[y][x]));
    }
    return picture;
}

// A channel of n bits stretched to 0..255, to the nearest whole number.
int Stretched(quint32 value, int bits)
{
    return bits == 8 ? int(value) : qRound(value * 255.0 / ((1 << bits) - 1));
}

// The masks that the picture's points are read through: the file's own with bit fields, or
// those of its depth without; an alpha mask counts from a version 4 header on.
std::array<quint32, 4> MasksOf(const Bitmap &bitmap)
{
    const bool alphaInHeader = quint32(bitmap.header) >= quint32(Header::V4);
    if (bitmap.compression == BitFields)
        return {bitmap.masks[0], bitmap.masks[1], bitmap.masks[2], alphaInHeader ? bitmap.masks[3] : 0};
    if (bitmap.bitsPerPixel == 16)
        return {0x7C00, 0x03E0, 0x001F, 0};
    const bool alpha = bitmap.bitsPerPixel == 32 && alphaInHeader && bitmap.masks[3] == 0xFF000000;
    return {0xFF0000, 0xFF00, 0xFF, alpha ? 0xFF000000 : 0};
}

QRgb ColourThroughMasks(quint32 value, const std::array<quint32, 4> &masks)
{
    std::array<int, 4> channels{0, 0, 0, 255};
    for (int channel = 0; channel < 4; ++channel) {
        if (masks[channel] != 0) {
            const quint32 bits = (value & masks[channel]) >> std::countr_zero(masks[channel]);
            channels[channel] = Stretched(bits, std::popcount(masks[channel]));
        }
    }
    return qRgba(channels[0], channels[1], channels[2], channels[3]);
}

QRgb ColourOf(const Bitmap &bitmap, quint32 value)
{
    if (bitmap.bitsPerPixel <= 8) // an index past the colour table shows black
        return value < quint32(bitmap.palette.size()) ? bitmap.palette[value] : qRgb(0, 0, 0);
    return ColourThroughMasks(value, MasksOf(bitmap));
}

struct Sample
{
    QByteArray tag;
    Bitmap bitmap;
    QImage expected;
};

// An uncompressed picture of the bitmap's size, its points drawn from 0..range-1.
Sample Patterned(const char *tag, Bitmap bitmap, quint64 range)
{
    const Points values = PatternValues(QSize(bitmap.width, qAbs(bitmap.height)), range);
    bitmap.pixels = PackedRows(values, bitmap.bitsPerPixel, bitmap.height < 0);
    return {tag, bitmap, PictureOf(values, [&bitmap](quint32 value) { return ColourOf(bitmap, value); })};
}

// Run-length data as the commands that make it, each with the points it defines, so that
// what any first part of the data defines is known.
class RunLengthData
{
public:
    RunLengthData(int bitsPerPixel, QSize size)
        : m_bitsPerPixel(bitsPerPixel)
        , m_size(size)
    {
    }

    // count points of one index, or for 4 bits of two in turn
    RunLengthData &run(int count, quint8 first, std::optional<quint8> second = std::nullopt)
    {
        Command command{QByteArray(1, char(count)), {}};
        command.bytes.append(char(m_bitsPerPixel == 4 ? first << 4 | second.value_or(first) : first));
        for (int i = 0; i < count; ++i)
            command.points.append({m_x + i, m_y, i % 2 == 1 ? second.value_or(first) : first});
        m_x += count;
        m_commands.append(command);
        return *this;
    }

    // as many points one by one: at least three, since fewer are escape codes
    RunLengthData &literal(const QList<quint8> &indices)
    {
        Q_ASSERT(indices.size() >= 3);
        Command command{QByteArray(1, '\0'), {}};
        command.bytes.append(char(indices.size()));
        for (qsizetype i = 0; i < indices.size(); ++i) {
            command.points.append({m_x + int(i), m_y, indices[i]});
            if (m_bitsPerPixel == 8)
                command.bytes.append(char(indices[i]));
            else if (i % 2 == 0)
                command.bytes.append(char(indices[i] << 4 | (i + 1 < indices.size() ? indices[i + 1] : 0)));
        }
        // The pad byte carries nothing: the points are whole without it.
        command.needed = command.bytes.size();
        if ((command.bytes.size() - 2) % 2 == 1)
            command.bytes.append('\0');
        m_x += int(indices.size());
        m_commands.append(command);
        return *this;
    }

    RunLengthData &endOfLine()
    {
        m_x = 0;
        ++m_y;
        m_commands.append({QByteArray(2, '\0'), {}});
        return *this;
    }

    RunLengthData &delta(int right, int rows)
    {
        m_x += right;
        m_y += rows;
        m_commands.append({QByteArray("\0\2", 2).append(char(right)).append(char(rows)), {}});
        return *this;
    }

    RunLengthData &endOfPicture()
    {
        m_commands.append({QByteArray("\0\1", 2), {}});
        return *this;
    }

    QByteArray bytes() const
    {
        QByteArray all;
        for (const Command &command : m_commands)
            all += command.bytes;
        return all;
    }

    // The indices that the commands held whole in the first length bytes define, -1 where
    // none does: top row first, as a picture is seen, though the data starts at the bottom.
    QList<QList<int>> defined(qsizetype length) const
    {
        QList<QList<int>> rows(m_size.height(), QList<int>(m_size.width(), -1));
        qsizetype start = 0;
        for (const Command &command : m_commands) {
            if (start + (command.needed > 0 ? command.needed : command.bytes.size()) > length)
                break;
            for (const Point &point : command.points)
                rows[m_size.height() - 1 - point.row][point.x] = point.index;
            start += command.bytes.size();
        }
        return rows;
    }

private:
    struct Point
    {
        int x;
        int row; // counted from the bottom
        int index;
    };
    struct Command
    {
        QByteArray bytes;
        QList<Point> points;
        qsizetype needed = 0; // the bytes that make it whole, when fewer than all
    };

    int m_bitsPerPixel;
    QSize m_size;
    int m_x = 0;
    int m_y = 0;
    QList<Command> m_commands;
};

QImage PictureOf(const QList<QList<int>> &indices, const QList<QRgb> &palette, bool topDown = false)
{
    QImage picture(int(indices.value(0).size()), int(indices.size()), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int index = indices[topDown ? picture.height() - 1 - y : y][x];
            picture.setPixel(x, y, index >= 0 && index < palette.size() ? palette[index] : qRgb(0, 0, 0));
        }
    }
    return picture;
}

struct RunLengthSample
{
    QByteArray tag;
    Bitmap bitmap; // without its pixel data
    RunLengthData data;
};

QList<RunLengthSample> RunLengthSamples()
{
    const Bitmap eightBits{.width = 10, .height = 6, .bitsPerPixel = 8, .compression = RunLength8, .palette = PaletteOf(6)};
    const Bitmap fourBits{.width = 9, .height = 5, .bitsPerPixel = 4, .compression = RunLength4, .palette = PaletteOf(10)};
    QList<RunLengthSample> samples;
    samples.append({"RLE8 runs, literals, deltas and an early end", eightBits,
                    RunLengthData(8, {10, 6})
                        .run(4, 1).literal({2, 3, 4, 5}).run(2, 0).endOfLine()
                        .literal({5, 4, 3}).delta(2, 0).run(5, 2).endOfLine()
                        .run(3, 3).delta(1, 1).run(6, 4).endOfLine()
                        .literal({1, 2, 3, 4, 5, 0, 1}).endOfPicture()});
    samples.append({"RLE8 ending without a picture end", eightBits,
                    RunLengthData(8, {10, 6}).run(10, 5).endOfLine().literal({0, 1, 2, 3, 4}).run(5, 1)});
    samples.append({"RLE4 runs of two indices, literals, deltas and data running out", fourBits,
                    RunLengthData(4, {9, 5})
                        .run(5, 1, 2).literal({3, 4, 5, 6}).endOfLine()
                        .literal({7, 8, 9}).delta(3, 0).run(3, 9, 0).endOfLine()
                        .delta(2, 1).literal({1, 2, 3, 4, 5}).endOfLine()
                        .run(4, 6, 7)});
    samples.append({"RLE4 indices past the colour table", Bitmap{.width = 6, .height = 2, .bitsPerPixel = 4,
                                                                 .compression = RunLength4, .palette = PaletteOf(3)},
                    RunLengthData(4, {6, 2}).run(6, 2, 3).endOfLine().literal({15, 1, 14, 0}).endOfPicture()});
    // Commands that define every point: each row filled to its end and ended.
    samples.append({"RLE8 every row filled by runs and lists, each row ended",
                    Bitmap{.width = 6, .height = 3, .bitsPerPixel = 8, .compression = RunLength8, .palette = PaletteOf(5)},
                    RunLengthData(8, {6, 3})
                        .run(3, 1).literal({2, 3, 4}).endOfLine()
                        .run(6, 2).endOfLine()
                        .literal({4, 3, 2, 1, 0, 4}).endOfLine()});
    samples.append({"RLE4 every row filled, the last ended by the picture's end",
                    Bitmap{.width = 5, .height = 2, .bitsPerPixel = 4, .compression = RunLength4, .palette = PaletteOf(6)},
                    RunLengthData(4, {5, 2}).run(5, 1, 2).endOfLine().literal({3, 4, 5}).run(2, 0).endOfPicture()});
    samples.append({"RLE8 a row ended before its last point",
                    Bitmap{.width = 4, .height = 2, .bitsPerPixel = 8, .compression = RunLength8, .palette = PaletteOf(3)},
                    RunLengthData(8, {4, 2}).run(2, 1).endOfLine().run(4, 2).endOfPicture()});
    samples.append({"RLE8 1 x 1", Bitmap{.width = 1, .height = 1, .bitsPerPixel = 8, .compression = RunLength8, .palette = PaletteOf(3)},
                    RunLengthData(8, {1, 1}).run(1, 2).endOfPicture()});
    samples.append({"RLE8 with a negative height, top row first",
                    Bitmap{.width = 5, .height = -3, .bitsPerPixel = 8, .compression = RunLength8, .palette = PaletteOf(4)},
                    RunLengthData(8, {5, 3}).run(5, 1).endOfLine().literal({0, 1, 2, 3, 0}).endOfLine().run(2, 3).endOfPicture()});
    samples.append({"RLE8 deltas within a row and over a row",
                    Bitmap{.width = 8, .height = 4, .bitsPerPixel = 8, .compression = RunLength8, .palette = PaletteOf(4)},
                    RunLengthData(8, {8, 4}).run(3, 1).delta(2, 1).run(2, 2).endOfLine().delta(4, 1).run(4, 3).endOfPicture()});
    samples.append({"RLE4 a delta over two rows, then data running out",
                    Bitmap{.width = 7, .height = 4, .bitsPerPixel = 4, .compression = RunLength4, .palette = PaletteOf(7)},
                    RunLengthData(4, {7, 4}).run(2, 1, 2).delta(0, 2).literal({3, 4, 5}).run(2, 6)});
    return samples;
}

Sample Completed(const RunLengthSample &sample)
{
    Bitmap bitmap = sample.bitmap;
    bitmap.pixels = sample.data.bytes();
    const QList<QList<int>> indices = sample.data.defined(bitmap.pixels.size());
    return {sample.tag, bitmap, PictureOf(indices, bitmap.palette, bitmap.height < 0)};
}

// The uncompressed forms: every depth, the kinds of header, top-down, odd widths.
QList<Sample> UncompressedSamples()
{
    constexpr std::array<quint32, 4> Masks565{0xF800, 0x07E0, 0x001F, 0};
    QList<Sample> samples{
        Patterned("1 bit, 13 x 3, rows padded", {.width = 13, .height = 3, .bitsPerPixel = 1, .palette = PaletteOf(2)}, 2),
        Patterned("1 bit, first colour the brighter",
                     {.width = 9, .height = 2, .bitsPerPixel = 1, .palette = {qRgb(250, 250, 250), qRgb(20, 30, 40)}}, 2),
        Patterned("1 bit, 1 x 1", {.width = 1, .height = 1, .bitsPerPixel = 1, .palette = PaletteOf(2)}, 2),
        Patterned("4 bits, 7 x 4", {.width = 7, .height = 4, .bitsPerPixel = 4, .palette = PaletteOf(16)}, 16),
        Patterned("4 bits, indices past 5 colours used", {.width = 6, .height = 3, .bitsPerPixel = 4, .palette = PaletteOf(5)}, 9),
        Patterned("8 bits, 9 x 5, 256 colours", {.width = 9, .height = 5, .bitsPerPixel = 8, .palette = PaletteOf(256)}, 256),
        Patterned("8 bits, indices past 3 colours used", {.width = 5, .height = 4, .bitsPerPixel = 8, .palette = PaletteOf(3)}, 7),
        Patterned("8 bits, 1 x 1", {.width = 1, .height = 1, .bitsPerPixel = 8, .palette = PaletteOf(4)}, 4),
        Patterned("16 bits 5-5-5 without bit fields", {.width = 5, .height = 3, .bitsPerPixel = 16}, 1 << 16),
        Patterned("16 bits 5-6-5 bit fields",
                     {.width = 5, .height = 3, .bitsPerPixel = 16, .compression = BitFields, .masks = Masks565}, 1 << 16),
        Patterned("16 bits 5-5-5 through bit fields",
                     {.width = 4, .height = 2, .bitsPerPixel = 16, .compression = BitFields, .masks = {0x7C00, 0x03E0, 0x001F, 0}},
                     1 << 15),
        Patterned("16 bits 4-4-4 bit fields",
                     {.width = 3, .height = 3, .bitsPerPixel = 16, .compression = BitFields, .masks = {0x0F00, 0x00F0, 0x000F, 0}},
                     1 << 12),
        Patterned("16 bits 5-6-5 bit fields, version 4 header",
                     {.header = Header::V4, .width = 3, .height = 2, .bitsPerPixel = 16, .compression = BitFields, .masks = Masks565},
                     1 << 16),
        Patterned("16 bits 4-4-4-4 with alpha, version 5 header",
                     {.header = Header::V5, .width = 4, .height = 3, .bitsPerPixel = 16, .compression = BitFields,
                      .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}},
                     1 << 16),
        Patterned("16 bits 5-6-5 bit fields, OS/2 64-byte header",
                     {.header = Header::Os2, .width = 3, .height = 2, .bitsPerPixel = 16, .compression = BitFields, .masks = Masks565},
                     1 << 16),
        Patterned("24 bits, 5 x 3, rows padded", {.width = 5, .height = 3}, 1 << 24),
        Patterned("24 bits, 1 x 1", {.width = 1, .height = 1}, 1 << 24),
        Patterned("32 bits without bit fields, fourth byte ignored", {.width = 3, .height = 3, .bitsPerPixel = 32}, 1ull << 32),
        Patterned("32 bits, 8-8-8 bit fields",
                     {.width = 3, .height = 2, .bitsPerPixel = 32, .compression = BitFields, .masks = {0xFF0000, 0xFF00, 0xFF, 0}},
                     1ull << 32),
        Patterned("32 bits, bit fields blue first",
                     {.width = 3, .height = 2, .bitsPerPixel = 32, .compression = BitFields, .masks = {0xFF, 0xFF00, 0xFF0000, 0}},
                     1ull << 32),
        Patterned("32 bits with an alpha mask, version 4 header",
                     {.header = Header::V4, .width = 3, .height = 3, .bitsPerPixel = 32, .masks = {0, 0, 0, 0xFF000000}}, 1ull << 32),
        Patterned("32 bits, bit fields with alpha, version 5 header",
                     {.header = Header::V5, .width = 2, .height = 2, .bitsPerPixel = 32, .compression = BitFields,
                      .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
                     1ull << 32),
        Patterned("top-down 1 bit", {.width = 11, .height = -3, .bitsPerPixel = 1, .palette = PaletteOf(2)}, 2),
        Patterned("top-down 4 bits", {.width = 5, .height = -4, .bitsPerPixel = 4, .palette = PaletteOf(16)}, 16),
        Patterned("top-down 8 bits", {.width = 6, .height = -3, .bitsPerPixel = 8, .palette = PaletteOf(20)}, 20),
        Patterned("top-down 16 bits 5-6-5",
                     {.width = 3, .height = -3, .bitsPerPixel = 16, .compression = BitFields, .masks = Masks565}, 1 << 16),
        Patterned("top-down 24 bits", {.width = 4, .height = -3}, 1 << 24),
        Patterned("top-down 32 bits", {.width = 2, .height = -3, .bitsPerPixel = 32}, 1ull << 32),
        Patterned("OS/2 header, 1 bit", {.header = Header::Core, .width = 10, .height = 2, .bitsPerPixel = 1, .palette = PaletteOf(2)}, 2),
        Patterned("OS/2 header, 4 bits", {.header = Header::Core, .width = 5, .height = 3, .bitsPerPixel = 4, .palette = PaletteOf(16)}, 16),
        Patterned("OS/2 header, 8 bits", {.header = Header::Core, .width = 7, .height = 3, .bitsPerPixel = 8, .palette = PaletteOf(256)}, 256),
        Patterned("OS/2 header, 24 bits", {.header = Header::Core, .width = 5, .height = 2}, 1 << 24),
        Patterned("OS/2 header, 16 bits stretched", {.header = Header::Core, .width = 3, .height = 2, .bitsPerPixel = 16}, 1 << 15),
        // The OS/2 header's width and height are unsigned 16-bit numbers, so its pictures are
        // stored bottom row first and may be up to 65535 wide or high.
        Patterned("OS/2 header, 40000 x 1, wider than a signed 16-bit number", {.header = Header::Core, .width = 40000, .height = 1}, 1 << 24),
        Patterned("OS/2 header, 2 x 40000, higher than a signed 16-bit number", {.header = Header::Core, .width = 2, .height = 40000}, 1 << 24),
        Patterned("version 4 header, 8 bits", {.header = Header::V4, .width = 5, .height = 2, .bitsPerPixel = 8, .palette = PaletteOf(9)}, 9),
        Patterned("version 5 header, 4 bits", {.header = Header::V5, .width = 5, .height = 2, .bitsPerPixel = 4, .palette = PaletteOf(16)}, 16),
        Patterned("version 5 header, 24 bits", {.header = Header::V5, .width = 3, .height = 3}, 1 << 24),
        // A 1-bit or 4-bit picture may list more colours than its indices reach.
        Patterned("1 bit listing 3 colours", {.width = 9, .height = 2, .bitsPerPixel = 1, .palette = PaletteOf(3)}, 2),
        Patterned("1 bit listing 256 colours", {.width = 9, .height = 2, .bitsPerPixel = 1, .palette = PaletteOf(256)}, 2),
        Patterned("4 bits listing 200 colours", {.width = 5, .height = 2, .bitsPerPixel = 4, .palette = PaletteOf(200)}, 16),
        // A zero colour mask gives that channel 0; a zero alpha mask, opaque points.
        Patterned("16 bits, bit fields without green",
                     {.width = 4, .height = 2, .bitsPerPixel = 16, .compression = BitFields, .masks = {0xF800, 0, 0x001F, 0}}, 1 << 16),
        Patterned("32 bits, bit fields all zero: black",
                     {.width = 3, .height = 2, .bitsPerPixel = 32, .compression = BitFields, .masks = {0, 0, 0, 0}}, 1ull << 32),
        Patterned("32 bits, bit fields with a zero alpha mask, version 5 header",
                     {.header = Header::V5, .width = 3, .height = 2, .bitsPerPixel = 32, .compression = BitFields,
                      .masks = {0xFF0000, 0xFF00, 0xFF, 0}},
                     1ull << 32),
        Patterned("32 bits, 10-10-10 bit fields",
                     {.width = 4, .height = 3, .bitsPerPixel = 32, .compression = BitFields,
                      .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0}},
                     1ull << 32),
        Patterned("32 bits, 10-10-10-2 bit fields, version 5 header",
                     {.header = Header::V5, .width = 4, .height = 3, .bitsPerPixel = 32, .compression = BitFields,
                      .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
                     1ull << 32),
        Patterned("32 bits, one 24-bit channel",
                     {.width = 3, .height = 2, .bitsPerPixel = 32, .compression = BitFields, .masks = {0, 0xFFFFFF00, 0, 0}},
                     1ull << 32),
    };
    return samples;
}

// Where the pixel data lies: past a gap, or where the file header's offset cannot point.
QList<Sample> PixelOffsetSamples()
{
    QList<Sample> samples;
    const Sample eightBits = Patterned("", {.width = 5, .height = 3, .bitsPerPixel = 8, .palette = PaletteOf(7)}, 7);
    const Sample twentyFourBits = Patterned("", {.width = 4, .height = 2}, 1 << 24);
    const quint32 headersEnd = 14 + 40 + 7 * 4;
    const QImage black = [&] {
        QImage picture(5, 3, QImage::Format_ARGB32);
        picture.fill(qRgb(0, 0, 0));
        return picture;
    }();

    Sample gap = eightBits;
    gap.tag = "pixel data past a gap after the colour table";
    gap.bitmap.pixels.prepend(QByteArray(13, '\x5a'));
    gap.bitmap.pixelOffset = headersEnd + 13;
    samples.append(gap);

    for (const auto &[tag, offset] : {std::pair("pixel offset inside the colour table: data right after it", 14 + 40 + 4),
                                      std::pair("pixel offset zero: data right after the headers", 0),
                                      std::pair("pixel offset negative as a signed number: data right after the headers", -16)}) {
        Sample sample = eightBits;
        sample.tag = tag;
        sample.bitmap.pixelOffset = quint32(offset);
        samples.append(sample);
    }

    Sample pastTheEnd = eightBits;
    pastTheEnd.tag = "pixel offset past the end, 8 bits: all black";
    pastTheEnd.bitmap.pixelOffset = quint32(Encoded(eightBits.bitmap).size() + 100);
    pastTheEnd.expected = black;
    samples.append(pastTheEnd);

    Sample runLength = Completed(RunLengthSamples().first());
    runLength.tag = "pixel offset past the end, RLE8: all black";
    runLength.bitmap.pixelOffset = quint32(Encoded(runLength.bitmap).size() + 5);
    runLength.expected.fill(qRgb(0, 0, 0));
    samples.append(runLength);

    Sample pastTheEnd24 = twentyFourBits;
    pastTheEnd24.tag = "pixel offset past the end, 24 bits: all black";
    pastTheEnd24.bitmap.pixelOffset = 0x7FFFFFF0;
    pastTheEnd24.expected = black.copy(0, 0, 4, 2);
    samples.append(pastTheEnd24);
    return samples;
}

// Files that end right after their headers hold no point: all black, like any file that ends
// before its pixel data does.
QList<Sample> HeadersOnlySamples()
{
    const auto allBlack = [](const char *tag, const Bitmap &bitmap) {
        QImage black(bitmap.width, qAbs(bitmap.height), QImage::Format_ARGB32);
        black.fill(qRgb(0, 0, 0));
        return Sample{tag, bitmap, black};
    };
    return {
        allBlack("headers only, 24 bits", {.width = 2, .height = 2}),
        allBlack("headers only, version 5", {.header = Header::V5, .width = 3, .height = 2}),
        allBlack("headers only, OS/2 header", {.header = Header::Core, .width = 2, .height = 3}),
        allBlack("headers and masks only, 16-bit bit fields",
                 {.width = 2, .height = 2, .bitsPerPixel = 16, .compression = BitFields, .masks = {0xF800, 0x07E0, 0x001F, 0}}),
        allBlack("headers and colour table only, 8 bits", {.width = 2, .height = 2, .bitsPerPixel = 8, .palette = PaletteOf(4)}),
        allBlack("headers and colour table only, RLE8",
                 {.width = 2, .height = 2, .bitsPerPixel = 8, .compression = RunLength8, .palette = PaletteOf(4)}),
    };
}

// Run-length commands whose points go past a row's end: those points are dropped, and the next
// row starts where an end of line puts it. Written byte by byte, since RunLengthData keeps to
// the picture.
QList<Sample> PastARowsEndSamples()
{
    const QList<QRgb> palette = PaletteOf(4);
    const auto picture = [&](const QList<QList<int>> &indices) { return PictureOf(indices, palette); };
    return {
        {"RLE8 a run past a row's end",
         {.width = 3, .height = 2, .bitsPerPixel = 8, .compression = RunLength8, .palette = palette,
          .pixels = QByteArray("\x05\x01\0\0\x03\x02\0\x01", 8)},
         picture({{2, 2, 2}, {1, 1, 1}})},
        {"RLE4 a list past a row's end",
         {.width = 3, .height = 2, .bitsPerPixel = 4, .compression = RunLength4, .palette = palette,
          .pixels = QByteArray("\0\x05\x12\x30\0\0\0\0\x02\x33\0\x01", 12)},
         picture({{3, 3, -1}, {1, 2, 3}})},
        {"RLE8 a delta past a row's end, then a run",
         {.width = 3, .height = 2, .bitsPerPixel = 8, .compression = RunLength8, .palette = palette,
          .pixels = QByteArray("\x01\x01\0\x02\x05\0\x02\x03\0\0\x01\x02\0\x01", 14)},
         picture({{2, -1, -1}, {1, -1, -1}})},
    };
}

QList<Sample> LoadableSamples()
{
    QList<Sample> samples = UncompressedSamples() + PixelOffsetSamples() + HeadersOnlySamples() + PastARowsEndSamples();
    for (const RunLengthSample &sample : RunLengthSamples())
        samples.append(Completed(sample));
    return samples;
}

struct Refused
{
    QByteArray tag;
    QByteArray file;
    QString reason;
};

const QString NotAPicture = QStringLiteral("it is not a picture that this program can read; this program reads BMP, PNG, JPEG "
                                           "and GIF pictures (only the file's content counts, not its name).");

QString TooLarge(qint64 width, qint64 height)
{
    return QStringLiteral("the picture is too large: %1 x %2 pixels, more than the limit of 100 million pixels.").arg(width).arg(height);
}

QList<Refused> RefusedSamples()
{
    const QByteArray fewPoints(16, '\x33');
    const auto sized = [&](qint32 width, qint32 height, Header header = Header::Info) {
        return Encoded({.header = header, .width = width, .height = height, .pixels = fewPoints});
    };
    const auto withField = [](const Bitmap &bitmap, int offset, quint32 value) {
        QByteArray file = Encoded(bitmap);
        qToLittleEndian(value, file.data() + offset);
        return file;
    };
    const Bitmap eightBits{.width = 4, .height = 2, .bitsPerPixel = 8, .palette = PaletteOf(4), .pixels = QByteArray(8, '\1')};
    const Bitmap twentyFourBits{.width = 2, .height = 2, .pixels = fewPoints};
    const auto bitFields = [&](quint16 bitsPerPixel, std::array<quint32, 4> masks, Header header = Header::Info) {
        return Encoded({.header = header, .width = 2, .height = 2, .bitsPerPixel = bitsPerPixel, .compression = BitFields,
                        .masks = masks, .pixels = fewPoints});
    };

    QList<Refused> refused{
        {"0 bytes", QByteArray(""), QStringLiteral("the file is empty.")},
        {"a single B", "B", NotAPicture},
        {"BM and nothing more", "BM", Damaged},
        {"a text file", "Dear reader,\nthis is no picture.\n", NotAPicture},
        {"a text file starting with BM", "BMX is a made-up name.\n", Damaged},
        {"100000 x 100000 in a tiny file", sized(100000, 100000), TooLarge(100000, 100000)},
        {"0x7FFFFFFF x 0x7FFFFFFF, an overflowing product", sized(0x7FFFFFFF, 0x7FFFFFFF), TooLarge(0x7FFFFFFF, 0x7FFFFFFF)},
        // The height's size is one past the largest int, which the message cannot show.
        {"height of -2^31", sized(3, INT_MIN), TooLarge(3, 0x7FFFFFFF)},
        {"OS/2 header, 32767 x 32767", sized(32767, 32767, Header::Core), TooLarge(32767, 32767)},
        // Within the limit, but wider than the widest, which Qt's decoder took as damaged when
        // wider than its pictures can be.
        {"70000000 x 1", sized(70'000'000, 1),
         QStringLiteral("the picture is too large: 70000000 x 1 pixels, wider than the limit of 65535 pixels.")},
        {"65536 x 1", sized(65536, 1),
         QStringLiteral("the picture is too large: 65536 x 1 pixels, wider than the limit of 65535 pixels.")},
        {"RLE8 claiming 20000 x 20000 in a tiny file",
         Encoded({.width = 20000, .height = 20000, .bitsPerPixel = 8, .compression = RunLength8, .palette = PaletteOf(2),
                  .pixels = QByteArray("\x10\x01\x00\x01", 4)}),
         TooLarge(20000, 20000)},
        // The fuzzer's find: the bytes of a row of so negative a width, times the height,
        // overflowed a signed 64-bit number.
        {"width -1996095487, height 2^31 - 1, 32 bits",
         Encoded({.width = -1996095487, .height = 0x7FFFFFFF, .bitsPerPixel = 32, .pixels = fewPoints}), Damaged},
        {"zero width", sized(0, 2), Damaged},
        {"zero height", sized(2, 0), Damaged},
        {"negative width", sized(-2, 2), Damaged},
        {"negative width and height", sized(-2, -2), Damaged},
        {"OS/2 header, 65535 x 65535, the largest it can say", sized(65535, 65535, Header::Core), TooLarge(65535, 65535)},
        {"OS/2 header, zero height", sized(2, 0, Header::Core), Damaged},
        {"8 bits claiming 257 colours", withField(eightBits, 46, 257), Damaged},
        {"8 bits claiming 2^32 - 1 colours", withField(eightBits, 46, 0xFFFFFFFF), Damaged},
        {"2 bits per pixel", withField(eightBits, 28, 2), Damaged},
        {"0 bits per pixel", withField(twentyFourBits, 28, 0), Damaged},
        {"two planes", withField(twentyFourBits, 26, 2), Damaged},
        {"RLE8 compression with 24 bits", withField(twentyFourBits, 30, RunLength8), Damaged},
        {"RLE4 compression with 8 bits", withField(eightBits, 30, RunLength4), Damaged},
        {"bit fields with 24 bits", withField(twentyFourBits, 30, BitFields), Damaged},
        {"compression 4, which is JPEG", withField(twentyFourBits, 30, 4), Damaged},
        {"compression 2^32 - 1", withField(twentyFourBits, 30, 0xFFFFFFFF), Damaged},
        {"bit fields with a mask of all ones",
         Encoded({.width = 2, .height = 1, .bitsPerPixel = 32, .compression = BitFields, .masks = {0xFFFFFFFF, 0xFF00, 0xFF, 0},
                  .pixels = QByteArray(8, '\x7f')}),
         Damaged},
        {"information header size 2^31 - 1", withField(twentyFourBits, 14, 0x7FFFFFFF), Damaged},
        {"32 bits, every mask all ones", bitFields(32, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}), Damaged},
        {"16 bits, masks overlapping", bitFields(16, {0xF800, 0x0FE0, 0x001F, 0}), Damaged},
        {"32 bits, alpha mask overlapping red, version 5 header", bitFields(32, {0xFF0000, 0xFF00, 0xFF, 0xFFFF0000}, Header::V5),
         Damaged},
        {"16 bits, a mask of two runs", bitFields(16, {0xF0F0, 0x0F00, 0x000F, 0}), Damaged},
        {"16 bits, a mask past the pixel's bits", bitFields(16, {0x1F0000, 0x07E0, 0x001F, 0}), Damaged},
        {"16 bits, alpha mask past the pixel's bits, version 4 header", bitFields(16, {0x0F00, 0x00F0, 0x000F, 0xF0000}, Header::V4),
         Damaged},
    };
    // The format has these sizes of information header and no other: 12, 40, 64, 108, 124.
    // Each of these files is a sound 24-bit one with its 40-byte header cut to 16 bytes (its
    // fields up to the depth) or padded with zeros, and the sizes and the pixel offset to match.
    for (const int size : {16, 52, 56, 100, 116, 200}) {
        QByteArray file = Encoded(twentyFourBits);
        constexpr int InfoHeaderEnd = 14 + 40;
        if (size < 40)
            file.remove(14 + size, 40 - size);
        else
            file.insert(InfoHeaderEnd, QByteArray(size - 40, '\0'));
        qToLittleEndian(quint32(file.size()), file.data() + 2);
        qToLittleEndian(quint32(14 + size), file.data() + 10);
        qToLittleEndian(quint32(size), file.data() + 14);
        refused.append({"information header of " + QByteArray::number(size) + " bytes", file, Damaged});
    }
    // Random header fields that give a huge size are no sign of a picture too large: they
    // give no size of information header that the format has, which the decoder refuses first.
    for (const quint32 seed : {1u, 2u, 3u, 4u}) {
        QByteArray noise("BM");
        QRandomGenerator generator(seed);
        for (int i = 0; i < 200; ++i)
            noise.append(char(generator.bounded(256)));
        refused.append({"random bytes after BM, seed " + QByteArray::number(seed), noise, Damaged});
    }
    refused.append({"BM and a hundred bytes of 0x7f", QByteArray("BM").append(100, '\x7f'), Damaged});
    return refused;
}

QString Hex(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour, 8, 16, QLatin1Char('0'));
}

// Where actual differs from expected, or nothing when they are alike point for point.
QString Difference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1 x %2, expected %3 x %4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != e.pixel(x, y))
                return QStringLiteral("point (%1, %2) is %3, expected %4").arg(x).arg(y).arg(Hex(a.pixel(x, y)), Hex(e.pixel(x, y)));
        }
    }
    return QString();
}

// What a child process reports of loading one file: how it went and how much memory it took.
// The test runs itself as that child, so that each large load starts from a fresh process.
int LoadAndReport(const QString &path)
{
    const qint64 peakBefore = PeakResidentBytes();
    const LoadedPicture loaded = LoadPicture(path);
    const qint64 peakAfter = PeakResidentBytes();
    qint64 notBlack = 0;
    const QImage picture = loaded.picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        notBlack += std::count_if(line, line + picture.width(), [](QRgb point) { return point != qRgb(0, 0, 0); });
    }
    QTextStream out(stdout);
    out << "failure=" << loaded.failure << '\n'
        << "size=" << picture.width() << 'x' << picture.height() << '\n'
        << "notblack=" << notBlack << '\n'
        << "peakbefore=" << peakBefore << '\n'
        << "peakafter=" << peakAfter << '\n';
    return 0;
}

struct Report
{
    QString failure;
    QString size;
    qint64 notBlack = -1;
    qint64 peakGrowthBytes = -1;
};

std::optional<Report> ReportOfChild(QStringList command)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString program = command.takeFirst();
    // As text, so that a line ends in '\n' alone on Windows as well.
    child.start(program, command, QIODevice::ReadOnly | QIODevice::Text);
    // A bound on waiting, so that a hang fails the test instead of stalling it.
    if (!child.waitForFinished(300'000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    QMap<QString, QString> fields;
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0)
            fields.insert(line.left(equals), line.mid(equals + 1));
    }
    if (!fields.contains(QStringLiteral("peakafter")))
        return std::nullopt;
    return Report{fields.value(QStringLiteral("failure")), fields.value(QStringLiteral("size")),
                  fields.value(QStringLiteral("notblack")).toLongLong(),
                  fields.value(QStringLiteral("peakafter")).toLongLong() - fields.value(QStringLiteral("peakbefore")).toLongLong()};
}

QByteArray FileNameFor(const QByteArray &tag)
{
    QByteArray name;
    for (const char c : tag)
        name.append(std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(static_cast<unsigned char>(c))) : '-');
    return name + ".bmp";
}

int WriteCorpus(const QString &directory)
{
    if (!QDir().mkpath(directory))
        return 1;
    QList<std::pair<QByteArray, QByteArray>> files;
    for (const Sample &sample : LoadableSamples())
        files.append({sample.tag, Encoded(sample.bitmap)});
    for (const Refused &refused : RefusedSamples())
        files.append({refused.tag, refused.file});
    int written = 0;
    for (const auto &[tag, content] : files) {
        QFile file(QDir(directory).filePath(QString::fromLatin1(FileNameFor(tag))));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return 1;
        ++written;
    }
    QTextStream(stdout) << "wrote " << written << " files to " << directory << '\n';
    return 0;
}

} // namespace

enum class Entry { Missing, Directory, Unreadable };

Q_DECLARE_METATYPE(Bitmap)
Q_DECLARE_METATYPE(Entry)

class tst_BitmapCorpus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void loadsEveryFormWithExactlyItsPoints_data();
    void loadsEveryFormWithExactlyItsPoints();
    void showsPixelDataCutShortWithTheMissingPointsBlack_data();
    void showsPixelDataCutShortWithTheMissingPointsBlack();
    void showsRunLengthDataCutShortWithTheRestBlack_data();
    void showsRunLengthDataCutShortWithTheRestBlack();
    void refusesAFileCutInsideItsHeaders_data();
    void refusesAFileCutInsideItsHeaders();
    void refusesHostileFilesSayingWhy_data();
    void refusesHostileFilesSayingWhy();
    void refusesWhatItCannotReadSayingWhy_data();
    void refusesWhatItCannotReadSayingWhy();
    void largeClaimsKeepMemoryBounded_data();
    void largeClaimsKeepMemoryBounded();
    void stretchesEachChannelToTheFullRange_data();
    void stretchesEachChannelToTheFullRange();
};

void tst_BitmapCorpus::init()
{
    // A load that makes Qt complain, of points read outside a picture say, went wrong even
    // where its result happens to come out right.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
}

void tst_BitmapCorpus::loadsEveryFormWithExactlyItsPoints_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("expected");

    for (const Sample &sample : LoadableSamples())
        QTest::newRow(sample.tag.constData()) << Encoded(sample.bitmap) << sample.expected;
}

void tst_BitmapCorpus::loadsEveryFormWithExactlyItsPoints()
{
    QFETCH(QByteArray, file);
    QFETCH(QImage, expected);
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, file);
    QVERIFY(!path.isEmpty());

    const LoadedPicture loaded = LoadPicture(path);

    QCOMPARE(loaded.failure, QString());
    const QString difference = Difference(loaded.picture, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void tst_BitmapCorpus::showsPixelDataCutShortWithTheMissingPointsBlack_data()
{
    QTest::addColumn<Bitmap>("bitmap");
    QTest::addColumn<QImage>("whole");

    const QStringList forms{QStringLiteral("1 bit, 13 x 3, rows padded"), QStringLiteral("4 bits, 7 x 4"),
                            QStringLiteral("8 bits, 9 x 5, 256 colours"), QStringLiteral("16 bits 5-5-5 without bit fields"),
                            QStringLiteral("16 bits 5-6-5 bit fields"), QStringLiteral("24 bits, 5 x 3, rows padded"),
                            QStringLiteral("32 bits without bit fields, fourth byte ignored"),
                            QStringLiteral("32 bits with an alpha mask, version 4 header"), QStringLiteral("top-down 4 bits"),
                            QStringLiteral("top-down 24 bits"), QStringLiteral("OS/2 header, 8 bits"),
                            QStringLiteral("16 bits 4-4-4-4 with alpha, version 5 header"),
                            QStringLiteral("32 bits, 10-10-10 bit fields"), QStringLiteral("1 bit listing 3 colours")};
    for (const Sample &sample : UncompressedSamples()) {
        if (forms.contains(QString::fromLatin1(sample.tag)))
            QTest::newRow(sample.tag.constData()) << sample.bitmap << sample.expected;
    }
}

void tst_BitmapCorpus::showsPixelDataCutShortWithTheMissingPointsBlack()
{
    QFETCH(Bitmap, bitmap);
    QFETCH(QImage, whole);
    const QByteArray file = Encoded(bitmap);
    const qsizetype dataStart = file.size() - bitmap.pixels.size();
    const int height = whole.height();
    const qsizetype rowBytes = bitmap.pixels.size() / height;
    QTemporaryDir directory;

    // Every length from one byte of pixel data to one byte short of all of it.
    for (qsizetype cut = dataStart + 1; cut < file.size(); ++cut) {
        const QString path = WrittenTo(directory, file.left(cut));
        const LoadedPicture loaded = LoadPicture(path);
        const QString at = QStringLiteral("cut after %1 bytes of pixel data").arg(cut - dataStart);
        QVERIFY2(loaded.failure.isEmpty(), qPrintable(at + QStringLiteral(": ") + loaded.failure));
        QCOMPARE(loaded.picture.size(), whole.size());
        const QImage shown = loaded.picture.convertToFormat(QImage::Format_ARGB32);

        // The rows that the file holds whole show as they are, those it holds nothing of are
        // black; the row cut through shows the points whose bits it holds, the rest black.
        const qsizetype rowsHeld = (cut - dataStart) / rowBytes;
        const qsizetype pointsHeldInCutRow = ((cut - dataStart) % rowBytes) * 8 / bitmap.bitsPerPixel;
        for (int fileRow = 0; fileRow < height; ++fileRow) {
            const int y = bitmap.height < 0 ? fileRow : height - 1 - fileRow;
            for (int x = 0; x < whole.width(); ++x) {
                const bool held = fileRow < rowsHeld || (fileRow == rowsHeld && x < pointsHeldInCutRow);
                const QRgb expected = held ? whole.pixel(x, y) : qRgb(0, 0, 0);
                const QRgb point = shown.pixel(x, y);
                if (point != expected) {
                    QFAIL(qPrintable(QStringLiteral("%1: point (%2, %3) is %4, expected %5")
                                         .arg(at).arg(x).arg(y).arg(Hex(point), Hex(expected))));
                }
            }
        }
    }
}

void tst_BitmapCorpus::showsRunLengthDataCutShortWithTheRestBlack_data()
{
    QTest::addColumn<Bitmap>("bitmap");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QList<QList<int>>>>("definedAt"); // the indices defined by each first part

    for (const RunLengthSample &sample : RunLengthSamples()) {
        const QByteArray data = sample.data.bytes();
        QList<QList<QList<int>>> definedAt;
        for (qsizetype length = 0; length <= data.size(); ++length)
            definedAt.append(sample.data.defined(length));
        QTest::newRow(sample.tag.constData()) << sample.bitmap << data << definedAt;
    }
}

void tst_BitmapCorpus::showsRunLengthDataCutShortWithTheRestBlack()
{
    QFETCH(Bitmap, bitmap);
    QFETCH(QByteArray, data);
    QFETCH(QList<QList<QList<int>>>, definedAt);
    bitmap.pixels = data;
    const QByteArray file = Encoded(bitmap);
    const qsizetype dataStart = file.size() - data.size();
    QTemporaryDir directory;

    // A command cut short defines nothing, wherever the cut falls in it: the points of the
    // commands held whole show, the rest are black.
    for (qsizetype length = 1; length < data.size(); ++length) {
        const LoadedPicture loaded = LoadPicture(WrittenTo(directory, file.left(dataStart + length)));
        const QString at = QStringLiteral("cut after %1 bytes of run-length data").arg(length);
        QVERIFY2(loaded.failure.isEmpty(), qPrintable(at + QStringLiteral(": ") + loaded.failure));
        const QString difference = Difference(loaded.picture, PictureOf(definedAt[length], bitmap.palette, bitmap.height < 0));
        QVERIFY2(difference.isEmpty(), qPrintable(at + QStringLiteral(": ") + difference));
    }
}

void tst_BitmapCorpus::refusesAFileCutInsideItsHeaders_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("headersEnd"); // where the pixel data begins

    const QList<QByteArray> forms{"24 bits, 5 x 3, rows padded", "8 bits, 9 x 5, 256 colours", "OS/2 header, 8 bits",
                                  "OS/2 header, 24 bits", "version 5 header, 4 bits", "16 bits 5-6-5 bit fields",
                                  "16 bits 5-6-5 bit fields, OS/2 64-byte header", "32 bits with an alpha mask, version 4 header",
                                  "RLE8 runs, literals, deltas and an early end"};
    for (const Sample &sample : LoadableSamples()) {
        if (forms.contains(sample.tag)) {
            const QByteArray file = Encoded(sample.bitmap);
            QTest::newRow(sample.tag.constData()) << file << int(file.size() - sample.bitmap.pixels.size());
        }
    }
}

void tst_BitmapCorpus::refusesAFileCutInsideItsHeaders()
{
    QFETCH(QByteArray, file);
    QFETCH(int, headersEnd);
    QTemporaryDir directory;

    // From the first two bytes, which make it a BMP, to the last byte of its colour table, at
    // every field and inside each: all damaged.
    for (int cut = 2; cut < headersEnd; ++cut) {
        const QString path = WrittenTo(directory, file.left(cut));
        const LoadedPicture loaded = LoadPicture(path);
        QVERIFY2(loaded.picture.isNull(), qPrintable(QStringLiteral("cut after %1 bytes").arg(cut)));
        QCOMPARE(loaded.failure, Failure(path, Damaged));
    }
    // Cut right after them, it holds no point: all black, of the size that the header gives.
    const LoadedPicture headersOnly = LoadPicture(WrittenTo(directory, file.left(headersEnd)));
    QCOMPARE(headersOnly.failure, QString());
    QVERIFY(!headersOnly.picture.isNull());
    QImage black(headersOnly.picture.size(), QImage::Format_ARGB32);
    black.fill(qRgb(0, 0, 0));
    const QString difference = Difference(headersOnly.picture, black);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const LoadedPicture oneByteOfPixels = LoadPicture(WrittenTo(directory, file.left(headersEnd + 1)));
    QCOMPARE(oneByteOfPixels.failure, QString());
}

void tst_BitmapCorpus::refusesHostileFilesSayingWhy_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    for (const Refused &refused : RefusedSamples())
        QTest::newRow(refused.tag.constData()) << refused.file << refused.reason;
}

void tst_BitmapCorpus::refusesHostileFilesSayingWhy()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, file);

    const LoadedPicture loaded = LoadPicture(path);

    QVERIFY(loaded.picture.isNull());
    QCOMPARE(loaded.failure, Failure(path, reason));
}

void tst_BitmapCorpus::refusesWhatItCannotReadSayingWhy_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no such file") << Entry::Missing << "the file does not exist.";
    QTest::newRow("a directory") << Entry::Directory << "it is a directory, not a file.";
    QTest::newRow("a file without the right to read it") << Entry::Unreadable << "the file cannot be read (permission denied).";
}

void tst_BitmapCorpus::refusesWhatItCannotReadSayingWhy()
{
    QFETCH(Entry, entry);
    QFETCH(QString, reason);
    // Loaded by a child process, as an unprivileged user when the test runs as root, who may
    // read every file: the directory, and a copy of the test program that it runs (which keeps
    // the program's name, with the suffix that Windows needs), must be open to that user
    // wherever the build lies.
    QTemporaryDir directory;
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    QVERIFY(QFile::setPermissions(directory.path(), open));
    const QString loader = directory.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), loader));
    QVERIFY(QFile::setPermissions(loader, open));

    QString path = directory.filePath(QStringLiteral("image1.bmp"));
    if (entry == Entry::Directory) {
        QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("image1.bmp")));
        QVERIFY(QFile::setPermissions(path, open));
    } else if (entry == Entry::Unreadable) {
        QCOMPARE(WrittenTo(directory, Encoded(UncompressedSamples().first().bitmap)), path);
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    QStringList command{loader, QStringLiteral("--load-and-report"), path};
    if (const QString readsEveryFile = WhyEveryFileIsReadable(); !readsEveryFile.isEmpty()) {
        if (!QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                  QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
                      + command;
        } else if (entry == Entry::Unreadable) {
            // Where no unprivileged user can load it (setpriv is Linux's).
            QSKIP(qPrintable(readsEveryFile));
        }
    }
    const std::optional<Report> report = ReportOfChild(command);
    QVERIFY2(report, qPrintable(command.join(QLatin1Char(' '))));
    QCOMPARE(report->failure, Failure(path, reason));
}

void tst_BitmapCorpus::largeClaimsKeepMemoryBounded_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");     // empty when it loads
    QTest::addColumn<QString>("size");       // as loaded
    QTest::addColumn<qint64>("notBlack");    // points that come out other than black
    QTest::addColumn<qint64>("boundBytes");  // how much more memory the load may take at its peak

    // A load that is refused for its size allocates nothing for its points. One that is
    // taken takes one picture of four bytes a point, whether or not the file defines every
    // point, besides the file's own bytes; the allowance on top covers the program's own small
    // allocations and a sanitizer's shadow.
    constexpr qint64 Allowance = 64 << 20;
    const QByteArray fewPoints(16, '\x33');
    QTest::newRow("100000 x 100000 in a tiny file") << Encoded({.width = 100000, .height = 100000, .pixels = fewPoints})
                                                    << TooLarge(100000, 100000) << "0x0" << qint64(0) << Allowance / 4;
    QTest::newRow("0x7FFFFFFF x 0x7FFFFFFF in a tiny file")
        << Encoded({.width = 0x7FFFFFFF, .height = 0x7FFFFFFF, .pixels = fewPoints}) << TooLarge(0x7FFFFFFF, 0x7FFFFFFF) << "0x0"
        << qint64(0) << Allowance / 4;
    // A compression bomb: 18 bytes of run-length data for a hundred million points, ten of
    // them defined, which is as large as a picture may be; it loads, black but for those ten.
    const RunLengthData bomb = RunLengthData(8, {10000, 10000}).run(10, 1).endOfPicture();
    QTest::newRow("RLE8 claiming 10000 x 10000 with ten points defined")
        << Encoded({.width = 10000, .height = 10000, .bitsPerPixel = 8, .compression = RunLength8, .palette = PaletteOf(2),
                    .pixels = bomb.bytes()})
        << QString() << "10000x10000" << qint64(10) << 4 * MaxPicturePixels + Allowance;
    // Whole or cut short, a file is decoded once: a second picture would take another 36 MB.
    const Sample whole = Patterned("", {.width = 3000, .height = 3000}, 1 << 24);
    const QByteArray wholeFile = Encoded(whole.bitmap);
    QTest::newRow("24 bits, 3000 x 3000, whole") << wholeFile << QString() << "3000x3000" << qint64(9'000'000)
                                                 << 4 * 9'000'000 + wholeFile.size() + Allowance / 4;
    // Cut after 1000 of its 3000 rows of 9000 bytes, the bottom third of the picture.
    const QByteArray cutFile = wholeFile.left(wholeFile.size() - 2000 * 9000);
    QTest::newRow("24 bits, 3000 x 3000, cut after a third of its rows")
        << cutFile << QString() << "3000x3000" << qint64(3'000'000) << 4 * 9'000'000 + cutFile.size() + Allowance / 4;
}

void tst_BitmapCorpus::largeClaimsKeepMemoryBounded()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QFETCH(QString, size);
    QFETCH(qint64, notBlack);
    QFETCH(qint64, boundBytes);
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, file);

    const std::optional<Report> report =
        ReportOfChild({QCoreApplication::applicationFilePath(), QStringLiteral("--load-and-report"), path});

    QVERIFY(report);
    QCOMPARE(report->failure, reason.isEmpty() ? QString() : Failure(path, reason));
    QCOMPARE(report->size, size);
    QCOMPARE(report->notBlack, notBlack);
    QVERIFY2(report->peakGrowthBytes >= 0 && report->peakGrowthBytes <= boundBytes,
             qPrintable(QStringLiteral("the load took %1 MiB more at its peak, more than %2 MiB")
                            .arg(report->peakGrowthBytes >> 20).arg(boundBytes >> 20)));
}

void tst_BitmapCorpus::stretchesEachChannelToTheFullRange_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QRgb>("expected");

    // One point of the value given, read through the masks given. Each expected level is
    // v x 255 / (2^n - 1) for the channel's n bits, rounded to the nearest, worked out by hand.
    const auto point = [](quint16 bitsPerPixel, std::array<quint32, 4> masks, quint32 value, Header header = Header::Info) {
        QByteArray pixels;
        for (int byte = 0; byte < 4; ++byte)
            pixels.append(byte < bitsPerPixel / 8 ? char(value >> (8 * byte)) : '\0');
        return Encoded({.header = header, .width = 1, .height = 1, .bitsPerPixel = bitsPerPixel, .compression = BitFields,
                        .masks = masks, .pixels = pixels});
    };
    constexpr std::array<quint32, 4> Masks565{0xF800, 0x07E0, 0x001F, 0};
    constexpr std::array<quint32, 4> Masks101010{0x3FF00000, 0x000FFC00, 0x000003FF, 0};
    QTest::newRow("5-6-5, white") << point(16, Masks565, 0xFFFF) << qRgb(255, 255, 255);
    QTest::newRow("5-6-5, 1 1 1 is 8 4 8") << point(16, Masks565, 1 << 11 | 1 << 5 | 1) << qRgb(8, 4, 8);
    QTest::newRow("5-6-5, 16 32 15 is 132 130 123") << point(16, Masks565, 16 << 11 | 32 << 5 | 15) << qRgb(132, 130, 123);
    QTest::newRow("4-4-4, 15 7 1 is 255 119 17") << point(16, {0x0F00, 0x00F0, 0x000F, 0}, 0x0F71) << qRgb(255, 119, 17);
    QTest::newRow("10-10-10, 1023 512 3 is 255 128 1") << point(32, Masks101010, 1023u << 20 | 512 << 10 | 3) << qRgb(255, 128, 1);
    QTest::newRow("10-10-10, 2 1021 1020 is 0 255 254") << point(32, Masks101010, 2 << 20 | 1021 << 10 | 1020) << qRgb(0, 255, 254);
    constexpr std::array<quint32, 4> Masks1010102{0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
    QTest::newRow("10-10-10-2, version 5 header, alpha 1 is 85")
        << point(32, Masks1010102, 1u << 30 | 1023, Header::V5) << qRgba(0, 0, 255, 85);
    QTest::newRow("10-10-10-2, version 5 header, alpha 2 is 170")
        << point(32, Masks1010102, 2u << 30 | 1023 << 20, Header::V5) << qRgba(255, 0, 0, 170);
    QTest::newRow("a 16-bit red, 32768 is 128") << point(32, {0xFFFF0000, 0, 0, 0}, 0x80000000) << qRgb(128, 0, 0);
    QTest::newRow("a 24-bit blue, 2^23 is 128") << point(32, {0, 0, 0x00FFFFFF, 0}, 0x00800000) << qRgb(0, 0, 128);
    QTest::newRow("no alpha mask, version 5 header: opaque")
        << point(32, {0xFF0000, 0xFF00, 0xFF, 0}, 0x00102030, Header::V5) << qRgb(0x10, 0x20, 0x30);
}

void tst_BitmapCorpus::stretchesEachChannelToTheFullRange()
{
    QFETCH(QByteArray, file);
    QFETCH(QRgb, expected);
    QTemporaryDir directory;

    const LoadedPicture loaded = LoadPicture(WrittenTo(directory, file));

    QCOMPARE(loaded.failure, QString());
    QCOMPARE(loaded.picture.size(), QSize(1, 1));
    QCOMPARE(Hex(loaded.picture.pixel(0, 0)), Hex(expected));
}

int main(int argc, char *argv[])
{
    // The child's and the corpus writer's work needs no window system.
    if (argc == 3 && (qstrcmp(argv[1], "--load-and-report") == 0 || qstrcmp(argv[1], "--write-corpus") == 0)) {
        QCoreApplication app(argc, argv);
        const QString path = QString::fromLocal8Bit(argv[2]);
        return qstrcmp(argv[1], "--write-corpus") == 0 ? WriteCorpus(path) : LoadAndReport(path);
    }
    // The program loads its pictures with a GUI application running; so does the test.
    QGuiApplication app(argc, argv);
    tst_BitmapCorpus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bitmapcorpus.moc"
