// Loading pictures as the program does at start: every format that it reads, whole, cut
// short and made hostile, every format that it refuses, and what each load writes to standard
// error. Most loads run in a child process, as the program runs, so that what it writes, and a
// crash, shows.
#include <pictureloading.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdio>

#include "formatfixtures.h"
#include "loadingsupport.h"
#include "systemcalls.h"
#include "testsupport.h"

namespace {

// The header of an uncompressed 24-bit BMP of the given size, without any pixel data.
QByteArray BmpHeader(qint32 width, qint32 height)
{
    QByteArray header(54, '\0');
    const auto put32 = [&header](int offset, qint32 value) { qToLittleEndian(value, header.data() + offset); };
    const auto put16 = [&header](int offset, qint16 value) { qToLittleEndian(value, header.data() + offset); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, 54);    // file size as the header claims it
    put32(10, 54);   // where the pixels start
    put32(14, 40);   // size of the info header
    put32(18, width);
    put32(22, height);
    put16(26, 1);    // planes
    put16(28, 24);   // bits per pixel
    return header;
}

// A picture of colour indices from NoiseColours() in runs of the same index, which a GIF
// compresses into codes for ever longer runs.
QImage Stripes(QSize size)
{
    QImage picture(size, QImage::Format_Indexed8);
    picture.setColorTable(NoiseColours());
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, (x / 16 + y / 8) % 4);
    }
    return picture;
}

// The picture in a file of the format: Qt's own encoder, or for GIF the fixture's.
QByteArray Encoded(const QImage &picture, const char *format)
{
    return qstrcmp(format, "GIF") == 0 ? Written(GifOf(picture)) : QtEncoded(picture, format);
}

// A GIF file whose compressed points end before its picture does, in blocks that are all
// whole: the points of a 64 x 32 picture under the description of a 64 x 48 one.
QByteArray GifEndingEarly(bool interlaced)
{
    GifFile gif = GifOf(Noise({64, 32}));
    gif.screen = {64, 48};
    gif.interlaced = interlaced;
    return Written(gif);
}

// What Qt's decoder makes of a file, in the format that the comparisons use.
QImage QtDecoded(const QByteArray &file)
{
    return QImage::fromData(file).convertToFormat(QImage::Format_ARGB32);
}

// A 16-bit sample, its high byte first, as a PNG holds it.
void Append16BigEndian(QByteArray &row, quint16 sample)
{
    row.append(char(sample >> 8)).append(char(sample & 0xFF));
}

// A 16-bit channel rounded to 8 bits, worked out apart from any decoder.
int Rounded8(quint16 sample)
{
    return int(std::lround(sample / 257.0));
}

// A 16-bit RGB PNG with a transparent colour, and the picture that it holds, worked out from
// its samples: every channel rounded to 8 bits, alpha 0 exactly where all three samples are
// the transparent colour's, 255 elsewhere, also at points that match it in their high bytes
// alone.
std::pair<QByteArray, QImage> SixteenBitRgbWithTransparentColour()
{
    const QSize size(32, 32);
    const std::array<quint16, 3> transparent{0x1234, 0xABCD, 0x0F0F};
    PngFile png{.size = size, .colourType = PngRgb, .bitDepth = 16,
                .transparent = {transparent[0], transparent[1], transparent[2]}};
    QImage expected(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < size.width(); ++x) {
            std::array<quint16, 3> samples{quint16(x * 2053 + y * 37), quint16(y * 1999 + x * 5), quint16((x ^ y) * 2111)};
            if ((x + y) % 5 == 0)
                samples = transparent;
            else if ((x + y) % 5 == 1) // the same high bytes, other low bytes
                samples = {quint16(transparent[0] + 1), transparent[1], quint16(transparent[2] - 1)};
            for (const quint16 sample : samples)
                Append16BigEndian(row, sample);
            const bool clear = samples == transparent;
            expected.setPixel(x, y, qRgba(Rounded8(samples[0]), Rounded8(samples[1]), Rounded8(samples[2]), clear ? 0 : 255));
        }
        png.rows.append(row);
    }
    return {Written(png), expected};
}

// The same for a 16-bit grey PNG.
std::pair<QByteArray, QImage> SixteenBitGreyWithTransparentColour()
{
    const QSize size(40, 8);
    constexpr quint16 Transparent = 0x8081;
    PngFile png{.size = size, .colourType = PngGrey, .bitDepth = 16, .transparent = {Transparent}};
    QImage expected(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < size.width(); ++x) {
            const quint16 sample = x % 3 == 0 ? Transparent : x % 3 == 1 ? quint16(Transparent + 256 * y + 1) : quint16(x * 1500 + y);
            Append16BigEndian(row, sample);
            const int grey = Rounded8(sample);
            expected.setPixel(x, y, qRgba(grey, grey, grey, sample == Transparent ? 0 : 255));
        }
        png.rows.append(row);
    }
    return {Written(png), expected};
}

// A PNG in Adam7's seven passes, of 8-bit RGB points.
std::pair<QByteArray, QImage> InterlacedPng()
{
    const QImage picture = Pattern({23, 17}).convertToFormat(QImage::Format_ARGB32);
    PngFile png{.size = picture.size(), .colourType = PngRgb, .interlaced = true};
    for (int y = 0; y < picture.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < picture.width(); ++x)
            row.append(char(qRed(picture.pixel(x, y)))).append(char(qGreen(picture.pixel(x, y)))).append(char(qBlue(picture.pixel(x, y))));
        png.rows.append(row);
    }
    return {Written(png), picture};
}

// A palette PNG of four colours whose points index up to 9.
QByteArray PngIndexingPastItsPalette()
{
    PngFile png{.size = {10, 4}, .colourType = PngPalette, .palette = NoiseColours().first(4)};
    for (int y = 0; y < 4; ++y) {
        QByteArray row;
        for (int x = 0; x < 10; ++x)
            row.append(char(x));
        png.rows.append(row);
    }
    return Written(png);
}

// A PNG of a header that claims this size, and a few compressed points.
QByteArray PngClaiming(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bits a sample
    header[9] = 2; // RGB
    const QByteArray points = qCompress(QByteArray(1000, '\0')).mid(4); // without Qt's length before the zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n") + PngChunk("IHDR", header) + PngChunk("IDAT", points) + PngChunk("IEND", {});
}

