#include <errorreport.h>
#include <events.h>
#include <main.h>

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before QApplication, which creates the event dispatcher: a blend pass runs one round of
    // the event loop per point, and Qt's own dispatcher makes that round cheaper.
    ChooseEventDispatcher();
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
    return app.exec();
}
