// Orvane on Wayland, in a headless Weston of the test's own. Wayland lets no client move the
// pointer or type into another's windows, so the test drives the program as a screen reader
// does, over AT-SPI; it reads the screen from the compositor's screenshots and what the
// program asks of the compositor from the compositor's own log of the protocol.
//
// The program's title bar is drawn by Qt itself (Weston offers no decorations of its own), and
// Qt's decoration draws minimize, maximize and close buttons whatever the window's flags say.
// So the program cannot keep a maximize button off its fixed-size windows here; what it can do
// is tell the compositor that the window's size is fixed, and keep that size when its maximize
// button is pressed.
#include "accessibilitybus.h"
#include "desktop.h"
#include "testsupport.h"
#include "weston.h"

#include <frmauthor.h>
#include <main.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#ifndef ORVANE_EXECUTABLE
#error "ORVANE_EXECUTABLE must give the path of the built program"
#endif

using namespace std::chrono_literals;

namespace {

constexpr auto JoinTimeout = 15s;
constexpr int PassTimeoutMs = 60'000;
constexpr int ShowTimeoutMs = 10'000;

// The main window's title, which is also the application's accessible name.
const QString ProgramName = QStringLiteral("Orvane");
const QString AboutTitle = QStringLiteral("About The Author");

// One request or event of the protocol as the compositor logs it, such as
//   [08:31:32.536][proto] client 0x5639eccdd120 rq xdg_toplevel@14.set_app_id("org.orvane.Orvane")
// Weston 14 and later also name the client's process after its address:
//   [08:31:32.536][proto] client 0x5639eccdd120 (PID 25) rq xdg_toplevel@14.set_app_id(...)
struct ProtocolMessage
{
    QString client;    // the client's address in the compositor, which tells clients apart
    bool request;      // from the client, or else an event to it
    QString object;    // such as xdg_toplevel@14
    QString name;      // such as set_app_id
    QString arguments; // as logged, such as "org.orvane.Orvane" or 382, 141
};

QList<ProtocolMessage> ProtocolMessages(const QString &log)
{
    static const QRegularExpression message(
        QStringLiteral(R"(\] client (\S+)(?: \(PID \d+\))? (rq|ev) ([a-z_0-9]+@\d+)\.([a-z_0-9]+)\((.*)\)$)"),
        QRegularExpression::MultilineOption);
    QList<ProtocolMessage> messages;
    for (const QRegularExpressionMatch &match : message.globalMatch(log)) {
        messages.append({match.captured(1), match.captured(2) == QLatin1String("rq"), match.captured(3),
                         match.captured(4), match.captured(5)});
    }
    return messages;
}

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// What passed between the compositor and a client about the last toplevel window titled
// title: the messages of its xdg_surface and of the xdg_toplevel made from it, in their order.
QList<ProtocolMessage> ToplevelMessages(const QString &log, const QString &title)
{
    const QList<ProtocolMessage> messages = ProtocolMessages(log);
    const ProtocolMessage *titled = nullptr;
    for (const ProtocolMessage &m : messages) {
        if (m.request && m.name == QLatin1String("set_title") && m.arguments == Quoted(title))
            titled = &m;
    }
    if (!titled)
        return {};
    QString surface;
    for (const ProtocolMessage &m : messages) {
        if (m.request && m.client == titled->client && m.name == QLatin1String("get_toplevel")
            && m.arguments == QStringLiteral("new id ") + titled->object)
            surface = m.object;
    }
    QList<ProtocolMessage> window;
    for (const ProtocolMessage &m : messages) {
        if (m.client == titled->client && (m.object == titled->object || m.object == surface))
            window.append(m);
    }
    return window;
}

// The arguments of the last request of that name, or nothing when there is none.
std::optional<QString> LastRequest(const QList<ProtocolMessage> &messages, const QString &name)
{
    for (auto m = messages.crbegin(); m != messages.crend(); ++m) {
        if (m->request && m->name == name)
            return m->arguments;
    }
    return std::nullopt;
}

// For the messages of a failed comparison.
const QString NoRequest = QStringLiteral("(no such request)");

// Opens the About window from the program's menu bar as a screen reader does; returns the
// window once it shows, or nothing with the reason in failure.
std::optional<AccessibleObject> OpenAbout(ScreenReader &reader, const AccessibleObject &application,
                                          QString *failure)
{
    const std::optional<AccessibleObject> item = reader.find(application, QStringLiteral("menu item"), AboutTitle);
    if (!item) {
        *failure = QStringLiteral("the menu bar offers no item \"About The Author\"");
        return std::nullopt;
    }
    // The action answers at once; the window opens after it.
    if (!reader.doAction(*item, QStringLiteral("Press"))) {
        *failure = reader.lastError();
        return std::nullopt;
    }
    std::optional<AccessibleObject> about;
    const bool shown = QTest::qWaitFor(
        [&] {
            about = reader.find(application, QStringLiteral("dialog"), AboutTitle);
            return about && reader.hasState(*about, AccessibleState::Showing);
        },
        ShowTimeoutMs);
    if (!shown) {
        *failure = QStringLiteral("no About window shows within %1 ms").arg(ShowTimeoutMs);
        return std::nullopt;
    }
    return about;
}

} // namespace

