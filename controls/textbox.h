#pragma once

#include <colourword.h>

#include <QPlainTextEdit>

// A locked, multi-line text box with a vertical scroll bar: the user can scroll and select
// its text, with the mouse or the keyboard, but not edit it. Its text starts in the default
// text colour of the palette it has.
class TextBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TextBox(const QString &text, QWidget *parent = nullptr);

    void setTextColour(ColourWord colour);
};
