#pragma once

#include <QDialog>

class Frame;
class Panel;
class QPushButton;
class TextBox;

// The About window: credits and contacts in two frames. The text of the frame that the
// pointer last moved over shows in blue, the other's in black. "Bye " (or Enter, wherever
// the focus is) closes it; its title bar has no close button.
class frmAuthor : public QDialog
{
    Q_OBJECT

public:
    explicit frmAuthor(QWidget *parent = nullptr);

private:
    void onFrame1MouseMoved();
    void onFrame2MouseMoved();

    Panel *Picture1 = nullptr;
    QPushButton *Command1 = nullptr;
    Frame *Frame1 = nullptr;
    TextBox *Text1 = nullptr;
    Frame *Frame2 = nullptr;
    TextBox *Text2 = nullptr;
    QPushButton *cmdOk = nullptr;
};
