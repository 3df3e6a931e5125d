#pragma once

#include <QByteArray>

#include <sys/types.h>

// An X server of the test's own (Xvfb), started before anything of Qt connects to a display.
// The server picks a free display number itself and reports it on a pipe, so that runs side by
// side never race for one. It stops when this object goes, and also when the test process dies
// without getting that far (a crash, or CTest's timeout killing it).
class VirtualXServer
{
public:
    VirtualXServer();
    ~VirtualXServer();
    VirtualXServer(const VirtualXServer &) = delete;
    VirtualXServer &operator=(const VirtualXServer &) = delete;

    // The server's display, such as ":3"; empty when the server could not start.
    QByteArray displayName() const { return m_displayName; }
    // Why the server could not start.
    QByteArray errorString() const { return m_errorString; }

private:
    void stop();

    pid_t m_pid = -1;
    QByteArray m_displayName;
    QByteArray m_errorString;
};
