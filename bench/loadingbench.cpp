// Measures the program's loading of a large picture against a plain Qt program that decodes
// the same file once with QImageReader and shows it in a window of the same size: how long
// each takes from being started until the X server maps its window, and the most memory that
// it held by then.
//
//   loading_bench RUNS PROGRAM PLAIN_LOADER SECOND_PICTURE DIRECTORY
//
// Writes two 24-bit BMP files of 30 million points into DIRECTORY: a whole one, which the
// program decodes once, and the same cut short to three quarters of its pixel data, which it
// decodes twice to find the points that the file lacks. Each goes beside a copy of PROGRAM as its first picture, with
// SECOND_PICTURE as its second, since the program looks for its pictures beside its own
// executable. Then, for each file, the program and PLAIN_LOADER run in the X server that
// DISPLAY names, RUNS times each and in turn, after one uncounted start of each that fills the
// file cache. Prints one row of a Markdown table for each comparison: the medians of both and
// their ratio.
#include "windowstart.h"

#include <X11/Xlib.h>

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

// The whole file may take this many times the plain program's time and memory.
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

// Writes an uncompressed 24-bit BMP of random points, a row at a time: this process holds
// little memory of its own, since the programs that it starts count it in their peak (see
// RunOnce).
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
    std::string row(RowBytes, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int y = 0; y < PictureHeight; ++y) {
        for (char &byte : row) {
            state ^= state << 13; // xorshift: fast, and random enough that nothing compresses
            state ^= state >> 7;
            state ^= state << 17;
            byte = char(state >> 32);
        }
        file << row;
    }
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

void PrintRow(const char *what, double measured, double plain, const char *unit, const char *target)
{
    std::printf("| %s | Orvane: %.1f %s | one QImageReader decode: %.1f %s | %.2f | %s |\n", what, measured,
                unit, plain, unit, measured / plain, target);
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
        const char *what;
        fs::path directory;
        bool targeted;
        std::string program;
    };
    const Case whole{"whole", directory / "whole", true, ProgramBeside(directory / "whole", argv[2], argv[4])};
    const Case cutShort{"cut short", directory / "cut-short", false,
                        ProgramBeside(directory / "cut-short", argv[2], argv[4])};
    WriteRandomBitmap(whole.directory / "image1.bmp");
    fs::copy_file(whole.directory / "image1.bmp", cutShort.directory / "image1.bmp", fs::copy_options::overwrite_existing);
    fs::resize_file(cutShort.directory / "image1.bmp", HeadersSize + std::uintmax_t(PixelBytes * CutShortShare));

    std::printf("\nMedians of %d runs each, %d x %d points:\n\n"
                "| What | Measured | Against | Ratio | Target |\n| --- | --- | --- | --- | --- |\n",
                runs, PictureWidth, PictureHeight);
    for (const Case &loaded : {whole, cutShort}) {
        const std::string &program = loaded.program;
        const std::string picture = (loaded.directory / "image1.bmp").string();
        const std::optional<Run> first = RunOnce(display, {program});
        if (!first)
            return 1;
        const std::vector<std::string> plain{argv[3], picture, std::to_string(first->size.width),
                                             std::to_string(first->size.height)};
        if (!RunOnce(display, plain))
            return 1;
        const auto medians = CompareStarts(display, {program}, plain, runs);
        if (!medians)
            return 1;

        const auto [ofProgram, ofPlain] = *medians;
        const std::string what = std::string("a 30 MP BMP, ") + loaded.what;
        const double timeRatio = ofProgram.milliseconds / ofPlain.milliseconds;
        const double memoryRatio = ofProgram.mebibytes / ofPlain.mebibytes;
        PrintRow(("Loading " + what + ", until the window is mapped (xcb)").c_str(), ofProgram.milliseconds,
                 ofPlain.milliseconds, "ms", loaded.targeted ? Target(timeRatio, TimeTarget).c_str() : "as measured");
        PrintRow(("Peak memory loading " + what + ", resident (xcb)").c_str(), ofProgram.mebibytes, ofPlain.mebibytes,
                 "MiB", loaded.targeted ? Target(memoryRatio, MemoryTarget).c_str() : "as measured");
    }
    XCloseDisplay(display);
    return 0;
}
