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
    // A move over a control inside can reach the frame when that control passes it on.
    if (!childAt(event->position().toPoint()))
        emit mouseMoved();
    QGroupBox::mouseMoveEvent(event);
}
