#include "events.h"

#include <QCoreApplication>
#include <QWidget>

Continuation ProcessPendingEvents(const QWidget &window)
{
    QCoreApplication::processEvents();
    return window.isVisible() ? Continuation::GoOn : Continuation::Stop;
}

void ChooseEventDispatcher()
{
    // Qt reads the variable as it creates the dispatcher and takes glib's for an empty value,
    // so a user who sets it, even to nothing, keeps what they asked for.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}
