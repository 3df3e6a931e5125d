#include "textbox.h"

#include "colours.h"

TextBox::TextBox(const QString &text, QWidget *parent)
    : QPlainTextEdit(text, parent)
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

ColourWord TextBox::textColour() const
{
    return ColourWordFromRgb(palette().color(QPalette::Text).rgb());
}

void TextBox::setTextColour(ColourWord colour)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, ColorFromColourWord(colour));
    setPalette(colours);
}
