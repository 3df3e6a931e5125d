// Measures the program's loading of a large picture against a plain Qt program that decodes
// the same file once with the format's library (Qt's QImageReader for BMP, libpng, libjpeg)
// and shows it in a window of the same size: how long each takes from being started until the
// X server maps its window, and the most memory that it held by then. The program reads the
// whole file into fresh memory before it decodes it, which is what makes its loading safe (no
// mapped file, no second open); its reference is the plain program doing the same, reading the
// file whole and decoding it from memory. The plain program that lets the library read the
// file as it decodes is shown beside it, for information, with the file's size added to its
// memory.
//
//   loading_bench RUNS PROGRAM PLAIN_LOADER SECOND_PICTURE DIRECTORY
//
// Writes pictures of 30 million random points into DIRECTORY: a whole 24-bit BMP, the same
// cut short to three quarters of its pixel data, a whole PNG and a whole JPEG. Each goes
// beside a copy of PROGRAM as its first picture, with SECOND_PICTURE as its second, since the
// program looks for its pictures beside its own executable. Then, for each file, the program
// and PLAIN_LOADER run in the X server that DISPLAY names, RUNS times each and in turn, after
// one uncounted start of each that fills the file cache. Prints one row of a Markdown table
// for each comparison: the medians of both and their ratio.
#include "windowstart.h"

#include <X11/Xlib.h>

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int PictureWidth = 6000;
constexpr int PictureHeight = 5000;
// The cut file keeps this share of its pixel data: the rows at the bottom of the picture.
constexpr double CutShortShare = 0.75;

// A whole file may take this many times the time and the memory of the plain program that
// reads it whole into memory first.
constexpr double TimeTarget = 1.15;
constexpr double MemoryTarget = 1.10;

void Append(std::string &bytes, std::uint32_t value, int size)
{
    for (int byte = 0; byte < size; ++byte)
        bytes.push_back(char(value >> (8 * byte)));
}

constexpr std::uint32_t HeadersSize = 54;
constexpr std::uint32_t RowBytes = PictureWidth * 3; // 6000 points fill whole 32-bit words
constexpr std::uint32_t PixelBytes = RowBytes * PictureHeight;

// Rows of random points, three bytes each: random enough that nothing compresses them much.
class RandomRows
{
public:
    const std::string &next()
    {
        for (char &byte : m_row) {
            m_state ^= m_state << 13; // xorshift
            m_state ^= m_state >> 7;
            m_state ^= m_state << 17;
            byte = char(m_state >> 32);
        }
        return m_row;
    }

private:
    std::string m_row = std::string(RowBytes, '\0');
    std::uint64_t m_state = 0x9E3779B97F4A7C15u;
};

// Each writer writes a picture of random points a row at a time: this process holds little
// memory of its own, since the programs that it starts count it in their peak (see RunOnce).

// An uncompressed 24-bit BMP.
void WriteRandomBitmap(const std::filesystem::path &path)
{
    std::string headers = "BM";
    Append(headers, HeadersSize + PixelBytes, 4); // the file's size
    Append(headers, 0, 4);
    Append(headers, HeadersSize, 4);              // where the pixel data begins
    Append(headers, 40, 4);                       // the information header's size
    Append(headers, PictureWidth, 4);
    Append(headers, PictureHeight, 4);
    Append(headers, 1, 2);                        // planes
    Append(headers, 24, 2);                       // bits per point
    headers.append(24, '\0');                     // uncompressed, and no other field set
    std::ofstream file(path, std::ios::binary);
    file << headers;
    RandomRows rows;
    for (int y = 0; y < PictureHeight; ++y)
        file << rows.next();
}

