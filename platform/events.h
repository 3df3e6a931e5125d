#pragma once

#include <blendpictures.h>

class QWidget;

// Handles every waiting input, repaint and menu event of the program's windows, then tells
// a running pass whether to go on: not once `window`, the window that shows it, has closed,
// so that closing the window ends the pass at once. The program then ends as its event loop
// does: Qt leaves the loop when the last window has closed.
Continuation ProcessPendingEvents(const QWidget &window);
