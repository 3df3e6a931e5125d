// Orvane's windows keep their fixed size whatever a window manager is asked to do with them: in
// an X server of the test's own with a real window manager (openbox), a pager's request to
// maximize a window or make it fill the screen leaves the window as it was.
#include "desktop.h"
#include "testsupport.h"

#include <QTest>

#include <algorithm>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

namespace {

constexpr int ShowTimeoutMs = 5'000;

QString Describe(const std::optional<QRect> &geometry)
{
    if (!geometry)
        return QStringLiteral("(no window)");
    return QStringLiteral("%1,%2 %3x%4").arg(geometry->x()).arg(geometry->y()).arg(geometry->width()).arg(geometry->height());
}

} // namespace

class tst_FixedSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_windowManager.reset(); }

    void keepsItsSizeWhenAskedToFill_data();
    void keepsItsSizeWhenAskedToFill();

private:
    std::optional<WindowManager> m_windowManager;
};

void tst_FixedSize::initTestCase()
{
    m_windowManager.emplace();
    QVERIFY2(m_windowManager->errorString().isEmpty(), qPrintable(m_windowManager->errorString()));
}

void tst_FixedSize::keepsItsSizeWhenAskedToFill_data()
{
    QTest::addColumn<bool>("about");
    QTest::addColumn<QStringList>("states");

    const QStringList maximized{"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"};
    const QStringList fullScreen{"_NET_WM_STATE_FULLSCREEN"};
    QTest::newRow("main window maximized") << false << maximized;
    QTest::newRow("main window full screen") << false << fullScreen;
    QTest::newRow("About window maximized") << true << maximized;
    QTest::newRow("About window full screen") << true << fullScreen;
}

void tst_FixedSize::keepsItsSizeWhenAskedToFill()
{
    QFETCH(bool, about);
    QFETCH(QStringList, states);
    ProgramOnScreen program(QStringLiteral(ORVANE_EXECUTABLE));
    QVERIFY2(program.failure().isEmpty(), qPrintable(program.failure()));
    std::optional<XWindows::WindowId> window = program.window();
    QString failure;
    if (about) {
        window = program.openAbout(&failure);
        QVERIFY2(window, qPrintable(failure));
    }
    const std::optional<QRect> before = XWindows::Geometry(*window);
    QVERIFY(before);

    failure = XWindows::RequestStates(*window, states);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // A second request, which the program leaves alone, shows when the window manager has
    // handled the first, since it handles them in turn.
    const QString handled = QStringLiteral("_NET_WM_STATE_ABOVE");
    failure = XWindows::RequestStates(*window, {handled});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(QTest::qWaitFor([&] { return XWindows::States(*window).contains(handled); }, ShowTimeoutMs),
             "the window manager does not handle the requests");

    // Openbox maximizes no window of a fixed size, but it does make one fill the screen; the
    // program answers by leaving that state, and the window manager puts the window back.
    const auto keptAsItWas = [&] {
        const QStringList now = XWindows::States(*window);
        return XWindows::Geometry(*window) == before
            && std::none_of(states.cbegin(), states.cend(), [&](const QString &state) { return now.contains(state); });
    };
    QVERIFY2(QTest::qWaitFor(keptAsItWas, ShowTimeoutMs),
             qPrintable(QStringLiteral("the window lies at %1 with the states %2, not as before at %3")
                            .arg(Describe(XWindows::Geometry(*window)), XWindows::States(*window).join(QLatin1Char(' ')),
                                 Describe(before))));
}

int main(int argc, char *argv[])
{
    return RunInOwnXServer(argc, argv, [&] {
        tst_FixedSize test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_fixedsize.moc"
