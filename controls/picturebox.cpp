#include "picturebox.h"

#include "colours.h"

#include <QAccessible>
#include <QChildEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QtMath>

#include <algorithm>

namespace {

QImage WhiteImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// QImage::pixel() and setPixel() check the point and look up the image's format at every
// call, which a pass would pay for three times a point. A box's image is always RGB32 and
// every point is checked against it before it is read or written (see heldPoints()), so its
// rows are addressed directly.
const QRgb *RowOf(const QImage &image, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y));
}

QRgb *RowOf(QImage &image, int y)
{
    return reinterpret_cast<QRgb *>(image.scanLine(y));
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

// Whether a control in front of a picture box hides the points of the box beneath it: every
// control that is not hidden does, all over its rectangle; a window of its own does not.
bool HidesPointsBeneath(const QWidget &sibling)
{
    return !sibling.isWindow() && !sibling.isHidden();
}

// Whether the point lies in one of the rectangles of an area. QRegion::contains() and
// QRect::contains() are calls into Qt that check more than these few rectangles need, and a
// pass asks twice a point, so they are compared here.
bool AreaHolds(const std::vector<QRect> &area, QPoint point)
{
    return std::any_of(area.begin(), area.end(), [point](const QRect &part) {
        return part.left() <= point.x() && point.x() <= part.right() && part.top() <= point.y()
               && point.y() <= part.bottom();
    });
}

// Whether an event that a picture box, a control beside it or one of its containers receives
// may change what of the box the window shows.
bool MayChangeWhatIsShown(QEvent::Type type)
{
    switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        return true;
    default:
        return false;
    }
}

} // namespace

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
    , m_shown(WhiteImage(size()))
{
    // A picture box takes the focus like any control that the user can tab to; the client area
    // around it shows the focus (see clientarea.h), and screen readers read it as an image.
    setFocusPolicy(Qt::StrongFocus);
    // Every paint covers the whole area from the box's own image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    watchWhatCouldCoverIt();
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

void PictureBox::setBusy(bool busy)
{
    m_busy = busy;
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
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
    return ColourWordFromRgb(RowOf(m_shown, y)[x]);
}

void PictureBox::writePixel(std::int32_t x, std::int32_t y, ColourWord colour)
{
    if (!heldPoints().contains(x, y))
        return;
    RowOf(m_shown, y)[x] = RgbFromColourWord(colour);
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

// The points of the box that its image holds. Qt tells a box that is not visible of a new size
// only when it shows, and the image takes the new size then (see resizeEvent()); until that
// the two may differ.
QRect PictureBox::heldPoints() const
{
    return rect() & m_shown.rect();
}

// Whether the point shows on screen, as far as the program's own window goes. Other top-level
// windows do not hide the point: the box's own image still holds it.
bool PictureBox::showsPoint(QPoint point) const
{
    // Qt tells a widget of moves and resizes only while it is visible, so the area is kept
    // only then.
    if (!isVisible())
        return AreaHolds(workOutShownArea(), point);
    if (!m_shownArea)
        m_shownArea = workOutShownArea();
    return AreaHolds(*m_shownArea, point);
}

// What of the box the window shows, in the box's own coordinates: the box, cut by every
// container up to the window and without what any control in front (later in its parent's
// stacking order) covers at each of those levels, as the rectangles that make it up. Qt's
// visibleRegion() only subtracts opaque controls, and a button is not one, so the walk is
// written out here.
std::vector<QRect> PictureBox::workOutShownArea() const
{
    QRegion shown(heldPoints());
    QPoint boxOrigin; // in the coordinates of the current widget's parent
    for (const QWidget *widget = this; !widget->isWindow(); widget = widget->parentWidget()) {
        const QWidget *parent = widget->parentWidget();
        boxOrigin += widget->pos();
        shown &= parent->rect().translated(-boxOrigin);
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(widget) + 1; i < siblings.size(); ++i) {
            // From a const QObject, Qt casts to a widget by testing one flag; from a non-const
            // one, by searching the meta-objects.
            const auto *sibling = qobject_cast<const QWidget *>(siblings.at(i));
            if (sibling && HidesPointsBeneath(*sibling))
                shown -= sibling->geometry().translated(-boxOrigin);
        }
    }
    return {shown.begin(), shown.end()};
}

// Lets the box hear of every event that may change what of it the window shows: its own, its
// containers' (which include controls being added and removed) and those of the controls
// beside it and beside each container.
void PictureBox::watchWhatCouldCoverIt()
{
    installEventFilter(this);
    for (QWidget *widget = this; !widget->isWindow(); widget = widget->parentWidget()) {
        QWidget *parent = widget->parentWidget();
        parent->installEventFilter(this);
        for (QObject *sibling : parent->children()) {
            if (sibling->isWidgetType())
                sibling->installEventFilter(this);
        }
    }
}

bool PictureBox::eventFilter(QObject *watched, QEvent *event)
{
    if (MayChangeWhatIsShown(event->type())) {
        m_shownArea.reset();
        if (event->type() == QEvent::ParentChange) {
            watchWhatCouldCoverIt();
        } else if (event->type() == QEvent::ChildAdded) {
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
        }
    }
    return QWidget::eventFilter(watched, event);
}
