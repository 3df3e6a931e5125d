#include "jpegfile.h"

#include "jpeglayout.h"
#include "withouterror.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared first
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// The program reads JPEG files with libjpeg itself, not through Qt's JPEG reader, which
// passes libjpeg's warnings on only as messages on Qt's logging channel (which logging rules
// can silence), fails to say which of them mean damage, feeds libjpeg an end marker of its
// own where a file ends early without a warning, and leaves the format that its header query
// gives unset when libjpeg refuses the header.

namespace {

// The rule: a file may make the decoder go over its blocks at most 16 times, and one that
// would go over them more often is refused before any scan is decoded.
//
// Why: a file of several scans (a progressive one, or one with a scan for each component)
// makes the decoder go over the coefficients of every block that each scan covers again, so
// its work grows with its scans while the file hardly does; a scan that changes nothing takes
// a few bytes for a whole picture. libjpeg's own progression (jpeg_simple_progression) goes
// over each block of a grey picture, or of a colour picture's luma, six times, and over those
// of its chroma four, so 16 leaves more than twice that for encoders that choose their scans
// otherwise, and a file at the limit takes less than twice the time of a baseline one. (A
// file of 442 scans on 100 million points, far past the limit, took 11 seconds, where a
// baseline file of its size takes 0.5.)
constexpr int MaxPassesOverBlocks = 16;
// This bounds the number of scans too, each of which costs a set-up of its own besides its
// blocks: a scan goes over the blocks of one component at least, a 25th of them at the fewest
// (one of ten components beside one sampled 4 x 4), so no file passes with more than 400.

// A refusal of the kinds of JPEG that the program does not read, told from the frame marker
// and the precision before libjpeg decodes anything, since which of them libjpeg decodes
// changes from one release to the next (libjpeg-turbo 3 decodes lossless files and samples of
// 12 bits, 2.1 neither). The program reads sequential and progressive files of 8-bit samples,
// with Huffman or arithmetic coding: the frames 0xC0, 0xC1, 0xC2, 0xC9 and 0xCA.
std::optional<KindNotRead> RefusedForKind(const JpegLayout &layout)
{
    const QString onlyThose = QStringLiteral("; this program reads only sequential and progressive JPEG pictures");
    switch (layout.frameMarker) {
    case 0xC3:
    case 0xCB:
        return KindNotRead{QStringLiteral("a lossless JPEG picture") + onlyThose};
    case 0xC5:
    case 0xC6:
    case 0xC7:
    case 0xCD:
    case 0xCE:
    case 0xCF:
        return KindNotRead{QStringLiteral("a hierarchical JPEG picture") + onlyThose};
    case 0: // no frame: libjpeg says what is wrong
        return std::nullopt;
    default:
        break;
    }
    if (layout.precision != 8) {
        return KindNotRead{
            QStringLiteral("a %1-bit JPEG picture; this program reads only 8-bit JPEG pictures").arg(layout.precision)};
    }
    return std::nullopt;
}

// What libjpeg's error manager hands to the decoding. libjpeg knows only the manager, which
// comes first, so that a pointer to it is a pointer to the whole.
struct JpegErrors
{
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    // The error that ended the decoding, its code and its words.
    int errorCode = 0;
    std::array<char, JMSG_LENGTH_MAX> errorWords{};
    // The first warning that means damage, and its words.
    bool damaged = false;
    std::array<char, JMSG_LENGTH_MAX> warningWords{};
};

JpegErrors &ErrorsOf(j_common_ptr decoder)
{
    return *reinterpret_cast<JpegErrors *>(decoder->err);
}

// Which warnings mean that points were made up: the data ran out (a file cut short, or a
// progressive file cut at a scan's end), a marker came in the middle of a scan's data, a
// restart marker was missing, the codes were corrupt, the scans did not add up. Only these
// do not: bytes before a marker that belong to nothing, an unknown JFIF revision, a colour
// profile whose marker is corrupt. Any other warning counts as damage.
bool IsDamageWarning(int code)
{
    return code != JWRN_EXTRANEOUS_DATA && code != JWRN_JFIF_MAJOR && code != JWRN_BOGUS_ICC;
}

// libjpeg's error function must not return: it jumps back to where the decoding set the jump
// buffer (see WithoutError).
[[noreturn]] void OnError(j_common_ptr decoder)
{
    JpegErrors &errors = ErrorsOf(decoder);
    errors.errorCode = errors.manager.msg_code;
    errors.manager.format_message(decoder, errors.errorWords.data());
    std::longjmp(errors.jump, 1);
}

// Warnings come with a level of -1, the decoder's tracing (which goes nowhere) with 0 and more.
void OnMessage(j_common_ptr decoder, int level)
{
    JpegErrors &errors = ErrorsOf(decoder);
    if (level < 0 && !errors.damaged && IsDamageWarning(errors.manager.msg_code)) {
        errors.damaged = true;
        errors.manager.format_message(decoder, errors.warningWords.data());
    }
}

// What libjpeg's progress monitor learns of the scans, which it sees one after the other as
// the decoder goes through the file. libjpeg knows only the monitor, which comes first.
struct JpegProgress
{
    jpeg_progress_mgr manager{};
    // The components that a scan has given points of so far.
    std::bitset<MAX_COMPONENTS> componentsScanned{};
};

// Called at least once during each scan, and then again for every row or so; notes which
// components the scan gives.
void OnProgress(j_common_ptr common)
{
    const auto *decoder = reinterpret_cast<j_decompress_ptr>(common);
    auto &progress = *reinterpret_cast<JpegProgress *>(decoder->progress);
    for (int inScan = 0; inScan < decoder->comps_in_scan; ++inScan)
        progress.componentsScanned.set(size_t(decoder->cur_comp_info[inScan]->component_index));
}

// libjpeg's decoder for one decoding, destroyed with it.
struct JpegDecoder
{
    JpegDecoder() = default;
    ~JpegDecoder() { jpeg_destroy_decompress(&decoder); }
    JpegDecoder(const JpegDecoder &) = delete;
    JpegDecoder &operator=(const JpegDecoder &) = delete;

