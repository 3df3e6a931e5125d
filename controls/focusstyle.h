#pragma once

#include <QProxyStyle>

class KeyboardUse;

// The desktop's own style, with a focus frame that anyone can see. The program's controls show
// the focus with a frame drawn apart from them, around them, as Qt's own focus frame widget
// draws one (CE_FocusFrame, see focusframe.h); styles draw that frame as they like, some not
// at all, so this style draws it itself: a solid line two pixels wide (its margins), in the
// text colour, which every colour scheme sets apart from the window's background, so that its
// pixels change by far more than the 3:1 that WCAG 2.2 asks of a focus indicator. As Fusion
// has it for the focus frames it draws, the frame shows only while the keyboard is in use in
// its window, not after a click, as the program's own notion of that says (keyboarduse.h).
// Everything else, the focus that the base style shows inside a control of Qt's own included,
// is the base style's own. SetUpControls() installs it for the whole application
// (controlsetup.h).
class FocusStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Wraps the style of that name, such as the one the application has chosen; keyboard says
    // where the focus shows, and outlives the style.
    FocusStyle(const QString &baseStyle, const KeyboardUse &keyboard);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    // Whether the focus shows on what widget draws: while the keyboard is in use in its window.
    bool showsFocus(const QStyleOption &option, const QWidget *widget) const;

    const KeyboardUse &m_keyboard;
};
