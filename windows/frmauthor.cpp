#include "frmauthor.h"

#include "aboutsettings.h"

#include <controlnames.h>
#include <fixedsize.h>
#include <fonts.h>
#include <frame.h>
#include <panel.h>
#include <textbox.h>
#include <twips.h>

#include <QPushButton>

#include <initializer_list>
#include <tuple>
#include <utility>

namespace Layout {
// In twips: left, top, width, height inside each control's container: the window, the panel
// Picture1, or a frame (see frmauthor.h for what each control is).
constexpr TwipsSize ClientArea{4905, 3930};
constexpr TwipsRect Picture1{15, 30, 4890, 3870};   // in the window
constexpr TwipsRect Command1{0, 0, 4830, 3810};     // in Picture1
constexpr TwipsRect Frame1{105, 60, 4590, 2010};    // in Picture1
constexpr TwipsRect Text1{165, 285, 4245, 1575};    // in Frame1
constexpr TwipsRect Frame2{120, 2115, 4590, 1200};  // in Picture1
constexpr TwipsRect Text2{150, 285, 4245, 750};     // in Frame2
constexpr TwipsRect cmdOk{1425, 3390, 2055, 330};   // in Picture1
} // namespace Layout

namespace {

// Every line of the texts ends in CR LF, the last one too. That is the texts' designed form,
// line ends included, kept as it is: the text boxes take CR LF as one line end, and the one
// after the last line leaves an empty line at the end of each box.
QString Lines(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString CreditsText()
{
    return Lines({
        QStringLiteral("Orvane was written by %1.").arg(QLatin1String(Credits)),
        QStringLiteral("It serves for learning: read its source to"),
        QStringLiteral("see how two pictures are blended point by"),
        QStringLiteral("point while the window stays live."),
        QStringLiteral("You may pass on the program and its source,"),
        QStringLiteral("changed or not, to anyone and free of charge,"),
        QStringLiteral("as long as this notice goes with them."),
        QString(),
        QStringLiteral("Thank you for downloading Orvane!"),
    });
}

QString ContactsText()
{
    return Lines({
        QStringLiteral("Web Site (for programming)"),
        QLatin1String(ProgrammingSite),
        QString(),
        QStringLiteral("Web Site (for games)"),
        QLatin1String(GamesSite),
        QString(),
        QStringLiteral("E-mail address"),
        QStringLiteral("It can be found on my web site"),
    });
}

// The colours of the standard light scheme, role by role, which the window keeps under every
// colour scheme, since the fixed blue and black of the captions and the texts read only on
// light backgrounds. They are given here: a platform theme may hand back dark colours even as
// the style's standard palette (GTK's does on a dark GNOME desktop). The groups: light grey
// faces for the window and its buttons, black text on white where text is entered, five
// shades from white to dark grey for the edges that draw a control in relief, blue behind a
// selection, the usual blue and purple of links, and pale yellow for tool tips; disabled,
// the texts, the edges, the bases and the selection turn grey.
QPalette StandardLightColours()
{
    QPalette colours;
    const std::initializer_list<std::pair<QPalette::ColorRole, QRgb>> everywhere{
        // faces
        {QPalette::Window, 0xefefef}, {QPalette::WindowText, 0x000000},
        {QPalette::Button, 0xefefef}, {QPalette::ButtonText, 0x000000}, {QPalette::BrightText, 0xffffff},
        // where text is entered
        {QPalette::Base, 0xffffff}, {QPalette::AlternateBase, 0xf7f7f7}, {QPalette::Text, 0x000000},
        // edges in relief, lightest first
        {QPalette::Light, 0xffffff}, {QPalette::Midlight, 0xcacaca}, {QPalette::Mid, 0xb8b8b8},
        {QPalette::Dark, 0x9f9f9f}, {QPalette::Shadow, 0x767676},
        // selection, links and tool tips
        {QPalette::Highlight, 0x308cc6}, {QPalette::HighlightedText, 0xffffff},
        {QPalette::Link, 0x0000ff}, {QPalette::LinkVisited, 0xff00ff},
        {QPalette::ToolTipBase, 0xffffdc}, {QPalette::ToolTipText, 0x000000},
    };
    for (const auto &[role, colour] : everywhere)
        colours.setColor(role, QColor::fromRgb(colour));
    const std::initializer_list<std::pair<QPalette::ColorRole, QRgb>> disabled{
        {QPalette::WindowText, 0xbebebe}, {QPalette::Text, 0xbebebe}, {QPalette::ButtonText, 0xbebebe},
        {QPalette::Base, 0xefefef}, {QPalette::Dark, 0xbebebe}, {QPalette::Shadow, 0xb1b1b1},
        {QPalette::Highlight, 0x919191},
    };
    for (const auto &[role, colour] : disabled)
        colours.setColor(QPalette::Disabled, role, QColor::fromRgb(colour));
    // Black at half strength.
    colours.setColor(QPalette::PlaceholderText, QColor::fromRgba(0x80000000));
    return colours;
}

} // namespace

frmAuthor::frmAuthor(QWidget *parent)
    : QDialog(parent)
{
    setFont(SansSerifFont(8.25));

    // The names are the design's, kept as they are although they do not say what each control
    // is (frmauthor.h does): Picture1 is the panel, and Command1 no command but a disabled
    // button without a caption that serves as the panel's background.
    Picture1 = new Panel(this);
    // Created from back to front inside the panel: the disabled button is its background.
    Command1 = new QPushButton(Picture1);
    Frame1 = new Frame(QStringLiteral("About the author"), Picture1);
    Text1 = new TextBox(CreditsText(), Frame1);
    Frame2 = new Frame(QStringLiteral("Contacts"), Picture1);
    Text2 = new TextBox(ContactsText(), Frame2);
    // The caption is the design's, trailing blank and all.
    cmdOk = new QPushButton(QStringLiteral("Bye "), Picture1);
    NameControls({{Picture1, "Picture1"}, {Command1, "Command1"}, {Frame1, "Frame1"}, {Text1, "Text1"},
                  {Frame2, "Frame2"}, {Text2, "Text2"}, {cmdOk, "cmdOk"}});
    // What screen readers call the panel; the text boxes take their frames' captions.
    Picture1->setAccessibleName(QStringLiteral("Credits and contacts"));

    connect(Frame1, &Frame::mouseMoved, this, &frmAuthor::onFrame1MouseMoved);
    connect(Frame2, &Frame::mouseMoved, this, &frmAuthor::onFrame2MouseMoved);
    // Unloads the window: the modal show returns.
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);

