#include "giffile.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

// The program reads GIF files with giflib itself, not through Qt's GIF reader, which reports
// a file whose first picture is cut short, or whose compressed points end early, as read,
// with the points that it did not reach black or transparent, or copied from the rows above
// where the rows are interlaced.

namespace {

// The bytes that giflib reads, through ReadFromFile.
struct GifInput
{
    QByteArrayView file;
    qsizetype at = 0;
};

int ReadFromFile(GifFileType *gif, GifByteType *data, int length)
{
    auto *input = static_cast<GifInput *>(gif->UserData);
    const int read = int(std::min<qsizetype>(length, input->file.size() - input->at));
    std::memcpy(data, input->file.data() + input->at, size_t(read));
    input->at += read;
    return read;
}

// The LZW codes of compressed points start at one bit more than an index and grow to 12 bits.
constexpr int TableSize = 1 << 12;

// The first picture of a file, opened by giflib up to its compressed points.
class FirstPicture
{
public:
    explicit FirstPicture(QByteArrayView file)
        : m_input{file}
        , m_gif(DGifOpen(&m_input, ReadFromFile, &m_error))
    {
    }

    ~FirstPicture()
    {
        if (m_gif)
            DGifCloseFile(m_gif, nullptr);
    }

    FirstPicture(const FirstPicture &) = delete;
    FirstPicture &operator=(const FirstPicture &) = delete;

    // giflib's handle of the file, which holds its logical screen; null when giflib could not
    // open it.
    GifFileType *gif() const { return m_gif; }

    // Reads the blocks up to the first picture's compressed points: the extensions before it
    // (one of which may give its transparent colour) and its description. False when giflib
    // reports an error, or when the file ends with no picture.
    bool readUpToPoints()
    {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        do {
            if (DGifGetRecordType(m_gif, &record) == GIF_ERROR)
                return failed();
            if (record == EXTENSION_RECORD_TYPE && !readExtension())
                return false;
        } while (record == EXTENSION_RECORD_TYPE);
        if (record != IMAGE_DESC_RECORD_TYPE) {
            m_error = D_GIF_ERR_NO_IMAG_DSCR;
            return false;
        }
        if (DGifGetImageDesc(m_gif) == GIF_ERROR)
            return failed();
        // The codes' first length is the byte that ends the description, and giflib keeps it
        // in its private state with no function to give it out. giflib reads the file in
        // order, through ReadFromFile alone, so that byte is the last one it has read.
        m_rootBits = quint8(m_input.file[m_input.at - 1]);
        return true;
    }

    const GifImageDesc &picture() const { return m_gif->Image; }
    int transparentIndex() const { return m_transparentIndex; }
    // The bits of an index in the compressed points, whose codes are one bit longer at first.
    int rootBits() const { return m_rootBits; }

    // What giflib said went wrong, and whether that was the file ending before its picture.
    int error() const { return m_error; }
    bool cutShort() const { return m_input.at == m_input.file.size(); }

    // To be called when giflib returns GIF_ERROR; false.
    bool failed()
    {
        m_error = m_gif->Error;
        return false;
    }

private:
    bool readExtension()
    {
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(m_gif, &code, &block) == GIF_ERROR)
            return failed();
        GraphicsControlBlock control;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            m_transparentIndex = control.TransparentColor;
        while (block) {
            if (DGifGetExtensionNext(m_gif, &block) == GIF_ERROR)
                return failed();
        }
        return true;
    }

    GifInput m_input;
    int m_error = 0;
    GifFileType *m_gif;
    int m_transparentIndex = NO_TRANSPARENT_COLOR;
    int m_rootBits = 0;
};

