// Files made to make a decoder work or allocate far beyond the picture that they make: chunks
// that claim gigabytes, text chunks that decompress to hundreds of megabytes, JPEG scans and
// GIF clear codes by the hundred. What the points do not need is skipped unread, and a file
// whose work or memory would pass a limit is refused from what it says before either is spent,
// with the reason that it deserves (damaged, or too large and why), on every release of the
// formats' libraries alike. What encoders write still loads. Loads whose
// memory counts run in a child process, under a limit or with their peak measured.
#include <picturelimits.h>
#include <pictureloading.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>

#include "formatfixtures.h"
#include "loadingsupport.h"
#include "systemcalls.h"
#include "testsupport.h"

namespace {

QByteArray Big32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray Big16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The signature and header of a 4 x 3 RGB PNG of 8-bit channels.
QByteArray PngStart()
{
    const QByteArray header = Big32(4) + Big32(3) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n") + PngChunk("IHDR", header);
}

// A 4 x 3 PNG with a chunk of the type that claims 2^31 - 1 bytes, the most that PNG allows,
// and holds none: the file ends after its header.
QByteArray PngClaimingTwoGigabytes(const char *type)
{
    return PngStart() + Big32(0x7FFF'FFFF) + QByteArray(type);
}

// The zTXt chunk of a text of length bytes, compressed with zlib (what qCompress gives past
// its own four bytes of length).
QByteArray CompressedText(qsizetype length)
{
    return PngChunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray(length, 'a'), 9).sliced(4));
}

// A whole PNG of Pattern({4, 3}) with chunks put between its header and its points.
QByteArray PngWith(const QByteArray &chunks)
{
    const QByteArray whole = QtEncoded(Pattern({4, 3}), "PNG");
    const qsizetype headerEnd = 8 + 25; // the signature and the header chunk
    return whole.first(headerEnd) + chunks + whole.sliced(headerEnd);
}

// The header of a JPEG file up to its first scan's header, and its end marker: no table and
// no compressed points, which libjpeg reads only once it decodes. The frame of this marker
// (0xC0 to 0xCF), with samples of the precision, and components of 1 x 1 sampling each.
QByteArray JpegHeader(quint8 frameMarker, int precision, int width, int height, int components)
{
    QByteArray frame = QByteArray(1, char(precision)) + Big16(quint16(height)) + Big16(quint16(width))
                       + QByteArray(1, char(components));
    QByteArray scan(1, char(components));
    for (int component = 1; component <= components; ++component) {
        frame += QByteArray(1, char(component)) + QByteArray("\x11\x00", 2);
        scan += QByteArray(1, char(component)) + QByteArray(1, '\0');
    }
    scan += QByteArray("\x00\x00\x00", 3); // the DC coefficients, to their full precision
    const auto segment = [](quint8 marker, const QByteArray &data) {
        return QByteArray(1, char(0xFF)) + QByteArray(1, char(marker)) + Big16(quint16(data.size() + 2)) + data;
    };
    return QByteArray("\xFF\xD8", 2) + segment(frameMarker, frame) + segment(0xDA, scan) + QByteArray("\xFF\xD9", 2);
}

// The codes of a picture of points points, each of index 1, as an encoder without compression
// writes them, with a clear code every 250 codes so that the codes stay 9 bits long, after
// extraClears clear codes in a row.
QList<int> CodesWithClears(int points, int extraClears)
{
    QList<int> codes(extraClears, 256);
    for (int point = 0; point < points; ++point) {
        if (point % 250 == 0)
            codes.append(256);
        codes.append(1);
    }
    codes.append(257);
    return codes;
}

QString TooLarge(const QString &why)
{
    return QStringLiteral("the picture is too large: %1.").arg(why);
}

QString DamagedBecause(const QString &detail)
{
    return QStringLiteral("the picture is damaged (cut short or inconsistent): %1.").arg(detail);
}

// The child: loads the file as the program does at start; the reason of a failure on standard
// error, or on standard output the size of the picture and how much the peak of the memory
// that the process held grew while it loaded.
int LoadAndSay(const QString &path, int memoryMiB)
{
    if (memoryMiB > 0 && !LimitMemoryGrowth(qint64(memoryMiB) << 20))
        return 2;
    const qint64 peakBefore = PeakResidentBytes();
    const LoadedPicture loaded = LoadPicture(path);
    if (loaded.picture.isNull()) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.failure));
        return 1;
    }
    std::printf("%dx%d %lld\n", loaded.picture.width(), loaded.picture.height(),
                static_cast<long long>(PeakResidentBytes() - peakBefore));
    return 0;
}

} // namespace

