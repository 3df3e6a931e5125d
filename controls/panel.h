#pragma once

#include <QFrame>
#include <QPointer>

class PanelFocusFrame;

// A panel: a framed area that holds other controls and that the user can tab to.
//
// The controls it holds may cover it whole: the About window's panel is covered by a disabled
// button that serves as its background (windows/frmauthor.cpp). So that the focus still shows,
// the focus frames of the panel and of every control in it are drawn by one focus frame widget
// laid over the panel, in front of them all:
// - the panel's own focus along its edge, over its border;
// - a control's focus around the control.
// A focus frame widget is Qt's own kind of widget for a focus frame drawn apart from the
// widget it belongs to, and screen readers skip it.
class Panel : public QFrame
{
    Q_OBJECT

public:
    explicit Panel(QWidget *parent);

    // The control that lies beneath all the others as the panel's background: it shows, but
    // holds nothing to read or to use, so screen readers are not shown it (accessibility.h).
    void setBackground(QWidget *control);
    QWidget *background() const { return m_background; }

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // In the panel's parent, in front of the panel and so of everything in it.
    PanelFocusFrame *m_focusFrame = nullptr;
    QPointer<QWidget> m_background;
};
