#include "orca.h"

#include "accessibilitybus.h"
#include "commands.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int StartTimeoutMs = 30'000;
constexpr int StopTimeoutMs = 10'000;

const QByteArray SpeechOutput = "SPEECH OUTPUT: ";
// What Orca says once it listens to the programs on the bus.
const QString StartPhrase = QStringLiteral("Screen reader on");

// The sentence of a "SPEECH OUTPUT:" line's rest: it comes in quotes, and the voice's settings
// may follow, as a Python dictionary (Orca 43: 'Combine push button.'{'established': False}).
QString Sentence(QByteArray said)
{
    const qsizetype settings = said.indexOf("{'");
    if (settings >= 0)
        said.truncate(settings);
    said = said.trimmed();
    if (said.size() >= 2 && said.startsWith('\'') && said.endsWith('\''))
        said = said.mid(1, said.size() - 2);
    return QString::fromUtf8(said);
}

// Writes a file of the home, making its folder; false when it could not.
bool WriteHomeFile(const QDir &home, const QString &path, const QByteArray &contents)
{
    QFile file(home.filePath(path));
    return home.mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

Orca::Orca(const AccessibilityBus &bus)
{
    const QDir home(m_home.path());
    m_runtimeDirectory = home.filePath(QStringLiteral("runtime"));
    // speech-dispatcher as Orca starts it, its voices from espeak-ng, its sound into libao's
    // driver that plays nothing.
    if (!m_home.isValid() || !home.mkpath(m_runtimeDirectory)
        || !QFile::setPermissions(m_runtimeDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || !WriteHomeFile(home, QStringLiteral(".config/speech-dispatcher/speechd.conf"),
                          "AudioOutputMethod \"libao\"\nDefaultModule espeak-ng\n")
        || !WriteHomeFile(home, QStringLiteral(".libao"), "default_driver=null\n")) {
        m_errorString = QStringLiteral("cannot make a home for Orca");
        return;
    }

    m_terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_terminal < 0 || grantpt(m_terminal) != 0 || unlockpt(m_terminal) != 0) {
        m_errorString = QStringLiteral("cannot open a pseudo-terminal for Orca's debug output");
        return;
    }
    const QString terminalPath = QString::fromLocal8Bit(ptsname(m_terminal));
    // Held open here too, so that the terminal stays readable while Orca has not opened it yet.
    m_terminalOtherEnd = open(ptsname(m_terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (m_terminalOtherEnd < 0 || tcgetattr(m_terminalOtherEnd, &settings) != 0) {
        m_errorString = QStringLiteral("cannot open %1").arg(terminalPath);
        return;
    }
    // Raw, so that the lines arrive as Orca writes them, with nothing echoed or added.
    cfmakeraw(&settings);
    tcsetattr(m_terminalOtherEnd, TCSANOW, &settings);
    m_terminalReady = std::make_unique<QSocketNotifier>(m_terminal, QSocketNotifier::Read);
    QObject::connect(m_terminalReady.get(), &QSocketNotifier::activated, [this] { readDebugOutput(); });

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    bus.addTo(environment);
    // Its settings, and the speech server's socket, in the home and the runtime folder of its
    // own; its messages in English.
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDirectory);
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.remove(QLatin1String(variable));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    m_process.setProcessEnvironment(environment);
    // What it prints is only why it would not start.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    EndWithTheTest(m_process);
    m_process.start(QStringLiteral("orca"), {QStringLiteral("--debug-file"), terminalPath});
    if (!m_process.waitForStarted(StartTimeoutMs)) {
        m_errorString = QStringLiteral("cannot run orca: %1 (is the package orca installed?)").arg(m_process.errorString());
        return;
    }
    if (!QTest::qWaitFor([&] { return !m_said.isEmpty() || m_process.state() == QProcess::NotRunning; }, StartTimeoutMs)) {
        m_errorString = QStringLiteral("Orca said nothing in time");
        return;
    }
    // Orca starts only where no other Orca of the same user runs on the machine, in whatever
    // session: a screen reader of the user's own, or another run of this test.
    if (m_process.state() == QProcess::NotRunning) {
        m_errorString = QStringLiteral("orca ended at its start (exit status %1): %2")
                            .arg(m_process.exitCode())
                            .arg(QString::fromLocal8Bit(m_process.readAll()).trimmed());
        return;
    }
    m_errorString = waitToSay(StartPhrase, StartTimeoutMs);
}

Orca::~Orca()
{
    // Orca ends on SIGTERM.
    StopProcess(m_process, StopTimeoutMs);
    stopSpeechServer();
    if (m_terminalOtherEnd >= 0)
        close(m_terminalOtherEnd);
    m_terminalReady.reset();
    if (m_terminal >= 0)
        close(m_terminal);
}

void Orca::stopSpeechServer()
{
    // It detaches from Orca and would wait for clients a while longer; it names itself in its
    // runtime folder.
    QFile pidFile(m_runtimeDirectory + QStringLiteral("/speech-dispatcher/pid/speech-dispatcher.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    bool isNumber = false;
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong(&isNumber));
    if (isNumber && pid > 0)
        kill(pid, SIGTERM);
}

void Orca::readDebugOutput()
{
    char buffer[65536];
    const ssize_t count = read(m_terminal, buffer, sizeof buffer);
    if (count <= 0)
        return;
    m_unfinishedLine.append(buffer, count);
    qsizetype end;
    while ((end = m_unfinishedLine.indexOf('\n')) >= 0) {
        const QByteArray line = m_unfinishedLine.left(end);
        m_unfinishedLine.remove(0, end + 1);
        const qsizetype speech = line.indexOf(SpeechOutput);
        if (speech >= 0)
            m_said.append(Sentence(line.mid(speech + SpeechOutput.size())));
    }
}

QString Orca::waitToSay(const QString &phrase, int timeoutMs)
{
    const qsizetype from = m_heard.sentence;
    const bool said = QTest::qWaitFor(
        [&] {
            for (; m_heard.sentence < m_said.size(); ++m_heard.sentence, m_heard.offset = 0) {
                const qsizetype found = m_said[m_heard.sentence].indexOf(phrase, m_heard.offset);
                if (found >= 0) {
                    m_heard.offset = found + phrase.size();
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (said)
        return QString();
    return QStringLiteral("Orca did not say \"%1\"; it said: %2").arg(phrase, m_said.mid(from).join(QStringLiteral(" | ")));
}
