// What a plain program does to show a picture file: one decode by the format's library, then
// a window of the size given on the command line with the picture in a picture box, as the
// program's main window shows its first picture. The program's loading is set against it.
// A BMP is decoded with Qt's QImageReader, a PNG with libpng's simplified reader, a JPEG with
// libjpeg, each reading the file as it decodes.
//
//   plain_loader PICTURE WIDTH HEIGHT
#include <controlsetup.h>
#include <picturebox.h>

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QWidget>

#include <bit>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace {

QImage DecodedPng(const char *path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path))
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
QImage DecodedJpeg(const char *path)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return QImage();
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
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
    std::fclose(file);
    return picture;
}

QImage Decoded(const QString &path)
{
    QFile file(path);
    const QByteArray signature = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
    if (signature.startsWith("\x89PNG"))
        return DecodedPng(qPrintable(path));
    if (signature.startsWith("\xFF\xD8\xFF"))
        return DecodedJpeg(qPrintable(path));
    return QImageReader(path).read();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SetUpControls(); // as the program does
    const QStringList arguments = QApplication::arguments();
    bool widthRead = false;
    bool heightRead = false;
    const int width = arguments.value(2).toInt(&widthRead);
    const int height = arguments.value(3).toInt(&heightRead);
    if (arguments.size() != 4 || !widthRead || !heightRead) {
        std::fprintf(stderr, "usage: %s PICTURE WIDTH HEIGHT\n", argv[0]);
        return 2;
    }

    const QImage picture = Decoded(arguments.at(1));
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: cannot be decoded\n", argv[1]);
        return 1;
    }
    QWidget window;
    PictureBox box(&window);
    box.setPicture(picture);
    window.resize(width, height);
    window.show();
    return app.exec();
}
