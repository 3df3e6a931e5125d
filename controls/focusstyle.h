#pragma once

#include <QProxyStyle>

// The desktop's own style, with a focus frame that anyone can see. The program's controls show
// the focus with a frame drawn apart from them, around them, as Qt's own focus frame widget
// draws one (CE_FocusFrame, see focusframe.h); styles draw that frame as they like, some not
// at all, so this style draws it itself: a solid line two pixels wide (its margins), in the
// text colour, which every colour scheme sets apart from the window's background, so that its
// pixels change by far more than the 3:1 that WCAG 2.2 asks of a focus indicator. As Fusion
// has it for the focus frames it draws, the frame shows once the keyboard has moved the focus
// in its window, not after a click. Everything else, the focus that the style shows inside a
// control of Qt's own included, is the style's own. SetUpControls() installs it for the whole
// application (controlsetup.h).
class FocusStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Wraps the style of that name, such as the one the application has chosen.
    explicit FocusStyle(const QString &baseStyle);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
