#pragma once

class QRect;
class QWidget;

// Paints the style's focus frame of the control focused onto canvas, along area (in canvas's
// coordinates), on the background of backdrop, the widget that shows beneath the frame. The
// frame follows the control's own state: whether it has the focus, and whether the keyboard
// moved it there, which some styles (Fusion among them) require before they draw one at all.
void PaintFocusFrame(QWidget &canvas, const QRect &area, const QWidget &focused, const QWidget &backdrop);