// The compressed points of a GIF are LZW codes, each standing for one point or for a run of
// points that an earlier code and one point more made, as the code table's entries. Before
// the picture is decoded, its codes are walked once to learn two things that giflib's decoder
// does not tell:
//
// - Whether a code stands past the code table, which giflib 5.2 decodes without a word, as if
//   it were in the table, into points made up. The walk reads the codes through giflib, so
//   that they are taken as its decoder takes them, and keeps the table as the decoder does: a
//   clear code empties it, the first code after that must be an index, each later code adds
//   the entry of one point more than the code before it, and a code may stand for the entry
//   that it is about to add, but for none past it.
// - How much work the decoding is. giflib empties its table at each clear code by setting
//   every one of its 4096 entries, so a file of nothing but clear codes keeps it busy for
//   about a second a megabyte without making a point. The walk itself costs only the reading
//   of the codes, and counts the clear codes up to the last point (giflib reads no further).
//
// Errors are left to the decoding, which meets them too.
struct CodeWalk
{
    bool codePastTable = false;
    qint64 clearCodes = 0;
};

CodeWalk WalkCodes(FirstPicture &opened)
{
    GifFileType *gif = opened.gif();
    // Codes below the clear code are the indices, a point each; the two after it are the
    // clear and end codes; the table's entries follow.
    const int clearCode = 1 << opened.rootBits();
    const int endCode = clearCode + 1;
    const int firstEntry = endCode + 1;
    const qint64 points = qint64(opened.picture().Width) * opened.picture().Height;
    std::array<qint64, TableSize + 1> pointsOf{}; // how many points each code stands for
    std::fill_n(pointsOf.begin(), clearCode, 1);
    int nextEntry = firstEntry;
    int previous = -1; // none since the last clear code
    qint64 counted = 0;
    CodeWalk walk;
    while (counted < points) {
        int code = 0;
        if (DGifGetLZCodes(gif, &code) == GIF_ERROR || code < 0) // -1 for the end code
            return walk;
        if (code == clearCode) {
            ++walk.clearCodes;
            nextEntry = firstEntry;
            previous = -1;
            continue;
        }
        const bool inTable = previous < 0 ? code < clearCode : code <= nextEntry;
        if (!inTable) {
            walk.codePastTable = true;
            return walk;
        }
        // Each code after the first adds an entry one point longer than the code before it,
        // until the table is full.
        if (previous >= 0 && nextEntry < TableSize)
            pointsOf[nextEntry++] = pointsOf[previous] + 1;
        counted += pointsOf[code];
        previous = code;
    }
    return walk;
}

// How much work giflib's decoder may do for a picture, as times its points, the work counted
// as the table entries that its clear codes set plus the points that it makes. Encoders clear
// the table when it is full, after thousands of codes, which comes to far less than one entry
// a point. A GIF written without compression (as some programs write it, to avoid LZW) clears
// it before its codes grow a bit longer, every 2^b - 2 codes of a point each for indices of b
// bits: 4096 / 254, about 16 entries a point, for 8-bit indices, about 33 for 7-bit ones. The
// limit takes in both, and at it a decoding takes well under twice as long as one of a
// compressed file of its size (0.25 s against 0.18 s for 9 million points). A file that clears
// its table more often (one without compression of fewer colours, or of nothing but clear
// codes) is refused as too large. Every file may clear the table once besides, as encoders do
// at the start, which a small picture could not pay for with its points.
constexpr qint64 MaxWorkPerPoint = 40;

std::optional<TooLargeToDecode> RefusedForWork(QSize frame, const CodeWalk &walk)
{
    const qint64 points = qint64(frame.width()) * frame.height();
    const qint64 work = walk.clearCodes * TableSize + points;
    if (work <= MaxWorkPerPoint * points + TableSize)
        return std::nullopt;
    const QString why = QStringLiteral("a GIF picture of %1 x %2 pixels whose compressed points clear the code "
                                       "table %3 times, which takes as long as going over its points %4 times, "
                                       "more than the limit of %5")
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(walk.clearCodes)
                            .arg((work + points - 1) / points)
                            .arg(MaxWorkPerPoint);
    return TooLargeToDecode{why};
}

// The rows of a picture in the order that its data gives them: one after the other, or, where
// they are interlaced, every eighth row from the first, every eighth from the fifth, every
// fourth from the third, then every second from the second.
std::vector<int> RowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    for (const auto &[first, step] : {std::pair(0, 8), std::pair(4, 8), std::pair(2, 4), std::pair(1, 2)}) {
        for (int y = first; y < height; y += step)
            rows.push_back(y);
    }
    return rows;
}

