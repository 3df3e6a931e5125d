#include "jpegfile.h"

#include "withouterror.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared first

#include <jpeglib.h>
#include <jerror.h>

// The program reads JPEG files with libjpeg itself, not through Qt's JPEG reader, which
// passes libjpeg's warnings on only as messages on Qt's logging channel (which logging rules
// can silence), fails to say which of them mean damage, feeds libjpeg an end marker of its
// own where a file ends early without a warning, and leaves the format that its header query
// gives unset when libjpeg refuses the header.

namespace {

// A progressive file may give its points in any number of scans, each of which makes the
// decoder go over every point's coefficients again. Encoders write about ten; many more are
// the sign of a file made to keep the decoder busy (libjpeg-turbo's own tests stop at 500).
constexpr int MaxScans = 500;

// What libjpeg's error manager hands to the decoding. libjpeg knows only the manager, which
// comes first, so that a pointer to it is a pointer to the whole.
struct JpegErrors
{
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    // The error that ended the decoding, its code and the number in its message (the
    // precision of a picture of another precision, say), and its words.
    int errorCode = 0;
    int errorNumber = 0;
    std::array<char, JMSG_LENGTH_MAX> errorWords{};
    bool tooManyScans = false;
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
    errors.errorNumber = errors.manager.msg_parm.i[0];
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
// components the scan gives, and stops the decoder past MaxScans.
void OnProgress(j_common_ptr common)
{
    const auto *decoder = reinterpret_cast<j_decompress_ptr>(common);
    auto &progress = *reinterpret_cast<JpegProgress *>(decoder->progress);
    for (int inScan = 0; inScan < decoder->comps_in_scan; ++inScan)
        progress.componentsScanned.set(size_t(decoder->cur_comp_info[inScan]->component_index));
    if (decoder->input_scan_number > MaxScans) {
        JpegErrors &errors = ErrorsOf(common);
        errors.tooManyScans = true;
        std::longjmp(errors.jump, 1);
    }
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

// What the file's colour coefficients take while they are decoded, for a file whose scans
// do not each give every component its full points: all of them, two bytes each, until the
// last scan. Only an estimate, for the message of an allocation that failed.
qint64 CoefficientBytes(const jpeg_decompress_struct &decoder)
{
    if (!decoder.progressive_mode && decoder.comps_in_scan == decoder.num_components)
        return 0;
    qint64 bytes = 0;
    for (int component = 0; component < decoder.num_components; ++component) {
        const jpeg_component_info &info = decoder.comp_info[component];
        bytes += qint64(info.width_in_blocks) * info.height_in_blocks * DCTSIZE2 * 2;
    }
    return bytes;
}

// Turns the CMYK points that libjpeg wrote into a row, four bytes each, into 32-bit colours
// in their place, the way Qt 6.4's JPEG reader shows them: each ink as Adobe's programs store
// it, inverted, times the inverted black, the product cut to a whole number (the readers of
// Qt 6.8 and 6.11 round it).
void ConvertInvertedCmyk(uchar *row, int width)
{
    auto *colours = reinterpret_cast<QRgb *>(row);
    for (int x = 0; x < width; ++x) {
        const uchar *ink = row + 4 * x;
        const int black = ink[3];
        colours[x] = qRgb(black * ink[0] / 255, black * ink[1] / 255, black * ink[2] / 255);
    }
}

} // namespace

DecodedPicture DecodeJpeg(QByteArrayView file)
{
    JpegErrors errors;
    JpegDecoder owner;
    jpeg_decompress_struct &decoder = owner.decoder;
    decoder.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnError;
    errors.manager.emit_message = OnMessage;
    JpegProgress progress;
    progress.manager.progress_monitor = OnProgress;
    qint64 neededBytes = 0;
    // A warning of damage comes first where the error follows from it: the end marker that the
    // source puts where a file ends early, say, makes a header that is cut short inconsistent.
    const auto damage = [&errors] {
        return DecodedPicture::Damaged(QString::fromLocal8Bit(errors.damaged ? errors.warningWords.data() : errors.errorWords.data()));
    };
    const auto failed = [&] {
        switch (errors.errorCode) {
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE:
            return DecodedPicture::OutOfMemory(neededBytes);
        case JERR_IMAGE_TOO_BIG: // a width or height past libjpeg's largest, which it checks first
            if (std::optional<DecodedPicture> tooLarge = RefusedForSize(decoder.image_width, decoder.image_height))
                return *tooLarge;
            return DecodedPicture::KindNotRead(QStringLiteral("a JPEG picture of %1 x %2 pixels; this program reads only "
                                                              "JPEG pictures of at most %3 pixels a side")
                                                   .arg(decoder.image_width)
                                                   .arg(decoder.image_height)
                                                   .arg(JPEG_MAX_DIMENSION));
        case JERR_BAD_PRECISION:
            return DecodedPicture::KindNotRead(
                QStringLiteral("a %1-bit JPEG picture; this program reads only 8-bit JPEG pictures").arg(errors.errorNumber));
        case JERR_SOF_UNSUPPORTED:
            return DecodedPicture::KindNotRead(QStringLiteral("a lossless or hierarchical JPEG picture; this program reads "
                                                              "only sequential and progressive JPEG pictures"));
        // libjpeg knows the colours of one component (grey), of three (YCbCr or RGB) and of
        // four (CMYK or YCCK); of any other number up to ten it turns none into colours, and
        // it reads no more than ten.
        case JERR_CONVERSION_NOTIMPL:
        case JERR_COMPONENT_COUNT:
            return DecodedPicture::KindNotRead(QStringLiteral("a JPEG picture of %1 colour components; this program reads only "
                                                              "JPEG pictures of one (grey), three or four")
                                                   .arg(decoder.num_components));
        default:
            return errors.tooManyScans ? DecodedPicture::Damaged(QStringLiteral("more than %1 scans").arg(MaxScans)) : damage();
        }
    };

    // The header tells the size and the kind of colour, before anything is allocated for the
    // points; the size is checked against the limit.
    if (!WithoutError(errors.jump, [&] {
            jpeg_create_decompress(&decoder);
            decoder.progress = &progress.manager;
            jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char *>(file.data()), static_cast<unsigned long>(file.size()));
            jpeg_read_header(&decoder, TRUE);
        }))
        return failed();
    if (std::optional<DecodedPicture> tooLarge = RefusedForSize(decoder.image_width, decoder.image_height))
        return *tooLarge;

