// What a plain Qt program does to show a picture file: one decode with QImageReader, then a
// window of the size given on the command line with the picture in a picture box, as the
// program's main window shows its first picture. The program's loading is set against it.
//
//   plain_loader PICTURE WIDTH HEIGHT
#include <controlsetup.h>
#include <picturebox.h>

#include <QApplication>
#include <QImageReader>
#include <QWidget>

#include <cstdio>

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

    QImageReader reader(arguments.at(1));
    const QImage picture = reader.read();
    if (picture.isNull()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    QWidget window;
    PictureBox box(&window);
    box.setPicture(picture);
    window.resize(width, height);
    window.show();
    return app.exec();
}
