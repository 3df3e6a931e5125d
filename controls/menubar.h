#pragma once

#include <QMenuBar>

// A menu bar that the keyboard reaches as desktop users expect. As Qt's does, a tap of Alt
// selects its first item; so does F10, as on GNOME and Windows. An item that the keyboard has
// selected shows in the highlight colours, as a selected item of a menu does, since some
// styles (Fusion among them) draw it no differently from the others until it opens; where the
// highlight would not stand out, the bar's colours swap instead. Enter, or Down as for a menu,
// activates an item that opens no menu; Escape leaves the bar. Either way the focus goes back
// where it was, and shows there, since the keyboard is in use (keyboarduse.h).
class MenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit MenuBar(QWidget *parent = nullptr);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void selectFromTheKeyboard();
};
