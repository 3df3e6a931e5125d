#include "textbox.h"

#include <colours.h>

TextBox::TextBox(const QString &text, QWidget *parent)
    : QPlainTextEdit(text, parent)
{
    setReadOnly(true);
    // Read-only, Qt selects with the mouse alone. With the keyboard too, the box shows a text
    // cursor while it has the focus, and the arrow keys move it line by line, which screen
    // readers follow and read out.
    setTextInteractionFlags(textInteractionFlags() | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TextBox::setTextColour(ColourWord colour)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, ColorFromColourWord(colour));
    setPalette(colours);
}
