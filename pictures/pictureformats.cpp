#include "pictureformats.h"

#include <algorithm>
#include <array>

// The program tells formats by their signatures itself rather than by asking Qt's image
// plugins: Qt names only the formats whose plugins happen to be installed, and the program
// refuses all but four whatever plugins there are.

namespace {

struct Signature
{
    qsizetype offset; // where the signature lies in the file
    QByteArrayView bytes;
};

struct KnownFormat
{
    PictureFormat format;
    Signature signature;
    const char *other = nullptr; // what the file is, for a format that the program does not read
    Signature alsoAt{};          // a second signature that must match as well, when the first is short
};

constexpr std::array KnownFormats{
    KnownFormat{PictureFormat::Bmp, {0, "BM"}},
    KnownFormat{PictureFormat::Png, {0, "\x89PNG\r\n\x1a\n"}},
    KnownFormat{PictureFormat::Jpeg, {0, "\xFF\xD8\xFF"}},
    KnownFormat{PictureFormat::Gif, {0, "GIF87a"}},
    KnownFormat{PictureFormat::Gif, {0, "GIF89a"}},
    KnownFormat{PictureFormat::Other, {0, QByteArrayView("\0\0\1\0", 4)}, "an ICO picture (an icon)"},
    KnownFormat{PictureFormat::Other, {0, QByteArrayView("\0\0\2\0", 4)}, "a CUR picture (a cursor)"},
    KnownFormat{PictureFormat::Other, {0, "/* XPM */"}, "an XPM picture"},
    KnownFormat{PictureFormat::Other, {0, "#define "}, "an XBM picture"},
    KnownFormat{PictureFormat::Other, {0, "P1"}, "a PBM picture"},
    KnownFormat{PictureFormat::Other, {0, "P4"}, "a PBM picture"},
    KnownFormat{PictureFormat::Other, {0, "P2"}, "a PGM picture"},
    KnownFormat{PictureFormat::Other, {0, "P5"}, "a PGM picture"},
    KnownFormat{PictureFormat::Other, {0, "P3"}, "a PPM picture"},
    KnownFormat{PictureFormat::Other, {0, "P6"}, "a PPM picture"},
    KnownFormat{PictureFormat::Other, {0, "P7"}, "a PAM picture"},
    KnownFormat{PictureFormat::Other, {0, "RIFF"}, "a WebP picture", {8, "WEBP"}},
    KnownFormat{PictureFormat::Other, {0, QByteArrayView("II*\0", 4)}, "a TIFF picture"},
    KnownFormat{PictureFormat::Other, {0, QByteArrayView("MM\0*", 4)}, "a TIFF picture"},
    KnownFormat{PictureFormat::Other, {0, "<svg"}, "an SVG picture"},
    KnownFormat{PictureFormat::Other, {0, "8BPS"}, "a Photoshop (PSD) picture"},
    KnownFormat{PictureFormat::Other, {0, "qoif"}, "a QOI picture"},
    KnownFormat{PictureFormat::Other, {0, "icns"}, "an ICNS picture (an icon)"},
    KnownFormat{PictureFormat::Other, {0, "DDS "}, "a DDS picture"},
    KnownFormat{PictureFormat::Other, {0, QByteArrayView("\0\0\0\x0CjP  \r\n\x87\n", 12)}, "a JPEG 2000 picture"},
    KnownFormat{PictureFormat::Other, {0, "\xFF\x4F\xFF\x51"}, "a JPEG 2000 picture"},
    KnownFormat{PictureFormat::Other, {0, "\xFF\x0A"}, "a JPEG XL picture"},
    KnownFormat{PictureFormat::Other, {0, QByteArrayView("\0\0\0\x0CJXL \r\n\x87\n", 12)}, "a JPEG XL picture"},
    KnownFormat{PictureFormat::Other, {4, "ftypavif"}, "an AVIF picture"},
    KnownFormat{PictureFormat::Other, {4, "ftypheic"}, "a HEIF picture"},
    KnownFormat{PictureFormat::Other, {4, "ftypmif1"}, "a HEIF picture"},
};

bool Matches(QByteArrayView file, Signature signature)
{
    return signature.bytes.isEmpty()
           || (file.size() >= signature.offset + signature.bytes.size()
               && file.sliced(signature.offset, signature.bytes.size()) == signature.bytes);
}

// An SVG file may start with an XML declaration, comments or a document type before its
// svg element; one is looked for in the file's first kilobyte.
bool IsSvgInXml(QByteArrayView file)
{
    return file.startsWith("<?xml") && file.first(std::min<qsizetype>(file.size(), 1024)).contains("<svg");
}

} // namespace

IdentifiedFormat IdentifyFormat(QByteArrayView file)
{
    for (const KnownFormat &known : KnownFormats) {
        if (Matches(file, known.signature) && Matches(file, known.alsoAt))
            return {known.format, known.other ? QString::fromLatin1(known.other) : QString()};
    }
    if (IsSvgInXml(file))
        return {PictureFormat::Other, QStringLiteral("an SVG picture")};
    return {};
}
