#pragma once

#include <QProxyStyle>

// The desktop's own style, with a focus frame that anyone can see. Some styles draw the focus
// frame so faintly that it changes the pixels beneath it by less than 3:1 (Fusion's is a pale
// blue tint), which WCAG 2.2 asks of a focus indicator at least; so wherever the style or a
// control of the program draws one (PE_FrameFocusRect), it is a solid line two pixels wide
// along the inside of its rectangle, in the text colour, which every colour scheme sets
// apart from the window's background. As the style has it, the frame shows once the keyboard
// has moved the focus in the window, not after a click. Everything else is the style's own.
// SetUpControls() installs it for the whole application (controlsetup.h).
class FocusStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Wraps the style of that name, such as the one the application has chosen.
    explicit FocusStyle(const QString &baseStyle);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
