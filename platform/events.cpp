#include "events.h"

#include <QCoreApplication>
#include <QWidget>

Continuation ProcessPendingEvents(const QWidget &window)
{
    QCoreApplication::processEvents();
    return window.isVisible() ? Continuation::GoOn : Continuation::Stop;
}
