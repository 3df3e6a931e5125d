#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class AccessibilityBus;
class QSocketNotifier;

// The screen reader of GNOME (Orca) in an AccessibilityBus's session, with a home of its own,
// speaking through speech-dispatcher and espeak-ng into libao's null driver, so that it needs
// no sound card. What it says is read back from its debug output, whose "SPEECH OUTPUT:" lines
// are each one sentence that it handed to speech, as it hands it over. It stops, with the speech
// server it started, when this object goes, and also when the test process dies without getting
// that far.
class Orca
{
public:
    explicit Orca(const AccessibilityBus &bus);
    ~Orca();
    Orca(const Orca &) = delete;
    Orca &operator=(const Orca &) = delete;

    // Why Orca does not run, or did not start speaking; empty once it has said that it is on.
    QString errorString() const { return m_errorString; }

    // Waits up to timeoutMs for Orca to say phrase, after what earlier waits found; returns what
    // went wrong, with what it said meanwhile, or an empty string. What it said up to the phrase
    // is taken, so that the next wait hears only what follows, in the same sentence or a later
    // one: Orca's versions join the parts of what they say of a control into sentences
    // differently.
    QString waitToSay(const QString &phrase, int timeoutMs);

    // Every sentence that Orca has said so far.
    QStringList said() const { return m_said; }

private:
    void readDebugOutput();
    // Stops the speech server that Orca started for itself, which runs apart from Orca.
    void stopSpeechServer();

    QTemporaryDir m_home;
    QString m_runtimeDirectory;
    // Orca writes its debug output to a file that it names, in blocks, but by the line to a
    // terminal: a pseudo-terminal of the test's own, read here as Orca writes.
    int m_terminal = -1;
    int m_terminalOtherEnd = -1;
    std::unique_ptr<QSocketNotifier> m_terminalReady;
    QByteArray m_unfinishedLine;
    QProcess m_process;
    QStringList m_said;
    struct Position
    {
        qsizetype sentence = 0;
        qsizetype offset = 0;
    };
    Position m_heard; // in m_said, where the next wait starts to listen
    QString m_errorString;
};
