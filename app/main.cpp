#include <errorreport.h>
#include <main.h>

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));

    Main window;
    // The pictures lie next to the executable itself, wherever the program was started from
    // and through any link to it.
    if (const QString failure = window.loadPictures(QCoreApplication::applicationDirPath()); !failure.isEmpty()) {
        ReportFatalError(failure);
        return EXIT_FAILURE;
    }
    window.show();
    // Qt leaves the loop, and so the program ends, once the last window has closed.
    return app.exec();
}
