// Orvane under the colour schemes and styles that desktops give it: its own standard scheme,
// qt6ct's "darker" scheme, GTK's Adwaita:dark through Qt's gtk3 platform theme (what a Qt
// program gets on a dark GNOME desktop) and Qt's plain Windows style. Under each, the real
// program runs in an X server of the test's own and is read back from the screen: the About
// window's captions and texts must read well in all three states of its highlight, and the
// focus must show at every Tab stop of both windows, and on the menu bar's item, as WCAG 2.2
// measures a focus indicator.
#include "commands.h"
#include "desktop.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

namespace {

constexpr int ShowTimeoutMs = 5'000;
constexpr int ToolTimeoutMs = 15'000;
// As the program gives them, in Qt's layout but for the alpha byte, which a screen lacks.
constexpr QRgb Blue = 0x0000ff;
constexpr QRgb Black = 0x000000;

// The environment of a desktop with the named scheme, whose settings lie in settings.
QProcessEnvironment WithScheme(const QString &scheme, const QTemporaryDir &settings)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (scheme == QLatin1String("qt6ct darker")) {
        // qt6ct reads the scheme that the user chose from its settings file.
        environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    } else if (scheme == QLatin1String("gtk3 Adwaita:dark")) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
        environment.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    } else if (scheme == QLatin1String("Windows style")) {
        environment.insert(QStringLiteral("QT_STYLE_OVERRIDE"), QStringLiteral("Windows"));
    }
    return environment;
}

bool WriteQt6ctSettings(const QTemporaryDir &settings)
{
    if (!QDir(settings.path()).mkpath(QStringLiteral("qt6ct")))
        return false;
    QFile file(settings.filePath(QStringLiteral("qt6ct/qt6ct.conf")));
    return file.open(QIODevice::WriteOnly)
        && file.write("[Appearance]\n"
                      "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                      "custom_palette=true\n"
                      "style=Fusion\n")
        > 0;
}

// The part of a text box that shows its text, within its border and left of its scroll bar.
QRect TextArea(const QRect &box)
{
    return box.adjusted(2, 2, -20, -2);
}

// The part of a frame that shows its caption, above its text box.
QRect CaptionArea(const QRect &frame, const QRect &box)
{
    return QRect(frame.left(), frame.top(), frame.width(), box.top() - frame.top());
}

QString Describe(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour & RGB_MASK, 6, 16, QLatin1Char('0'));
}

// Empty when the area of the screen shows text of the colour wanted, readable at 4.5:1 at
// least; otherwise what it shows. Logs the contrast.
QString CheckReadable(const QImage &screen, const QRect &area, const QString &what, QRgb wanted)
{
    const ShownText shown = ReadShownText(screen.copy(area));
    qInfo().noquote() << QStringLiteral("%1: %2 on %3, %4:1")
                             .arg(what, Describe(shown.text), Describe(shown.background))
                             .arg(shown.contrast, 0, 'f', 2);
    if ((shown.text & RGB_MASK) != (wanted & RGB_MASK) || shown.contrast < 4.5)
        return QStringLiteral("%1 shows %2 on %3 (%4:1), not %5 readably")
            .arg(what, Describe(shown.text), Describe(shown.background))
            .arg(shown.contrast, 0, 'f', 2)
            .arg(Describe(wanted));
    return QString();
}

// A Tab stop as the screen shows it: the control that should have the focus there, where it
// lies on the screen.
struct Stop
{
    QString control;
    QRect place;
};

} // namespace

class tst_ColourSchemes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aboutReadsWellInEveryHighlightState_data() { schemes(); }
    void aboutReadsWellInEveryHighlightState();
    void focusShowsAtEveryTabStop_data() { schemes(); }
    void focusShowsAtEveryTabStop();

private:
    void schemes();
    // Presses Tab in window at each stop in turn and waits until the screen shows the focus
    // there, measured against the screen at the stop before it; returns what went wrong.
    QString tabThrough(XWindows::WindowId window, const QList<Stop> &stops);

    // Set up afresh for each test by init(): the settings of a desktop with qt6ct.
    std::optional<QTemporaryDir> m_settings;
};

