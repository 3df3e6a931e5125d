#pragma once

class QWidget;

// Keeps window at its fixed size (its smallest and largest sizes the same, as setFixedSize()
// makes them) whatever the window system asks of it:
// - Asked to be maximized or to fill the screen, the window asks to go back to its normal
//   state as soon as the event loop runs, and then takes its fixed size again.
// - Given any other size, it answers with its own, once: a window system that gives the same
//   size again has the last word, so that the two never resize the window back and forth.
//
// Why the sizes alone do not keep it: a window system may maximize a window or make it fill the
// screen whatever its sizes say. A pager or a panel asks an X11 window manager to; a
// compositor's own title bar, or Qt's on Wayland, offers a maximize button on every window; and
// from Qt 6.8, a Wayland window takes the size that the compositor gives with such a state,
// beyond its largest (earlier releases held it to that).
void KeepFixedSize(QWidget &window);
