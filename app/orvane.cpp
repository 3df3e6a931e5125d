#include <controlsetup.h>
#include <errorreport.h>
#include <events.h>
#include <main.h>
#include <programpaths.h>
#include <standardstreams.h>

#include <QApplication>
#include <QDirIterator>
#include <QIcon>

namespace {

// The icon theme's icon of the program where a desktop has it (installed, or replaced by the
// theme); otherwise the same icon built into the program, at each size it carries (those of
// title bars and task bars, see packaging/CMakeLists.txt).
QIcon ProgramIcon()
{
    QIcon builtIn;
    for (QDirIterator sizes(QStringLiteral(":/icons"), QDir::Dirs); sizes.hasNext();)
        builtIn.addFile(sizes.next() + QStringLiteral("/" ORVANE_APP_ID ".png"));
    return QIcon::fromTheme(QStringLiteral(ORVANE_APP_ID), builtIn);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a descriptor: QApplication connects to the window system.
    PrepareStandardStreams();
    // Before QApplication, which creates the event dispatcher: a blend pass runs one round of
    // the event loop per point, and Qt's own dispatcher makes that round cheaper.
    ChooseEventDispatcher();
    QApplication app(argc, argv);
    // Who the program is to the desktop: the application name is the class of its windows'
    // WM_CLASS on X11 (the desktop entry's StartupWMClass), and the desktop file name is its
    // app_id on Wayland, so that docks and task bars match its windows to its entry and icon.
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("orvane.org"));
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
    QApplication::setWindowIcon(ProgramIcon());
    SetUpControls();

    // The pictures lie next to the executable itself, wherever the program was started from
    // and through any link to it, whatever bytes the directory's path holds.
    const ProgramDirectory directory = FindProgramDirectory();
    if (!directory.failure.isEmpty()) {
        ReportFatalError(QStringLiteral("Cannot find the directory that holds the program: %1.").arg(directory.failure));
        return EXIT_FAILURE;
    }
    Main window;
    if (const QString failure = window.loadPictures(directory.path); !failure.isEmpty()) {
        ReportFatalError(failure);
        return EXIT_FAILURE;
    }
    window.show();
    // Qt leaves the loop, and so the program ends, once the last window has closed.
    return app.exec();
}
