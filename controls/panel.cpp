#include "panel.h"

#include "focusframe.h"

#include <QFocusFrame>
#include <QStyleOption>

// Qt's own focus frame draws around the widget that it frames, outside it; a panel that fills
// its window has no room there, so this one lies over the panel, just inside its border. As
// Qt's does, it shows only the ring that the style's mask leaves of it, so that the controls
// beneath show through, and it takes no input: the pointer reaches them.
class PanelFocusFrame : public QFocusFrame
{
public:
    explicit PanelFocusFrame(const Panel *panel)
        : QFocusFrame(panel->parentWidget())
        , m_panel(panel)
    {
    }

    void place(const QRect &area)
    {
        setGeometry(area);
        QStyleOption option;
        option.initFrom(this);
        QStyleHintReturnMask ring;
        if (style()->styleHint(QStyle::SH_FocusFrame_Mask, &option, this, &ring))
            setMask(ring.region);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_panel->hasFocus())
            return;
        PaintFocusFrame(*this, rect(), *m_panel, *m_panel);
    }

private:
    const Panel *m_panel;
};

Panel::Panel(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    m_focusFrame = new PanelFocusFrame(this);
}

void Panel::focusInEvent(QFocusEvent *event)
{
    m_focusFrame->update();
    QFrame::focusInEvent(event);
}

void Panel::focusOutEvent(QFocusEvent *event)
{
    m_focusFrame->update();
    QFrame::focusOutEvent(event);
}

void Panel::moveEvent(QMoveEvent *event)
{
    m_focusFrame->place(contentsRect().translated(pos()));
    QFrame::moveEvent(event);
}

void Panel::resizeEvent(QResizeEvent *event)
{
    m_focusFrame->place(contentsRect().translated(pos()));
    QFrame::resizeEvent(event);
}