class tst_FormatBombs : public QObject
{
    Q_OBJECT

private slots:
    void refusesBeforeTheWork_data();
    void refusesBeforeTheWork();
    void loadsWhatEncodersWrite_data();
    void loadsWhatEncodersWrite();
    void skipsChunksThatThePointsDoNotNeed();
    void staysWithinItsMemoryBound_data();
    void staysWithinItsMemoryBound();
};

void tst_FormatBombs::refusesBeforeTheWork_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("memoryMiB"); // the most the load may take; 0 for no limit
    QTest::addColumn<QString>("reason");

    // libpng 1.6.39 allocated and cleared the 2 GB that each text chunk and suggested palette
    // claims, and under a limit said that there was not enough memory; every chunk that the
    // points do not need is skipped unread, on every release, so the file merely ends early.
    for (const char *type : {"zTXt", "tEXt", "iTXt", "sPLT", "iCCP", "prVt", "IDAT"}) {
        QTest::addRow("PNG with a %s chunk claiming 2 GB", type)
            << PngClaimingTwoGigabytes(type) << 64 << DamagedBecause(QStringLiteral("the file ends early"));
    }

    // Each AC coefficient in a scan of its own: the decoder went over every block 64 times.
    QTest::newRow("JPEG of 190 scans")
        << WrittenJpeg(Pattern({64, 48}), JpegForm::ScanPerCoefficient) << 0
        << TooLarge(QStringLiteral("a JPEG picture of 64 x 48 pixels in 190 scans, which go over its points 64 times, "
                                   "more than the limit of 16"));
    // 137 bytes that took 1.19 GB before libjpeg found the tables missing: the picture and two
    // bytes a sample of each component.
    QTest::newRow("JPEG progressive of 100 million points in 4 components")
        << JpegHeader(0xC2, 8, 10000, 10000, 4) << 64
        << TooLarge(QStringLiteral("a JPEG picture of 10000 x 10000 pixels in 4 colour components and several scans, whose "
                                   "decoding takes 1200 MB, more than the limit of 968 MB"));
    // libjpeg-turbo 3.1 decodes lossless frames and 12-bit samples; 2.1 neither.
    const QString onlyThose = QStringLiteral("; this program reads only sequential and progressive JPEG pictures.");
    QTest::newRow("JPEG lossless grey") << JpegHeader(0xC3, 8, 16, 8, 1) << 0
                                        << QStringLiteral("it is a lossless JPEG picture") + onlyThose;
    QTest::newRow("JPEG lossless RGB") << JpegHeader(0xC3, 8, 16, 8, 3) << 0
                                       << QStringLiteral("it is a lossless JPEG picture") + onlyThose;
    QTest::newRow("JPEG lossless arithmetic") << JpegHeader(0xCB, 8, 16, 8, 3) << 0
                                              << QStringLiteral("it is a lossless JPEG picture") + onlyThose;
    for (const quint8 marker : {0xC5, 0xC6, 0xC7, 0xCD, 0xCE, 0xCF}) {
        QTest::addRow("JPEG hierarchical, frame 0x%X", marker)
            << JpegHeader(marker, 8, 16, 8, 3) << 0 << QStringLiteral("it is a hierarchical JPEG picture") + onlyThose;
    }
    for (const auto &[marker, precision] : {std::pair(0xC0, 12), std::pair(0xC1, 12), std::pair(0xC2, 12)}) {
        QTest::addRow("JPEG of %d bits, frame 0x%X", precision, marker)
            << JpegHeader(quint8(marker), precision, 16, 8, 3) << 0
            << QStringLiteral("it is a %1-bit JPEG picture; this program reads only 8-bit JPEG pictures.").arg(precision);
    }

    // giflib set the 4096 entries of its code table at each clear code, about a second for a
    // megabyte of them.
    QTest::newRow("GIF of clear codes")
        << Written(GifFile{.screen = {100, 100}, .codes = CodesWithClears(10'000, 200)}) << 0
        << TooLarge(QStringLiteral("a GIF picture of 100 x 100 pixels whose compressed points clear the code table 240 times, "
                                   "which takes as long as going over its points 100 times, more than the limit of 40"));
}

void tst_FormatBombs::refusesBeforeTheWork()
{
    QFETCH(QByteArray, content);
    QFETCH(int, memoryMiB);
    QFETCH(QString, reason);
    if (memoryMiB > 0) {
        if (const QString weakness = MemoryLimitWeakness(); !weakness.isEmpty())
            QSKIP(qPrintable(weakness));
    }
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, content);
    QVERIFY(!path.isEmpty());

    const ChildLoad child = LoadInChild(path, memoryMiB);

    QVERIFY2(child.ended, "the load crashed, or did not end");
    QCOMPARE(child.standardError, Failure(path, reason) + QLatin1Char('\n'));
    QCOMPARE(child.exitCode, 1);
}

void tst_FormatBombs::loadsWhatEncodersWrite_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");

    // libjpeg's own progression goes over its luma blocks six times, its chroma four.
    const QImage pattern = Pattern({64, 48});
    QTest::newRow("JPEG progressive as libjpeg writes it") << WrittenJpeg(pattern, JpegForm::Progressive) << pattern.size();
    // A clear code every 250 codes, as a GIF without compression of 8-bit indices has them.
    QTest::newRow("GIF without compression")
        << Written(GifFile{.screen = {100, 100}, .codes = CodesWithClears(10'000, 0)}) << QSize(100, 100);
    // More than the 8 MB that libpng 1.6.39 allocates for a chunk, which it warned of; a chunk
    // skipped unread may hold any length.
    QTest::newRow("PNG with a text chunk of 9 MB")
        << PngWith(PngChunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(9'000'000, 'a'))) << QSize(4, 3);
}

void tst_FormatBombs::loadsWhatEncodersWrite()
{
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, content);
    QVERIFY(!path.isEmpty());

    const LoadedPicture loaded = LoadPicture(path);

    QCOMPARE(loaded.failure, QString());
    QCOMPARE(loaded.picture.size(), size);
}

// Twenty text chunks of 7 MB each, compressed to a few kilobytes: libpng decompressed and
// kept them all, 140 MB for a picture of 4 x 3 points.
void tst_FormatBombs::skipsChunksThatThePointsDoNotNeed()
{
    QByteArray chunks;
    for (int chunk = 0; chunk < 20; ++chunk)
        chunks += CompressedText(7'000'000);
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, PngWith(chunks));
    QVERIFY(!path.isEmpty());

    const ChildLoad child = LoadInChild(path, 0);

    QVERIFY2(child.ended, "the load crashed, or did not end");
    QCOMPARE(child.standardError, QString());
    const QStringList said = child.standardOutput.trimmed().split(QLatin1Char(' '));
    QCOMPARE(said.value(0), QStringLiteral("4x3"));
    const qint64 peakGrowth = said.value(1).toLongLong();
    if (PeakResidentBytes() < 0)
        QSKIP("this system does not tell the peak of a process's memory");
    QVERIFY2(peakGrowth < DecoderWorkingBytes, qPrintable(QStringLiteral("the load took %1 bytes").arg(peakGrowth)));
}

