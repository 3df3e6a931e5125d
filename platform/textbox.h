#pragma once

#include <colourword.h>

#include <QPlainTextEdit>

// A locked, multi-line text box with a vertical scroll bar: the user can scroll and select
// its text but not edit it. Its text starts in the system's default text colour.
class TextBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TextBox(const QString &text, QWidget *parent = nullptr);

    ColourWord textColour() const;
    void setTextColour(ColourWord colour);
};