// A JPEG with the two bytes of its frame's height and width at the given values.
QByteArray JpegClaiming(QByteArray jpeg, quint16 width, quint16 height)
{
    const qsizetype frame = MarkerOffsets(jpeg, 0xC0).value(0);
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

// A JPEG with a byte of its frame header (counted from the frame's marker) changed.
QByteArray JpegWithFrameByte(QByteArray jpeg, int offset, char value)
{
    jpeg[MarkerOffsets(jpeg, 0xC0).value(0) + offset] = value;
    return jpeg;
}

// A one-component JPEG whose frame claims eleven, the first of them the one that its scan gives.
QByteArray JpegOfElevenComponents(const QByteArray &grey)
{
    constexpr int Components = 11;
    const qsizetype frame = MarkerOffsets(grey, 0xC0).value(0);
    QByteArray header = grey.mid(frame + 4, 6); // the precision, the height and width, the count
    header[5] = char(Components);
    const QByteArray first = grey.mid(frame + 10, 3); // its number, sampling and table
    for (int component = 1; component <= Components; ++component)
        header += QByteArray(first).replace(0, 1, QByteArray(1, char(component)));
    QByteArray segment("\xFF\xC0");
    segment.append(char(0)).append(char(2 + header.size())).append(header);
    const qsizetype frameEnd = frame + 2 + qFromBigEndian<quint16>(grey.constData() + frame + 2);
    return grey.left(frame) + segment + grey.mid(frameEnd);
}

// A JPEG cut inside the marker segment that starts at the first marker of this kind.
QByteArray JpegCutInside(const QByteArray &jpeg, quint8 marker)
{
    return jpeg.left(MarkerOffsets(jpeg, marker).value(0) + 6);
}

// A whole JPEG with two bytes that belong to nothing before the start of its scan.
QByteArray JpegWithStrayBytes(const QByteArray &jpeg)
{
    return QByteArray(jpeg).insert(MarkerOffsets(jpeg, 0xDA).value(0), "\x12\x34", 2);
}

QString DamagedBecause(const QString &detail)
{
    return QStringLiteral("the picture is damaged (cut short or inconsistent): %1.").arg(detail);
}

const QString FormatsRead = QStringLiteral("this program reads BMP, PNG, JPEG and GIF pictures");

const QString NotAPicture = "it is not a picture that this program can read; " + FormatsRead
                            + " (only the file's content counts, not its name).";

// The reason for a picture of the format of this MIME type, which the program names as the
// shared MIME database does; a file of a type that the database does not know is none.
QString Named(const char *mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(QLatin1String(mimeType));
    if (!type.isValid())
        return NotAPicture;
    return QStringLiteral("it is a picture of another format (%1); %2.").arg(type.comment(), FormatsRead);
}

QString TooLarge(qint64 width, qint64 height)
{
    return QStringLiteral("the picture is too large: %1 x %2 pixels, more than the limit of 100 million pixels.").arg(width).arg(height);
}

const QString NotARegularFile = QStringLiteral("it is not a regular file (but a device, a pipe or a socket).");

// The loader's reason for a load that needs about this many bytes, the file's among them.
QString NotEnoughMemory(qint64 bytes)
{
    return QStringLiteral("there is not enough memory to load it (about %1 MB needed).")
        .arg(qint64(std::ceil(double(bytes) / 1'000'000)));
}

// The child: loads the file as the program does at start, the reason of a failure on
// standard error, the size of a picture on standard output.
int LoadAndSay(const QString &path, int memoryMiB)
{
    if (memoryMiB > 0 && !LimitMemoryGrowth(qint64(memoryMiB) << 20))
        return 2;
    const LoadedPicture loaded = LoadPicture(path);
    if (loaded.picture.isNull()) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.failure));
        return 1;
    }
    std::printf("%dx%d\n", loaded.picture.width(), loaded.picture.height());
    return 0;
}


enum class Entry { File, Pipe, LinkToZero, LinkToRandom };

// The compressed points of a 4 x 1 picture: a clear code, the indices 1 and 2, then a code past
// the table. The table holds one entry by then, 258 for the points 1 2, and is about to add
// 259; 300 is past it.
QList<int> CodesPastTheTable()
{
    return {256, 1, 2, 300, 257};
}

// Whole files of the forms of PNG, JPEG and GIF that the tests load, as seeds for the fuzzer
// in fuzz/, which finds its way to their damaged forms from them.
QList<std::pair<QString, QByteArray>> FuzzSeeds()
{
    const QImage noise = Noise({16, 12});
    const QImage pattern = Pattern({16, 12});
    QList<std::pair<QString, QByteArray>> seeds = {
        {QStringLiteral("png"), Encoded(noise, "PNG")},
        {QStringLiteral("png-rgb"), Encoded(pattern, "PNG")},
        {QStringLiteral("png-16-bits"), Encoded(pattern.convertToFormat(QImage::Format_RGBA64), "PNG")},
        {QStringLiteral("png-16-bits-transparent-colour"), SixteenBitRgbWithTransparentColour().first},
        {QStringLiteral("png-16-bit-grey-transparent-colour"), SixteenBitGreyWithTransparentColour().first},
        {QStringLiteral("png-interlaced"), InterlacedPng().first},
        {QStringLiteral("gif"), Encoded(noise, "GIF")},
        {QStringLiteral("gif-compressed"), Written(GifOf(noise, GifFile::Compression::Lzw))},
        {QStringLiteral("gif-code-past-table"), Written(GifFile{.screen = {4, 1}, .codes = CodesPastTheTable()})},
        {QStringLiteral("jpeg-stray-bytes"), JpegWithStrayBytes(Encoded(pattern, "JPEG"))},
    };
    for (const auto &[form, name] : {std::pair(JpegForm::Baseline, "jpeg"), std::pair(JpegForm::Grey, "jpeg-grey"),
                                     std::pair(JpegForm::Progressive, "jpeg-progressive"),
                                     std::pair(JpegForm::ScanPerComponent, "jpeg-scan-per-component"),
                                     std::pair(JpegForm::Arithmetic, "jpeg-arithmetic"), std::pair(JpegForm::Cmyk, "jpeg-cmyk"),
                                     std::pair(JpegForm::Ycck, "jpeg-ycck")})
        seeds.append({QLatin1String(name), WrittenJpeg(pattern, form)});
    GifFile framed = GifOf(noise);
    framed.screen = {20, 14};
    framed.frame = QRect(2, 1, 16, 12);
    framed.transparent = 3;
    framed.interlaced = true;
    seeds.append({QStringLiteral("gif-framed-transparent-interlaced"), Written(framed)});
    return seeds;
}