void tst_ColourSchemes::schemes()
{
    QTest::addColumn<QString>("scheme");

    QTest::newRow("the standard scheme") << QString();
    QTest::newRow("qt6ct darker") << QStringLiteral("qt6ct darker");
    QTest::newRow("gtk3 Adwaita:dark") << QStringLiteral("gtk3 Adwaita:dark");
    QTest::newRow("Windows style") << QStringLiteral("Windows style");
}

void tst_ColourSchemes::init()
{
    m_settings.emplace();
    QVERIFY(m_settings->isValid());
    QVERIFY(WriteQt6ctSettings(*m_settings));
}

void tst_ColourSchemes::cleanup()
{
    m_settings.reset();
}

QString tst_ColourSchemes::tabThrough(XWindows::WindowId window, const QList<Stop> &stops)
{
    // The window gets the keyboard as a click on it would give it, which shows no focus yet.
    if (const QString failure = PressKeys({}, window); !failure.isEmpty())
        return failure;
    QImage unfocused = GrabScreen();
    for (const Stop &stop : stops) {
        if (const QString failure = PressKeys({QStringLiteral("Tab")}); !failure.isEmpty())
            return failure;
        QImage focused;
        FocusAppearance shown;
        const bool seen = QTest::qWaitFor(
            [&] {
                focused = GrabScreen();
                shown = MeasureFocusAppearance(unfocused, focused, stop.place);
                return shown.change >= 3;
            },
            ShowTimeoutMs);
        qInfo().noquote() << QStringLiteral("The focus on %1 changes %2 points by %3:1 at least.")
                                 .arg(stop.control)
                                 .arg(shown.required)
                                 .arg(shown.change, 0, 'f', 2);
        if (!seen)
            return QStringLiteral("the focus on %1 changes %2 points by only %3:1")
                .arg(stop.control)
                .arg(shown.required)
                .arg(shown.change, 0, 'f', 2);
        unfocused = focused;
    }
    return QString();
}

