#include "focusframe.h"

#include <QStyleOptionFocusRect>
#include <QStylePainter>

void PaintFocusFrame(QWidget &canvas, const QRect &area, const QWidget &focused, const QWidget &backdrop)
{
    QStyleOptionFocusRect option;
    option.initFrom(&focused);
    option.rect = area;
    option.backgroundColor = backdrop.palette().color(backdrop.backgroundRole());
    QStylePainter(&canvas).drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
