#include "menubar.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <cmath>

namespace {

// How far two colours stand apart, as WCAG 2 measures it: from 1 (the same) to 21 (black on
// white), from the light that each gives off.
double ContrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace

// Qt's menu bar offers no public call to put itself at the keyboard's service or to activate
// the item it has selected: it does both only for the keys that it reacts to, a tap of Alt alone
// (which its event filter on the window watches for) and Enter. So where the program gives those
// actions to other keys as well (F10, and Down on an item without a menu), the bar is handed the
// key that Qt reacts to, made here; these two functions are the only ones that make key events.

MenuBar::MenuBar(QWidget *parent)
    : QMenuBar(parent)
{
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, &MenuBar::selectFromTheKeyboard);
}

// F10 hands the bar's filter a tap of Alt: it selects the first item, or leaves the bar when the
// keyboard is there already, as a second tap of Alt does. As the window system reports a tap,
// the press comes with no key held before it (Qt looks for it in the ShortcutOverride that
// precedes a key press), the release with Alt held.
void MenuBar::selectFromTheKeyboard()
{
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    eventFilter(window(), &press);
    eventFilter(window(), &release);
}

// Down on a selected item that opens no menu activates it, as Enter does.
void MenuBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down && activeAction() && !activeAction()->menu()) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, event->modifiers());
        QMenuBar::keyPressEvent(&enter);
        return;
    }
    QMenuBar::keyPressEvent(event);
}

void MenuBar::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenuBar::initStyleOption(option, action);
    // The bar has the focus only while the keyboard uses it; the pointer selects without it.
    if (!option->state.testFlag(QStyle::State_Selected) || !hasFocus())
        return;
    // The highlight must set the item apart from the bar by 3:1, as WCAG 2.2 asks of a focus
    // indicator; where the scheme's own does not, the bar's colours swap instead.
    QPalette &colours = option->palette;
    const bool standsOut = ContrastRatio(colours.color(QPalette::Highlight), colours.color(QPalette::Window)) >= 3;
    const QBrush fill = standsOut ? colours.highlight() : colours.windowText();
    const QBrush text = standsOut ? colours.highlightedText() : colours.window();
    // Styles fill a menu bar's item with the colour of the window or of a button, and write
    // its text in the text colour that goes with it.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        colours.setBrush(role, fill);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
        colours.setBrush(role, text);
}
