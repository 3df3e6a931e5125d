#include "focusstyle.h"

#include "keyboarduse.h"

#include <QPainter>
#include <QStyleOption>

namespace {

// As wide as the line that WCAG 2.2 measures a focus indicator's area against.
constexpr int FocusFrameWidth = 2;

} // namespace

FocusStyle::FocusStyle(const QString &baseStyle, const KeyboardUse &keyboard)
    : QProxyStyle(baseStyle)
    , m_keyboard(keyboard)
{
}

bool FocusStyle::showsFocus(const QStyleOption &option, const QWidget *widget) const
{
    // What is drawn for no widget (a picture of a control, say) keeps what its option says.
    return widget ? m_keyboard.isInUse(*widget) : option.state.testFlag(State_KeyboardFocusChange);
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element != CE_FocusFrame) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    if (!showsFocus(*option, widget))
        return;
    const QRect &frame = option->rect;
    const QColor colour = option->palette.color(QPalette::WindowText);
    const int width = FocusFrameWidth;
    painter->fillRect(frame.left(), frame.top(), frame.width(), width, colour);
    painter->fillRect(frame.left(), frame.bottom() - width + 1, frame.width(), width, colour);
    painter->fillRect(frame.left(), frame.top() + width, width, frame.height() - 2 * width, colour);
    painter->fillRect(frame.right() - width + 1, frame.top() + width, width, frame.height() - 2 * width, colour);
}

int FocusStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    // The room that a focus frame takes beside its control.
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
        return FocusFrameWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
