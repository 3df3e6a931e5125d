#include "xserver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A loaded machine running many tests at once can take a while to bring a server up.
constexpr int StartTimeoutMs = 30'000;
constexpr auto StopTimeout = 5s;

QByteArray SystemError(const char *call)
{
    return QByteArray(call) + ": " + std::strerror(errno);
}

[[noreturn]] void RunServer(int displayFd, pid_t testPid)
{
    // The server must not outlive a test that dies before it can stop it. Checking the parent
    // afterwards closes the gap in which the test could die before the request took effect.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != testPid)
        _exit(EXIT_FAILURE);
    // The pipe was made close-on-exec so that no other child inherits it; this one must.
    fcntl(displayFd, F_SETFD, 0);
    const std::string fd = std::to_string(displayFd);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char *>(nullptr));
    std::fprintf(stderr, "cannot run Xvfb: %s (is the package xvfb installed?)\n", std::strerror(errno));
    _exit(127);
}

} // namespace

VirtualXServer::VirtualXServer()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_errorString = SystemError("pipe2");
        return;
    }
    const pid_t testPid = getpid();
    m_pid = fork();
    if (m_pid == 0)
        RunServer(fds[1], testPid);
    close(fds[1]);
    if (m_pid < 0) {
        m_errorString = SystemError("fork");
        close(fds[0]);
        return;
    }

    // The server writes its display number and a newline once it accepts connections, and
    // closes the pipe if it fails to start.
    QByteArray number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartTimeoutMs);
    while (!number.endsWith('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fds[0], POLLIN, 0};
        const int ready = poll(&readable, 1, int(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            m_errorString
                = ready == 0 ? QByteArray("Xvfb did not report its display in time") : SystemError("poll");
            break;
        }
        char chunk[16];
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got <= 0) {
            m_errorString = "Xvfb ended without reporting a display";
            break;
        }
        number.append(chunk, got);
    }
    close(fds[0]);
    if (m_errorString.isEmpty())
        m_displayName = ':' + number.trimmed();
    else
        stop();
}

VirtualXServer::~VirtualXServer()
{
    stop();
}

void VirtualXServer::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // A server that ignores the request is killed, so that the test always ends.
    const auto deadline = std::chrono::steady_clock::now() + StopTimeout;
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    m_pid = -1;
}
