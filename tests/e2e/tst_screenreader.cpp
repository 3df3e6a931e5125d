// Orvane as a screen reader meets it: the program publishes its windows on the accessibility
// bus of a D-Bus session of the test's own, and the test finds it there, reads its controls and
// presses Combine through the button's accessible action, then checks the screen for the blend.
#include "accessibilitybus.h"
#include "desktop.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

using namespace std::chrono_literals;

namespace {

constexpr auto JoinTimeout = 15s;
constexpr int PassTimeoutMs = 60'000;
constexpr int ShowTimeoutMs = 5'000;

} // namespace

class tst_ScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void pressesCombineThroughItsAction();
};

void tst_ScreenReader::pressesCombineThroughItsAction()
{
    const AccessibilityBus bus;
    QVERIFY2(bus.errorString().isEmpty(), qPrintable(bus.errorString()));
    QTemporaryDir directory;
    const QString program = directory.filePath(QStringLiteral("orvane"));
    QVERIFY(QFile::copy(QStringLiteral(ORVANE_EXECUTABLE), program));
    const QImage first = Pattern(MainWindowLayout::Box, 1);
    const QImage second = Pattern(MainWindowLayout::Box, 2);
    QVERIFY(first.save(directory.filePath(QStringLiteral("image1.bmp")), "BMP"));
    QVERIFY(second.save(directory.filePath(QStringLiteral("image2.bmp")), "BMP"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    bus.addTo(environment);
    RunningProgram running(program, directory.path(), environment);
    QString failure;
    const std::optional<XWindows::WindowId> window = running.waitForWindow(QStringLiteral("Orvane"), &failure);
    QVERIFY2(window, qPrintable(failure));
    MainWindowOnScreen onScreen(*window, 1);
    failure = onScreen.waitForClientArea(first);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    ScreenReader reader(bus);
    const std::optional<AccessibleObject> application = reader.waitForApplication(QStringLiteral("Orvane"), JoinTimeout);
    QVERIFY2(application, qPrintable(reader.lastError()));
    QVERIFY2(reader.find(*application, QStringLiteral("frame"), QStringLiteral("Orvane")),
             "the main window must be read as the frame \"Orvane\"");
    QVERIFY2(reader.find(*application, QStringLiteral("menu item"), QStringLiteral("About The Author")),
             "the menu bar must offer the item \"About The Author\"");
    const std::optional<AccessibleObject> combine
        = reader.find(*application, QStringLiteral("push button"), QStringLiteral("Combine"));
    QVERIFY2(combine, "the main window must hold the push button \"Combine\"");
    QVERIFY(reader.hasState(*combine, AccessibleState::Enabled));
    QVERIFY(reader.hasState(*combine, AccessibleState::Focusable));

    QVERIFY2(reader.doAction(*combine, QStringLiteral("Press")), qPrintable(reader.lastError()));
    failure = onScreen.waitForBoxes(first, second, ExpectedBlend(first, second), PassTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("after Combine was pressed: ") + failure));
    // The button is enabled again once the pass has ended, as the screen reader is told.
    QTRY_VERIFY_WITH_TIMEOUT(reader.hasState(*combine, AccessibleState::Enabled), ShowTimeoutMs);

    failure = running.closeAndWaitForSuccess(*window);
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
