#include <pictureloading.h>

#include <QBuffer>
#include <QtEndian>
#include <QFile>
#include <QHash>
#include <QApplication>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "loadingsupport.h"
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

// 256 colours, none of them black, which stands for the points that a file does not define.
QList<QRgb> NoiseColours()
{
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours.append(qRgb(1 + (i * 53) % 255, (90 + i * 29) % 256, (160 + i * 71) % 256));
    return colours;
}

// A picture of random points drawn from NoiseColours(), which no decoder can guess from
// its neighbours, so that any point made up or copied from elsewhere shows.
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

enum class GifCompression { None, Lzw };

// A GIF file of a picture of colour indices, written here because Qt writes no GIF. Not
// compressed, the codes of 9 bits each stand for one point, with a clear code often enough
// that the decoder's code table never grows past 9 bits. Compressed as encoders do it, each
// code stands for the longest run of points that the table holds, and the table takes that
// run and the point after it, the codes growing up to 12 bits and the table starting afresh
// once it is full.
QByteArray GifOf(const QImage &indexed, GifCompression compression = GifCompression::None)
{
    constexpr int ClearCode = 256;
    constexpr int EndCode = 257;
    constexpr int PointsBetweenClears = 250;
    const auto put16 = [](QByteArray &bytes, int value) { bytes.append(char(value & 0xFF)).append(char(value >> 8)); };

    QByteArray file("GIF89a");
    put16(file, indexed.width());
    put16(file, indexed.height());
    file.append(char(0xF7)).append('\0').append('\0'); // a colour table of 256, background 0
    for (const QRgb colour : indexed.colorTable())
        file.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    file.append(char(0x2C));
    put16(file, 0);
    put16(file, 0);
    put16(file, indexed.width());
    put16(file, indexed.height());
    file.append('\0'); // no colour table of its own, not interlaced
    file.append(char(8)); // codes start at 9 bits for 8-bit indices

    QByteArray codes;
    quint32 pending = 0;
    int pendingBits = 0;
    int codeBits = 9;
    const auto put = [&](int code) {
        pending |= quint32(code) << pendingBits;
        for (pendingBits += codeBits; pendingBits >= 8; pendingBits -= 8) {
            codes.append(char(pending & 0xFF));
            pending >>= 8;
        }
    };
    QList<int> indices;
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x)
            indices.append(indexed.pixelIndex(x, y));
    }
    if (compression == GifCompression::None) {
        for (qsizetype point = 0; point < indices.size(); ++point) {
            if (point % PointsBetweenClears == 0)
                put(ClearCode);
            put(indices[point]);
        }
    } else {
        constexpr int TableSize = 4096;
        QHash<quint32, int> table; // a run's code and the index after it, the code of both
        int nextCode = EndCode + 1;
        put(ClearCode);
        int run = indices.first();
        for (qsizetype point = 1; point < indices.size(); ++point) {
            const quint32 longer = quint32(run) << 8 | quint32(indices[point]);
            if (const auto found = table.constFind(longer); found != table.cend()) {
                run = *found;
                continue;
            }
            put(run);
            table.insert(longer, nextCode++);
            // The decoder builds the same table a code later, so its codes grow a code later.
            if (nextCode - 1 == 1 << codeBits && codeBits < 12)
                ++codeBits;
            if (nextCode == TableSize) {
                put(ClearCode);
                table.clear();
                nextCode = EndCode + 1;
                codeBits = 9;
            }
            run = indices[point];
        }
        put(run);
        // The decoder takes one more code into its table for the last run before the end code.
        if (nextCode == 1 << codeBits && codeBits < 12)
            ++codeBits;
    }
    put(EndCode);
    if (pendingBits > 0)
        codes.append(char(pending));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        file.append(char(block.size())).append(block);
    }
    file.append('\0').append(char(0x3B)); // the end of the picture's data, and of the file
    return file;
}

// A GIF file whose compressed points end before its picture does, in blocks that are all
// whole: the points of a 64 x 32 picture under the description of a 64 x 48 one.
QByteArray GifEndingEarly(bool interlaced)
{
    QByteArray file = GifOf(Noise({64, 32}));
    constexpr int ScreenHeight = 8;
    constexpr int Picture = 6 + 7 + 3 * 256; // past the signature, the screen and its colours
    constexpr int PictureHeight = Picture + 7;
    constexpr int PictureFlags = Picture + 9;
    file[ScreenHeight] = char(48);
    file[PictureHeight] = char(48);
    if (interlaced)
        file[PictureFlags] = char(0x40);
    return file;
}

