// Makes the two sample pictures that the program blends when started from its build
// directory: image1.bmp, a sunset of red into yellow with a dark disc, and image2.bmp, blue
// into cyan crossed by white diagonal stripes. Their blend shows both at once: the disc and
// the stripes, in colours that neither picture holds.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>

namespace {

constexpr QSize PictureSize(100, 50);

QImage MakeSunset()
{
    QImage picture(PictureSize, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, PictureSize.width(), 0);
    sky.setColorAt(0, QColor(220, 20, 20));
    sky.setColorAt(1, QColor(255, 230, 40));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 90, 30));
    painter.drawEllipse(QPoint(35, 25), 18, 18);
    return picture;
}

QImage MakeStripes()
{
    QImage picture(PictureSize, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sea(0, 0, 0, PictureSize.height());
    sea.setColorAt(0, QColor(20, 40, 200));
    sea.setColorAt(1, QColor(40, 220, 230));
    painter.fillRect(picture.rect(), sea);
    painter.setPen(QPen(Qt::white, 5));
    for (int x = -PictureSize.height(); x < PictureSize.width(); x += 20)
        painter.drawLine(x, PictureSize.height(), x + PictureSize.height(), 0);
    return picture;
}

} // namespace

int main(int argc, char *argv[])
{
    // QCoreApplication::arguments() reads the directory's name as the system gave it, on Windows
    // in UTF-16, whatever the name's characters: argv holds it in the ANSI code page there,
    // which spells only some of them. QImage needs no more of an application than this.
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", qPrintable(arguments.value(0)));
        return 2;
    }
    const QDir directory(arguments.at(1));
    for (const auto &[name, picture] : {std::pair("image1.bmp", MakeSunset()),
                                        std::pair("image2.bmp", MakeStripes())}) {
        const QString path = directory.filePath(QLatin1String(name));
        if (!picture.save(path, "BMP")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(QDir::toNativeSeparators(path)));
            return 1;
        }
    }
    return 0;
}
