#include "giffile.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// The signature ("GIF87a" or "GIF89a") and the screen's description: its width and height,
// a byte of flags, the background colour's index and the aspect ratio of its points.
constexpr qsizetype ScreenDescriptorEnd = 6 + 7;
constexpr qsizetype ScreenFlagsField = 10;
// A picture's description: the separator, the picture's left, top, width and height, and a
// byte of flags.
constexpr qsizetype ImageDescriptorSize = 10;
constexpr qsizetype ImageWidthField = 5;
constexpr qsizetype ImageHeightField = 7;
constexpr qsizetype ImageFlagsField = 9;

// In either byte of flags, the highest bit tells that a colour table follows, and the lowest
// three bits n that it has 2^(n + 1) colours of three bytes each.
constexpr quint8 HasColourTable = 0x80;
constexpr quint8 ColourTableSizeBits = 0x07;

constexpr quint8 ExtensionIntroducer = 0x21;
constexpr quint8 ImageSeparator = 0x2C;

// The compressed points are LZW codes, of one bit more than an index at first and of 12 bits
// at the most.
constexpr int LongestCode = 12;
constexpr int TableSize = 1 << LongestCode;

qsizetype ColourTableBytes(quint8 flags)
{
    return flags & HasColourTable ? 3 * (qsizetype(2) << (flags & ColourTableSizeBits)) : 0;
}

// Reads the codes of a picture's compressed points, lowest bit first, across the blocks that
// hold them.
class CodeReader
{
public:
    CodeReader(QByteArrayView file, qsizetype firstBlock)
        : m_file(file)
        , m_at(firstBlock)
    {
    }

    // The next code, of bits bits; nothing where the blocks, or the file, end first.
    std::optional<int> next(int bits)
    {
        while (m_pendingBits < bits) {
            if (m_blockLeft == 0) {
                if (m_at >= m_file.size() || m_file[m_at] == 0)
                    return std::nullopt;
                m_blockLeft = quint8(m_file[m_at++]);
            }
            if (m_at >= m_file.size())
                return std::nullopt;
            m_pending |= quint32(quint8(m_file[m_at++])) << m_pendingBits;
            m_pendingBits += 8;
            --m_blockLeft;
        }
        const int code = int(m_pending & ((1u << bits) - 1));
        m_pending >>= bits;
        m_pendingBits -= bits;
        return code;
    }

private:
    QByteArrayView m_file;
    qsizetype m_at;        // the next byte to read
    int m_blockLeft = 0;   // the bytes of the current block not read yet
    quint32 m_pending = 0; // bits read but not yet taken, the first lowest
    int m_pendingBits = 0;
};

// How many points the codes from firstBlock on stand for, counted up to wanted at most, as a
// decoder takes them: the first codes stand for the indices of rootBits bits, two more clear
// the table and end the data, and each code after the first one since a clear adds to the
// table a code of one point more than the code before it. The codes grow by a bit each time
// the table fills their range, up to 12 bits. Counting stops at the end code, at a first code
// that is no index, or where the data ends.
qint64 CodedPoints(QByteArrayView file, qsizetype firstBlock, int rootBits, qint64 wanted)
{
    const int clearCode = 1 << rootBits;
    const int endCode = clearCode + 1;
    std::array<qint64, TableSize> points{}; // how many each code in the table stands for
    std::fill_n(points.begin(), clearCode, 1);
    int codeBits = rootBits + 1;
    int nextCode = endCode + 1;
    int previous = -1; // none since the last clear
    qint64 counted = 0;
    CodeReader codes(file, firstBlock);
    while (counted < wanted) {
        const std::optional<int> code = codes.next(codeBits);
        if (!code || *code == endCode)
            break;
        if (*code == clearCode) {
            codeBits = rootBits + 1;
            nextCode = endCode + 1;
            previous = -1;
            continue;
        }
        if (previous < 0 && *code > clearCode)
            break;
        // An index; a code in the table; or one not yet in it, which stands for the code
        // before it and one point more, the one that the table is about to take.
        const qint64 length = *code < nextCode ? points[*code] : points[previous] + 1;
        if (previous >= 0 && nextCode < TableSize) {
            points[nextCode++] = points[previous] + 1;
            if (nextCode == 1 << codeBits && codeBits < LongestCode)
                ++codeBits;
        }
        previous = *code;
        counted += length;
    }
    return counted;
}

} // namespace

bool HoldsFirstGifPictureWhole(QByteArrayView file)
{
    const auto byteAt = [&](qsizetype offset) { return quint8(file[offset]); };
    if (file.size() < ScreenDescriptorEnd)
        return false;
    qsizetype at = ScreenDescriptorEnd + ColourTableBytes(byteAt(ScreenFlagsField));

    // Steps over a list of blocks, each a byte of its length and that many bytes, ended by an
    // empty block; false when the file ends first.
    const auto skipBlocks = [&] {
        while (at < file.size()) {
            const quint8 length = byteAt(at);
            at += 1 + length;
            if (length == 0)
                return true;
        }
        return false;
    };

    // Extensions (a label, then blocks) may come before the first picture.
    while (at < file.size() && byteAt(at) == ExtensionIntroducer) {
        at += 2;
        if (!skipBlocks())
            return false;
    }
    if (at + ImageDescriptorSize > file.size() || byteAt(at) != ImageSeparator)
        return false;
    const qint64 points = qint64(qFromLittleEndian<quint16>(file.data() + at + ImageWidthField))
                          * qFromLittleEndian<quint16>(file.data() + at + ImageHeightField);
    // The picture's colour table, the bits of an index in its compressed points, then their
    // blocks, which must hold a code for every point.
    at += ImageDescriptorSize + ColourTableBytes(byteAt(at + ImageFlagsField));
    if (at >= file.size() || byteAt(at) >= LongestCode)
        return false;
    const int rootBits = byteAt(at++);
    const qsizetype firstBlock = at;
    return skipBlocks() && CodedPoints(file, firstBlock, rootBits, points) >= points;
}
