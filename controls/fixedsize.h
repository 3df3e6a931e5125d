#pragma once

class QWidget;

// Keeps window at its fixed size (its smallest and largest sizes the same, as setFixedSize()
// makes them) whatever the window system asks of it. A window system may maximize a window or
// make it fill the screen, whatever its sizes say: a pager or a panel asks an X11 window
// manager to, a compositor's own title bar or Qt's (on Wayland) offers a maximize button on
// every window, and Qt's Wayland windows take the size that the compositor gives with the
// state, beyond their largest (from Qt 6.8; earlier releases held them to it). The window then
// goes back to its normal state at once. Any other size that the window system gives it, it
// answers with its own, once: a window system that gives the same size again has the last
// word, so that the two never resize the window back and forth.
void KeepFixedSize(QWidget &window);