// The captions in blue, the texts in black but for the one in blue that the pointer last
// passed over the frame of, all on the light backgrounds that they stand on under the standard
// scheme, whatever the scheme.
void tst_ColourSchemes::aboutReadsWellInEveryHighlightState()
{
    QFETCH(QString, scheme);
    ProgramOnScreen program(QStringLiteral(ORVANE_EXECUTABLE), WithScheme(scheme, *m_settings));
    QVERIFY2(program.failure().isEmpty(), qPrintable(program.failure()));
    QString failure;
    const std::optional<XWindows::WindowId> aboutWindow = program.openAbout(&failure);
    QVERIFY2(aboutWindow, qPrintable(failure));
    const std::optional<QRect> about = XWindows::Geometry(*aboutWindow);
    QVERIFY(about);
    const QPoint origin = about->topLeft();
    using namespace AboutWindowLayout;

    struct State
    {
        const char *name;
        std::optional<QPoint> pointerOver;
        QRgb text1;
        QRgb text2;
    };
    for (const State &state : {State{"on opening", std::nullopt, Black, Black},
                               State{"over Frame1", Frame1.topLeft() + QPoint(4, 67), Blue, Black},
                               State{"over Frame2", Frame2.topLeft() + QPoint(4, 40), Black, Blue}}) {
        if (state.pointerOver) {
            const QPoint to = origin + *state.pointerOver;
            const CommandRun moved = RunCommand(QStringLiteral("xdotool"),
                                                {QStringLiteral("mousemove"), QString::number(to.x()),
                                                 QString::number(to.y())},
                                                ToolTimeoutMs);
            QVERIFY2(moved.failure.isEmpty(), qPrintable(moved.failure));
        }
        // Once the text to be blue shows so, everything is read.
        const QRect blueText = (state.text1 == Blue ? TextArea(Text1) : TextArea(Text2)).translated(origin);
        QImage screen = GrabScreen();
        const bool settled = QTest::qWaitFor(
            [&] {
                screen = GrabScreen();
                return !state.pointerOver || (ReadShownText(screen.copy(blueText)).text & RGB_MASK) == Blue;
            },
            ShowTimeoutMs);
        QVERIFY2(settled, qPrintable(QStringLiteral("%1: no text turns blue").arg(QLatin1String(state.name))));
        const QString where = QLatin1String(state.name);
        for (const auto &[what, area, wanted] :
             {std::tuple(QStringLiteral("Frame1's caption"), CaptionArea(Frame1, Text1), Blue),
              std::tuple(QStringLiteral("Frame2's caption"), CaptionArea(Frame2, Text2), Blue),
              std::tuple(QStringLiteral("Text1"), TextArea(Text1), state.text1),
              std::tuple(QStringLiteral("Text2"), TextArea(Text2), state.text2)}) {
            failure = CheckReadable(screen, area.translated(origin), where + QStringLiteral(", ") + what, wanted);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
    }
}

void tst_ColourSchemes::focusShowsAtEveryTabStop()
{
    QFETCH(QString, scheme);
    ProgramOnScreen program(QStringLiteral(ORVANE_EXECUTABLE), WithScheme(scheme, *m_settings));
    QVERIFY2(program.failure().isEmpty(), qPrintable(program.failure()));
    const QPoint clientArea = program.onScreen().clientAreaOnScreen();
    const auto box = [&](QPoint place) { return QRect(clientArea + place, MainWindowLayout::Box); };

    QString failure = tabThrough(program.window(), {{QStringLiteral("Picture2"), box(MainWindowLayout::Picture2)},
                                     {QStringLiteral("Command1"), MainWindowLayout::Command1.translated(clientArea)},
                                     {QStringLiteral("Picture3"), box(MainWindowLayout::Picture3)},
                                     {QStringLiteral("Picture1"), box(MainWindowLayout::Picture1)}});
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("in the main window: ") + failure));

    // A tap of Alt selects the menu bar's one item; the highlight covers the item, which is
    // where the menu bar changes.
    const QRect menuBar(QPoint(clientArea.x(), XWindows::Geometry(program.window())->top()),
                        QPoint(clientArea.x() + MainWindowLayout::ClientArea.width() - 1, clientArea.y() - 1));
    const QImage unselected = GrabScreen();
    QVERIFY2(PressKeys({QStringLiteral("Alt_L")}).isEmpty(), "cannot press Alt");
    FocusAppearance selected;
    const bool highlighted = QTest::qWaitFor(
        [&] {
            const QImage screen = GrabScreen();
            QRect item;
            for (int y = menuBar.top(); y <= menuBar.bottom(); ++y) {
                for (int x = menuBar.left(); x <= menuBar.right(); ++x) {
                    if (screen.pixel(x, y) != unselected.pixel(x, y))
                        item |= QRect(x, y, 1, 1);
                }
            }
            selected = MeasureHighlight(unselected, screen, item);
            return selected.change >= 3;
        },
        ShowTimeoutMs);
    qInfo("The selected menu item changes %d points by %.2f:1 at least.", selected.required, selected.change);
    QVERIFY2(highlighted, qPrintable(QStringLiteral("the selected menu item changes by only %1:1").arg(selected.change)));
    QVERIFY2(PressKeys({QStringLiteral("Escape")}).isEmpty(), "cannot press Escape");

    const std::optional<XWindows::WindowId> aboutWindow = program.openAbout(&failure);
    QVERIFY2(aboutWindow, qPrintable(failure));
    const std::optional<QRect> about = XWindows::Geometry(*aboutWindow);
    QVERIFY(about);
    const QPoint origin = about->topLeft();
    using namespace AboutWindowLayout;
    failure = tabThrough(*aboutWindow, {{QStringLiteral("Text2"), Text2.translated(origin)},
                                        {QStringLiteral("Text1"), Text1.translated(origin)},
                                        {QStringLiteral("cmdOk"), cmdOk.translated(origin)},
                                        {QStringLiteral("Picture1"), Picture1.translated(origin)}});
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("in the About window: ") + failure));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_ColourSchemes test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_colourschemes.moc"