int WriteCorpus(const QString &directory)
{
    if (!QDir().mkpath(directory))
        return 1;
    const QList<std::pair<QString, QByteArray>> seeds = FuzzSeeds();
    for (const auto &[name, content] : seeds) {
        QFile file(QDir(directory).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return 1;
    }
    std::printf("wrote %d files to %s\n", int(seeds.size()), qPrintable(directory));
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Entry)

class tst_PictureLoading : public QObject
{
    Q_OBJECT

private slots:
    void loadsByContentNotByName_data();
    void loadsByContentNotByName();
    void saysWhyAPictureCannotBeLoaded_data();
    void saysWhyAPictureCannotBeLoaded();
    void saysWhenAFileCannotBeRead();
    void showsWholePicturesOfEveryFormat_data();
    void showsWholePicturesOfEveryFormat();
    void refusesInOneLineOfItsOwn_data();
    void refusesInOneLineOfItsOwn();
    void refusesFilesCutAnywhere_data();
    void refusesFilesCutAnywhere();
    void judgesFilesWhateverTheLoggingRules_data();
    void judgesFilesWhateverTheLoggingRules();
    void survivesAFileThatShrinksWhileItLoads();
    void qtShowsJpegAndGifCutShortAsRead_data();
    void qtShowsJpegAndGifCutShortAsRead();
    void qtShowsSixteenBitPngWithATransparentColourWrong();
};

void tst_PictureLoading::loadsByContentNotByName_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("BMP") << Encoded(Pattern({7, 5}), "BMP");
    QTest::newRow("PNG named .bmp") << Encoded(Pattern({7, 5}), "PNG");
}

