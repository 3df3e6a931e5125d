#include "main.h"

#include "frmauthor.h"

#include <accessibility.h>
#include <blendpictures.h>
#include <clientarea.h>
#include <commandbutton.h>
#include <controlnames.h>
#include <events.h>
#include <fixedsize.h>
#include <fonts.h>
#include <menubar.h>
#include <picturebox.h>
#include <pictureloading.h>
#include <twips.h>

#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStyle>

#include <utility>

namespace Layout {
// In twips: left, top, width, height inside the client area, which lies below the menu bar.
constexpr TwipsSize ClientArea{5730, 1830};
constexpr TwipsRect Picture1{165, 150, 1500, 750};
constexpr TwipsRect Label1{1785, 375, 195, 360};
constexpr TwipsRect Picture2{2100, 150, 1500, 750};
constexpr TwipsRect Label2{3780, 375, 195, 360};
constexpr TwipsRect Picture3{4035, 150, 1500, 750};
constexpr TwipsRect Command1{2160, 1140, 1260, 435};
// In pixels, the boxes lie at 11, 140 and 269 from the left and 10 from the top, 100 x 50
// each, and Command1 at 144, 76, in a client area of 382 x 122. So a box that a larger picture
// grows slides beneath the controls in front of it:
// - Picture1, wider than 129 pixels, beneath Picture2; wider than 133 and taller than 66,
//   beneath Command1 too; wider than 258, beneath Picture3.
// - Picture2, taller than 66, beneath Command1; wider than 129, beneath Picture3.
// No box shows past the client area. The points a box does not show read as CLR_INVALID
// (picturebox.h), and all of them lie beyond the 100 x 50 points that Picture3 shows of a
// blend.
} // namespace Layout

Main::Main(QWidget *parent)
    : QMainWindow(parent)
{
    auto *clientArea = new ClientArea(this);
    // Created from back to front, since a later sibling lies in front of an earlier one: the
    // labels beneath everything, then Picture1, Picture2, Command1 and Picture3 in front.
    // A source box that grows with a large picture thus slides beneath the controls made after
    // it, and covers the label beside it.
    Label1 = new QLabel(QStringLiteral("+"), clientArea);
    Label2 = new QLabel(QStringLiteral("="), clientArea);
    Picture1 = new PictureBox(clientArea);
    Picture2 = new PictureBox(clientArea);
    Command1 = new CommandButton(QStringLiteral("Combine"), clientArea);
    Picture3 = new PictureBox(clientArea);
    // A menu-bar item of its own, with no menu beneath it: a click on it acts.
    setMenuBar(new MenuBar(this));
    mnuAuthor = menuBar()->addAction(QStringLiteral("About The Author"));
    NameControls({{Label1, "Label1"}, {Label2, "Label2"}, {Picture1, "Picture1"}, {Picture2, "Picture2"},
                  {Command1, "Command1"}, {Picture3, "Picture3"}, {mnuAuthor, "mnuAuthor"}});
    // What screen readers call the boxes; the others say what they are by their captions.
    Picture1->setAccessibleName(QStringLiteral("First picture"));
    Picture2->setAccessibleName(QStringLiteral("Second picture"));
    Picture3->setAccessibleName(QStringLiteral("Result"));
    // What the result box holds, as screen readers are told, with its size.
    Picture3->setAccessibleDescription(QStringLiteral("Empty"));

    connect(Command1, &QPushButton::clicked, this, &Main::onCommand1Clicked);
    // The About window opens once the menu item's action has returned, from the event loop:
    // a screen reader that asked for the action gets its answer at once, although the window's
    // own event loop runs until it closes.
    connect(mnuAuthor, &QAction::triggered, this, &Main::onMnuAuthorTriggered, Qt::QueuedConnection);

    Picture1->setGeometry(PixelsFromTwips(Layout::Picture1));
    Picture2->setGeometry(PixelsFromTwips(Layout::Picture2));
    Picture3->setGeometry(PixelsFromTwips(Layout::Picture3));
    Command1->setGeometry(PixelsFromTwips(Layout::Command1));
    Command1->setFont(SansSerifFont(8.25, QFont::Bold));
    for (auto [label, place] : {std::pair(Label1, Layout::Label1), std::pair(Label2, Layout::Label2)}) {
        label->setFont(SansSerifFont(13.5, QFont::Bold));
        label->setGeometry(PixelsFromTwips(place));
        label->adjustSize(); // a label sizes itself to its caption
    }
    // Three steps hold the window's size, each for what the others leave open: the client area
    // takes the layout's fixed size; the window's layout then fixes the window at the client
    // area with the menu bar above it, whatever height the menu bar's font gives it; and
    // KeepFixedSize() answers a window system that maximizes or resizes it all the same.
    clientArea->setFixedSize(PixelsFromTwips(Layout::ClientArea));
    setCentralWidget(clientArea);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    KeepFixedSize(*this);

    setTabOrder(Picture1, Picture2);
    setTabOrder(Picture2, Command1);
    setTabOrder(Command1, Picture3);
    Picture1->setFocus();

    // A fixed single border: it can be minimized and closed, but neither resized nor maximized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Orvane"));

    // Qt leaves a main window's first position to the window manager; this one starts
    // centred on the screen.
    adjustSize();
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen()->availableGeometry()));
}