// A load takes no more than the picture (four bytes a point), the file's bytes, what the
// decoding cannot do without (the coefficients of a JPEG of several scans, two bytes a
// sample), and 32 MB for the libraries' rows and tables.
void tst_FormatBombs::staysWithinItsMemoryBound_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("keptBytes"); // what the decoding cannot do without

    const QSize size(2000, 1500);
    const QImage pattern = Pattern(size);
    const qint64 points = qint64(size.width()) * size.height();
    // libjpeg's colour files subsample their chroma 2 x 2: a sample of luma a point, and two of
    // chroma for four points.
    QTest::newRow("JPEG progressive") << WrittenJpeg(pattern, JpegForm::Progressive) << size << 2 * points * 3 / 2;
    QTest::newRow("JPEG of a scan for each component")
        << WrittenJpeg(pattern, JpegForm::ScanPerComponent) << size << 2 * points * 3 / 2;
    QTest::newRow("JPEG baseline") << WrittenJpeg(pattern, JpegForm::Baseline) << size << qint64(0);
    QTest::newRow("PNG") << QtEncoded(pattern, "PNG") << size << qint64(0);
    QTest::newRow("GIF") << Written(GifOf(pattern.convertToFormat(QImage::Format_Indexed8, NoiseColours()))) << size << qint64(0);
}

void tst_FormatBombs::staysWithinItsMemoryBound()
{
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(qint64, keptBytes);
    if (const QString weakness = MemoryLimitWeakness(); !weakness.isEmpty())
        QSKIP(qPrintable(weakness));
    QTemporaryDir directory;
    const QString path = WrittenTo(directory, content);
    QVERIFY(!path.isEmpty());
    const qint64 boundBytes = 4 * qint64(size.width()) * size.height() + content.size() + keptBytes + DecoderWorkingBytes;

    const ChildLoad child = LoadInChild(path, int((boundBytes + (1 << 20) - 1) >> 20));

    QVERIFY2(child.ended, "the load crashed, or did not end");
    QCOMPARE(child.standardError, QString());
    QCOMPARE(child.standardOutput.section(QLatin1Char(' '), 0, 0), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--load-in-child") == 0) {
        QGuiApplication app(argc, argv);
        return LoadAndSay(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QGuiApplication app(argc, argv);
    tst_FormatBombs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_formatbombs.moc"
