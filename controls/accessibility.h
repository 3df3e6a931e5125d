#pragma once

class QObject;
class QString;
class QAccessibleInterface;

// How screen readers see the program's own controls. Qt describes its own widgets itself; a
// widget class of the program's own would be read as a nameless "filler", so this tells Qt
// what each one is: a picture box an image, named by its window and described by its size;
// a panel a pane. SetUpControls() installs it for the whole application (controlsetup.h).
QAccessibleInterface *AccessibleControl(const QString &className, QObject *object);
