#pragma once

class QMargins;
class QRect;
class QWidget;

// How wide the style draws a focus frame, on each side of its control (see focusstyle.h).
QMargins FocusFrameMargins(const QWidget &canvas);

// Where the focus frame of control lies on canvas, in canvas's coordinates: around the control,
// in the room of its margins beside it. Canvas and control lie in the same window.
QRect FocusFrameAround(const QWidget &control, const QWidget &canvas);

// Paints the style's focus frame of the control focused onto canvas, along area (in canvas's
// coordinates): the frame that the style draws apart from a control (CE_FocusFrame, as Qt's
// QFocusFrame draws it), which the program's style keeps to the margins along the inside of
// area. The style draws it only while the keyboard is in use in canvas's window (keyboarduse.h).
void PaintFocusFrame(QWidget &canvas, const QRect &area, const QWidget &focused);