QString Main::loadPictures(const std::filesystem::path &directory)
{
    // The separator and the file name follow the directory directly, even where it already
    // ends in a separator (at the root), and the loader gets the path as it is.
    for (auto [box, name] : {std::pair(Picture1, "image1.bmp"), std::pair(Picture2, "image2.bmp")}) {
        std::filesystem::path path = directory;
        path += std::filesystem::path::preferred_separator;
        path += name;
        LoadedPicture loaded = LoadPicture(path);
        if (loaded.picture.isNull())
            return loaded.failure;
        // Moved in, so that the box composes it over white in its own memory and shares it,
        // making no copy of its own that could fail for want of memory.
        box->setPicture(std::move(loaded.picture));
    }
    return QString();
}

QString Main::loadPictures(const QString &directory)
{
    return loadPictures(std::filesystem::path(directory.toStdU16String()));
}

void Main::onCommand1Clicked()
{
    showPassRunning(true);
    BlendPictures(*Picture1, *Picture2, *Picture3, *Command1,
                  [this] { return ProcessPendingEvents(*this); });
    showPassRunning(false);
}

// While a pass runs, the pointer over the window shows that it works, and the result box tells
// screen readers that it is busy. Its description says what it holds, and its changes reach
// them as events at the start and at the end, where Qt's bridge to the screen readers of Linux
// (AT-SPI) sends none for the busy state. A screen reader speaks such a change only of the
// focused control, and by the end the focus is back on Combine where the pass began there, so
// the end is also announced. The start needs no announcement: the focus then moves from the
// disabled Combine to the result box, which is read with its description.
void Main::showPassRunning(bool running)
{
    if (running)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    Picture3->setBusy(running);
    Picture3->setAccessibleDescription(running ? QStringLiteral("Blending the two pictures")
                                               : QStringLiteral("The blend of the two pictures"));
    if (!running)
        AnnounceDescription(Picture3);
}

void Main::onMnuAuthorTriggered()
{
    // The opening comes from the event loop, after the trigger. By then the main window may have
    // closed, or the About window be open already: a second trigger can come before the first
    // opening (two quick clicks), or while the window is open (a screen reader's press of the
    // menu item, which a modal window does not block).
    if (!isVisible() || findChild<frmAuthor *>())
        return;
    // A new About window at each opening, gone when it closes. exec() returns only once the
    // window has closed, and the main window takes no input until then; opened during a
    // pass, from the pass's handling of events, it holds the pass at its current point.
    frmAuthor about(this);
    about.exec();
}