// An 8-bit RGB PNG, written by libpng.
void WriteRandomPng(const std::filesystem::path &path)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 1); // random points do not compress: spend no time trying
    png_set_IHDR(png, info, PictureWidth, PictureHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    RandomRows rows;
    for (int y = 0; y < PictureHeight; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(rows.next().data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A baseline JPEG of quality 90, written by libjpeg.
void WriteRandomJpeg(const std::filesystem::path &path)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = PictureWidth;
    encoder.image_height = PictureHeight;
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 90, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    RandomRows rows;
    for (int y = 0; y < PictureHeight; ++y) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char *>(rows.next().data()));
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::fclose(file);
}

// Lays out a directory with a copy of the program and its second picture; the path of the
// program.
std::string ProgramBeside(const std::filesystem::path &directory, const std::string &program,
                          const std::string &secondPicture)
{
    namespace fs = std::filesystem;
    fs::create_directories(directory);
    const fs::path copy = directory / fs::path(program).filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::copy_file(secondPicture, directory / "image2.bmp", fs::copy_options::overwrite_existing);
    return copy;
}

std::string Figure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void PrintRow(const std::string &what, const std::string &measured, const std::string &against, double ratio,
              const char *target)
{
    std::printf("| %s | Orvane: %s | %s | %.2f | %s |\n", what.c_str(), measured.c_str(), against.c_str(), ratio, target);
}

std::string Target(double ratio, double target)
{
    char text[32];
    std::snprintf(text, sizeof text, "≤ %.2f%s", target, ratio <= target ? "" : " (missed)");
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc == 6 ? std::atoi(argv[1]) : 0;
    if (runs < 1) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM PLAIN_LOADER SECOND_PICTURE DIRECTORY\n", argv[0]);
        return 2;
    }
    Display *display = OpenWatchedDisplay();
    if (!display)
        return 1;

    namespace fs = std::filesystem;
    const fs::path directory = argv[5];
    struct Case
    {
        std::string what;       // the picture, for the rows
        std::string library;    // what the plain program decodes it with
        void (*write)(const fs::path &);
        bool targeted;          // whether the rows have targets, or are as measured
        fs::path directory{};
        std::string program{};
    };
    std::vector<Case> cases{{"BMP, whole", "QImageReader", WriteRandomBitmap, true},
                            {"BMP, cut short", "QImageReader", nullptr, false},
                            {"PNG, whole", "libpng", WriteRandomPng, true},
                            {"JPEG, whole", "libjpeg", WriteRandomJpeg, true}};
    for (Case &loaded : cases) {
        loaded.directory = directory / std::to_string(&loaded - cases.data());
        loaded.program = ProgramBeside(loaded.directory, argv[2], argv[4]);
        if (loaded.write)
            loaded.write(loaded.directory / "image1.bmp");
    }
    // The cut file is the whole BMP, cut short.
    const fs::path cutBitmap = cases[1].directory / "image1.bmp";
    fs::copy_file(cases[0].directory / "image1.bmp", cutBitmap, fs::copy_options::overwrite_existing);
    fs::resize_file(cutBitmap, HeadersSize + std::uintmax_t(PixelBytes * CutShortShare));

    std::printf("\nMedians of %d runs each, %d x %d points:\n\n"
                "| What | Measured | Against | Ratio | Target |\n| --- | --- | --- | --- | --- |\n",
                runs, PictureWidth, PictureHeight);
    for (const Case &loaded : cases) {
        const std::string &program = loaded.program;
        const fs::path picture = loaded.directory / "image1.bmp";
        const std::optional<Run> first = RunOnce(display, {program});
        if (!first)
            return 1;
        const std::string what = "a 30 MP " + loaded.what;
        const double fileMebibytes = double(fs::file_size(picture)) / (1 << 20);
        for (const bool fromMemory : {true, false}) {
            std::vector<std::string> plain{argv[3], picture.string(), std::to_string(first->size.width),
                                           std::to_string(first->size.height)};
            if (fromMemory)
                plain.insert(plain.begin() + 1, "--from-memory");
            if (!RunOnce(display, plain))
                return 1;
            const auto medians = CompareStarts(display, {program}, plain, runs);
            if (!medians)
                return 1;

            const auto [ofProgram, ofPlain] = *medians;
            const std::string decode =
                "one " + loaded.library + " decode" + (fromMemory ? " of the file read whole: " : " from the file: ");
            // The plain program that reads the file whole holds its bytes as the program does.
            const double plainMebibytes = ofPlain.mebibytes + (fromMemory ? 0 : fileMebibytes);
            const double timeRatio = ofProgram.milliseconds / ofPlain.milliseconds;
            const double memoryRatio = ofProgram.mebibytes / plainMebibytes;
            const bool targeted = loaded.targeted && fromMemory;
            PrintRow("Loading " + what + ", until the window is mapped (xcb)", Figure(ofProgram.milliseconds) + " ms",
                     decode + Figure(ofPlain.milliseconds) + " ms", timeRatio,
                     targeted ? Target(timeRatio, TimeTarget).c_str() : "as measured");
            PrintRow("Peak memory loading " + what + ", resident (xcb)", Figure(ofProgram.mebibytes) + " MiB",
                     decode + Figure(ofPlain.mebibytes) + " MiB" + (fromMemory ? "" : ", and the file's " + Figure(fileMebibytes) + " MiB"),
                     memoryRatio, targeted ? Target(memoryRatio, MemoryTarget).c_str() : "as measured");
        }
    }
    XCloseDisplay(display);
    return 0;
}