void tst_PictureLoading::loadsByContentNotByName()
{
    QFETCH(QByteArray, content);
    QTemporaryDir directory;
    QFile file(directory.filePath(QStringLiteral("image1.bmp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    const LoadedPicture loaded = LoadPicture(file.fileName());

    QCOMPARE(loaded.failure, QString());
    QCOMPARE(loaded.picture.convertToFormat(QImage::Format_RGB32), Pattern({7, 5}));
}

void tst_PictureLoading::saysWhyAPictureCannotBeLoaded_data()
{
    QTest::addColumn<QByteArray>("content"); // a null array: no file at all
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << QByteArray() << "the file does not exist.";
    QTest::newRow("empty") << QByteArray("") << "the file is empty.";
    QTest::newRow("text") << QByteArray("not a picture\n") << NotAPicture;
    QTest::newRow("too large") << BmpHeader(16000, 9000)
                               << "the picture is too large: 16000 x 9000 pixels, more than the "
                                  "limit of 100 million pixels.";
    QTest::newRow("too large for Qt to say its size") << BmpHeader(100000, 100000)
                                                      << "the picture is too large: 100000 x 100000 pixels, more than the "
                                                         "limit of 100 million pixels.";
    QTest::newRow("damaged") << QByteArray("BM").append(QByteArray(100, '\x7f')) << Damaged;
}

void tst_PictureLoading::saysWhyAPictureCannotBeLoaded()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("image2.bmp"));
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    const LoadedPicture loaded = LoadPicture(path);

    QVERIFY(loaded.picture.isNull());
    QCOMPARE(loaded.failure, Failure(path, reason));
}

void tst_PictureLoading::saysWhenAFileCannotBeRead()
{
    QTemporaryDir directory;
    const LoadedPicture ofDirectory = LoadPicture(directory.path());
    QCOMPARE(ofDirectory.failure, Failure(directory.path(), QStringLiteral("it is a directory, not a file.")));

    const QString path = directory.filePath(QStringLiteral("image1.bmp"));
    QVERIFY(Pattern({3, 3}).save(path, "BMP"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    if (QFile(path).open(QIODevice::ReadOnly)) {
        QSKIP("this process reads the file all the same: it may read every file (as root does), or the file's "
              "permissions keep no one from reading it (as on Windows)");
    }
    const LoadedPicture unreadable = LoadPicture(path);
    QCOMPARE(unreadable.failure, Failure(path, QStringLiteral("the file cannot be read (permission denied).")));
}

void tst_PictureLoading::showsWholePicturesOfEveryFormat_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QImage>("expected");

    const QImage noise = Noise({64, 48});
    QTest::newRow("BMP") << Encoded(noise, "BMP") << noise;
    QTest::newRow("PNG") << Encoded(noise, "PNG") << noise;
    QTest::newRow("PNG of a palette") << Encoded(Noise({7, 5}), "PNG") << Noise({7, 5});
    const QImage grey = Pattern({9, 4}).convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("PNG of 8-bit grey") << Encoded(grey, "PNG") << grey;
    QImage translucent = Pattern({9, 4}).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < translucent.width(); ++x)
        translucent.setPixel(x, 1, qRgba(10 * x, 20, 30, 25 * x));
    QTest::newRow("PNG with alpha") << Encoded(translucent, "PNG") << translucent;
    const QByteArray sixteenBits = Encoded(Pattern({9, 4}).convertToFormat(QImage::Format_RGBX64), "PNG");
    QTest::newRow("PNG of 16-bit RGB, as Qt decodes it") << sixteenBits << QtDecoded(sixteenBits);
    const auto [rgb16, rgb16Expected] = SixteenBitRgbWithTransparentColour();
    QTest::newRow("PNG of 16-bit RGB with a transparent colour") << rgb16 << rgb16Expected;
    const auto [grey16, grey16Expected] = SixteenBitGreyWithTransparentColour();
    QTest::newRow("PNG of 16-bit grey with a transparent colour") << grey16 << grey16Expected;
    const auto [interlaced, interlacedExpected] = InterlacedPng();
    QTest::newRow("PNG interlaced") << interlaced << interlacedExpected;
    // A chunk of text whose CRC is wrong is an ancillary chunk that libpng ignores with a warning.
    QByteArray badText = PngChunk("tEXt", QByteArray("Comment\0a note", 14));
    badText[badText.size() - 1] = char(badText.back() ^ 0x55);
    const QByteArray png = Encoded(noise, "PNG");
    QTest::newRow("PNG with a text chunk whose CRC is wrong") << QByteArray(png).insert(33, badText) << noise;

    QTest::newRow("GIF") << Encoded(noise, "GIF") << noise;
    // Large enough for the code table to fill and start afresh.
    const QImage largerNoise = Noise({160, 120});
    QTest::newRow("GIF compressed") << Written(GifOf(largerNoise, GifFile::Compression::Lzw)) << largerNoise;
    const QImage stripes = Stripes({160, 120});
    QTest::newRow("GIF compressed, of long runs") << Written(GifOf(stripes, GifFile::Compression::Lzw)) << stripes;
    GifFile interlacedGif = GifOf(Noise({5, 11}));
    interlacedGif.interlaced = true;
    interlacedGif.indices.clear();
    const QImage interlacedNoise = Noise({5, 11});
    for (const int y : {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9}) {
        for (int x = 0; x < 5; ++x)
            interlacedGif.indices.append(interlacedNoise.pixelIndex(x, y));
    }
    QTest::newRow("GIF interlaced") << Written(interlacedGif) << interlacedNoise;
    // The picture covers the middle of the screen; the rest takes the background colour, or is
    // black without a colour table of the screen's own.
    const QImage small = Noise({4, 2});
    GifFile framed = GifOf(small);
    framed.screen = {8, 4};
    framed.frame = QRect(2, 1, 4, 2);
    framed.background = 5;
    QImage onBackground(8, 4, QImage::Format_ARGB32);
    onBackground.fill(NoiseColours()[5]);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
            onBackground.setPixel(2 + x, 1 + y, small.pixel(x, y));
    }
    QTest::newRow("GIF picture on a larger screen of background colour") << Written(framed) << onBackground;
    framed.frameColours = framed.screenColours;
    framed.screenColours.clear();
    QImage onBlack = onBackground;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (!QRect(2, 1, 4, 2).contains(x, y))
                onBlack.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    QTest::newRow("GIF picture on a larger screen without a colour table of its own") << Written(framed) << onBlack;
    GifFile transparent = GifOf(small);
    transparent.transparent = small.pixelIndex(1, 0);
    QImage withHole = small.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            if (small.pixelIndex(x, y) == *transparent.transparent)
                withHole.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    QTest::newRow("GIF with a transparent colour") << Written(transparent) << withHole;
    // The code that the table is about to take, 258, stands for the code before it and the
    // first point of that: 1 1.
    GifFile aboutToAdd{.screen = {3, 1}, .codes = {256, 1, 258, 257}};
    QImage ones(3, 1, QImage::Format_ARGB32);
    ones.fill(NoiseColours()[1]);
    QTest::newRow("GIF with a code for the entry that the table is about to take") << Written(aboutToAdd) << ones;

    // JPEG changes the points it stores; what Qt decodes of a whole file is what shows.
    const QByteArray jpeg = Encoded(noise, "JPEG");
    QTest::newRow("JPEG") << jpeg << QtDecoded(jpeg);
    QTest::newRow("JPEG with stray bytes before its scan") << JpegWithStrayBytes(jpeg) << QtDecoded(jpeg);
    const QImage pattern = Pattern({33, 17});
    for (const auto &[form, tag] : {std::pair(JpegForm::Grey, "JPEG of grey"), std::pair(JpegForm::Progressive, "JPEG progressive"),
                                    std::pair(JpegForm::ScanPerComponent, "JPEG of a scan for each component"),
                                    std::pair(JpegForm::Arithmetic, "JPEG arithmetic-coded")}) {
        const QByteArray file = WrittenJpeg(pattern, form);
        QTest::newRow(tag) << file << QtDecoded(file);
    }
    // Inks of all kinds, shown as Adobe's programs store them: each ink inverted, times the
    // inverted black, the product cut to a whole number.
    QImage inks(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            inks.setPixel(x, y, qRgba(x * 16, y * 16, (x + y) * 8, 255 - x * y));
    }
    for (const auto &[form, tag] : {std::pair(JpegForm::Cmyk, "JPEG of CMYK"), std::pair(JpegForm::Ycck, "JPEG of YCCK")}) {
        const QByteArray file = WrittenJpeg(inks, form);
        QTest::newRow(tag) << file << InksShown(file);
    }
}

void tst_PictureLoading::showsWholePicturesOfEveryFormat()
{
    QFETCH(QByteArray, content);
    QFETCH(QImage, expected);
    QVERIFY(!content.isEmpty());
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, content);

    const LoadedPicture loaded = LoadPicture(path);

    QCOMPARE(loaded.failure, QString());
    QCOMPARE(loaded.picture.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    // A picture that loads makes no decoder say anything.
    const ChildLoad child = LoadInChild(path);
    QVERIFY(child.ended);
    QCOMPARE(child.standardError, QString());
    QCOMPARE(child.standardOutput, QStringLiteral("%1x%2\n").arg(expected.width()).arg(expected.height()));
}