class tst_Wayland : public QObject
{
    Q_OBJECT

public:
    explicit tst_Wayland(const HeadlessWeston &weston)
        : m_weston(weston)
    {
    }

private slots:
    void initTestCase();

    void showsBothPicturesAndBlendsExactly();
    void opensAboutFromTheMenuAndClosesItWithBye();
    void tellsTheCompositorItsIdentityAndFixedSize();
    void keepsItsFixedSizeWhenMaximized_data();
    void keepsItsFixedSizeWhenMaximized();

private:
    // The program with its pictures, started on the compositor and published on the
    // accessibility bus.
    std::unique_ptr<RunningProgram> startProgram() const;
    QImage screenshot() const;

    const HeadlessWeston &m_weston;
    std::optional<AccessibilityBus> m_bus;
    QTemporaryDir m_directory;
    QImage m_first;
    QImage m_second;
};

void tst_Wayland::initTestCase()
{
    m_bus.emplace();
    QVERIFY2(m_bus->errorString().isEmpty(), qPrintable(m_bus->errorString()));
    QVERIFY2(m_directory.isValid(), qPrintable(m_directory.errorString()));
    QVERIFY(QFile::copy(QStringLiteral(ORVANE_EXECUTABLE), m_directory.filePath(QStringLiteral("orvane"))));
    m_first = Pattern(MainWindowLayout::Box, 1);
    m_second = Pattern(MainWindowLayout::Box, 2);
    QVERIFY(m_first.save(m_directory.filePath(QStringLiteral("image1.bmp")), "BMP"));
    QVERIFY(m_second.save(m_directory.filePath(QStringLiteral("image2.bmp")), "BMP"));
}

std::unique_ptr<RunningProgram> tst_Wayland::startProgram() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    m_weston.addTo(environment);
    m_bus->addTo(environment);
    return std::make_unique<RunningProgram>(m_directory.filePath(QStringLiteral("orvane")), m_directory.path(),
                                            environment);
}

QImage tst_Wayland::screenshot() const
{
    QString failure;
    const QImage shot = m_weston.screenshot(&failure);
    if (shot.isNull())
        qWarning().noquote() << failure;
    return shot;
}

void tst_Wayland::showsBothPicturesAndBlendsExactly()
{
    const std::unique_ptr<RunningProgram> program = startProgram();
    MainWindowOnScreen onScreen([this] { return screenshot(); });
    QString failure = onScreen.waitForClientArea(m_first);
    QVERIFY2(failure.isEmpty(), qPrintable(failure + QStringLiteral("; the program's standard error: ")
                                           + program->standardError()));
    QImage blank(MainWindowLayout::Box, QImage::Format_RGB32);
    blank.fill(Qt::white);
    failure = onScreen.waitForBoxes(m_first, m_second, blank, ShowTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("before Combine: ") + failure));

    ScreenReader reader(*m_bus);
    const std::optional<AccessibleObject> application = reader.waitForApplication(ProgramName, JoinTimeout);
    QVERIFY2(application, qPrintable(reader.lastError()));
    const std::optional<AccessibleObject> combine
        = reader.find(*application, QStringLiteral("push button"), QStringLiteral("Combine"));
    QVERIFY2(combine, "the main window must hold the push button \"Combine\"");
    QVERIFY2(reader.doAction(*combine, QStringLiteral("Press")), qPrintable(reader.lastError()));
    failure = onScreen.waitForBoxes(m_first, m_second, ExpectedBlend(m_first, m_second), PassTimeoutMs);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("after Combine: ") + failure));
}

