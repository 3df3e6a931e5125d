#pragma once

class QObject;
class QString;
class QAccessibleInterface;
class QWidget;

// How screen readers see the program's own controls. Qt describes its own widgets itself; a
// widget class of the program's own would be read as a nameless "filler", so this tells Qt
// what each one is: a picture box an image, named by its window and described by what the
// window says it holds and by its size, busy while a pass draws into it; a panel a pane, which
// leaves out the control that serves as its background. A dialog is read as Qt reads one, and
// also as modal while it blocks the other windows. SetUpControls() installs it for the whole
// application (controlsetup.h).
QAccessibleInterface *AccessibleControl(const QString &className, QObject *object);

// Tells screen readers what control's accessible description says now, wherever the focus is,
// as a sentence of its own: the end of a pass, told from the result box, which the focus has
// left by then. Screen readers speak a changed description only of the focused control.
void AnnounceDescription(QWidget *control);
