#include "frame.h"

#include <colours.h>

#include <QMouseEvent>
#include <QStyleOptionGroupBox>

Frame::Frame(const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent)
{
    // Without tracking, Qt delivers pointer moves only while a button is held.
    setMouseTracking(true);
}

void Frame::setCaptionColour(ColourWord colour)
{
    m_captionColour = ColorFromColourWord(colour);
    update();
}

void Frame::initStyleOption(QStyleOptionGroupBox *option) const
{
    QGroupBox::initStyleOption(option);
    if (!m_captionColour.isValid())
        return;
    // Styles take the caption's colour from one or the other.
    option->textColor = m_captionColour;
    option->palette.setColor(QPalette::WindowText, m_captionColour);
}

void Frame::mouseMoveEvent(QMouseEvent *event)
{
    // Every move over the frame's own area is told, not only the first, as a mouse-move event
    // is; the About window's handlers then set colours that are mostly set already. A move over
    // a control inside can reach the frame when that control passes it on, and is not told.
    if (!childAt(event->position().toPoint()))
        emit mouseMoved();
    QGroupBox::mouseMoveEvent(event);
}