void tst_PictureLoading::refusesInOneLineOfItsOwn_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QByteArray>("content"); // of a file
    QTest::addColumn<int>("memoryMiB");      // the most the loader may take; 0 for no limit
    QTest::addColumn<QString>("reason");

    // Cut inside the points and just before their end. Qt's JPEG decoder showed the points
    // that the file lacks grey, its GIF decoder (for this opaque one) black, and libpng said
    // "Read Error" on standard error.
    const QImage noise = Noise({64, 48});
    const QString cutShort = DamagedBecause(QStringLiteral("the file ends early"));
    const QString jpegCutShort = DamagedBecause(QStringLiteral("Premature end of JPEG file"));
    for (const auto &[format, reason] : {std::pair("JPEG", jpegCutShort), std::pair("PNG", cutShort), std::pair("GIF", cutShort)}) {
        const QByteArray whole = Encoded(noise, format);
        QTest::addRow("%s cut to two thirds", format) << Entry::File << whole.left(whole.size() * 2 / 3) << 0 << reason;
        QTest::addRow("%s without its last 8 bytes", format) << Entry::File << whole.chopped(8) << 0 << reason;
    }

    // Cut inside its header, where Qt's JPEG plugin left the format of the picture unset, which
    // the loader then used; malloc's pattern made that a crash.
    const QByteArray jpeg = Encoded(noise, "JPEG");
    for (const auto &[marker, name] : {std::pair(quint8(0xDB), "quantisation table"), std::pair(quint8(0xC0), "frame header"),
                                       std::pair(quint8(0xC4), "Huffman table"), std::pair(quint8(0xDA), "scan header")}) {
        QTest::addRow("JPEG cut inside its %s", name) << Entry::File << JpegCutInside(jpeg, marker) << 0 << jpegCutShort;
    }
    QTest::newRow("JPEG of height 0") << Entry::File << JpegClaiming(jpeg, 64, 0) << 0
                                      << DamagedBecause(QStringLiteral("Empty JPEG image (DNL not supported)"));
    QByteArray bogusHuffman = jpeg;
    bogusHuffman[MarkerOffsets(jpeg, 0xC4).value(0) + 5] = char(0xFF); // codes of 1 bit: 255 of them
    QTest::newRow("JPEG with a bogus Huffman table") << Entry::File << bogusHuffman << 0
                                                     << DamagedBecause(QStringLiteral("Bogus Huffman table definition"));
    QTest::newRow("JPEG of 12 bits") << Entry::File << JpegWithFrameByte(jpeg, 4, 12) << 0
                                     << "it is a 12-bit JPEG picture; this program reads only 8-bit JPEG pictures.";
    QTest::newRow("JPEG of two colour components") << Entry::File << WrittenJpeg(Pattern({16, 8}), JpegForm::TwoComponents) << 0
                                                   << "it is a JPEG picture of 2 colour components; this program reads only JPEG "
                                                      "pictures of one (grey), three or four.";
    QTest::newRow("JPEG of eleven colour components")
        << Entry::File << JpegOfElevenComponents(WrittenJpeg(Pattern({16, 8}), JpegForm::Grey)) << 0
        << "it is a JPEG picture of 11 colour components; this program reads only JPEG pictures of one (grey), three or four.";
    QTest::newRow("JPEG lossless") << Entry::File << JpegWithFrameByte(jpeg, 1, char(0xC3)) << 0
                                   << "it is a lossless JPEG picture; this program reads only sequential and progressive "
                                      "JPEG pictures.";
    const QByteArray progressive = WrittenJpeg(Pattern({64, 48}), JpegForm::Progressive);
    QTest::newRow("JPEG progressive, cut after its first scan")
        << Entry::File << progressive.left(MarkerOffsets(progressive, 0xDA).value(1)) << 0 << jpegCutShort;
    // Its end marker right after the first scan: no data runs out, but the scans leave every
    // point coarse.
    QTest::newRow("JPEG progressive, ended after its first scan")
        << Entry::File << progressive.left(MarkerOffsets(progressive, 0xDA).value(1)).append("\xFF\xD9")
        << 0 << DamagedBecause(QStringLiteral("its scans end before its points are whole"));
    const QByteArray scanPerComponent = WrittenJpeg(Pattern({64, 48}), JpegForm::ScanPerComponent);
    QTest::newRow("JPEG of a scan for each component, cut after its luminance scan")
        << Entry::File << scanPerComponent.left(MarkerOffsets(scanPerComponent, 0xDA).value(1)) << 0 << jpegCutShort;
    // Its end marker right after the luminance scan: the colours' coefficients were never given.
    QTest::newRow("JPEG of a scan for each component, ended after its luminance scan")
        << Entry::File << scanPerComponent.left(MarkerOffsets(scanPerComponent, 0xDA).value(1)).append("\xFF\xD9") << 0
        << DamagedBecause(QStringLiteral("its scans end before its points are whole"));
    const QByteArray arithmetic = WrittenJpeg(Pattern({64, 48}), JpegForm::Arithmetic);
    QTest::newRow("JPEG arithmetic-coded, cut to two thirds")
        << Entry::File << arithmetic.left(arithmetic.size() * 2 / 3) << 0 << jpegCutShort;

    // libpng refuses a critical chunk whose CRC is wrong; the loader, points past the palette.
    QByteArray badCrc = Encoded(noise, "PNG");
    const qsizetype data = badCrc.indexOf("IDAT") + 4;
    const qsizetype crc = data + qFromBigEndian<quint32>(badCrc.constData() + data - 8);
    badCrc[crc] = char(badCrc[crc] ^ 0x01);
    QTest::newRow("PNG with a wrong CRC in its points") << Entry::File << badCrc << 0 << DamagedBecause(QStringLiteral("IDAT: CRC error"));
    QTest::newRow("PNG indexing past its palette") << Entry::File << PngIndexingPastItsPalette() << 0
                                                   << DamagedBecause(QStringLiteral("its points index colours past its palette"));

    // Qt's GIF decoder showed the points that the codes do not reach black, or, where the rows
    // are interlaced, as copies of the rows above them.
    const QString endsEarly = DamagedBecause(QStringLiteral("Image EOF detected before image complete"));
    QTest::newRow("GIF whose points end early") << Entry::File << GifEndingEarly(false) << 0 << endsEarly;
    QTest::newRow("interlaced GIF whose points end early") << Entry::File << GifEndingEarly(true) << 0 << endsEarly;
    // What giflib lets pass.
    const QImage small = Noise({4, 2});
    GifFile noTable = GifOf(small);
    noTable.screenColours.clear();
    QTest::newRow("GIF without a colour table") << Entry::File << Written(noTable) << 0
                                                << DamagedBecause(QStringLiteral("it has no colour table"));
    GifFile fewColours = GifOf(small);
    fewColours.screenColours = NoiseColours().first(2);
    QTest::newRow("GIF indexing past its colour table") << Entry::File << Written(fewColours) << 0
                                                        << DamagedBecause(QStringLiteral("its points index colours past its colour table"));
    for (const auto &[frame, tag] : {std::pair(QRect(1, 0, 4, 2), "GIF picture reaching past its screen"),
                                     std::pair(QRect(4, 0, 4, 2), "GIF picture wholly outside its screen")}) {
        GifFile outside = GifOf(small);
        outside.frame = frame;
        QTest::newRow(tag) << Entry::File << Written(outside) << 0
                           << DamagedBecause(QStringLiteral("its picture lies outside its logical screen"));
    }
    GifFile noPoints = GifOf(small);
    noPoints.frame = QRect(0, 0, 0, 2);
    noPoints.indices.clear();
    QTest::newRow("GIF picture of no points") << Entry::File << Written(noPoints) << 0
                                              << DamagedBecause(QStringLiteral("its picture has no points"));
    QTest::newRow("GIF with a code past its code table") << Entry::File << Written(GifFile{.screen = {4, 1}, .codes = CodesPastTheTable()})
                                                         << 0
                                                         << DamagedBecause(QStringLiteral("its compressed points hold a code past the code table"));

    // Bombs: each claims more points than the limit in a small file, and is refused for its
    // size before anything is allocated for them.
    QTest::newRow("PNG claiming 100000 x 100000") << Entry::File << PngClaiming(100000, 100000) << 0 << TooLarge(100000, 100000);
    // Within the pixel limit, but wider than the widest: the picture came out null, with no
    // reason at all, after libpng had taken 1.5 GB for its rows; and one row of 60 million
    // points, which Qt's pictures can hold, took libpng 1.2 GB.
    QTest::newRow("PNG claiming 70000000 x 1") << Entry::File << PngClaiming(70'000'000, 1) << 0
                                               << "the picture is too large: 70000000 x 1 pixels, wider than the limit of "
                                                  "65535 pixels.";
    QTest::newRow("PNG claiming 60000000 x 1") << Entry::File << PngClaiming(60'000'000, 1) << 0
                                               << "the picture is too large: 60000000 x 1 pixels, wider than the limit of "
                                                  "65535 pixels.";
    QTest::newRow("PNG claiming 2^31 - 1 x 2^31 - 1") << Entry::File << PngClaiming(0x7FFFFFFF, 0x7FFFFFFF) << 0
                                                       << TooLarge(0x7FFFFFFF, 0x7FFFFFFF);
    QTest::newRow("JPEG claiming 20000 x 20000") << Entry::File << JpegClaiming(jpeg, 20000, 20000) << 0 << TooLarge(20000, 20000);
    // Larger than libjpeg decodes at all.
    QTest::newRow("JPEG claiming 65535 x 65535") << Entry::File << JpegClaiming(jpeg, 65535, 65535) << 0 << TooLarge(65535, 65535);
    // Within the limit, but wider than libjpeg decodes.
    QTest::newRow("JPEG claiming 65535 x 8") << Entry::File << JpegClaiming(jpeg, 65535, 8) << 0
                                             << "it is a JPEG picture of 65535 x 8 pixels; this program reads only JPEG pictures "
                                                "of at most 65500 pixels a side.";
    // Qt's decoder checked the picture's size, and allocated the screen's.
    GifFile largeScreen = GifOf(Noise({16, 16}));
    largeScreen.screen = {14000, 14000};
    QTest::newRow("GIF of a 16 x 16 picture on a 14000 x 14000 screen") << Entry::File << Written(largeScreen) << 0
                                                                        << TooLarge(14000, 14000);
    GifFile largeFrame = GifOf(small);
    largeFrame.frame = QRect(0, 0, 20000, 20000);
    QTest::newRow("GIF of a 20000 x 20000 picture on a small screen") << Entry::File << Written(largeFrame) << 0
                                                                      << TooLarge(20000, 20000);
    GifFile wideScreen = GifOf(small);
    wideScreen.screen = {60000, 60000};
    QTest::newRow("GIF of a 60000 x 60000 screen") << Entry::File << Written(wideScreen) << 0 << TooLarge(60000, 60000);

    // Formats that the program does not read, each named, with the formats that it does.
    const QImage pattern = Pattern({8, 8});
    // Of two colours, its rows' padding cleared, which Qt's PBM writer reads.
    QImage twoColours(8, 8, QImage::Format_Mono);
    twoColours.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    twoColours.fill(0);
    for (int i = 0; i < 8; ++i)
        twoColours.setPixel(i, i, 1);
    // Qt for Windows carries Apache Tika's MIME definitions in place of freedesktop.org's
    // database, and they tell neither the XPM nor the SVG below by its content: their one XPM
    // signature, "/* XPM", is XBM's there, whose header does not parse.
