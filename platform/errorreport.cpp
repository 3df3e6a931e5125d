#include "errorreport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// Qt's offscreen and minimal platforms draw windows into memory and show them to no one. A
// message box there could never be read nor dismissed, so the program would never end; and as
// it shows, the box fixes its size to fit its text, which those platforms cannot pass on to a
// window system, so that Qt would write "This plugin does not support propagateSizeHints()"
// after the message's line.
bool WindowsAreSeen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

void ReportFatalError(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (WindowsAreSeen())
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}
