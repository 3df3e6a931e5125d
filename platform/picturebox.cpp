#include "picturebox.h"

#include "accessibility.h"
#include "colours.h"

#include <QAccessible>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QtMath>

namespace {

QImage WhiteImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A screen that reports no usable refresh rate, as virtual ones may, is taken to show the
// common 60 frames a second.
constexpr qreal FallbackRefreshRate = 60;

// Rounded up, so that the box never paints more often than the screen shows a frame.
int FrameIntervalMs(const QScreen *screen)
{
    const qreal rate = screen ? screen->refreshRate() : 0;
    return qCeil(1000 / (rate >= 1 ? rate : FallbackRefreshRate));
}

} // namespace

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
    , m_shown(WhiteImage(size()))
{
    // A picture box takes the focus like any control that the user can tab to; the client area
    // around it shows the focus (see clientarea.h), and screen readers read it as an image.
    setFocusPolicy(Qt::StrongFocus);
    QAccessible::installFactory(AccessibleControl);
    // Every paint covers the whole area from the box's own image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setPicture(const QImage &picture)
{
    if (picture.hasAlphaChannel()) {
        // Drawn over white, so that the box shows through the picture's transparent parts.
        m_shown = WhiteImage(picture.size());
        QPainter(&m_shown).drawImage(0, 0, picture);
    } else {
        // Shares the decoded pixels where they are already in the box's format.
        m_shown = picture.convertToFormat(QImage::Format_RGB32);
    }
    resize(m_shown.size());
    update();
}

float PictureBox::widthInTwips() const
{
    return float(width()) * TwipsPerPixel;
}

float PictureBox::heightInTwips() const
{
    return float(height()) * TwipsPerPixel;
}

ColourWord PictureBox::readPixel(std::int32_t x, std::int32_t y) const
{
    if (!showsPoint({x, y}))
        return CLR_INVALID;
    return ColourWordFromRgb(m_shown.pixel(x, y));
}

void PictureBox::writePixel(std::int32_t x, std::int32_t y, ColourWord colour)
{
    if (!rect().contains(x, y))
        return;
    m_shown.setPixel(x, y, RgbFromColourWord(colour));
    m_unpainted |= QRect(x, y, 1, 1);
    if (!m_frameTimer.isActive())
        m_frameTimer.start(FrameIntervalMs(screen()), Qt::PreciseTimer, this);
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_shown, event->rect());
}

// The timer runs once, from the first write after a paint, so that each frame paints all
// that was written since the last; running from a write, it paints the last points of a pass
// too, although nothing is written after them.
void PictureBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_frameTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_frameTimer.stop();
    update(m_unpainted);
    m_unpainted = QRect();
}

void PictureBox::resizeEvent(QResizeEvent *event)
{
    if (event->size() == m_shown.size())
        return;
    // Growing shows white where there was nothing; shrinking cuts off the right and bottom.
    QImage shown = WhiteImage(event->size());
    QPainter(&shown).drawImage(0, 0, m_shown);
    m_shown = std::move(shown);
}

// Whether the point shows on screen, as far as the program's own window goes: it must lie
// inside the box and inside every container up to the window, and no visible sibling in
// front (later in its parent's stacking order) may cover it at any of those levels. Qt's
// visibleRegion() only subtracts opaque siblings, and a button is not one, so the walk is
// written out here. Other top-level windows do not hide the point: the box's own image
// still holds it.
bool PictureBox::showsPoint(QPoint point) const
{
    if (!rect().contains(point))
        return false;
    const QWidget *widget = this;
    while (!widget->isWindow()) {
        const QWidget *parent = widget->parentWidget();
        point = widget->mapToParent(point);
        if (!parent->rect().contains(point))
            return false;
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
            // From a const QObject, Qt casts to a widget by testing one flag; from a non-const
            // one, by searching the meta-objects, which every read would pay for.
            const QObject *child = siblings.at(i);
            const auto *sibling = qobject_cast<const QWidget *>(child);
            if (sibling && !sibling->isWindow() && !sibling->isHidden()
                && sibling->geometry().contains(point))
                return false;
        }
        widget = parent;
    }
    return true;
}
