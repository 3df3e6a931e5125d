#pragma once

#include <QFrame>

class PanelFocusFrame;

// A panel: a framed area that holds other controls and that the user can tab to. The controls
// it holds may cover it whole (the About window's is covered by the disabled button that serves
// as its background), so a panel shows its focus in front of them: the style's focus frame just
// inside its border, drawn by a focus frame widget laid over it (Qt's own kind of widget for a
// focus frame drawn apart from the widget it belongs to, which screen readers skip).
class Panel : public QFrame
{
    Q_OBJECT

public:
    explicit Panel(QWidget *parent);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // In the panel's parent, in front of the panel and so of everything in it.
    PanelFocusFrame *m_focusFrame = nullptr;
};
