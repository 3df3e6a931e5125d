#pragma once

#include <colourword.h>

#include <QGroupBox>

// A frame: a captioned group of controls, whose caption can take a colour of its own, and
// which tells when the pointer moves over the frame's own area (not over the controls in it).
class Frame : public QGroupBox
{
    Q_OBJECT

public:
    explicit Frame(const QString &caption, QWidget *parent = nullptr);

    void setCaptionColour(ColourWord colour);

signals:
    void mouseMoved();

protected:
    void initStyleOption(QStyleOptionGroupBox *option) const override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The caption's colour stays apart from the palette, which the frame would hand on to
    // the controls inside it.
    QColor m_captionColour;
};
