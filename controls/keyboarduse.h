#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Whether the keyboard is in use in a window, by which the program shows the focus: the focus
// frames show in a window while the keyboard is in use there, and not after a click.
// - The keyboard comes into use in a window with a key pressed in it.
// - Each time a window shows (it opens, or comes back from being minimized), it is in use
//   there if the user's last input was a key: such a window was shown from the keyboard.
// - A press of a mouse button in a window ends it there.
// - Each window keeps its own: a click that closes the About window leaves the main window as
//   the keyboard left it.
//
// Why not Qt's own notion, the window attribute Qt::WA_KeyboardFocusChange:
// - Tab and shortcuts set it, but a click leaves it set.
// - Qt 6.11 clears it at other changes of the focus: when the focus goes back to a window once
//   another has closed, or to a button enabled again after a pass.
// So the program's focus frames follow KeyboardUse, the same on every version of Qt.
//
// KeyboardUse still writes its answer into that attribute wherever Qt may have changed it,
// since the styles draw the focus inside Qt's own controls (a push button's highlight) by the
// attribute alone.
//
// SetUpControls() makes the application's one KeyboardUse, which sees every input and every
// arrival of the focus through an event filter on the application.
class KeyboardUse : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardUse(QObject *parent = nullptr);

    // Whether the keyboard is in use in the window of widget.
    bool isInUse(const QWidget &widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setInUse(QWidget *window, bool inUse);
    // Sets the window's Qt::WA_KeyboardFocusChange to whether the keyboard is in use there.
    void tellQt(QWidget &window) const;

    // A window that has gone leaves a null pointer behind, which the next setInUse() that
    // changes the list removes.
    QList<QPointer<QWidget>> m_windowsInUse;
    bool m_lastInputWasAKey = false;
};
