#include "controlsetup.h"

#include "accessibility.h"

#include <QAccessible>

void SetUpControls()
{
    QAccessible::installFactory(AccessibleControl);
}
