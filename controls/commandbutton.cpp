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

// Qt's push button presses on Enter only in a dialog, where it may stand for the dialog's
// default button; outside one, desktop buttons press on Enter too.
void CommandButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}
