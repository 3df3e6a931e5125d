#include "rasterfont.h"

#include <QFile>
#include <QtEndian>

#include <utility>

namespace {

// A raster font file is a 16-bit (NE) executable whose resources of this type are its strikes,
// each a font in the FNT layout.
constexpr quint16 FontResource = 0x8008;

quint16 Word(const QByteArray &bytes, qsizetype offset)
{
    if (offset < 0 || offset + 2 > bytes.size())
        return 0;
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 DoubleWord(const QByteArray &bytes, qsizetype offset)
{
    if (offset < 0 || offset + 4 > bytes.size())
        return 0;
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The FNT resources of an NE file, in the order of its resource table.
QList<QByteArray> FontResources(const QByteArray &file)
{
    QList<QByteArray> fonts;
    if (!file.startsWith("MZ"))
        return fonts;
    const quint32 header = DoubleWord(file, 0x3c);
    if (file.mid(header, 2) != "NE")
        return fonts;
    const qsizetype table = header + Word(file, header + 0x24);
    const int alignmentShift = Word(file, table);
    // Each type: its id, its count of resources, four reserved bytes, then twelve bytes a resource
    // (offset and length in alignment units first); a type id of 0 ends the table.
    for (qsizetype type = table + 2; type + 8 <= file.size() && Word(file, type) != 0;) {
        const quint16 id = Word(file, type);
        const int count = Word(file, type + 2);
        for (int resource = 0; resource < count; ++resource) {
            const qsizetype entry = type + 8 + 12 * resource;
            if (id == FontResource) {
                fonts << file.mid(qsizetype(Word(file, entry)) << alignmentShift,
                                  qsizetype(Word(file, entry + 2)) << alignmentShift);
            }
        }
        type += 8 + 12 * count;
    }
    return fonts;
}

} // namespace

std::optional<RasterStrike> RasterStrike::Read(const QString &path, int points)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The header of a strike in the FNT layout's second version, the smaller one.
    constexpr qsizetype HeaderSize = 0x76;
    for (const QByteArray &font : FontResources(file.readAll())) {
        if (font.size() >= HeaderSize && Word(font, 0x44) == points)
            return RasterStrike(font);
    }
    return std::nullopt;
}

RasterStrike::RasterStrike(QByteArray font)
    : m_font(std::move(font))
    , m_cellHeight(Word(m_font, 0x58))
    , m_firstCharacter(static_cast<quint8>(m_font.at(0x5f)))
    , m_lastCharacter(static_cast<quint8>(m_font.at(0x60)))
    , m_version(Word(m_font, 0))
{
}

QRect RasterStrike::inkOf(const QString &text, bool bold) const
{
    // The character table follows the header: a width and an offset of the bitmap for each
    // character, the offset a word in version 2 and a double word in version 3.
    const bool version3 = m_version >= 0x300;
    const qsizetype table = version3 ? 0x94 : 0x76;
    const qsizetype entrySize = version3 ? 6 : 4;
    QRect ink;
    int left = 0;
    for (const QChar character : text) {
        const int code = character.unicode();
        if (code < m_firstCharacter || code > m_lastCharacter)
            return QRect();
        const qsizetype entry = table + (code - m_firstCharacter) * entrySize;
        const int width = Word(m_font, entry);
        const qsizetype bitmap = version3 ? DoubleWord(m_font, entry + 2) : Word(m_font, entry + 2);
        // Stored in columns of eight pixels, each column's rows one byte after the other, the
        // leftmost pixel in the highest bit.
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < m_cellHeight; ++y) {
                const qsizetype byte = bitmap + qsizetype(x / 8) * m_cellHeight + y;
                if (byte >= m_font.size())
                    return QRect();
                if (static_cast<quint8>(m_font.at(byte)) & (0x80 >> (x % 8)))
                    ink |= QRect(left + x, y, bold ? 2 : 1, 1);
            }
        }
        left += width + (bold ? 1 : 0);
    }
    return ink;
}
