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

    // The controls keep the names that the design gives them; on screen they are:
    Panel *Picture1 = nullptr;       // the bordered panel that fills the window and holds the rest
    QPushButton *Command1 = nullptr; // a disabled button without a caption: the panel's background
    Frame *Frame1 = nullptr;         // the upper frame, "About the author", around the credits
    TextBox *Text1 = nullptr;        // the credits: who wrote the program, and on what terms
    Frame *Frame2 = nullptr;         // the lower frame, "Contacts", around the contacts
    TextBox *Text2 = nullptr;        // the contacts: the two web sites, and where the e-mail is
    QPushButton *cmdOk = nullptr;    // "Bye " at the bottom, which closes the window
};
