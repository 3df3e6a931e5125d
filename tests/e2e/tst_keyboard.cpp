// Orvane from the keyboard alone, as a user meets it on a desktop: in an X server of the test's
// own with a real window manager (openbox), which gives the keyboard to the About window when
// it opens and back to the main window when it closes. Keys are real X input; what the user
// sees is read back from the screen.
#include "desktop.h"
#include "testsupport.h"

#include <QTest>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

namespace {

constexpr int ShowTimeoutMs = 5'000;
const QString AboutTitle = QStringLiteral("About The Author");

} // namespace

class tst_Keyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_windowManager.reset(); }

    void aboutFromTheMenuBarGivesTheFocusBack_data();
    void aboutFromTheMenuBarGivesTheFocusBack();

private:
    std::optional<WindowManager> m_windowManager;
};

void tst_Keyboard::initTestCase()
{
    m_windowManager.emplace();
    QVERIFY2(m_windowManager->errorString().isEmpty(), qPrintable(m_windowManager->errorString()));
}

void tst_Keyboard::aboutFromTheMenuBarGivesTheFocusBack_data()
{
    QTest::addColumn<QStringList>("opening"); // the keys that open the About window
    QTest::addColumn<QString>("closing");     // the key that closes it, or "Bye" for a click on it

    QTest::newRow("Alt and Enter, closed with Escape") << QStringList{"Alt_L", "Return"} << "Escape";
    QTest::newRow("Alt and Down, closed with Enter") << QStringList{"Alt_L", "Down"} << "Return";
    QTest::newRow("F10 and Enter, closed with a click on Bye") << QStringList{"F10", "Return"} << "Bye";
}

// With the focus on Combine, shown, the About window opens from the menu bar; once it has closed,
// whichever way, the main window looks as it did before: the focus is back on Combine and shows
// there, and the menu bar's item is no longer selected.
void tst_Keyboard::aboutFromTheMenuBarGivesTheFocusBack()
{
    QFETCH(QStringList, opening);
    QFETCH(QString, closing);
    ProgramOnScreen program(QStringLiteral(ORVANE_EXECUTABLE));
    QVERIFY2(program.failure().isEmpty(), qPrintable(program.failure()));
    const XWindows::WindowId main = program.window();
    const std::optional<QRect> window = XWindows::Geometry(main);
    QVERIFY(window);
    const QRect combine = MainWindowLayout::Command1.translated(program.onScreen().clientAreaOnScreen());

    const QImage start = GrabScreen();
    QVERIFY2(PressKeys({QStringLiteral("Tab"), QStringLiteral("Tab")}, main).isEmpty(), "cannot press Tab");
    QImage focusOnCombine;
    const bool shown = QTest::qWaitFor(
        [&] {
            focusOnCombine = GrabScreen();
            return MeasureFocusAppearance(start, focusOnCombine, combine).change >= 3;
        },
        ShowTimeoutMs);
    QVERIFY2(shown, "two Tabs show no focus on Combine");

    QVERIFY2(PressKeys(opening).isEmpty(), "cannot press the keys that open the About window");
    QString failure;
    const std::optional<XWindows::WindowId> about = program.running().waitForWindow(AboutTitle, &failure);
    QVERIFY2(about, qPrintable(failure));
    if (closing == QLatin1String("Bye")) {
        const std::optional<QRect> aboutFrame = XWindows::Geometry(*about);
        QVERIFY(aboutFrame);
        failure = ClickAt(aboutFrame->topLeft() + AboutWindowLayout::cmdOk.center());
    } else {
        // The window manager has given the About window the keyboard.
        failure = PressKeys({closing});
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(QTest::qWaitFor([&] { return !XWindows::Geometry(*about); }, ShowTimeoutMs),
             "the About window is still open");

    QImage after;
    const bool back = QTest::qWaitFor(
        [&] {
            after = GrabScreen();
            return after.copy(*window) == focusOnCombine.copy(*window);
        },
        ShowTimeoutMs);
    const FocusAppearance onCombine = MeasureFocusAppearance(start, after, combine);
    QVERIFY2(back, qPrintable(QStringLiteral("the main window does not look as before the About window; the focus on "
                                             "Combine changes it by %1:1")
                                  .arg(onCombine.change)));

    failure = program.running().closeAndWaitForSuccess(main);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_Keyboard test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_keyboard.moc"
