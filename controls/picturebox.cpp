#include "picturebox.h"

#include <colours.h>

#include <QAccessible>
#include <QPainter>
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

// Adds the point (x, y) to area. QRect's | is a call into Qt that joins any two rectangles,
// which a pass would pay for at every write; for a single point it comes to moving the edges
// out to it.
void Include(QRect &area, int x, int y)
{
    if (area.isNull())
        area.setCoords(x, y, x, y);
    else
        area.setCoords(std::min(area.left(), x), std::min(area.top(), y), std::max(area.right(), x),
                       std::max(area.bottom(), y));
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
{
    takeImage(WhiteImage(size()));
    // A picture box takes the focus like any control that the user can tab to; the client area
    // around it shows the focus (see clientarea.h), and screen readers read it as an image.
    setFocusPolicy(Qt::StrongFocus);
    // Every paint covers the whole area from the box's own image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setPicture(const QImage &picture)
{
    if (picture.hasAlphaChannel()) {
        // Drawn over white, so that the box shows through the picture's transparent parts.
        QImage onWhite = WhiteImage(picture.size());
        QPainter(&onWhite).drawImage(0, 0, picture);
        takeImage(std::move(onWhite));
    } else {
        // Shares the decoded pixels where they are already in the box's format.
        takeImage(picture.convertToFormat(QImage::Format_RGB32));
    }
    resize(m_imageSize);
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
    // What the window shows lies inside the box; asked first, it settles at once the many
    // points of a large picture that lie beyond the window.
    if (!m_shownArea.holds(x, y) || !imageHolds(x, y))
        return CLR_INVALID;
    return ColourWordFromRgb(m_points[indexOf(x, y)]);
}

void PictureBox::writePixel(std::int32_t x, std::int32_t y, ColourWord colour)
{
    // Beyond the box's image or outside the box, which differ until a new size takes effect
    // (see imageHolds()). The image is asked first: its size lies in the box itself, the box's
    // own in another object of Qt's.
    if (!imageHolds(x, y) || x >= width() || y >= height())
        return;
    if (!m_writablePoints)
        makePointsWritable();
    m_writablePoints[indexOf(x, y)] = RgbFromColourWord(colour);
    Include(m_unpainted, x, y);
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
    if (event->size() == m_imageSize)
        return;
    // Growing shows white where there was nothing; shrinking cuts off the right and bottom.
    QImage shown = WhiteImage(event->size());
    QPainter(&shown).drawImage(0, 0, m_shown);
    takeImage(std::move(shown));
}

// QImage::pixel() and setPixel() check the point and look up the image's format at every
// call, and even scanLine() is a call into Qt, which a pass would pay for three times a point.
// The box's image is always RGB32, and every point is checked against its size before it is
// read or written (see imageHolds()), so its points are addressed directly, from what is taken
// here.
void PictureBox::takeImage(QImage image)
{
    m_shown = std::move(image);
    m_imageSize = m_shown.size();
    m_pointsPerRow = m_shown.bytesPerLine() / qsizetype(sizeof(QRgb));
    m_points = reinterpret_cast<const QRgb *>(m_shown.constBits());
    m_writablePoints = nullptr;
}

// An image shares its points with the picture that it was made from, until it is written;
// bits() gives it points of its own first. Only the first write after takeImage() asks, so
// that a source box, which is never written, keeps sharing the decoded picture.
void PictureBox::makePointsWritable()
{
    m_writablePoints = reinterpret_cast<QRgb *>(m_shown.bits());
    m_points = m_writablePoints;
}
