#include "focusframe.h"

#include <QStyleOption>
#include <QStylePainter>

QMargins FocusFrameMargins(const QWidget &canvas)
{
    const int across = canvas.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &canvas);
    const int down = canvas.style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, &canvas);
    return QMargins(across, down, across, down);
}

QRect FocusFrameAround(const QWidget &control, const QWidget &canvas)
{
    const QWidget *window = canvas.window();
    const QPoint topLeft = control.mapTo(window, QPoint()) - canvas.mapTo(window, QPoint());
    return QRect(topLeft, control.size()).marginsAdded(FocusFrameMargins(canvas));
}

void PaintFocusFrame(QWidget &canvas, const QRect &area, const QWidget &focused)
{
    QStyleOption option;
    option.initFrom(&focused);
    option.rect = area;
    QStylePainter painter(&canvas);
    painter.drawControl(QStyle::CE_FocusFrame, option);
}
