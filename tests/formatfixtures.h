#pragma once

// Small picture files of every form that the loader meets, written here with the formats' own
// libraries (libpng, libjpeg) where Qt's writers cannot make them, and byte by byte for GIF,
// which Qt does not write: the tests know exactly what each file holds.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

// 256 colours, none of them black, which stands for the points that a file does not define.
QList<QRgb> NoiseColours();

// A picture of random points drawn from NoiseColours(), which no decoder can guess from its
// neighbours, so that any point made up or copied from elsewhere shows.
QImage Noise(QSize size);

// The picture in a file of the format that Qt writes (BMP, PNG, JPEG, XPM, XBM, PBM, PGM, PPM).
QByteArray QtEncoded(const QImage &picture, const char *format);

// PNG's colour types.
constexpr int PngGrey = 0;
constexpr int PngRgb = 2;
constexpr int PngPalette = 3;

// A PNG written by libpng: rows of samples, each of bitDepth bits and as many a point as the
// colour type has channels (samples of 16 bits as two bytes, the high one first).
struct PngFile
{
    QSize size;
    int colourType = PngRgb;
    int bitDepth = 8;
    QList<QByteArray> rows{};
    QList<QRgb> palette{};             // for colour type 3
    QList<quint16> transparent{};      // tRNS: one grey or red, green and blue value, or palette alphas
    bool interlaced = false;
};
QByteArray Written(const PngFile &png);

// The PNG chunk of this type and data, with its length and CRC.
QByteArray PngChunk(const char *type, const QByteArray &data);

// A JPEG written by libjpeg from picture (for inks, from the points' red, green, blue and
// alpha taken as C, M, Y, K), in one of its forms.
enum class JpegForm {
    Baseline,
    Grey,
    Progressive,
    ScanPerComponent, // sequential, in one scan for each component
    Arithmetic,
    Cmyk,
    Ycck,
    TwoComponents, // of the points' red and green, in no colour space that libjpeg knows
};
QByteArray WrittenJpeg(const QImage &picture, JpegForm form, int quality = 90);

// The inks of a CMYK or YCCK JPEG as libjpeg decodes them, C, M, Y and K of each point as the
// red, green, blue and alpha of a picture of Format_ARGB32; a null picture for any other file.
QImage DecodedJpegInks(const QByteArray &jpeg);

// Where each marker of a JPEG file starts, by its second byte (0xC0 for a baseline frame,
// 0xDA for the start of a scan): the offset of the 0xFF before it.
QList<qsizetype> MarkerOffsets(const QByteArray &jpeg, quint8 marker);

// A GIF file: a logical screen with or without a colour table, and a first picture of colour
// indices on it, compressed as given.
struct GifFile
{
    QSize screen;
    QList<QRgb> screenColours = NoiseColours(); // the global colour table; empty for none
    int background = 0;
    std::optional<QRect> frame{};              // nothing for one that covers the screen
    QList<QRgb> frameColours{};                // the local colour table; empty for none
    bool interlaced = false;
    std::optional<int> transparent{};          // a graphic control extension's transparent index
    QList<int> indices{};                      // the points in the order that the data gives them
    enum class Compression {
        // codes of 9 bits each for one point, a clear code often enough that the table never
        // grows past 9 bits
        None,
        // as encoders do it: each code the longest run of points that the table holds, the
        // codes growing up to 12 bits and the table starting afresh once it is full
        Lzw,
    } compression = Compression::None;
    QList<int> codes{}; // the codes as given, 9 bits each, in place of the indices' own
};
QByteArray Written(const GifFile &gif);

// A GIF of the indexed picture on a screen of its size, its colour table the picture's.
GifFile GifOf(const QImage &indexed, GifFile::Compression compression = GifFile::Compression::None);
