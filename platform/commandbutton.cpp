#include "commandbutton.h"

CommandButton::CommandButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
}

void CommandButton::setTriggerEnabled(bool enabled)
{
    setEnabled(enabled);
}
