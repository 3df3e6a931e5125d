// What a plain program does to show a picture file: one decode by the format's library, then
// a window of the size given on the command line with the picture in a picture box, as the
// program's main window shows its first picture. The program's loading is set against it.
// A BMP is decoded with Qt's QImageReader, a PNG with libpng's simplified reader, a JPEG with
// libjpeg. With --from-memory the file is first read whole into fresh memory and decoded from
// there, as the program reads it (the reference that the program is held to); without it, each
// library reads the file as it decodes (shown beside it, for information).
//
//   plain_loader [--from-memory] PICTURE WIDTH HEIGHT
#include <controlsetup.h>
#include <picturebox.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QWidget>

#include <bit>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace {

// Where a decode reads the file from: its path, or its bytes read whole beforehand.
struct Source
{
    QString path;
    QByteArray bytes; // empty when the library reads the file itself
    bool inMemory() const { return !bytes.isEmpty(); }
};

QImage DecodedPng(const Source &source)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    const bool begun = source.inMemory()
                           ? png_image_begin_read_from_memory(&png, source.bytes.constData(), std::size_t(source.bytes.size()))
                           : png_image_begin_read_from_file(&png, qPrintable(source.path));
    if (!begun)
        return QImage();
    const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
    png.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage picture(int(png.width), int(png.height), QImage::Format_ARGB32);
    if (picture.isNull() || !png_image_finish_read(&png, nullptr, picture.bits(), int(picture.bytesPerLine()), nullptr))
        return QImage();
    // Opaque points, which the picture box shows as they are, as it does the program's.
    if (!alpha)
        picture.reinterpretAsFormat(QImage::Format_RGB32);
    return picture;
}

// libjpeg's default error handling, which ends the program on an error.
QImage DecodedJpeg(const Source &source)
{
    std::FILE *file = nullptr;
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    if (source.inMemory()) {
        jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char *>(source.bytes.constData()),
                     static_cast<unsigned long>(source.bytes.size()));
    } else {
        file = std::fopen(qPrintable(source.path), "rb");
        if (!file) {
            jpeg_destroy_decompress(&decoder);
            return QImage();
        }
        jpeg_stdio_src(&decoder, file);
    }
    jpeg_read_header(&decoder, TRUE);
    decoder.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&decoder);
    QImage picture(int(decoder.output_width), int(decoder.output_height), QImage::Format_RGB32);
    while (!picture.isNull() && decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = picture.scanLine(int(decoder.output_scanline));
        jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    if (file)
        std::fclose(file);
    return picture;
}

QImage DecodedBitmap(const Source &source)
{
    if (!source.inMemory())
        return QImageReader(source.path).read();
    QBuffer buffer;
    buffer.setData(source.bytes);
    return QImageReader(&buffer).read();
}

QImage Decoded(const Source &source)
{
    QByteArray signature = source.bytes.left(8);
    if (!source.inMemory()) {
        QFile file(source.path);
        signature = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
    }
    if (signature.startsWith("\x89PNG"))
        return DecodedPng(source);
    if (signature.startsWith("\xFF\xD8\xFF"))
        return DecodedJpeg(source);
    return DecodedBitmap(source);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SetUpControls(); // as the program does
    QStringList arguments = QApplication::arguments();
    const bool fromMemory = arguments.removeAll(QStringLiteral("--from-memory")) > 0;
    bool widthRead = false;
    bool heightRead = false;
    const int width = arguments.value(2).toInt(&widthRead);
    const int height = arguments.value(3).toInt(&heightRead);
    if (arguments.size() != 4 || !widthRead || !heightRead) {
        std::fprintf(stderr, "usage: %s [--from-memory] PICTURE WIDTH HEIGHT\n", argv[0]);
        return 2;
    }

    Source source{arguments.at(1), {}};
    if (fromMemory) {
        QFile file(source.path);
        if (file.open(QIODevice::ReadOnly))
            source.bytes = file.readAll();
    }
    const QImage picture = Decoded(source);
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: cannot be decoded\n", qPrintable(source.path));
        return 1;
    }
    QWidget window;
    PictureBox box(&window);
    box.setPicture(picture);
    window.resize(width, height);
    window.show();
    return app.exec();
}
