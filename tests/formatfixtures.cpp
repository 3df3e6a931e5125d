#include "formatfixtures.h"

#include <QBuffer>
#include <QHash>
#include <QRandomGenerator>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

QList<QRgb> NoiseColours()
{
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.append(qRgb(1 + (i * 53) % 255, (90 + i * 29) % 256, (160 + i * 71) % 256));
    return colours;
}

QImage Noise(QSize size)
{
    QImage picture(size, QImage::Format_Indexed8);
    picture.setColorTable(NoiseColours());
    QRandomGenerator generator(size.width() * 1000 + size.height());
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, generator.bounded(256));
    }
    return picture;
}

QByteArray QtEncoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

namespace {

// Runs step, a series of calls of a format's library, and tells whether it ran to its end:
// the library reports an error by a jump back here, so step makes no object that needs
// destroying.
template <typename Step>
bool Completed(std::jmp_buf &jump, const Step &step)
{
    if (setjmp(jump))
        return false;
    step();
    return true;
}

void AppendToBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

[[noreturn]] void PngWriteFailed(png_structp png, png_const_charp message)
{
    std::fprintf(stderr, "libpng could not write a fixture: %s\n", message);
    png_longjmp(png, 1);
}

} // namespace

QByteArray Written(const PngFile &png)
{
    QByteArray bytes;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteFailed, nullptr);
    png_infop info = png_create_info_struct(writer);
    std::vector<png_color> palette;
    for (const QRgb colour : png.palette)
        palette.push_back({png_byte(qRed(colour)), png_byte(qGreen(colour)), png_byte(qBlue(colour))});
    std::vector<png_byte> alphas(png.transparent.begin(), png.transparent.end());
    png_color_16 colour{};
    std::vector<png_bytep> rows;
    for (const QByteArray &row : png.rows)
        rows.push_back(reinterpret_cast<png_bytep>(const_cast<char *>(row.constData())));
    const bool written = Completed(png_jmpbuf(writer), [&] {
        png_set_write_fn(writer, &bytes, AppendToBytes, nullptr);
        png_set_check_for_invalid_index(writer, 0); // a fixture may index past its palette
        png_set_IHDR(writer, info, png_uint_32(png.size.width()), png_uint_32(png.size.height()), png.bitDepth, png.colourType,
                     png.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!palette.empty())
            png_set_PLTE(writer, info, palette.data(), int(palette.size()));
        if (png.colourType == PNG_COLOR_TYPE_PALETTE && !alphas.empty()) {
            png_set_tRNS(writer, info, alphas.data(), int(alphas.size()), nullptr);
        } else if (png.transparent.size() == 1) {
            colour.gray = png.transparent[0];
            png_set_tRNS(writer, info, nullptr, 0, &colour);
        } else if (png.transparent.size() == 3) {
            colour.red = png.transparent[0];
            colour.green = png.transparent[1];
            colour.blue = png.transparent[2];
            png_set_tRNS(writer, info, nullptr, 0, &colour);
        }
        png_write_info(writer, info);
        png_write_image(writer, rows.data());
        png_write_end(writer, nullptr);
    });
    png_destroy_write_struct(&writer, &info);
    return written ? bytes : QByteArray();
}

QByteArray PngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray typed = QByteArray(type) + data;
    chunk += typed;
    char crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))), crc);
    return chunk.append(crc, 4);
}