    jpeg_decompress_struct decoder{};
};

// Whether the scans of a file of several make every point whole, once the decoder has read
// them all: each component given in a scan (libjpeg takes the coefficients of a component
// that no scan gives as zero, and says nothing), and in a progressive file, every coefficient
// of every component brought to its full precision. A file of one scan gives every component
// in it.
bool ScansComplete(const jpeg_decompress_struct &decoder, const JpegProgress &progress)
{
    if (int(progress.componentsScanned.count()) < decoder.num_components)
        return false;
    if (!decoder.progressive_mode)
        return true;
    for (int component = 0; component < decoder.num_components; ++component) {
        const int *bits = decoder.coef_bits[component];
        if (std::any_of(bits, bits + DCTSIZE2, [](int precision) { return precision != 0; }))
            return false;
    }
    return true;
}

qint64 RoundedUp(qint64 value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// What libjpeg keeps of the file's coefficients while it decodes a file whose first scan does
// not give every component its full points (a progressive one, or one with a scan for each
// component): all of them, two bytes each, a block's rows and columns rounded up to the
// component's sampling, until the last scan. Nothing for a file of one scan, which libjpeg
// decodes a row of blocks at a time.
qint64 CoefficientBytes(const jpeg_decompress_struct &decoder)
{
    if (!decoder.progressive_mode && decoder.comps_in_scan == decoder.num_components)
        return 0;
    qint64 bytes = 0;
    for (int component = 0; component < decoder.num_components; ++component) {
        const jpeg_component_info &info = decoder.comp_info[component];
        bytes += RoundedUp(info.width_in_blocks, info.h_samp_factor) * RoundedUp(info.height_in_blocks, info.v_samp_factor)
                 * DCTSIZE2 * qint64(sizeof(JCOEF));
    }
    return bytes;
}

// The blocks of the components with these identifiers: what a scan of them goes over.
qint64 BlocksOf(const jpeg_decompress_struct &decoder, const std::vector<int> &identifiers)
{
    qint64 blocks = 0;
    for (const int identifier : identifiers) {
        for (int component = 0; component < decoder.num_components; ++component) {
            const jpeg_component_info &info = decoder.comp_info[component];
            if (info.component_id == identifier)
                blocks += qint64(info.width_in_blocks) * info.height_in_blocks;
        }
    }
    return blocks;
}

QString JpegSize(const jpeg_decompress_struct &decoder)
{
    return QStringLiteral("%1 x %2 pixels").arg(decoder.image_width).arg(decoder.image_height);
}

// A refusal of a file whose scans would go over its blocks more often than
// MaxPassesOverBlocks allows, from its layout, before any scan is decoded.
std::optional<TooLargeToDecode> RefusedForWork(const jpeg_decompress_struct &decoder, const JpegLayout &layout)
{
    qint64 blocksScanned = 0;
    for (const std::vector<int> &scan : layout.scans)
        blocksScanned += BlocksOf(decoder, scan);
    std::vector<int> everyComponent;
    for (int component = 0; component < decoder.num_components; ++component)
        everyComponent.push_back(decoder.comp_info[component].component_id);
    const qint64 blocks = BlocksOf(decoder, everyComponent);
    if (blocksScanned <= MaxPassesOverBlocks * blocks)
        return std::nullopt;
    const QString why = QStringLiteral("a JPEG picture of %1 in %2 scans, which go over its points %3 times, "
                                       "more than the limit of %4")
                            .arg(JpegSize(decoder))
                            .arg(layout.scans.size())
                            .arg((blocksScanned + blocks - 1) / blocks)
                            .arg(MaxPassesOverBlocks);
    return TooLargeToDecode{why};
}

// A refusal of a file whose picture and the coefficients that libjpeg keeps of it while it
// decodes (CoefficientBytes) would take more than MaxDecodingBytes leaves to them, before
// either is allocated. Only a file of several scans can: a 4-component one of more than about
// 80 million points, a 3-component one whose chroma is not subsampled of more than about 96
// million.
std::optional<TooLargeToDecode> RefusedForMemory(const jpeg_decompress_struct &decoder)
{
    const qint64 neededBytes = PictureBytes(QSize(int(decoder.image_width), int(decoder.image_height)), QImage::Format_RGB32)
                               + CoefficientBytes(decoder);
    const qint64 allowedBytes = MaxDecodingBytes - DecoderWorkingBytes;
    if (neededBytes <= allowedBytes)
        return std::nullopt;
    const QString why = QStringLiteral("a JPEG picture of %1 in %2 colour components and several scans, whose "
                                       "decoding takes %3 MB, more than the limit of %4 MB")
                            .arg(JpegSize(decoder))
                            .arg(decoder.num_components)
                            .arg((neededBytes + 999'999) / 1'000'000)
                            .arg(allowedBytes / 1'000'000);
    return TooLargeToDecode{why};
}

// Turns the CMYK points that libjpeg wrote into a row, four bytes each, into 32-bit colours
// in their place: each ink as Adobe's programs store it, inverted, times the inverted black,
// the product cut to a whole number, the same on every release (Qt's own JPEG readers differ
// here: 6.4's cuts, 6.8's and 6.11's round).
void ConvertInvertedCmyk(uchar *row, int width)
{
    auto *colours = reinterpret_cast<QRgb *>(row);
    for (int x = 0; x < width; ++x) {
        const uchar *ink = row + 4 * x;
        const int black = ink[3];
        colours[x] = qRgb(black * ink[0] / 255, black * ink[1] / 255, black * ink[2] / 255);
    }
}

// What a failure that libjpeg reported means, neededBytes being what the decoding was to take.
// A warning of damage comes first where the error follows from it: the end marker that the
// source puts where a file ends early, say, makes a header that is cut short inconsistent.
DecodedPicture LibjpegFailure(const JpegErrors &errors, const jpeg_decompress_struct &decoder, qint64 neededBytes)
{
    switch (errors.errorCode) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
        return OutOfMemory{neededBytes};
    case JERR_IMAGE_TOO_BIG: // a width or height past libjpeg's largest, which it checks first
        if (std::optional<TooLargeInSize> tooLarge = RefusedForSize(decoder.image_width, decoder.image_height))
            return *tooLarge;
        return KindNotRead{QStringLiteral("a JPEG picture of %1 x %2 pixels; this program reads only "
                                          "JPEG pictures of at most %3 pixels a side")
                               .arg(decoder.image_width)
                               .arg(decoder.image_height)
                               .arg(JPEG_MAX_DIMENSION)};
    // libjpeg knows the colours of one component (grey), of three (YCbCr or RGB) and of four
    // (CMYK or YCCK); of any other number up to ten it turns none into colours, and it reads
    // no more than ten.
    case JERR_CONVERSION_NOTIMPL:
    case JERR_COMPONENT_COUNT:
        return KindNotRead{QStringLiteral("a JPEG picture of %1 colour components; this program reads only "
                                          "JPEG pictures of one (grey), three or four")
                               .arg(decoder.num_components)};
    default:
        return Damaged{QString::fromLocal8Bit(errors.damaged ? errors.warningWords.data() : errors.errorWords.data())};
    }
}

// Sets the decoder up to read the file from memory, with the program's error manager and
// progress monitor, and reads its header, which tells the size and the kind of colour before
// anything is allocated for the points; false when libjpeg reports an error.
bool ReadHeader(jpeg_decompress_struct &decoder, JpegErrors &errors, JpegProgress &progress, QByteArrayView file)
{
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnError;
    errors.manager.emit_message = OnMessage;
    progress.manager.progress_monitor = OnProgress;
    return WithoutError(errors.jump, [&] {
        jpeg_create_decompress(&decoder);
        decoder.progress = &progress.manager;
        jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char *>(file.data()), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&decoder, TRUE);
    });
}

// Decodes every row into picture, a file of several scans read to its end marker before its
// first row comes out; every file is read to that marker before its decoding finishes, so that
// one cut anywhere before it is damaged. False when libjpeg reports an error; scansComplete
// tells whether the scans made every point whole.
bool DecodeRows(jpeg_decompress_struct &decoder, JpegErrors &errors, const JpegProgress &progress, QImage &picture,
                bool &scansComplete)
{
    return WithoutError(errors.jump, [&] {
        jpeg_start_decompress(&decoder);
        scansComplete = !jpeg_has_multiple_scans(&decoder) || ScansComplete(decoder, progress);
        while (decoder.output_scanline < decoder.output_height) {
            JSAMPROW row = picture.scanLine(int(decoder.output_scanline));
            jpeg_read_scanlines(&decoder, &row, 1);
        }
        jpeg_finish_decompress(&decoder);
    });
}

} // namespace

DecodedPicture DecodeJpeg(QByteArrayView file)
{
    const JpegLayout layout = ReadLayout(file);
    if (std::optional<KindNotRead> notRead = RefusedForKind(layout))
        return *notRead;

    JpegErrors errors;
    JpegProgress progress;
    JpegDecoder owner;
    jpeg_decompress_struct &decoder = owner.decoder;
    if (!ReadHeader(decoder, errors, progress, file))
        return LibjpegFailure(errors, decoder, 0);
    // Before anything is allocated for the points or any scan is decoded.
    if (std::optional<TooLargeInSize> tooLarge = RefusedForSize(decoder.image_width, decoder.image_height))
        return *tooLarge;
    if (std::optional<TooLargeToDecode> tooLarge = RefusedForWork(decoder, layout))
        return *tooLarge;
    if (std::optional<TooLargeToDecode> tooLarge = RefusedForMemory(decoder))
        return *tooLarge;

    const QSize size(int(decoder.image_width), int(decoder.image_height));
    const bool inks = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    // The four inks, or blue, green, red and 255 in the order of a 32-bit point on this machine.
    const J_COLOR_SPACE pointOrder = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    decoder.out_color_space = inks ? JCS_CMYK : pointOrder;
    const qint64 neededBytes = PictureBytes(size, QImage::Format_RGB32) + CoefficientBytes(decoder);
    std::optional<QImage> picture = NewPicture(size, QImage::Format_RGB32);
    if (!picture)
        return OutOfMemory{neededBytes};

    bool scansComplete = true;
    if (!DecodeRows(decoder, errors, progress, *picture, scansComplete))
        return LibjpegFailure(errors, decoder, neededBytes);
    if (errors.damaged)
        return Damaged{QString::fromLocal8Bit(errors.warningWords.data())};
    if (!scansComplete)
        return Damaged{QStringLiteral("its scans end before its points are whole")};

    if (inks) {
        for (int y = 0; y < size.height(); ++y)
            ConvertInvertedCmyk(picture->scanLine(y), size.width());
    }
    return Decoded(*std::move(picture));
}
