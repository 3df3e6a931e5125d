// The least that a Qt Widgets program can do to show a window: one empty window, of the size
// given on the command line. Its start-up and memory are what the program's own are set
// against, since no Qt program can do better.
#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    bool widthRead = false;
    bool heightRead = false;
    const int width = arguments.value(1).toInt(&widthRead);
    const int height = arguments.value(2).toInt(&heightRead);
    if (arguments.size() != 3 || !widthRead || !heightRead) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }

    QWidget window;
    window.resize(width, height);
    window.show();
    return app.exec();
}
