// Orvane as a screen reader meets it: the program publishes its windows on the accessibility
// bus of a D-Bus session of the test's own, and the test finds it there, reads its controls by
// their names and presses them through their accessible actions, then checks the screen.
#include "accessibilitybus.h"
#include "desktop.h"
#include "testsupport.h"

#include <QTest>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

using namespace std::chrono_literals;

namespace {

constexpr auto JoinTimeout = 15s;
constexpr int PassTimeoutMs = 60'000;
constexpr int ShowTimeoutMs = 5'000;
const QString AboutTitle = QStringLiteral("About The Author");

} // namespace

class tst_ScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pressesCombineThroughItsAction();
    void readsEveryTabStopByName();
    void aboutOpensOnceItsMenuActionHasAnswered();

private:
    // Presses "Bye ", found below root, through its action, waits for the About window to close,
    // then closes the main window as a window manager does; returns what went wrong.
    QString pressByeAndClose(const AccessibleObject &root, XWindows::WindowId about);

    // Set up afresh for each test by init(): the program started beside two pictures with the
    // test's accessibility bus, its main window found on the screen and its application on the
    // bus.
    std::optional<AccessibilityBus> m_bus;
    std::optional<ProgramOnScreen> m_program;
    std::optional<ScreenReader> m_reader;
    std::optional<AccessibleObject> m_application;
};

