#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A Wayland compositor of the test's own: a headless Weston drawing with its pixman renderer
// into memory, with the desktop shell that a Weston session has. It runs with its debug
// protocol on, so that the test can take screenshots (weston-screenshooter) and read the
// requests that programs send it. It stops when this object goes, and also when the test
// process dies without getting that far.
class HeadlessWeston
{
public:
    HeadlessWeston();
    ~HeadlessWeston();
    HeadlessWeston(const HeadlessWeston &) = delete;
    HeadlessWeston &operator=(const HeadlessWeston &) = delete;

    // Why the compositor could not start; empty once it runs.
    QString errorString() const { return m_errorString; }

    // Points a program at this compositor through Qt's Wayland platform, and at nothing else: an
    // X display left in the environment could take its place.
    void addTo(QProcessEnvironment &environment) const;
    // The same for the test's own process, before it makes its QGuiApplication.
    void useInThisProcess() const;

    // The whole output as the compositor has composed it; a null picture, with the reason in
    // failure, when the screenshot could not be taken.
    QImage screenshot(QString *failure) const;

    // Every request and event that has passed between the compositor and its clients so far,
    // one a line, such as: client 0x55d0 rq xdg_toplevel@14.set_app_id("org.orvane.Orvane").
    QString protocolLog() const;

private:
    // Weston keeps its socket and lock file in the runtime directory, which must be private.
    QTemporaryDir m_runtimeDirectory;
    QString m_socketName;
    QString m_logPath;
    QProcess m_compositor;
    QString m_errorString;
};