void tst_Wayland::opensAboutFromTheMenuAndClosesItWithBye()
{
    const std::unique_ptr<RunningProgram> program = startProgram();
    ScreenReader reader(*m_bus);
    const std::optional<AccessibleObject> application = reader.waitForApplication(ProgramName, JoinTimeout);
    QVERIFY2(application, qPrintable(reader.lastError()));
    QString failure;
    const std::optional<AccessibleObject> about = OpenAbout(reader, *application, &failure);
    QVERIFY2(about, qPrintable(failure));

    const std::optional<AccessibleObject> bye
        = reader.find(*about, QStringLiteral("push button"), QStringLiteral("Bye "));
    QVERIFY2(bye, "the About window must hold the push button \"Bye \"");
    QVERIFY2(reader.doAction(*bye, QStringLiteral("Press")), qPrintable(reader.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(!reader.find(*application, QStringLiteral("dialog"), AboutTitle), ShowTimeoutMs);
    // Closed, not hidden: the window is gone from the compositor too.
    QTRY_VERIFY_WITH_TIMEOUT(
        LastRequest(ToplevelMessages(m_weston.protocolLog(), AboutTitle), QStringLiteral("destroy")).has_value(),
        ShowTimeoutMs);
}

// The compositor matches a window to its desktop entry by the app_id, and a window whose
// smallest and largest sizes are the same is one of a fixed size.
void tst_Wayland::tellsTheCompositorItsIdentityAndFixedSize()
{
    const std::unique_ptr<RunningProgram> program = startProgram();
    ScreenReader reader(*m_bus);
    const std::optional<AccessibleObject> application = reader.waitForApplication(ProgramName, JoinTimeout);
    QVERIFY2(application, qPrintable(reader.lastError()));
    QString failure;
    QVERIFY2(OpenAbout(reader, *application, &failure), qPrintable(failure));

    for (const QString &title : {ProgramName, AboutTitle}) {
        const QList<ProtocolMessage> window = ToplevelMessages(m_weston.protocolLog(), title);
        QVERIFY2(!window.isEmpty(),
                 qPrintable(QStringLiteral("no window \"%1\" reached the compositor").arg(title)));
        QCOMPARE(LastRequest(window, QStringLiteral("set_app_id")).value_or(NoRequest),
                 Quoted(QStringLiteral("org.orvane.Orvane")));
        const std::optional<QString> smallest = LastRequest(window, QStringLiteral("set_min_size"));
        QVERIFY2(smallest, qPrintable(title + QStringLiteral(" sets no smallest size")));
        QCOMPARE(LastRequest(window, QStringLiteral("set_max_size")).value_or(NoRequest), *smallest);
    }
}

void tst_Wayland::keepsItsFixedSizeWhenMaximized_data()
{
    QTest::addColumn<bool>("about");
    QTest::addColumn<QString>("title");
    QTest::newRow("main window") << false << ProgramName;
    QTest::newRow("About window") << true << AboutTitle;
}

// The test shows the window itself and does what the maximize button of Qt's decoration does
// when clicked; Weston answers with the size of its whole free area.
void tst_Wayland::keepsItsFixedSizeWhenMaximized()
{
    QFETCH(bool, about);
    QFETCH(QString, title);
    const std::unique_ptr<QWidget> window
        = about ? std::unique_ptr<QWidget>(std::make_unique<frmAuthor>()) : std::make_unique<Main>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QSize fixed = window->size();
    // Shown to the test once the window has taken the compositor's first answer, which it then
    // acknowledges with its size on its way to the compositor.
    std::optional<QString> geometry;
    QTRY_VERIFY_WITH_TIMEOUT((geometry = LastRequest(ToplevelMessages(m_weston.protocolLog(), title),
                                                     QStringLiteral("set_window_geometry"))),
                             ShowTimeoutMs);

    QWindow *handle = window->windowHandle();
    handle->setWindowStates(handle->windowStates() ^ Qt::WindowMaximized);
    // Done once the window has acknowledged the compositor's answer to its request.
    const auto answered = [&] {
        bool requested = false;
        bool resized = false;
        for (const ProtocolMessage &m : ToplevelMessages(m_weston.protocolLog(), title)) {
            requested = requested || (m.request && m.name == QLatin1String("set_maximized"));
            resized = resized
                || (requested && !m.request && m.name == QLatin1String("configure")
                    && m.object.startsWith(QLatin1String("xdg_toplevel@"))
                    && !m.arguments.startsWith(QLatin1String("0, 0")));
            if (resized && m.request && m.name == QLatin1String("ack_configure"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(), ShowTimeoutMs);

    QCOMPARE(window->size(), fixed);
    QCOMPARE(handle->size(), fixed);
    // The window's size as the compositor knows it, title bar and border included.
    QCOMPARE(LastRequest(ToplevelMessages(m_weston.protocolLog(), title), QStringLiteral("set_window_geometry"))
                 .value_or(NoRequest),
             *geometry);
}

int main(int argc, char *argv[])
{
    // First of all, so that the test's own windows show on it too.
    const HeadlessWeston weston;
    if (!weston.errorString().isEmpty()) {
        std::fprintf(stderr, "cannot start Weston: %s\n", qPrintable(weston.errorString()));
        return EXIT_FAILURE;
    }
    weston.useInThisProcess();
    const QApplication application(argc, argv);
    tst_Wayland test(weston);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