void tst_ScreenReader::init()
{
    m_bus.emplace();
    QVERIFY2(m_bus->errorString().isEmpty(), qPrintable(m_bus->errorString()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    m_bus->addTo(environment);
    m_program.emplace(QStringLiteral(ORVANE_EXECUTABLE), environment);
    QVERIFY2(m_program->failure().isEmpty(), qPrintable(m_program->failure()));

    m_reader.emplace(*m_bus);
    m_application = m_reader->waitForApplication(QStringLiteral("Orvane"), JoinTimeout);
    QVERIFY2(m_application, qPrintable(m_reader->lastError()));
}

void tst_ScreenReader::cleanup()
{
    // The program goes before the bus it uses.
    m_application.reset();
    m_reader.reset();
    m_program.reset();
    m_bus.reset();
}

QString tst_ScreenReader::pressByeAndClose(const AccessibleObject &root, XWindows::WindowId about)
{
    const std::optional<AccessibleObject> bye = m_reader->find(root, QStringLiteral("push button"), QStringLiteral("Bye "));
    if (!bye)
        return QStringLiteral("the About window holds no push button \"Bye \"");
    if (!m_reader->doAction(*bye, QStringLiteral("Press")))
        return m_reader->lastError();
    if (!QTest::qWaitFor([&] { return !XWindows::Geometry(about); }, ShowTimeoutMs))
        return QStringLiteral("the About window is still open after Bye was pressed");
    return m_program->running().closeAndWaitForSuccess(m_program->window());
}

void tst_ScreenReader::pressesCombineThroughItsAction()
{
    ScreenReader &reader = *m_reader;
    QVERIFY2(reader.find(*m_application, QStringLiteral("frame"), QStringLiteral("Orvane")),
             "the main window must be read as the frame \"Orvane\"");
    QVERIFY2(reader.find(*m_application, QStringLiteral("menu item"), QStringLiteral("About The Author")),
             "the menu bar must offer the item \"About The Author\"");
    const std::optional<AccessibleObject> combine
        = reader.find(*m_application, QStringLiteral("push button"), QStringLiteral("Combine"));
    QVERIFY2(combine, "the main window must hold the push button \"Combine\"");
    QVERIFY(reader.hasState(*combine, AccessibleState::Enabled));
    QVERIFY(reader.hasState(*combine, AccessibleState::Focusable));
    const std::optional<AccessibleObject> result = reader.find(*m_application, QStringLiteral("graphic"), QStringLiteral("Result"));
    QVERIFY(result);
    QCOMPARE(reader.description(*result), QStringLiteral("Empty, 100 by 50 pixels"));
    QVERIFY2(reader.listenForDescriptionChanges(), qPrintable(reader.lastError()));

    QVERIFY2(reader.doAction(*combine, QStringLiteral("Press")), qPrintable(reader.lastError()));
    const QImage first = ProgramOnScreen::first();
    const QImage second = ProgramOnScreen::second();
    QString failure = m_program->onScreen().waitForBoxes(first, second, ExpectedBlend(first, second), PassTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("after Combine was pressed: ") + failure));
    // The button is enabled again once the pass has ended, as the screen reader is told.
    QTRY_VERIFY_WITH_TIMEOUT(reader.hasState(*combine, AccessibleState::Enabled), ShowTimeoutMs);
    // The pass's start and its end reach the screen reader as events: changes of the result's
    // description, which then says that it holds the blend.
    const bool told = QTest::qWaitFor([&] { return reader.descriptionChanges(*result) == 2; }, ShowTimeoutMs);
    QVERIFY2(told, qPrintable(QStringLiteral("the screen reader was told of %1 changes of the result's description, not 2")
                                  .arg(reader.descriptionChanges(*result))));
    QCOMPARE(reader.description(*result), QStringLiteral("The blend of the two pictures, 100 by 50 pixels"));
    QVERIFY(!reader.hasState(*result, AccessibleState::Busy));

    failure = m_program->running().closeAndWaitForSuccess(m_program->window());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Every control that Tab reaches in either window is read with a name that says what it is, and
// the About window's disabled background is not read at all.
void tst_ScreenReader::readsEveryTabStopByName()
{
    ScreenReader &reader = *m_reader;
    const auto findFocusable = [&](const QString &roleName, const QString &name) -> QString {
        const std::optional<AccessibleObject> found = reader.find(*m_application, roleName, name);
        if (!found)
            return QStringLiteral("no %1 \"%2\" is read").arg(roleName, name);
        if (!reader.hasState(*found, AccessibleState::Focusable))
            return QStringLiteral("the %1 \"%2\" is not focusable").arg(roleName, name);
        return QString();
    };
    for (const auto &[picture, description] : {std::pair("First picture", "100 by 50 pixels"),
                                               std::pair("Second picture", "100 by 50 pixels"),
                                               std::pair("Result", "Empty, 100 by 50 pixels")}) {
        const std::optional<AccessibleObject> box = reader.find(*m_application, QStringLiteral("graphic"), QLatin1String(picture));
        QVERIFY2(box, picture);
        QCOMPARE(reader.description(*box), QLatin1String(description));
        QVERIFY2(reader.hasState(*box, AccessibleState::Focusable), picture);
    }

    QString failure;
    const std::optional<XWindows::WindowId> about = m_program->openAbout(&failure);
    QVERIFY2(about, qPrintable(failure));

    for (const auto &[roleName, name] : {std::pair("panel", "Credits and contacts"), std::pair("text", "Contacts"),
                                         std::pair("text", "About the author"), std::pair("push button", "Bye ")}) {
        failure = findFocusable(QLatin1String(roleName), QLatin1String(name));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    QVERIFY2(!reader.find(*m_application, QStringLiteral("push button"), QString()),
             "the About window's background, a disabled push button with no name, must not be read");

    failure = pressByeAndClose(*m_application, *about);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The About window's own event loop runs until it closes; the menu item's action answers the
// screen reader before the window opens, so the answer comes while the window is still open.
void tst_ScreenReader::aboutOpensOnceItsMenuActionHasAnswered()
{
    ScreenReader &reader = *m_reader;
    const std::optional<AccessibleObject> item = reader.find(*m_application, QStringLiteral("menu item"), AboutTitle);
    QVERIFY(item);

    QVERIFY2(reader.doAction(*item, QStringLiteral("Press")), qPrintable(reader.lastError()));

    QString failure;
    const std::optional<XWindows::WindowId> about = m_program->running().waitForWindow(AboutTitle, &failure);
    QVERIFY2(about, qPrintable(failure));
    const std::optional<AccessibleObject> dialog = reader.find(*m_application, QStringLiteral("dialog"), AboutTitle);
    QVERIFY2(dialog, "the About window must be read as the dialog \"About The Author\"");
    QVERIFY(reader.hasState(*dialog, AccessibleState::Modal));
    failure = pressByeAndClose(*dialog, *about);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_ScreenReader test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_screenreader.moc"