#ifdef Q_OS_WIN
    const QString xpm = NotAPicture;
    const QString svg = NotAPicture;
#else
    const QString xpm = Named("image/x-xpixmap");
    const QString svg = Named("image/svg+xml");
#endif
    QTest::newRow("XPM") << Entry::File << Encoded(pattern, "XPM") << 0 << xpm;
    // Written by hand: Qt's XBM writer reads memory that it never set.
    QTest::newRow("XBM") << Entry::File
                         << QByteArray("#define line_width 8\n#define line_height 2\nstatic char line_bits[] = {\n  0x01, 0x02 };\n")
                         << 0 << Named("image/x-xbitmap");
    QTest::newRow("PBM") << Entry::File << Encoded(twoColours, "PBM") << 0 << Named("image/x-portable-bitmap");
    QTest::newRow("PGM") << Entry::File << Encoded(pattern.convertToFormat(QImage::Format_Grayscale8), "PGM") << 0
                         << Named("image/x-portable-graymap");
    QTest::newRow("PPM") << Entry::File << Encoded(pattern, "PPM") << 0 << Named("image/x-portable-pixmap");
    // An icon of one 14000 x 14000 PNG, which Qt's ICO reader decoded, having checked only the
    // icon directory's 256 x 256.
    const QByteArray icon = QByteArray("\0\0\1\0\1\0\0\0\0\0\1\0\x20\0", 14) + QByteArray(8, '\0') + PngClaiming(14000, 14000);
    QTest::newRow("ICO holding a large PNG") << Entry::File << icon << 0 << Named("image/vnd.microsoft.icon");
    QTest::newRow("SVG") << Entry::File << QByteArray("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n") << 0
                         << svg;
    QTest::newRow("WebP") << Entry::File << QByteArray("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0", 34)
                          << 0 << Named("image/webp");
    QTest::newRow("TIFF") << Entry::File << QByteArray("II*\0\x08\0\0\0\0\0", 10) << 0 << Named("image/tiff");
    // Netpbm and XBM headers are named only where they parse, with a comment where Netpbm
    // allows one; text that merely starts as they do is no picture.
    QTest::newRow("PGM with comments") << Entry::File << QByteArray("P2\n# made by hand\n2 # wide\n1\n255\n0 255\n") << 0
                                       << Named("image/x-portable-graymap");
    QTest::newRow("text starting with P1") << Entry::File << QByteArray("P1 is the first point of the agenda.\n") << 0
                                           << NotAPicture;
    QTest::newRow("text starting with P6 and a size") << Entry::File << QByteArray("P6 2 wide\n") << 0 << NotAPicture;
    QTest::newRow("C source starting with #define") << Entry::File << QByteArray("#define ANSWER 42\nint main() {}\n")
                                                    << 0 << NotAPicture;
    QTest::newRow("XBM header of two names") << Entry::File << QByteArray("#define a_width 8\n#define b_height 2\n") << 0
                                             << NotAPicture;
    QTest::newRow("XBM without its height") << Entry::File << QByteArray("#define line_width 8\nstatic char line_bits[];\n")
                                            << 0 << NotAPicture;

    // Each of these blocks an opening, or reads on without end; Windows has none of them.
    QTest::newRow("a pipe") << Entry::Pipe << QByteArray() << 0 << NotARegularFile;
    QTest::newRow("a link to /dev/zero") << Entry::LinkToZero << QByteArray() << 0 << NotARegularFile;
    QTest::newRow("a link to /dev/urandom") << Entry::LinkToRandom << QByteArray() << 0 << NotARegularFile;

    // 2000 x 2000 points take 16 MB as 32 bits each, whole or cut short; the file's own bytes
    // come on top.
    const QImage large = Pattern({2000, 2000});
    const QByteArray bitmap = Encoded(large, "BMP");
    QTest::newRow("a whole BMP in too little memory") << Entry::File << bitmap << 20 << NotEnoughMemory(16'000'000 + bitmap.size());
    const QByteArray cutBitmap = bitmap.left(bitmap.size() / 2);
    QTest::newRow("a BMP cut short in too little memory") << Entry::File << cutBitmap << 20
                                                          << NotEnoughMemory(16'000'000 + cutBitmap.size());
    for (const auto &[format, picture] : {std::pair("PNG", large), std::pair("JPEG", large), std::pair("GIF", Noise({2000, 2000}))}) {
        const QByteArray file = Encoded(picture, format);
        QTest::addRow("a whole %s in too little memory", format) << Entry::File << file << 12 << NotEnoughMemory(16'000'000 + file.size());
    }
}