    // The captions and the texts, in their fixed blue and black, read only on light colours,
    // which the whole window keeps.
    setPalette(StandardLightColours());
    Picture1->setGeometry(PixelsFromTwips(Layout::Picture1));
    Command1->setGeometry(PixelsFromTwips(Layout::Command1));
    // Disabled, it is never a Tab stop, and with no focus policy it cannot take the focus in
    // any other way; as the panel's background, screen readers are not shown it at all.
    Command1->setEnabled(false);
    Command1->setFocusPolicy(Qt::NoFocus);
    Picture1->setBackground(Command1);
    for (auto [frame, place, text, textPlace] : {std::tuple(Frame1, Layout::Frame1, Text1, Layout::Text1),
                                                 std::tuple(Frame2, Layout::Frame2, Text2, Layout::Text2)}) {
        frame->setGeometry(PixelsFromTwips(place));
        frame->setCaptionColour(Blue);
        // The frame's larger face is for its caption; its text box keeps the window's face.
        frame->setFont(SansSerifFont(9.75));
        text->setFont(font());
        text->setGeometry(PixelsFromTwips(textPlace));
    }
    cmdOk->setGeometry(PixelsFromTwips(Layout::cmdOk));
    // Enter presses the default button wherever the focus is, in a text box too.
    cmdOk->setDefault(true);
    setFixedSize(PixelsFromTwips(Layout::ClientArea));
    KeepFixedSize(*this);

    // The designed tab order, kept though it does not follow the window from top to bottom:
    // the panel, then the contacts in the lower frame, then the credits in the upper one,
    // then Bye.
    setTabOrder(Picture1, Text2);
    setTabOrder(Text2, Text1);
    setTabOrder(Text1, cmdOk);
    Picture1->setFocus();

    // A fixed single border with a title and nothing else: no system menu, no close,
    // minimize or maximize button. A dialog with a parent opens centred on it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("About The Author"));
}

void frmAuthor::onFrame1MouseMoved()
{
    Text1->setTextColour(Blue);
    Text2->setTextColour(Black);
}

void frmAuthor::onFrame2MouseMoved()
{
    Text2->setTextColour(Blue);
    Text1->setTextColour(Black);
}
