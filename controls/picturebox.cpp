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

// picture in format, converted in place where it is not in it yet; null where it cannot be
// converted, for want of memory.
QImage InFormat(QImage picture, QImage::Format format)
{
    if (picture.format() != format)
        picture.convertTo(format);
    return picture.format() == format ? picture : QImage();
}

} // namespace

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
{
    // The image starts at the size that Qt gives a new child widget, until its container sets
    // the box's geometry: resizeEvent() brings the image to the box's size whenever Qt tells of one.
    m_shown.take(WhiteImage(size()));
    // A picture box takes the focus like any control that the user can tab to; the client area
    // around it shows the focus (see clientarea.h), and screen readers read it as an image.
    setFocusPolicy(Qt::StrongFocus);
    // Every paint covers the whole area from the box's own image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setPicture(QImage picture)
{
    m_shown.take(OverWhite(std::move(picture)));
    resize(m_shown.size());
    update();
}

void PictureBox::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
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
    if (!m_shownArea.shows(x, y) || !m_shown.contains(x, y))
        return CLR_INVALID;
    return ColourWordFromRgb(m_shown.at(x, y));
}

void PictureBox::writePixel(std::int32_t x, std::int32_t y, ColourWord colour)
{
    // A point must lie both in the box's image and in the box. The two differ in size until
    // a new size takes effect (see m_shown). The image is asked first because its size is a
    // member of the box; the box's own size is kept in another object of Qt's, which costs
    // more to reach.
    if (!m_shown.contains(x, y) || x >= width() || y >= height())
        return;
    m_shown.set(x, y, RgbFromColourWord(colour));
    Include(m_unpainted, x, y);
    if (!m_frameTimer.isActive())
        m_frameTimer.start(FrameIntervalMs(screen()), Qt::PreciseTimer, this);
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_shown.image(), event->rect());
}

// The timer runs once: the first write after it last fired starts it, and the writes after
// that leave it running. So each frame paints all that was written since the last. Because a
// write starts it, it paints the last points of a pass too, although nothing is written after
// them.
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
    QPainter(&shown).drawImage(0, 0, m_shown.image());
    m_shown.take(std::move(shown));
}

void PictureBox::Points::take(QImage image)
{
    Q_ASSERT(image.isNull() || image.format() == QImage::Format_RGB32);
    m_image = std::move(image);
    m_size = m_image.size();
    m_perRow = m_image.bytesPerLine() / qsizetype(sizeof(QRgb));
    m_read = reinterpret_cast<const QRgb *>(m_image.constBits());
    m_written = nullptr;
}

// An image shares its points with the picture that it was made from, until it is written;
// bits() gives it points of its own first. Only the first write asks, so that a source box,
// which is never written, keeps sharing the decoded picture.
void PictureBox::Points::makeWritable()
{
    m_written = reinterpret_cast<QRgb *>(m_image.bits());
    m_read = m_written;
}

QImage OverWhite(QImage picture)
{
    if (!picture.hasAlphaChannel())
        return InFormat(std::move(picture), QImage::Format_RGB32);
    // The points are composed as 32 bits each, not premultiplied. A picture in any other format
    // with alpha (an indexed one, say) is converted to that first.
    picture = InFormat(std::move(picture), QImage::Format_ARGB32);
    // Each channel weighed by alpha, white by what alpha leaves, rounded to the nearest.
    const auto overWhite = [](int channel, int alpha) { return (channel * alpha + 255 * (255 - alpha) + 127) / 255; };
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb point = line[x];
            const int alpha = qAlpha(point);
            line[x] = qRgb(overWhite(qRed(point), alpha), overWhite(qGreen(point), alpha), overWhite(qBlue(point), alpha));
        }
    }
    // Every point is opaque now, and Format_RGB32 holds a point as Format_ARGB32 does, so the
    // picture is relabelled rather than copied. Qt relabels any picture between two formats of
    // the same depth, and a null one needs no relabelling.
    const bool relabelled = picture.isNull() || picture.reinterpretAsFormat(QImage::Format_RGB32);
    Q_ASSERT(relabelled);
    return picture;
}
