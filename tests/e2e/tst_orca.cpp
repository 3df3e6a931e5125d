// Orvane as a blind user hears it: the screen reader of GNOME (Orca) runs in a D-Bus session of
// the test's own with the accessibility bus, the program starts there as from a desktop whose
// screen reader is on, and the test drives it with real X keys under a real window manager
// (openbox) and checks what Orca said, read back from its debug output.
#include "accessibilitybus.h"
#include "desktop.h"
#include "orca.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTest>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

namespace {

// Orca runs in Python and speaks each change after asking the program over the bus; a loaded
// machine may make that slow.
constexpr int SpeechTimeoutMs = 15'000;
constexpr int PassTimeoutMs = 120'000;
constexpr std::chrono::milliseconds KeyHold{100};

} // namespace

class tst_Orca : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_windowManager.reset(); }
    void init();
    void cleanup();

    void speaksTheTabStopsAndTheEndOfAPass_data();
    void speaksTheTabStopsAndTheEndOfAPass();
    void speaksTheMenuItemAndTheAboutWindow_data();
    void speaksTheMenuItemAndTheAboutWindow();

private:
    // Starts the program with the pictures, as a desktop whose screen reader is on starts it, and
    // waits for Orca to say its window and the control that has the focus, the first picture.
    // The test listens for the program's own words, the names and descriptions of its windows and
    // controls: Orca's words for their roles differ between its versions (Orca 51 says no
    // "frame" of a window).
    void startProgram(const QImage &first, const QImage &second);
    // Presses the keys and waits for Orca to say each of the phrases in turn; returns what went
    // wrong, or an empty string.
    QString pressAndHear(const QStringList &keys, const QStringList &phrases, int timeoutMs = SpeechTimeoutMs);

    std::optional<WindowManager> m_windowManager;
    // Set up afresh for each test by init() and startProgram().
    std::optional<AccessibilityBus> m_bus;
    std::optional<Orca> m_orca;
    std::optional<ProgramOnScreen> m_program;
};

void tst_Orca::initTestCase()
{
    m_windowManager.emplace();
    QVERIFY2(m_windowManager->errorString().isEmpty(), qPrintable(m_windowManager->errorString()));
}

void tst_Orca::init()
{
    m_bus.emplace();
    QVERIFY2(m_bus->errorString().isEmpty(), qPrintable(m_bus->errorString()));
    m_orca.emplace(*m_bus);
    QVERIFY2(m_orca->errorString().isEmpty(), qPrintable(m_orca->errorString()));
}

void tst_Orca::cleanup()
{
    // What a user would have heard, for the log of every run.
    if (m_orca)
        qInfo().noquote() << "Orca said:" << m_orca->said().join(QStringLiteral(" | "));
    // The program goes before the screen reader, and both before the bus they use.
    m_program.reset();
    m_orca.reset();
    m_bus.reset();
}

void tst_Orca::startProgram(const QImage &first, const QImage &second)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    m_bus->addTo(environment);
    // Qt publishes the program's tree because Orca runs, as it does on a desktop.
    environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    m_program.emplace(QStringLiteral(ORVANE_EXECUTABLE), environment, first, second);
    QVERIFY2(m_program->failure().isEmpty(), qPrintable(m_program->failure()));
    const QString size = QStringLiteral("%1 by %2 pixels").arg(first.width()).arg(first.height());
    for (const QString &phrase : {QStringLiteral("Orvane"), QStringLiteral("First picture"), size}) {
        const QString failure = m_orca->waitToSay(phrase, SpeechTimeoutMs);
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("as the program started: ") + failure));
    }
}

QString tst_Orca::pressAndHear(const QStringList &keys, const QStringList &phrases, int timeoutMs)
{
    // Each key held down as long as a person's tap: a lone Alt held for xdotool's own 6 ms, which
    // reaches Qt only once Orca has seen it, often leaves the menu bar unselected.
    const QString pressed = keys.join(QLatin1Char(' '));
    QString failure = PressKeys(keys, std::nullopt, KeyHold);
    if (!failure.isEmpty())
        return QStringLiteral("cannot press %1: %2").arg(pressed, failure);
    for (const QString &phrase : phrases) {
        failure = m_orca->waitToSay(phrase, timeoutMs);
        if (!failure.isEmpty())
            return QStringLiteral("after %1: %2").arg(pressed, failure);
    }
    return QString();
}

