#include "pictureformats.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

// The program tells the four formats that it reads by their signatures itself rather than by
// asking Qt's image plugins, which name only the formats whose plugins happen to be installed.
// Every other format it names as Qt Core's MIME database does, which knows far more formats
// than a table of the program's could. Debian's Qt reads the system's, freedesktop.org's shared
// MIME database; Qt for Windows carries a copy of Apache Tika's MIME definitions, which tell
// fewer formats by their content (without a database, every file is "not a picture"). Both go
// by short signatures, though: freedesktop.org's calls any text that begins with "P1 " a PBM
// picture, and Tika's calls a file that begins with "/* XPM" an XBM one. So a Netpbm or XBM file
// is named only when its header parses too.

namespace {

struct ReadFormat
{
    PictureFormat format;
    QByteArrayView signature; // the file's first bytes
};

constexpr std::array ReadFormats{
    ReadFormat{PictureFormat::Bmp, "BM"},
    ReadFormat{PictureFormat::Png, "\x89PNG\r\n\x1a\n"},
    ReadFormat{PictureFormat::Jpeg, "\xFF\xD8\xFF"},
    ReadFormat{PictureFormat::Gif, "GIF87a"},
    ReadFormat{PictureFormat::Gif, "GIF89a"},
};

// The database reads no more than this of a file to tell its type, as when it is handed a
// device instead of the data (QMimeDatabase::mimeTypeForData(QIODevice *) reads this much too).
constexpr qsizetype BytesForTheDatabase = 16 * 1024;

// Reads a header of plain text, token by token.
class HeaderText
{
public:
    explicit HeaderText(QByteArrayView text)
        : m_text(text)
    {
    }

    bool skip(QByteArrayView literal)
    {
        if (!m_text.startsWith(literal))
            return false;
        m_text = m_text.sliced(literal.size());
        return true;
    }

    // Blanks, tabs and line ends, and, where the format allows them, comments from '#' to the
    // end of the line; whether there was any.
    bool skipSpace(bool comments = false)
    {
        const qsizetype before = m_text.size();
        while (!m_text.isEmpty()) {
            if (comments && m_text.front() == '#') {
                const qsizetype lineEnd = m_text.indexOf('\n');
                m_text = lineEnd < 0 ? QByteArrayView() : m_text.sliced(lineEnd);
            } else if (IsSpace(m_text.front())) {
                m_text = m_text.sliced(1);
            } else {
                break;
            }
        }
        return m_text.size() != before;
    }

    // Skips a decimal number, and says whether it was one greater than 0, as a size must be.
    bool skipPositiveNumber()
    {
        qsizetype digits = 0;
        while (digits < m_text.size() && '0' <= m_text[digits] && m_text[digits] <= '9')
            ++digits;
        const QByteArrayView number = m_text.first(digits);
        const bool positive = std::any_of(number.begin(), number.end(), [](char digit) { return digit != '0'; });
        m_text = m_text.sliced(digits);
        return positive;
    }

    // A C identifier, which an XBM file's names are.
    QByteArrayView takeName()
    {
        qsizetype length = 0;
        while (length < m_text.size()
               && (m_text[length] == '_' || std::isalnum(static_cast<unsigned char>(m_text[length]))))
            ++length;
        const QByteArrayView name = m_text.first(length);
        m_text = m_text.sliced(length);
        return name;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

    QByteArrayView m_text;
};

// A Netpbm header: "P1" to "P6", then the width and the height in decimal, each after
// whitespace or comments, and whitespace after them.
bool HasNetpbmHeader(QByteArrayView file)
{
    if (file.size() < 2 || file[0] != 'P' || file[1] < '1' || file[1] > '6')
        return false;
    HeaderText header(file.sliced(2));
    return header.skipSpace(true) && header.skipPositiveNumber() && header.skipSpace(true) && header.skipPositiveNumber()
           && header.skipSpace(true);
}

// An XBM header: "#define <name>_width <size>" and "#define <name>_height <size>", the same
// name in both, as the file's first two lines.
bool HasXbmHeader(QByteArrayView file)
{
    HeaderText header(file);
    std::optional<QByteArrayView> firstName;
    for (QByteArrayView size : {QByteArrayView("_width"), QByteArrayView("_height")}) {
        header.skipSpace();
        if (!header.skip("#define") || !header.skipSpace())
            return false;
        const QByteArrayView name = header.takeName();
        if (!name.endsWith(size))
            return false;
        const QByteArrayView stem = name.chopped(size.size());
        if (firstName && *firstName != stem)
            return false;
        firstName = stem;
        if (!header.skipSpace() || !header.skipPositiveNumber())
            return false;
    }
    return header.skipSpace();
}

// What the shared MIME database calls a picture of another format, as in "TIFF image"; empty
// for a file that it does not take for a picture, or takes for one only by a signature that
// the rest of the header belies.
QString OtherPictureFormat(QByteArrayView file)
{
    const QMimeDatabase database;
    if (HasXbmHeader(file))
        return database.mimeTypeForName(QStringLiteral("image/x-xbitmap")).comment();
    // Handed over without a copy: the bytes outlive the call.
    const QMimeType type = database.mimeTypeForData(
        QByteArray::fromRawData(file.data(), std::min(file.size(), BytesForTheDatabase)));
    if (!type.name().startsWith(QLatin1String("image/")))
        return QString();
    // An XBM file whose header parses is named above, before the database is asked.
    if ((type.inherits(QStringLiteral("image/x-portable-anymap")) && !HasNetpbmHeader(file))
        || type.inherits(QStringLiteral("image/x-xbitmap")))
        return QString();
    return type.comment();
}

} // namespace

IdentifiedFormat IdentifyFormat(QByteArrayView file)
{
    for (const ReadFormat &read : ReadFormats) {
        if (file.startsWith(read.signature))
            return {read.format, QString()};
    }
    return {PictureFormat::Other, OtherPictureFormat(file)};
}
