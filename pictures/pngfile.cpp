#include "pngfile.h"

#include <png.h>

#include <array>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

// The program reads PNG files with libpng itself, not through Qt's PNG reader, which sets no
// error function of its own (so that libpng writes its errors to standard error) and which,
// in Qt 6.4, shows a 16-bit RGB picture with a transparent colour with its channels shifted.

namespace {

// What libpng's callbacks share with the decoding: the bytes that it reads, and what went
// wrong. libpng hands it back to them as the pointer it was given.
struct PngReading
{
    QByteArrayView file;
    qsizetype at = 0;
    std::array<char, 256> error{}; // libpng's words for the error that ended the decoding
    bool outOfMemory = false; // whether the error was an allocation that failed
};

PngReading &ReadingOf(png_structp png, bool forErrors)
{
    return *static_cast<PngReading *>(forErrors ? png_get_error_ptr(png) : png_get_io_ptr(png));
}

void ReadFromFile(png_structp png, png_bytep data, size_t length)
{
    PngReading &reading = ReadingOf(png, false);
    if (length > size_t(reading.file.size() - reading.at))
        png_error(png, "the file ends early");
    std::memcpy(data, reading.file.data() + reading.at, length);
    reading.at += qsizetype(length);
}

// libpng's error function must not return: it jumps back to where the decoding set its
// jump buffer (see WithoutError).
[[noreturn]] void OnError(png_structp png, png_const_charp message)
{
    std::array<char, 256> &words = ReadingOf(png, true).error;
    std::strncpy(words.data(), message, words.size() - 1);
    png_longjmp(png, 1);
}

// Warnings concern what the picture's points do not depend on: ancillary chunks that libpng
// ignores, data past the end of the points. The one that does matter, points that index past
// the palette, is asked of libpng once the points are read (png_get_palette_max).
void OnWarning(png_structp, png_const_charp) {}

// libpng's allocations, so that one that fails is told from a damaged file by a flag rather
// than by the wording of libpng's error.
png_voidp Allocate(png_structp png, png_alloc_size_t size)
{
    void *memory = std::malloc(size);
    if (!memory)
        ReadingOf(png, true).outOfMemory = true;
    return memory;
}

void Free(png_structp, png_voidp memory)
{
    std::free(memory);
}

// Runs step, a series of libpng calls, and tells whether it ran to its end: libpng ends it
// with a jump back here when it reports an error. The jump skips whatever step had under way,
// so step makes no object that needs destroying; it writes only into objects that outlive it.
template <typename Step>
bool WithoutError(png_structp png, const Step &step)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    step();
    return true;
}

// libpng's two structures for one decoding, destroyed with it.
class PngDecoder
{
public:
    explicit PngDecoder(PngReading &reading)
        : m_png(png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &reading, OnError, OnWarning, &reading, Allocate, Free))
        , m_info(m_png ? png_create_info_struct(m_png) : nullptr)
    {
        if (m_info)
            png_set_read_fn(m_png, &reading, ReadFromFile);
    }

    ~PngDecoder() { png_destroy_read_struct(&m_png, &m_info, nullptr); }

    PngDecoder(const PngDecoder &) = delete;
    PngDecoder &operator=(const PngDecoder &) = delete;

    bool ready() const { return m_info; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png;
    png_infop m_info;
};

// The header's facts that the decoding needs.
struct PngHeader
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colourType = 0;
    bool transparentColour = false; // a tRNS chunk, which gives points alpha
};

// Asks libpng to turn every form of PNG into 8-bit blue, green, red and alpha bytes (in the
// order of a 32-bit point on this machine), alpha 255 where the file has none, and returns
// the format of the picture that those points make.
QImage::Format ChooseOutput(png_structp png, const PngHeader &header)
{
    png_set_expand(png);   // a palette to its colours, grey of fewer bits to 8, tRNS to alpha
    png_set_scale_16(png); // 16-bit channels to 8 bits, rounded
    png_set_gray_to_rgb(png);
    const bool alpha = (header.colourType & PNG_COLOR_MASK_ALPHA) || header.transparentColour;
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
    return alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

} // namespace

DecodedPicture DecodePng(QByteArrayView file)
{
    PngReading reading{.file = file};
    const PngDecoder decoder(reading);
    if (!decoder.ready())
        return DecodedPicture::OutOfMemory(0);
    png_structp png = decoder.png();
    png_infop info = decoder.info();
    const auto failed = [&reading](qint64 neededBytes) {
        return reading.outOfMemory ? DecodedPicture::OutOfMemory(neededBytes) : DecodedPicture::Damaged(QString::fromUtf8(reading.error.data()));
    };

    // libpng's own limit on the width and height is the format's; the program's limit, on
    // their product, is checked here before anything is allocated for the points.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    PngHeader header;
    const bool headerRead = WithoutError(png, [&] {
        png_read_info(png, info);
        header.width = png_get_image_width(png, info);
        header.height = png_get_image_height(png, info);
        header.colourType = png_get_color_type(png, info);
        header.transparentColour = png_get_valid(png, info, PNG_INFO_tRNS);
    });
    if (!headerRead)
        return failed(0);
    if (std::optional<DecodedPicture> tooLarge = RefusedForSize(header.width, header.height))
        return *tooLarge;

    const QSize size(int(header.width), int(header.height));
    QImage::Format format = QImage::Format_Invalid;
    int passes = 1; // seven for an interlaced file
    if (!WithoutError(png, [&] {
            format = ChooseOutput(png, header);
            passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
        }))
        return failed(0);
    // libpng holds two rows of the file's points besides the picture.
    const qint64 neededBytes = PictureBytes(size, format) + 2 * qint64(png_get_rowbytes(png, info));
    std::optional<QImage> picture = NewPicture(size, format);
    if (!picture)
        return DecodedPicture::OutOfMemory(neededBytes);

    // Row after row, in every pass of an interlaced file, then to the end chunk, so that a
    // file cut anywhere before its end is damaged.
    if (!WithoutError(png, [&] {
            for (int pass = 0; pass < passes; ++pass) {
                for (int y = 0; y < size.height(); ++y)
                    png_read_row(png, picture->scanLine(y), nullptr);
            }
            png_read_end(png, nullptr);
        }))
        return failed(neededBytes);

    if (header.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int colours = 0;
        png_get_PLTE(png, info, &palette, &colours);
        if (png_get_palette_max(png, info) >= colours)
            return DecodedPicture::Damaged(QStringLiteral("its points index colours past its palette"));
    }
    return DecodedPicture::Of(*std::move(picture));
}
