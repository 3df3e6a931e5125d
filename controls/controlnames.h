#pragma once

#include <QObject>

#include <initializer_list>
#include <utility>

// Gives each control its name in the window, by which tests and accessibility tools find it.
inline void NameControls(std::initializer_list<std::pair<QObject *, const char *>> controls)
{
    for (const auto &[control, name] : controls)
        control->setObjectName(QLatin1String(name));
}