namespace {

struct JpegFixtureErrors
{
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

[[noreturn]] void JpegFixtureFailed(j_common_ptr encoder)
{
    char words[JMSG_LENGTH_MAX];
    encoder->err->format_message(encoder, words);
    std::fprintf(stderr, "libjpeg failed on a fixture: %s\n", words);
    std::longjmp(reinterpret_cast<JpegFixtureErrors *>(encoder->err)->jump, 1);
}

} // namespace

QByteArray WrittenJpeg(const QImage &picture, JpegForm form, int quality)
{
    const bool inks = form == JpegForm::Cmyk || form == JpegForm::Ycck;
    const bool grey = form == JpegForm::Grey;
    const bool two = form == JpegForm::TwoComponents;
    const QImage points = picture.convertToFormat(QImage::Format_ARGB32);
    std::vector<JSAMPLE> samples;
    for (int y = 0; y < points.height(); ++y) {
        for (int x = 0; x < points.width(); ++x) {
            const QRgb point = points.pixel(x, y);
            if (grey) {
                samples.push_back(JSAMPLE(qGray(point)));
                continue;
            }
            samples.insert(samples.end(), {JSAMPLE(qRed(point)), JSAMPLE(qGreen(point))});
            if (!two)
                samples.push_back(JSAMPLE(qBlue(point)));
            if (inks)
                samples.push_back(JSAMPLE(qAlpha(point)));
        }
    }
    const int components = grey ? 1 : two ? 2 : inks ? 4 : 3;

    jpeg_compress_struct encoder{};
    JpegFixtureErrors errors;
    encoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFixtureFailed;
    unsigned char *output = nullptr;
    unsigned long outputSize = 0;
    // One component a scan, the whole of its coefficients in each.
    std::vector<jpeg_scan_info> scans;
    for (int component = 0; component < components; ++component)
        scans.push_back({1, {component}, 0, 63, 0, 0});
    const bool written = Completed(errors.jump, [&] {
        jpeg_create_compress(&encoder);
        jpeg_mem_dest(&encoder, &output, &outputSize);
        encoder.image_width = JDIMENSION(points.width());
        encoder.image_height = JDIMENSION(points.height());
        encoder.input_components = components;
        encoder.in_color_space = grey ? JCS_GRAYSCALE : two ? JCS_UNKNOWN : inks ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&encoder);
        jpeg_set_quality(&encoder, quality, TRUE);
        if (form == JpegForm::Ycck)
            jpeg_set_colorspace(&encoder, JCS_YCCK);
        if (form == JpegForm::Progressive)
            jpeg_simple_progression(&encoder);
        if (form == JpegForm::ScanPerComponent) {
            encoder.scan_info = scans.data();
            encoder.num_scans = int(scans.size());
        }
        encoder.arith_code = form == JpegForm::Arithmetic;
        jpeg_start_compress(&encoder, TRUE);
        while (encoder.next_scanline < encoder.image_height) {
            JSAMPROW row = samples.data() + size_t(encoder.next_scanline) * size_t(points.width() * components);
            jpeg_write_scanlines(&encoder, &row, 1);
        }
        jpeg_finish_compress(&encoder);
    });
    jpeg_destroy_compress(&encoder);
    const QByteArray bytes = written ? QByteArray(reinterpret_cast<const char *>(output), qsizetype(outputSize)) : QByteArray();
    std::free(output);
    return bytes;
}

QImage DecodedJpegInks(const QByteArray &jpeg)
{
    jpeg_decompress_struct decoder{};
    JpegFixtureErrors errors;
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFixtureFailed;
    QImage inks;
    const bool decoded = Completed(errors.jump, [&] {
        jpeg_create_decompress(&decoder);
        jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&decoder, TRUE);
        if (decoder.jpeg_color_space != JCS_CMYK && decoder.jpeg_color_space != JCS_YCCK)
            return;
        decoder.out_color_space = JCS_CMYK;
        jpeg_start_decompress(&decoder);
        inks = QImage(int(decoder.output_width), int(decoder.output_height), QImage::Format_ARGB32);
        std::vector<JSAMPLE> row(size_t(decoder.output_width) * 4);
        while (decoder.output_scanline < decoder.output_height) {
            const int y = int(decoder.output_scanline);
            JSAMPROW rows[] = {row.data()};
            jpeg_read_scanlines(&decoder, rows, 1);
            for (int x = 0; x < inks.width(); ++x) {
                const JSAMPLE *ink = row.data() + 4 * x;
                inks.setPixel(x, y, qRgba(ink[0], ink[1], ink[2], ink[3]));
            }
        }
        jpeg_finish_decompress(&decoder);
    });
    jpeg_destroy_decompress(&decoder);
    return decoded ? inks : QImage();
}

QList<qsizetype> MarkerOffsets(const QByteArray &jpeg, quint8 marker)
{
    QList<qsizetype> offsets;
    const QByteArray pattern = QByteArray("\xFF").append(char(marker));
    for (qsizetype at = jpeg.indexOf(pattern); at >= 0; at = jpeg.indexOf(pattern, at + 1))
        offsets.append(at);
    return offsets;
}

