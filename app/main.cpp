#include <errorreport.h>
#include <main.h>

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));

    Main window;
    if (const QString failure = window.loadPictures(); !failure.isEmpty()) {
        ReportFatalError(failure);
        return EXIT_FAILURE;
    }
    window.show();
    return app.exec();
}
