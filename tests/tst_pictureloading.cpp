#include <pictureloading.h>

#include <QBuffer>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "testsupport.h"

namespace {

QByteArray Encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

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

} // namespace

class tst_PictureLoading : public QObject
{
    Q_OBJECT

private slots:
    void loadsByContentNotByName_data();
    void loadsByContentNotByName();
    void saysWhyAPictureCannotBeLoaded_data();
    void saysWhyAPictureCannotBeLoaded();
    void saysWhenAFileCannotBeRead();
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
    QTest::newRow("damaged") << QByteArray("BM").append(QByteArray(100, '\x7f'))
                             << "the picture is damaged (cut short or inconsistent).";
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
    QCOMPARE(loaded.failure, QStringLiteral("Cannot load the picture %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

void tst_PictureLoading::saysWhenAFileCannotBeRead()
{
    QTemporaryDir directory;
    const LoadedPicture ofDirectory = LoadPicture(directory.path());
    QCOMPARE(ofDirectory.failure, QStringLiteral("Cannot load the picture %1: it is a directory, not a file.").arg(directory.path()));

    const QString path = directory.filePath(QStringLiteral("image1.bmp"));
    QVERIFY(Pattern({3, 3}).save(path, "BMP"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    if (::access(qPrintable(path), R_OK) == 0)
        QSKIP("running with the right to read every file (as root), so no file is unreadable");
    const LoadedPicture unreadable = LoadPicture(path);
    QCOMPARE(unreadable.failure, QStringLiteral("Cannot load the picture %1: the file cannot be read (permission denied).").arg(path));
}

QTEST_MAIN(tst_PictureLoading)
#include "tst_pictureloading.moc"
