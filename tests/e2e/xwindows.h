#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// What a window manager does to a program's top-level windows and xdotool cannot: each call
// opens a connection of its own to the X server in DISPLAY, apart from Qt's.
namespace XWindows {

using WindowId = unsigned long;

// The window's outer rectangle in screen coordinates, or nothing when there is no such window.
std::optional<QRect> Geometry(WindowId window);

// Whether the window lists WM_DELETE_WINDOW in its WM_PROTOCOLS. Only then does a window
// manager ask it to close; otherwise it kills the client.
bool TakesDeleteWindow(WindowId window);

// Asks the window to close, as a window manager does when the user clicks the close button
// on its frame: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. Returns what went
// wrong, or an empty string once the server has accepted the message.
QString SendDeleteWindow(WindowId window);

// What task bars and docks match the window to a desktop entry by.
struct WindowClass
{
    QString instance; // the program's own name, by default the executable's
    QString name;     // the application's, as a desktop entry's StartupWMClass names it
};

// The window's WM_CLASS, or nothing when it has none.
std::optional<WindowClass> Class(WindowId window);

// The pictures of the window's icon that it offers in _NET_WM_ICON, each at its own size, with
// their transparency; empty when it offers none.
QList<QImage> Icons(WindowId window);

// The code of the key that the X server's keymap gives the keysym named (as X names them: F10,
// Return, Alt_L), or nothing where the name is no keysym's or no key has it.
std::optional<unsigned> KeyCodeFor(const QString &keysymName);

// Whether a window manager runs on the screen: one that follows the EWMH names its own window
// in the root window's _NET_SUPPORTING_WM_CHECK.
bool WindowManagerRuns();

} // namespace XWindows