    const QSize size(int(decoder.image_width), int(decoder.image_height));
    const bool inks = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    // Blue, green, red and 255 in the order of a 32-bit point on this machine, or the four inks.
    decoder.out_color_space = inks ? JCS_CMYK : std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    neededBytes = PictureBytes(size, QImage::Format_RGB32) + CoefficientBytes(decoder);
    std::optional<QImage> picture = NewPicture(size, QImage::Format_RGB32);
    if (!picture)
        return DecodedPicture::OutOfMemory(neededBytes);

    // A file of several scans is read to its end marker before its first row comes out;
    // every file is read to that marker before its decoding finishes, so that one cut
    // anywhere before it is damaged.
    bool scansComplete = true;
    if (!WithoutError(errors.jump, [&] {
            jpeg_start_decompress(&decoder);
            scansComplete = !jpeg_has_multiple_scans(&decoder) || ScansComplete(decoder, progress);
            while (decoder.output_scanline < decoder.output_height) {
                JSAMPROW row = picture->scanLine(int(decoder.output_scanline));
                jpeg_read_scanlines(&decoder, &row, 1);
            }
            jpeg_finish_decompress(&decoder);
        }))
        return failed();
    if (errors.damaged)
        return damage();
    if (!scansComplete)
        return DecodedPicture::Damaged(QStringLiteral("its scans end before its points are whole"));

    if (inks) {
        for (int y = 0; y < size.height(); ++y)
            ConvertInvertedCmyk(picture->scanLine(y), size.width());
    }
    return DecodedPicture::Of(*std::move(picture));
}
