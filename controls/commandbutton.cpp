#include "commandbutton.h"

CommandButton::CommandButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
}

void CommandButton::setTriggerEnabled(bool enabled)
{
    if (!enabled) {
        m_hadFocus = window()->focusWidget() == this;
        setEnabled(false);
        m_focusTakenBy = window()->focusWidget();
        return;
    }
    setEnabled(true);
    if (m_hadFocus && window()->focusWidget() == m_focusTakenBy)
        setFocus();
    m_hadFocus = false;
}
