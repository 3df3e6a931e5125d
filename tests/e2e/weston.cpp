#include "weston.h"

#include "commands.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTest>

namespace {

// A loaded machine running many tests at once can take a while to bring a compositor up.
constexpr int StartTimeoutMs = 30'000;
constexpr int StopTimeoutMs = 5'000;
constexpr int ScreenshotTimeoutMs = 15'000;
// A connection to a listening socket on this machine is made at once, or queued.
constexpr int ConnectTimeoutMs = 1'000;

// Large enough for both of the program's windows side by side; the size of a small laptop's
// screen.
constexpr int OutputWidth = 1024;
constexpr int OutputHeight = 768;

// Whether a client can connect to the socket at path now; the connection closes at once.
bool AcceptsClients(const QString &path)
{
    QLocalSocket client;
    client.connectToServer(path);
    return client.waitForConnected(ConnectTimeoutMs);
}

} // namespace

HeadlessWeston::HeadlessWeston()
{
    if (!m_runtimeDirectory.isValid()) {
        m_errorString = QStringLiteral("cannot make a runtime directory: ") + m_runtimeDirectory.errorString();
        return;
    }
    // In a runtime directory of its own no other compositor's socket can have the name.
    m_socketName = QStringLiteral("wayland-test");
    m_logPath = m_runtimeDirectory.filePath(QStringLiteral("weston.log"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDirectory.path());
    m_compositor.setProcessEnvironment(environment);
    // The log goes to the file below; what Weston writes besides only warns that the debug
    // protocol is on.
    m_compositor.setStandardOutputFile(QProcess::nullDevice());
    m_compositor.setStandardErrorFile(QProcess::nullDevice());
    EndWithTheTest(m_compositor);
    // --debug offers the screenshot and debug protocols; the proto log scope records every
    // request and event. --no-config keeps a weston.ini of the user's out, and an idle time of
    // 0 keeps the screen from fading to black after five minutes without input.
    m_compositor.start(QStringLiteral("weston"),
                       {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                        QStringLiteral("--width=%1").arg(OutputWidth),
                        QStringLiteral("--height=%1").arg(OutputHeight), QStringLiteral("--socket=") + m_socketName,
                        QStringLiteral("--debug"), QStringLiteral("--no-config"), QStringLiteral("--idle-time=0"),
                        QStringLiteral("--log=") + m_logPath, QStringLiteral("--logger-scopes=log,proto")});
    if (!m_compositor.waitForStarted(StartTimeoutMs)) {
        m_errorString = QStringLiteral("cannot run weston: %1 (is the package weston installed?)")
                            .arg(m_compositor.errorString());
        return;
    }
    // Weston is ready once a client can connect to its socket. The socket's file shows a moment
    // before that: Weston makes the file when it binds the socket, and only listens on it after,
    // so that a client that connects in between is refused ("Failed to create wl_display
    // (Connection refused)", on a loaded machine). From then on the system holds each client
    // that connects until Weston, still starting maybe, takes it.
    const QString socket = m_runtimeDirectory.filePath(m_socketName);
    const bool listening = QTest::qWaitFor(
        [&] { return AcceptsClients(socket) || m_compositor.state() == QProcess::NotRunning; }, StartTimeoutMs);
    if (m_compositor.state() == QProcess::NotRunning) {
        m_errorString = QStringLiteral("weston ended on start (status %1); its log:\n%2")
                            .arg(m_compositor.exitCode())
                            .arg(protocolLog());
    } else if (!listening) {
        m_errorString = QStringLiteral("weston took no client on its socket within %1 ms").arg(StartTimeoutMs);
    }
}

HeadlessWeston::~HeadlessWeston()
{
    StopProcess(m_compositor, StopTimeoutMs);
}

void HeadlessWeston::addTo(QProcessEnvironment &environment) const
{
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDirectory.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socketName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("DISPLAY"));
}

void HeadlessWeston::useInThisProcess() const
{
    QProcessEnvironment environment;
    addTo(environment);
    for (const QString &name : environment.keys())
        qputenv(qPrintable(name), environment.value(name).toLocal8Bit());
    qunsetenv("DISPLAY");
}

QImage HeadlessWeston::screenshot(QString *failure) const
{
    // weston-screenshooter writes wayland-screenshot-<date and time>.png into its working
    // directory; a directory for each screenshot keeps two taken within a second apart.
    const QTemporaryDir directory;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    addTo(environment);
    const CommandRun shooter
        = RunCommand(QStringLiteral("weston-screenshooter"), {}, ScreenshotTimeoutMs, environment, directory.path());
    if (!shooter.failure.isEmpty()) {
        *failure = shooter.failure;
        return QImage();
    }
    const QStringList shots = QDir(directory.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    const QImage shot = shots.size() == 1 ? QImage(directory.filePath(shots.first())) : QImage();
    if (shot.isNull()) {
        *failure = QStringLiteral("weston-screenshooter left no picture that can be read, but: %1")
                       .arg(shots.join(QLatin1Char(' ')));
        return QImage();
    }
    return shot.convertToFormat(QImage::Format_RGB32);
}

QString HeadlessWeston::protocolLog() const
{
    QFile log(m_logPath);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