void tst_Orca::speaksTheTabStopsAndTheEndOfAPass_data()
{
    QTest::addColumn<QImage>("first");
    QTest::addColumn<QStringList>("whileRunning"); // what Orca says of the pass before its end

    QTest::newRow("pictures of a box's size, a pass of a few milliseconds")
        << ProgramOnScreen::first() << QStringList();
    // The focus leaves the disabled Combine for the result box, which says that it is busy.
    QTest::newRow("a first picture of 2000 by 2000, a pass of seconds")
        << Pattern({2000, 2000}, 3) << QStringList{"Result", "Blending the two pictures, 100 by 50 pixels"};
}

// Tab goes from the first picture to the second and to Combine; Enter there starts a pass, whose
// end Orca says without another key, however long the pass; Tab then reaches the result box,
// which says what it holds.
void tst_Orca::speaksTheTabStopsAndTheEndOfAPass()
{
    QFETCH(QImage, first);
    QFETCH(QStringList, whileRunning);
    const QImage second = ProgramOnScreen::second();
    startProgram(first, second);
    if (QTest::currentTestFailed())
        return;

    QString failure = pressAndHear({QStringLiteral("Tab")}, {QStringLiteral("Second picture"), QStringLiteral("100 by 50 pixels")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = pressAndHear({QStringLiteral("Tab")}, {QStringLiteral("Combine")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const qsizetype beforeEnter = m_orca->said().size();
    const QString blended = QStringLiteral("The blend of the two pictures, 100 by 50 pixels");
    QElapsedTimer sinceEnter;
    sinceEnter.start();
    failure = pressAndHear({QStringLiteral("Return")}, whileRunning + QStringList{blended}, PassTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    qInfo("Orca said that the blend is there %lld ms after Enter.", static_cast<long long>(sinceEnter.elapsed()));
    // Once at each change, and no more: nothing is said point by point or column by column.
    const QStringList duringPass = m_orca->said().mid(beforeEnter);
    for (const QString &sentence : duringPass) {
        QVERIFY2(duringPass.count(sentence) == 1,
                 qPrintable(QStringLiteral("during the pass Orca said more than once: %1").arg(sentence)));
    }
    failure = m_program->onScreen().waitForBoxes(first, second, ExpectedBlend(first, second), PassTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    failure = pressAndHear({QStringLiteral("Tab")}, {QStringLiteral("Result"), blended});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_program->running().closeAndWaitForSuccess(m_program->window());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void tst_Orca::speaksTheMenuItemAndTheAboutWindow_data()
{
    QTest::addColumn<QString>("menuKey");

    QTest::newRow("F10") << "F10";
    QTest::newRow("Alt") << "Alt_L";
}

// The menu bar's one item is said by its name; Enter opens the About window, said by its title;
// Tab goes from its panel through its two texts to Bye, and Bye closes it, the main window then
// said again.
void tst_Orca::speaksTheMenuItemAndTheAboutWindow()
{
    QFETCH(QString, menuKey);
    startProgram(ProgramOnScreen::first(), ProgramOnScreen::second());
    if (QTest::currentTestFailed())
        return;

    const std::pair<QStringList, QString> steps[] = {
        {{menuKey}, QStringLiteral("About The Author")},
        {{QStringLiteral("Return")}, QStringLiteral("About The Author")},
        {{QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")}, QStringLiteral("Bye")},
        {{QStringLiteral("Return")}, QStringLiteral("Orvane")}};
    for (const auto &[keys, phrase] : steps) {
        const QString failure = pressAndHear(keys, {phrase});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    const QString failure = m_program->running().closeAndWaitForSuccess(m_program->window());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_Orca test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_orca.moc"