// The picture in a file of the format: Qt's own encoder, or for GIF the one above.
QByteArray Encoded(const QImage &picture, const char *format)
{
    if (qstrcmp(format, "GIF") == 0)
        return GifOf(picture);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

const QString NotARegularFile = QStringLiteral("it is not a regular file (but a device, a pipe or a socket).");

QString NotEnoughMemory(int megabytes)
{
    return QStringLiteral("there is not enough memory to load it (about %1 MB needed).").arg(megabytes);
}

// What a child process that loads a file writes, on standard error as the program does and
// on standard output, and how it ends.
struct ChildLoad
{
    bool ended = false;
    int exitCode = -1;
    QString standardError;
    QString standardOutput;
};

// Loads path in a child process that runs this test program, with its address space allowed
// to grow by no more than memoryMiB beyond what it holds then, unless that is 0.
ChildLoad LoadInChild(const QString &path, int memoryMiB = 0)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Under AddressSanitizer, an allocation that the limit refuses returns null as it does
    // without it, instead of ending the child.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":allocator_may_return_null=1"));
    // Qt warns on standard error without a runtime directory of the user's own.
    const QTemporaryDir runtimeDirectory;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--load-in-child"), path, QString::number(memoryMiB)});
    // A bound on waiting, so that a child blocked on opening a pipe fails the test instead of
    // stalling it.
    ChildLoad load;
    load.ended = child.waitForFinished(60'000) && child.exitStatus() == QProcess::NormalExit;
    if (!load.ended)
        child.kill();
    child.waitForFinished();
    load.exitCode = child.exitCode();
    load.standardError = QString::fromLocal8Bit(child.readAllStandardError());
    load.standardOutput = QString::fromLocal8Bit(child.readAllStandardOutput());
    return load;
}

qint64 AddressSpaceBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The child: loads the file as the program does at start, the reason of a failure on
// standard error, the size of a picture on standard output.
int LoadAndSay(const QString &path, int memoryMiB)
{
    if (memoryMiB > 0) {
        const rlim_t limit = rlim_t(AddressSpaceBytes() + (qint64(memoryMiB) << 20));
        const rlimit addressSpace{limit, limit};
        if (setrlimit(RLIMIT_AS, &addressSpace) != 0)
            return 2;
    }
    const LoadedPicture loaded = LoadPicture(path);
    if (loaded.picture.isNull()) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.failure));
        return 1;
    }
    std::printf("%dx%d\n", loaded.picture.width(), loaded.picture.height());
    return 0;
}

enum class Entry { File, Pipe, LinkToZero, LinkToRandom };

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
    void qtShowsJpegAndGifCutShortAsRead_data();
    void qtShowsJpegAndGifCutShortAsRead();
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
    QTest::newRow("text") << QByteArray("not a picture\n")
                          << "it is not a picture that this program can read (only the file's "
                             "content counts, not its name).";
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
    if (::access(qPrintable(path), R_OK) == 0)
        QSKIP("running with the right to read every file (as root), so no file is unreadable");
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
    QTest::newRow("GIF") << Encoded(noise, "GIF") << noise;
    // Large enough for the code table to fill and start afresh.
    const QImage largerNoise = Noise({160, 120});
    QTest::newRow("GIF compressed") << GifOf(largerNoise, GifCompression::Lzw) << largerNoise;
    const QImage stripes = Stripes({160, 120});
    QTest::newRow("GIF compressed, of long runs") << GifOf(stripes, GifCompression::Lzw) << stripes;
    // JPEG changes the points it stores; what Qt decodes of a whole file is what shows.
    const QByteArray jpeg = Encoded(noise, "JPEG");
    QTest::newRow("JPEG") << jpeg << QImage::fromData(jpeg);
}

