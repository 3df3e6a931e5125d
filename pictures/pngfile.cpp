#include "pngfile.h"

#include "withouterror.h"

#include <png.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

// The program reads PNG files with libpng itself, not through Qt's PNG reader, which sets no
// error function of its own (so that libpng writes its errors to standard error) and which,
// in Qt 6.4, shows a 16-bit RGB picture with a transparent colour with its channels shifted.

namespace {

// What libpng's callbacks share with the decoding: the bytes that it reads, and what went
// wrong. libpng hands it back to each of them as the pointer that it was given for reading,
// for errors and for memory alike.
struct PngReading
{
    QByteArrayView file;
    qsizetype at = 0;
    std::array<char, 256> error{}; // libpng's words for the error that ended the decoding
    bool outOfMemory = false; // whether the error was an allocation that failed
};

PngReading &ReadingOf(png_voidp given)
{
    return *static_cast<PngReading *>(given);
}

void ReadFromFile(png_structp png, png_bytep data, size_t length)
{
    PngReading &reading = ReadingOf(png_get_io_ptr(png));
    if (length > size_t(reading.file.size() - reading.at))
        png_error(png, "the file ends early");
    std::memcpy(data, reading.file.data() + reading.at, length);
    reading.at += qsizetype(length);
}

// libpng's error function must not return: it jumps back to where the decoding set its
// jump buffer (see WithoutError).
[[noreturn]] void OnError(png_structp png, png_const_charp message)
{
    std::array<char, 256> &words = ReadingOf(png_get_error_ptr(png)).error;
    std::strncpy(words.data(), message, words.size() - 1);
    png_longjmp(png, 1);
}

// Warnings concern what the picture's points do not depend on: data past the end of the
// points, a chunk out of place, a chunk that claims more bytes than libpng would allocate for
// it (which libpng 1.6.39 calls a "benign error", and which ends no decoding here: such a
// chunk is skipped unread, below, so nothing is allocated for it, and one that claims more
// than the file holds ends early). The one that would matter, points that index past the
// palette, libpng makes only where no transformation has turned the indices into colours yet,
// so the loader turns them into colours itself, and checks them (PaletteToColours).
void OnWarning(png_structp, png_const_charp) {}

// libpng's allocations, so that one that fails is told from a damaged file by a flag rather
// than by the wording of libpng's error.
png_voidp Allocate(png_structp png, png_alloc_size_t size)
{
    void *memory = std::malloc(size);
    if (!memory)
        ReadingOf(png_get_mem_ptr(png)).outOfMemory = true;
    return memory;
}

void Free(png_structp, png_voidp memory)
{
    std::free(memory);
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
// order of a 32-bit point on this machine), alpha 255 where the file has none, but a palette
// file into its indices, a byte each; returns the format of the picture that the points make.
QImage::Format ChooseOutput(png_structp png, const PngHeader &header)
{
    const bool alpha = (header.colourType & PNG_COLOR_MASK_ALPHA) || header.transparentColour;
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (header.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        return format;
    }
    png_set_expand(png);   // grey of fewer bits to 8, tRNS to alpha
    png_set_scale_16(png); // 16-bit channels to 8 bits, rounded
    png_set_gray_to_rgb(png);
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
    return format;
}

// Turns the indices at the start of each row of picture, a byte each, into their colours in
// place, from the last point of a row to its first, so that no colour covers an index not yet
// read; false when a point indexes past the palette.
bool PaletteToColours(png_structp png, png_infop info, QImage &picture)
{
    png_colorp palette = nullptr;
    int colours = 0;
    png_get_PLTE(png, info, &palette, &colours);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
    std::array<QRgb, 256> colourOf{};
    for (int index = 0; index < colours; ++index) {
        const int alpha = index < alphaCount ? alphas[index] : 255;
        colourOf[size_t(index)] = qRgba(palette[index].red, palette[index].green, palette[index].blue, alpha);
    }
    for (int y = 0; y < picture.height(); ++y) {
        uchar *indices = picture.scanLine(y);
        auto *line = reinterpret_cast<QRgb *>(indices);
        for (int x = picture.width() - 1; x >= 0; --x) {
            const int index = indices[x];
            if (index >= colours)
                return false;
            line[x] = colourOf[size_t(index)];
        }
    }
    return true;
}

} // namespace

DecodedPicture DecodePng(QByteArrayView file)
{
    PngReading reading{.file = file};
    const PngDecoder decoder(reading);
    if (!decoder.ready())
        return OutOfMemory{};
    png_structp png = decoder.png();
    png_infop info = decoder.info();
    const auto failed = [&reading](qint64 neededBytes) -> DecodedPicture {
        if (reading.outOfMemory)
            return OutOfMemory{neededBytes};
        return Damaged{QString::fromUtf8(reading.error.data())};
    };

    // libpng's own limits on the width and the height are set to the format's. The program's
    // own limits, on the width and on the number of points, are checked by RefusedForSize
    // once the header is read, before anything is allocated for the points.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Every chunk but the header, the palette, the transparency chunk, the compressed points
    // and the end is skipped unread, as the picture's points need nothing else: libpng would
    // otherwise decompress and keep every text chunk (a thousand of eight megabytes each from
    // a file of a few), and read colour profiles, histograms and suggested palettes that the
    // program never uses, and libpng 1.6.39 allocate and clear whatever length a text chunk
    // claims, gigabytes in a damaged file. Skipping a chunk costs no more than reading its
    // bytes; an unknown chunk that is critical is still an error.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    PngHeader header;
    const bool headerRead = WithoutError(png_jmpbuf(png), [&] {
        png_read_info(png, info);
        header.width = png_get_image_width(png, info);
        header.height = png_get_image_height(png, info);
        header.colourType = png_get_color_type(png, info);
        header.transparentColour = png_get_valid(png, info, PNG_INFO_tRNS);
    });
    if (!headerRead)
        return failed(0);
    if (std::optional<TooLargeInSize> tooLarge = RefusedForSize(header.width, header.height))
        return *tooLarge;

    const QSize size(int(header.width), int(header.height));
    QImage::Format format = QImage::Format_Invalid;
    int passes = 1; // seven for an interlaced file
    if (!WithoutError(png_jmpbuf(png), [&] {
            format = ChooseOutput(png, header);
            passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
        }))
        return failed(0);
    const qint64 neededBytes = PictureBytes(size, format);
    std::optional<QImage> picture = NewPicture(size, format);
    if (!picture)
        return OutOfMemory{neededBytes};

    // Row after row, in every pass of an interlaced file, then to the end chunk, so that a
    // file cut anywhere before its end is damaged.
    if (!WithoutError(png_jmpbuf(png), [&] {
            for (int pass = 0; pass < passes; ++pass) {
                for (int y = 0; y < size.height(); ++y)
                    png_read_row(png, picture->scanLine(y), nullptr);
            }
            png_read_end(png, nullptr);
        }))
        return failed(neededBytes);

    if (header.colourType == PNG_COLOR_TYPE_PALETTE && !PaletteToColours(png, info, *picture))
        return Damaged{QStringLiteral("its points index colours past its palette")};
    return Decoded(*std::move(picture));
}