namespace {

constexpr int ClearCode = 256;
constexpr int EndCode = 257;

void Append16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

// The colour table's size field for a table of at least this many colours, and the table,
// padded with black to the size that the field gives.
int TableSizeBits(qsizetype colours)
{
    int bits = 0;
    while ((qsizetype(2) << bits) < colours)
        ++bits;
    return bits;
}

QByteArray ColourTable(const QList<QRgb> &colours)
{
    QByteArray table;
    for (const QRgb colour : colours)
        table.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    return table.leftJustified(3 * (qsizetype(2) << TableSizeBits(colours.size())), '\0');
}

// The codes, lowest bit first, each of the length that the decoder expects at that point.
class CodeWriter
{
public:
    void put(int code)
    {
        m_pending |= quint32(code) << m_pendingBits;
        for (m_pendingBits += m_codeBits; m_pendingBits >= 8; m_pendingBits -= 8) {
            m_bytes.append(char(m_pending & 0xFF));
            m_pending >>= 8;
        }
    }

    void setCodeBits(int bits) { m_codeBits = bits; }
    int codeBits() const { return m_codeBits; }

    QByteArray bytes()
    {
        if (m_pendingBits > 0)
            m_bytes.append(char(m_pending));
        m_pendingBits = 0;
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_pending = 0;
    int m_pendingBits = 0;
    int m_codeBits = 9;
};

QByteArray Compressed(const GifFile &gif)
{
    constexpr int PointsBetweenClears = 250;
    CodeWriter codes;
    if (!gif.codes.isEmpty()) {
        for (const int code : gif.codes)
            codes.put(code);
        return codes.bytes();
    }
    const QList<int> &indices = gif.indices;
    if (gif.compression == GifFile::Compression::None) {
        for (qsizetype point = 0; point < indices.size(); ++point) {
            if (point % PointsBetweenClears == 0)
                codes.put(ClearCode);
            codes.put(indices[point]);
        }
    } else {
        constexpr int TableSize = 4096;
        QHash<quint32, int> table; // a run's code and the index after it, the code of both
        int nextCode = EndCode + 1;
        codes.put(ClearCode);
        int run = indices.first();
        for (qsizetype point = 1; point < indices.size(); ++point) {
            const quint32 longer = quint32(run) << 8 | quint32(indices[point]);
            if (const auto found = table.constFind(longer); found != table.cend()) {
                run = *found;
                continue;
            }
            codes.put(run);
            table.insert(longer, nextCode++);
            // The decoder builds the same table a code later, so its codes grow a code later.
            if (nextCode - 1 == 1 << codes.codeBits() && codes.codeBits() < 12)
                codes.setCodeBits(codes.codeBits() + 1);
            if (nextCode == TableSize) {
                codes.put(ClearCode);
                table.clear();
                nextCode = EndCode + 1;
                codes.setCodeBits(9);
            }
            run = indices[point];
        }
        codes.put(run);
        // The decoder takes one more code into its table for the last run before the end code.
        if (nextCode == 1 << codes.codeBits() && codes.codeBits() < 12)
            codes.setCodeBits(codes.codeBits() + 1);
    }
    codes.put(EndCode);
    return codes.bytes();
}

} // namespace

QByteArray Written(const GifFile &gif)
{
    QByteArray file("GIF89a");
    Append16(file, gif.screen.width());
    Append16(file, gif.screen.height());
    const bool screenTable = !gif.screenColours.isEmpty();
    file.append(char(screenTable ? 0xF0 | TableSizeBits(gif.screenColours.size()) : 0x70));
    file.append(char(gif.background)).append('\0');
    if (screenTable)
        file += ColourTable(gif.screenColours);
    if (gif.transparent) // a graphic control extension: no disposal, no delay, the transparent index
        file.append("\x21\xF9\x04\x01\0\0", 6).append(char(*gif.transparent)).append('\0');

    const QRect frame = gif.frame.value_or(QRect(QPoint(), gif.screen));
    file.append(char(0x2C));
    Append16(file, frame.left());
    Append16(file, frame.top());
    Append16(file, frame.width());
    Append16(file, frame.height());
    const bool frameTable = !gif.frameColours.isEmpty();
    file.append(char((frameTable ? 0x80 | TableSizeBits(gif.frameColours.size()) : 0) | (gif.interlaced ? 0x40 : 0)));
    if (frameTable)
        file += ColourTable(gif.frameColours);
    file.append(char(8)); // codes start at 9 bits for 8-bit indices

    const QByteArray codes = Compressed(gif);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        file.append(char(block.size())).append(block);
    }
    return file.append('\0').append(char(0x3B)); // the end of the picture's data, and of the file
}

GifFile GifOf(const QImage &indexed, GifFile::Compression compression)
{
    GifFile gif{.screen = indexed.size(), .screenColours = indexed.colorTable(), .compression = compression};
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x)
            gif.indices.append(indexed.pixelIndex(x, y));
    }
    return gif;
}
