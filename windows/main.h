#pragma once

#include <QMainWindow>

#include <filesystem>

class CommandButton;
class PictureBox;
class QLabel;

// The main window shows the two source pictures and the result as a sum: Picture1 "+"
// Picture2 "=" Picture3. "Combine" blends the first two into the third while the window
// stays live; the menu-bar item "About The Author" opens the About window.
//
// The blending itself happens in BlendPictures, which sees the three picture boxes only as
// PictureSurfaces, the button only as its Trigger, and the event loop only through a hook,
// all handed to it here.
class Main : public QMainWindow
{
    Q_OBJECT

public:
    explicit Main(QWidget *parent = nullptr);

    // Loads image1.bmp into Picture1 and image2.bmp into Picture2, both from directory (the
    // program's own), before the window first shows. Returns why a picture could not be
    // loaded, or an empty string when both were. The directory is in the system's own form
    // (programpaths.h says why).
    QString loadPictures(const std::filesystem::path &directory);
    // The same for a directory as Qt gives it, from QDir or QTemporaryDir say.
    QString loadPictures(const QString &directory);

private:
    void onCommand1Clicked();
    void onMnuAuthorTriggered();
    void showPassRunning(bool running);

    // The controls keep the names that the design gives them; on screen they are, left to right:
    PictureBox *Picture1 = nullptr;    // the first picture
    QLabel *Label1 = nullptr;          // "+"
    PictureBox *Picture2 = nullptr;    // the second picture
    QLabel *Label2 = nullptr;          // "="
    PictureBox *Picture3 = nullptr;    // the result, white until Combine draws the blend into it
    CommandButton *Command1 = nullptr; // "Combine", under the second picture
    QAction *mnuAuthor = nullptr;      // the menu-bar item "About The Author"
};