// What giflib's error code says of the file.
DecodedPicture GiflibFailure(const FirstPicture &opened)
{
    switch (opened.error()) {
    case D_GIF_ERR_NOT_ENOUGH_MEM:
        return OutOfMemory{};
    case D_GIF_ERR_READ_FAILED: // which giflib also says of a first code length too long
        if (opened.cutShort())
            return Damaged{QStringLiteral("the file ends early")};
        [[fallthrough]];
    default:
        return Damaged{QString::fromLatin1(GifErrorString(opened.error()))};
    }
}

} // namespace

DecodedPicture DecodeGif(QByteArrayView file)
{
    FirstPicture opened(file);
    GifFileType *gif = opened.gif();
    if (!gif)
        return GiflibFailure(opened);
    const QSize screen(gif->SWidth, gif->SHeight);
    if (std::optional<TooLargeInSize> tooLarge = RefusedForSize(screen.width(), screen.height()))
        return *tooLarge;
    if (!opened.readUpToPoints())
        return GiflibFailure(opened);

    const GifImageDesc &described = opened.picture();
    const QRect frame(described.Left, described.Top, described.Width, described.Height);
    if (std::optional<TooLargeInSize> tooLarge = RefusedForSize(frame.width(), frame.height()))
        return *tooLarge;
    if (frame.isEmpty())
        return Damaged{QStringLiteral("its picture has no points")};
    if (!QRect(QPoint(0, 0), screen).contains(frame))
        return Damaged{QStringLiteral("its picture lies outside its logical screen")};
    const ColorMapObject *colourTable = described.ColorMap ? described.ColorMap : gif->SColorMap;
    if (!colourTable)
        return Damaged{QStringLiteral("it has no colour table")};
    // giflib hands out a picture's codes only once, to DGifGetLZCodes or to DGifGetLine, so
    // the walk reads them through a second handle on the same bytes, opened up to the same
    // point, and the first one decodes them afterwards.
    {
        FirstPicture walked(file);
        if (walked.gif() && walked.readUpToPoints()) {
            const CodeWalk walk = WalkCodes(walked);
            if (walk.codePastTable)
                return Damaged{QStringLiteral("its compressed points hold a code past the code table")};
            if (std::optional<TooLargeToDecode> tooLarge = RefusedForWork(frame.size(), walk))
                return *tooLarge;
        }
    }

    const int transparent = opened.transparentIndex();
    const QImage::Format format = transparent == NO_TRANSPARENT_COLOR ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    std::optional<QImage> picture = NewPicture(screen, format);
    if (!picture)
        return OutOfMemory{PictureBytes(screen, format)};
    if (frame.size() != screen) {
        const ColorMapObject *screenColours = gif->SColorMap;
        const int background = gif->SBackGroundColor;
        const bool given = screenColours && background < screenColours->ColorCount;
        const GifColorType colour = given ? screenColours->Colors[background] : GifColorType{0, 0, 0};
        picture->fill(qRgb(colour.Red, colour.Green, colour.Blue));
    }

    std::vector<GifPixelType> indices(size_t(frame.width()));
    for (const int row : RowOrder(frame.height(), described.Interlace)) {
        if (DGifGetLine(gif, indices.data(), frame.width()) == GIF_ERROR) {
            opened.failed();
            return GiflibFailure(opened);
        }
        auto *line = reinterpret_cast<QRgb *>(picture->scanLine(frame.top() + row)) + frame.left();
        for (int x = 0; x < frame.width(); ++x) {
            const int index = indices[size_t(x)];
            if (index == transparent) {
                line[x] = qRgba(0, 0, 0, 0);
            } else if (index < colourTable->ColorCount) {
                const GifColorType &colour = colourTable->Colors[index];
                line[x] = qRgb(colour.Red, colour.Green, colour.Blue);
            } else {
                return Damaged{QStringLiteral("its points index colours past its colour table")};
            }
        }
    }
    return Decoded(*std::move(picture));
}
