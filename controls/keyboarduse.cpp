#include "keyboarduse.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

KeyboardUse::KeyboardUse(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool KeyboardUse::isInUse(const QWidget &widget) const
{
    return m_windowsInUse.contains(widget.window());
}

bool KeyboardUse::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    // A key that a shortcut takes (F10, or Escape in a dialog) reaches the focused widget only
    // as the ShortcutOverride that comes before it.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        m_lastInputWasAKey = true;
        setInUse(widget->window(), true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_lastInputWasAKey = false;
        setInUse(widget->window(), false);
        break;
    case QEvent::Show:
        if (widget->isWindow())
            setInUse(widget, m_lastInputWasAKey);
        break;
    // Qt may have changed its own notion with this change of the focus (a Tab sets it, any
    // other change clears it on some releases); it takes this one's as the focus arrives.
    case QEvent::FocusIn:
        tellQt(*widget->window());
        break;
    default:
        break;
    }
    return false;
}

void KeyboardUse::setInUse(QWidget *window, bool inUse)
{
    if (m_windowsInUse.contains(window) == inUse)
        return;
    m_windowsInUse.removeIf([](const QPointer<QWidget> &gone) { return gone.isNull(); });
    if (inUse)
        m_windowsInUse.append(window);
    else
        m_windowsInUse.removeAll(window);
    tellQt(*window);
    // The focus shows, or no longer shows, wherever it is drawn in the window.
    window->update();
}

void KeyboardUse::tellQt(QWidget &window) const
{
    window.setAttribute(Qt::WA_KeyboardFocusChange, isInUse(window));
}
