#include "controlsetup.h"

#include "accessibility.h"
#include "focusstyle.h"

#include <QAccessible>
#include <QApplication>

void SetUpControls()
{
    // The style that Qt chose for the desktop, or that the user asked for (-style,
    // QT_STYLE_OVERRIDE), under the program's focus frame.
    QApplication::setStyle(new FocusStyle(QApplication::style()->name()));
    QAccessible::installFactory(AccessibleControl);
}
