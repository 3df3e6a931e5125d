#pragma once

#include <blendpictures.h>

class QWidget;

// Handles every waiting input, repaint and menu event of the program's windows, then tells
// a running pass whether to go on: not once `window`, the window that shows it, is no longer
// visible (it has closed, or it was hidden), so that closing the window ends the pass at once.
// The program then ends as its event loop does: Qt leaves the loop when the last window has
// closed.
Continuation ProcessPendingEvents(const QWidget &window);

// Chooses Qt's own event dispatcher over the one built on glib's main loop, unless the user
// chose through QT_NO_GLIB; to be called before the application object is made, which is
// when Qt creates the dispatcher. A pass handles the pending events after every point, so one
// round of the event loop is most of what a point costs, and Qt's own dispatcher does a round
// for less (see the benchmark figures in docs/benchmarks.md). The program uses nothing that needs
// glib's main loop (see docs/architecture.md).
void ChooseEventDispatcher();
