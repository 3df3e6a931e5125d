#include "panel.h"

#include "focusframe.h"

#include <QApplication>
#include <QFocusFrame>

// Qt's own focus frame draws around the one widget that it frames, beneath it; a panel that
// fills its window has no room around it, and its background covers the room around the
// controls in it, so this one lies over the whole panel and draws the frame of whichever of
// them has the focus. It shows only that frame (its mask), so that the controls beneath show
// through, and it takes no input: the pointer reaches them.
class PanelFocusFrame : public QFocusFrame
{
public:
    explicit PanelFocusFrame(const Panel *panel)
        : QFocusFrame(panel->parentWidget())
        , m_panel(panel)
    {
        connect(qApp, &QApplication::focusChanged, this, &PanelFocusFrame::followTheFocus);
    }

    void coverThePanel()
    {
        setGeometry(m_panel->geometry());
        followTheFocus();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (const QWidget *control = focusedControl())
            PaintFocusFrame(*this, frameOf(*control), *control);
    }

private:
    // The panel, or the control in it, that has the focus, if any.
    const QWidget *focusedControl() const
    {
        const QWidget *focused = QApplication::focusWidget();
        return focused && (focused == m_panel || m_panel->isAncestorOf(focused)) ? focused : nullptr;
    }

    QRect frameOf(const QWidget &control) const
    {
        return &control == m_panel ? rect() : FocusFrameAround(control, *this);
    }

    // Lies along the frame of the panel's control that has the focus, or hides when none has
    // it; the style draws the frame there while the keyboard is in use (keyboarduse.h).
    void followTheFocus()
    {
        const QWidget *control = focusedControl();
        if (!control) {
            hide();
            return;
        }
        const QRect frame = frameOf(*control);
        setMask(QRegion(frame) - QRegion(frame.marginsRemoved(FocusFrameMargins(*this))));
        show();
        update();
    }

    const Panel *m_panel;
};

Panel::Panel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    m_focusFrame = new PanelFocusFrame(this);
}

void Panel::setBackground(QWidget *control)
{
    m_background = control;
}

void Panel::moveEvent(QMoveEvent *event)
{
    m_focusFrame->coverThePanel();
    QFrame::moveEvent(event);
}

void Panel::resizeEvent(QResizeEvent *event)
{
    m_focusFrame->coverThePanel();
    QFrame::resizeEvent(event);
}
