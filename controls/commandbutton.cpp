#include "commandbutton.h"

#include <QKeyEvent>

CommandButton::CommandButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
}

void CommandButton::setTriggerEnabled(bool enabled)
{
    if (!enabled) {
        m_hadFocus = window()->focusWidget() == this;
        setEnabled(false);
        setFocusPolicy(Qt::NoFocus);
        m_focusTakenBy = window()->focusWidget();
        return;
    }
    setFocusPolicy(Qt::StrongFocus);
    setEnabled(true);
    if (m_hadFocus && window()->focusWidget() == m_focusTakenBy)
        setFocus();
    m_hadFocus = false;
}

// Desktop buttons press on Enter as on Space, outside dialogs too. Qt's push button does so only
// as an auto-default button, which it is by default in a dialog alone; made one here, it would
// also draw itself as the default button while it has the focus, and under some styles (the
// Windows one) smaller at all times, within room for that frame. So Enter is handled here.
void CommandButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
