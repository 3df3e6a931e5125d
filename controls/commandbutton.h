#pragma once

#include <blendpictures.h>

#include <QPointer>
#include <QPushButton>

// A push button that can serve as the trigger of a blend pass: disabled, it shows greyed,
// ignores clicks and takes no focus, so that screen readers are not told that it could. Qt
// moves the focus off a button that is disabled while it has it; enabled again, the button
// takes the focus back, so that a pass started from the keyboard leaves the focus where it was,
// unless the user has moved it meanwhile. Enter presses it as Space does.
class CommandButton : public QPushButton, public Trigger
{
    Q_OBJECT

public:
    explicit CommandButton(const QString &caption, QWidget *parent = nullptr);

    void setTriggerEnabled(bool enabled) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_hadFocus = false;
    QPointer<QWidget> m_focusTakenBy; // where Qt moved the focus, if anywhere
};
