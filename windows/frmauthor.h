#pragma once

#include <QDialog>

class Frame;
class Panel;
class QPushButton;
class TextBox;

// The About window: credits and contacts in two frames. The text of the frame that the
// pointer last moved over shows in blue, the other's in black. "Bye " (or Enter, wherever
// the focus is) closes it. It asks for a title bar without a close button; where Qt draws the
// title bar itself, as under a Wayland compositor that draws none, it has one all the same.
class frmAuthor : public QDialog
{
    Q_OBJECT

public:
    explicit frmAuthor(QWidget *parent = nullptr);

private:
    void onFrame1MouseMoved();
    void onFrame2MouseMoved();

    Panel *Picture1 = nullptr; // named like a picture box, but the panel that the rest lie on
    QPushButton *Command1 = nullptr; // no command: a disabled button, the panel's background
    Frame *Frame1 = nullptr;
    TextBox *Text1 = nullptr;
    Frame *Frame2 = nullptr;
    TextBox *Text2 = nullptr;
    QPushButton *cmdOk = nullptr;
};