void tst_PictureLoading::refusesInOneLineOfItsOwn()
{
    QFETCH(Entry, entry);
    QFETCH(QByteArray, content);
    QFETCH(int, memoryMiB);
    QFETCH(QString, reason);
#ifdef Q_OS_WIN
    if (entry != Entry::File)
        QSKIP("Windows has neither named pipes nor devices in its file system");
#endif
    if (memoryMiB > 0) {
        if (const QString weakness = MemoryLimitWeakness(); !weakness.isEmpty())
            QSKIP(qPrintable(weakness));
    }
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("image1.bmp"));
    if (entry == Entry::File)
        QCOMPARE(WrittenTo(directory, content), path);
    else if (entry == Entry::Pipe)
        QVERIFY(MakeNamedPipe(path));
    else
        QVERIFY(QFile::link(entry == Entry::LinkToZero ? QStringLiteral("/dev/zero") : QStringLiteral("/dev/urandom"), path));

    const ChildLoad child = LoadInChild(path, memoryMiB);

    QVERIFY2(child.ended, "the load crashed, or did not end");
    QCOMPARE(child.exitCode, 1);
    QCOMPARE(child.standardError, Failure(path, reason) + QLatin1Char('\n'));
    // In this process too, where Valgrind's memcheck, which follows no child, sees the load
    // (scripts/memcheck); but for a limit on memory, which only a child can have.
    if (memoryMiB == 0)
        QCOMPARE(LoadPicture(path).failure, Failure(path, reason));
}

void tst_PictureLoading::refusesFilesCutAnywhere_data()
{
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<QList<qsizetype>>("cuts"); // the lengths to cut the file to

    // Forty places from the first byte past the signature to the end, and each of the last
    // sixteen bytes. A PNG or a JPEG is whole with its end chunk or marker only; a GIF, with
    // the end of its first picture's data, which its last byte follows.
    const auto spread = [](const QByteArray &file, qsizetype from) {
        const qsizetype end = file.startsWith("GIF") ? file.size() - 1 : file.size();
        QList<qsizetype> cuts;
        for (int step = 0; step < 40; ++step)
            cuts.append(from + (end - from) * step / 40);
        for (qsizetype length = end - 16; length < end; ++length)
            cuts.append(length);
        return cuts;
    };
    const QImage noise = Noise({64, 48});
    for (const char *format : {"PNG", "JPEG", "GIF"}) {
        const QByteArray whole = Encoded(noise, format);
        QTest::newRow(format) << whole << spread(whole, 8);
    }
    GifFile interlaced = GifOf(noise);
    interlaced.interlaced = true;
    QTest::newRow("GIF interlaced") << Written(interlaced) << spread(Written(interlaced), 8);
    QTest::newRow("PNG interlaced") << InterlacedPng().first << spread(InterlacedPng().first, 8);
    // At the start of every scan but the first, at its end marker, and in between.
    const QByteArray progressive = WrittenJpeg(Pattern({64, 48}), JpegForm::Progressive);
    QList<qsizetype> scanStarts = MarkerOffsets(progressive, 0xDA).mid(1);
    QVERIFY(scanStarts.size() >= 8);
    scanStarts.append(progressive.size() - 2);
    QTest::newRow("JPEG progressive, at its scans") << progressive << scanStarts;
    QTest::newRow("JPEG progressive") << progressive << spread(progressive, 8);
}

void tst_PictureLoading::refusesFilesCutAnywhere()
{
    QFETCH(QByteArray, whole);
    QFETCH(QList<qsizetype>, cuts);
    QTemporaryDir directory;
    QVERIFY(LoadPicture(WrittenTo(directory, whole)).failure.isEmpty());

    for (const qsizetype length : cuts) {
        const QString path = WrittenTo(directory, whole.left(length));
        const LoadedPicture loaded = LoadPicture(path);
        QVERIFY2(loaded.picture.isNull() && loaded.failure.startsWith(FailureStart(path, QStringLiteral("the picture is damaged"))),
                 qPrintable(QStringLiteral("cut to %1 of %2 bytes: %3").arg(length).arg(whole.size()).arg(loaded.failure)));
    }
}

