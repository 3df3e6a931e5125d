#include "picturebox.h"

#include "colours.h"

#include <QPainter>
#include <QResizeEvent>

namespace {

QImage WhiteImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
    , m_shown(WhiteImage(size()))
{
    // A picture box takes the focus like any control that the user can tab to.
    setFocusPolicy(Qt::StrongFocus);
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
    update(x, y, 1, 1);
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_shown, event->rect());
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
            const auto *sibling = qobject_cast<const QWidget *>(siblings.at(i));
            if (sibling && !sibling->isWindow() && !sibling->isHidden()
                && sibling->geometry().contains(point))
                return false;
        }
        widget = parent;
    }
    return true;
}
