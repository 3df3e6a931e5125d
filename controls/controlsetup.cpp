#include "controlsetup.h"

#include "accessibility.h"
#include "focusstyle.h"
#include "keyboarduse.h"

#include <QAccessible>
#include <QApplication>

void SetUpControls()
{
    // Lives as long as the application, which deletes its style first.
    const auto *keyboard = new KeyboardUse(qApp);
    // The style that Qt chose for the desktop, or that the user asked for (-style,
    // QT_STYLE_OVERRIDE), under the program's focus frame.
    QApplication::setStyle(new FocusStyle(QApplication::style()->name(), *keyboard));
    QAccessible::installFactory(AccessibleControl);
}