void tst_PictureLoading::showsWholePicturesOfEveryFormat()
{
    QFETCH(QByteArray, content);
    QFETCH(QImage, expected);
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, content);

    const LoadedPicture loaded = LoadPicture(path);

    QCOMPARE(loaded.failure, QString());
    QCOMPARE(loaded.picture.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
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

    // Cut inside the points and just before their end: Qt's JPEG decoder shows the points
    // that the file lacks grey, its GIF decoder (for this opaque one) black, and libpng says
    // "Read Error" on standard error.
    const QImage noise = Noise({64, 48});
    for (const QByteArray format : {"JPEG", "PNG", "GIF"}) {
        const QByteArray whole = Encoded(noise, format.constData());
        QTest::addRow("%s cut to two thirds", format.constData())
            << Entry::File << whole.left(whole.size() * 2 / 3) << 0 << Damaged;
        QTest::addRow("%s without its last 8 bytes", format.constData()) << Entry::File << whole.chopped(8) << 0 << Damaged;
    }

    // Qt's GIF decoder shows the points that the codes do not reach black, or, where the rows
    // are interlaced, as copies of the rows above them.
    QTest::newRow("GIF whose points end early") << Entry::File << GifEndingEarly(false) << 0 << Damaged;
    QTest::newRow("interlaced GIF whose points end early") << Entry::File << GifEndingEarly(true) << 0 << Damaged;

    // Each of these blocks an opening, or reads on without end.
    QTest::newRow("a pipe") << Entry::Pipe << QByteArray() << 0 << NotARegularFile;
    QTest::newRow("a link to /dev/zero") << Entry::LinkToZero << QByteArray() << 0 << NotARegularFile;
    QTest::newRow("a link to /dev/urandom") << Entry::LinkToRandom << QByteArray() << 0 << NotARegularFile;

    // 2000 x 2000 points take 16 MB as 32 bits each: once for a file that holds every point,
    // twice for one that does not, to find the points it lacks.
    const QImage pattern = Pattern({2000, 2000});
    const QByteArray bitmap = Encoded(pattern, "BMP");
    QTest::newRow("a whole BMP in too little memory") << Entry::File << bitmap << 8 << NotEnoughMemory(16);
    QTest::newRow("a BMP cut short in too little memory") << Entry::File << bitmap.left(bitmap.size() / 2) << 8
                                                          << NotEnoughMemory(32);
    // Each of these decodes into 32 bits a point; the PNG and JPEG decoders give that format
    // before decoding, the GIF decoder does not.
    for (const auto &[format, picture] :
         {std::pair("PNG", pattern), std::pair("JPEG", pattern), std::pair("GIF", Noise({2000, 2000}))}) {
        QTest::addRow("a whole %s in too little memory", format) << Entry::File << Encoded(picture, format) << 8
                                                                 << NotEnoughMemory(16);
    }
}

void tst_PictureLoading::refusesInOneLineOfItsOwn()
{
    QFETCH(Entry, entry);
    QFETCH(QByteArray, content);
    QFETCH(int, memoryMiB);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("image1.bmp"));
    if (entry == Entry::File)
        QCOMPARE(WrittenTo(directory, content), path);
    else if (entry == Entry::Pipe)
        QCOMPARE(::mkfifo(qPrintable(path), 0600), 0);
    else
        QVERIFY(QFile::link(entry == Entry::LinkToZero ? QStringLiteral("/dev/zero") : QStringLiteral("/dev/urandom"), path));

    const ChildLoad child = LoadInChild(path, memoryMiB);

    QVERIFY2(child.ended, "the load did not end");
    QCOMPARE(child.exitCode, 1);
    QCOMPARE(child.standardError, Failure(path, reason) + QLatin1Char('\n'));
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

    // The loader refuses these files itself only because Qt reports them as read, with the
    // points that they lack made up, grey (JPEG) or black (this opaque GIF); were Qt to refuse
    // them, the loader's own checks would no longer be needed.
    const QImage shown = reader.read();
    QCOMPARE(shown.size(), noise.size());
    const QImage expected = QImage::fromData(whole).convertToFormat(QImage::Format_RGB32);
    const QImage bottomRow = shown.convertToFormat(QImage::Format_RGB32).copy(0, noise.height() - 1, noise.width(), 1);
    QVERIFY(bottomRow != expected.copy(0, noise.height() - 1, noise.width(), 1));
}

int main(int argc, char *argv[])
{
    // The child loads as the program does, with a GUI application running.
    if (argc == 4 && qstrcmp(argv[1], "--load-in-child") == 0) {
        QGuiApplication app(argc, argv);
        return LoadAndSay(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QApplication app(argc, argv);
    tst_PictureLoading test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pictureloading.moc"
