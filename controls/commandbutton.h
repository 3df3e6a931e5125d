#pragma once

#include <blendpictures.h>

#include <QPointer>
#include <QPushButton>

// A push button that can serve as the trigger of a blend pass: disabled, it shows greyed and
// ignores clicks. Qt moves the focus off a button that is disabled while it has it; enabled
// again, the button takes the focus back, so that a pass started from the keyboard leaves the
// focus where it was, unless the user has moved it meanwhile.
class CommandButton : public QPushButton, public Trigger
{
    Q_OBJECT

public:
    explicit CommandButton(const QString &caption, QWidget *parent = nullptr);

    void setTriggerEnabled(bool enabled) override;

private:
    bool m_hadFocus = false;
    QPointer<QWidget> m_focusTakenBy; // where Qt moved the focus, if anywhere
};