void tst_PictureLoading::judgesFilesWhateverTheLoggingRules_data()
{
    QTest::addColumn<QString>("rules");

    // Qt's JPEG plugin passed libjpeg's warnings on through Qt's logging, and the loader judged
    // a file by them: under these rules a cut file showed grey.
    QTest::newRow("all logging off") << QStringLiteral("*=false");
    QTest::newRow("Qt's picture decoders' logging off") << QStringLiteral("qt.gui.imageio=false");
}

void tst_PictureLoading::judgesFilesWhateverTheLoggingRules()
{
    QFETCH(QString, rules);
    QTemporaryDir directory;
    const QByteArray jpeg = Encoded(Noise({64, 48}), "JPEG");
    const QString path = WrittenTo(directory, jpeg.left(jpeg.size() * 2 / 3));

    const ChildLoad child = LoadInChild(path, 0, {QStringLiteral("QT_LOGGING_RULES=") + rules});

    QVERIFY(child.ended);
    QCOMPARE(child.exitCode, 1);
    QCOMPARE(child.standardError, Failure(path, DamagedBecause(QStringLiteral("Premature end of JPEG file"))) + QLatin1Char('\n'));
}

void tst_PictureLoading::survivesAFileThatShrinksWhileItLoads()
{
#ifdef Q_OS_WIN
    QSKIP("Windows does not let a file be shortened while another process has it open or mapped");
#endif
    // Run-length data that fills every row: the loader walked it in a mapping of the file, and
    // reading the mapping past the file's new end killed the program with SIGBUS.
    QByteArray bitmap("BM");
    constexpr int Width = 2000;
    constexpr int Height = 1000;
    QByteArray header(52, '\0');
    qToLittleEndian<quint32>(14 + 40 + 8, header.data() + 8);   // where the pixels start
    qToLittleEndian<quint32>(40, header.data() + 12);           // the information header
    qToLittleEndian<qint32>(Width, header.data() + 16);
    qToLittleEndian<qint32>(Height, header.data() + 20);
    qToLittleEndian<quint16>(1, header.data() + 24);            // planes
    qToLittleEndian<quint16>(8, header.data() + 26);            // bits a point
    qToLittleEndian<quint32>(1, header.data() + 28);            // RLE8
    qToLittleEndian<quint32>(2, header.data() + 44);            // colours
    bitmap += header + QByteArray("\0\0\0\0\xff\xff\xff\0", 8);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; x += 2)
            bitmap.append(1, char(1)).append(char(x / 2 % 2)); // runs of one point
        bitmap.append("\0\0", 2);
    }
    bitmap.append("\0\1", 2);
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, bitmap);
    QVERIFY(LoadPicture(path).failure.isEmpty());

    // The child loads the file again and again while this process cuts it short and writes it
    // whole again; every load either shows the picture or refuses it, and the child ends well.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load-repeatedly"), path, QStringLiteral("40")});
    QVERIFY(child.waitForStarted());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDeadlineTimer deadline(60'000);
    while (child.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        file.resize(bitmap.size() / 3);
        file.seek(0);
        file.write(bitmap);
        file.flush();
        child.waitForFinished(1);
    }
    QVERIFY2(child.state() == QProcess::NotRunning, "the loads did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        QVERIFY2(line.isEmpty() || line == "loaded" || line.startsWith("Cannot load the picture "), line.constData());
    }
}

void tst_PictureLoading::qtShowsJpegAndGifCutShortAsRead_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("warning"); // what the decoder says, if anything

    QTest::newRow("JPEG") << QByteArray("JPEG") << QByteArray("Corrupt JPEG data: premature end of data segment");
    QTest::newRow("GIF") << QByteArray("GIF") << QByteArray();
}

void tst_PictureLoading::qtShowsJpegAndGifCutShortAsRead()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, warning);
    const QImage noise = Noise({64, 48});
    const QByteArray whole = Encoded(noise, format.constData());
    QByteArray cut = whole.left(whole.size() * 2 / 3);
    QBuffer buffer(&cut);
    QImageReader reader(&buffer);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.constData());

    // The loader reads these formats with their own libraries, not with Qt's readers, because
    // Qt reports such files as read, with the points that they lack made up, grey (JPEG) or
    // black (this opaque GIF).
    const QImage shown = reader.read();
    QCOMPARE(shown.size(), noise.size());
    const QImage expected = QImage::fromData(whole).convertToFormat(QImage::Format_RGB32);
    const QImage bottomRow = shown.convertToFormat(QImage::Format_RGB32).copy(0, noise.height() - 1, noise.width(), 1);
    QVERIFY(bottomRow != expected.copy(0, noise.height() - 1, noise.width(), 1));
}

void tst_PictureLoading::qtShowsSixteenBitPngWithATransparentColourWrong()
{
    const auto [file, expected] = SixteenBitRgbWithTransparentColour();

    // The loader reads PNG with libpng itself, not with Qt's reader, because this is how Qt 6.4
    // shows such a file; once Qt shows it right, its reader could serve again.
    QVERIFY(QtDecoded(file) != expected);
}

int main(int argc, char *argv[])
{
    // The child loads as the program does, with a GUI application running.
    if (argc == 4 && qstrcmp(argv[1], "--load-in-child") == 0) {
        QGuiApplication app(argc, argv);
        return LoadAndSay(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    if (argc == 3 && qstrcmp(argv[1], "--write-corpus") == 0) {
        QGuiApplication app(argc, argv);
        return WriteCorpus(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 4 && qstrcmp(argv[1], "--load-repeatedly") == 0) {
        QGuiApplication app(argc, argv);
        for (int load = 0; load < QByteArray(argv[3]).toInt(); ++load) {
            const LoadedPicture loaded = LoadPicture(QString::fromLocal8Bit(argv[2]));
            std::printf("%s\n", loaded.picture.isNull() ? qPrintable(loaded.failure) : "loaded");
        }
        return 0;
    }
    QApplication app(argc, argv);
    tst_PictureLoading test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pictureloading.moc"
