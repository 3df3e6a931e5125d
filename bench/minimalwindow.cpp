// The least that a Qt Widgets program can do to show a window like the program's: one empty
// window, of the size given on the command line, with a menu bar of one item. Its start-up
// and memory are what the program's own are set against, since no Qt program that shows a
// menu bar can do better. (A menu bar brings in Qt's menu and its style's code and fonts, which
// the program needs for its own; without one, the comparison would count them against it.)
#include <QApplication>
#include <QMenuBar>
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
    QMenuBar menuBar(&window);
    menuBar.addAction(QStringLiteral("About"));
    window.resize(width, height);
    window.show();
    return app.exec();
}
