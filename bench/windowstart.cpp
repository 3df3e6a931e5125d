#include "windowstart.h"

#include <X11/Xatom.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char **environ;

namespace {

// A program that shows nothing in this long is taken to have failed.
constexpr std::chrono::seconds StartLimit{30};

std::optional<pid_t> WindowPid(Display *display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long bytesLeft = 0;
    unsigned char *data = nullptr;
    std::optional<pid_t> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &bytesLeft, &data)
            == Success
        && type == XA_CARDINAL && format == 32 && items == 1)
        pid = pid_t(*reinterpret_cast<const unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// Waits for the MapNotify of a top-level window of the program with this process id, taking
// the time as the event arrives. Gives up when the program ends first or takes too long.
std::optional<std::pair<Clock::time_point, Window>> WaitForMap(Display *display, pid_t pid)
{
    const Clock::time_point limit = Clock::now() + StartLimit;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (Clock::now() < limit) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const Clock::time_point arrived = Clock::now();
            if (event.type == MapNotify && !event.xmap.override_redirect
                && WindowPid(display, event.xmap.window) == pid)
                return std::pair(arrived, event.xmap.window);
        }
        // Short enough to notice a program that ended without showing anything; it is left
        // for the caller to reap.
        poll(&connection, 1, 100);
        siginfo_t ended{};
        if (waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

Display *OpenWatchedDisplay()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display %s\n", XDisplayName(nullptr));
        return nullptr;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    return display;
}

std::optional<Run> RunOnce(Display *display, const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    const Clock::time_point started = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        return std::nullopt;
    }
    const auto mapped = WaitForMap(display, pid);
    Run run;
    if (mapped) {
        run.untilShown = mapped->first - started;
        Window root = None;
        int x = 0;
        int y = 0;
        unsigned border = 0;
        unsigned depth = 0;
        XGetGeometry(display, mapped->second, &root, &x, &y, &run.size.width, &run.size.height,
                     &border, &depth);
    }
    // Ended as soon as it shows: its peak memory is what it took to get there.
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!mapped) {
        std::fprintf(stderr, "%s showed no window\n", argv[0]);
        return std::nullopt;
    }
    run.peakKiB = usage.ru_maxrss;
    return run;
}

std::optional<std::pair<StartMedians, StartMedians>> CompareStarts(Display *display, const std::vector<std::string> &first,
                                                                   const std::vector<std::string> &second, int runs)
{
    std::vector<double> milliseconds[2];
    std::vector<double> mebibytes[2];
    for (int round = 0; round < runs; ++round) {
        for (const int which : {round % 2, 1 - round % 2}) {
            const std::optional<Run> run = RunOnce(display, which == 0 ? first : second);
            if (!run)
                return std::nullopt;
            milliseconds[which].push_back(std::chrono::duration<double, std::milli>(run->untilShown).count());
            mebibytes[which].push_back(double(run->peakKiB) / 1024);
        }
    }
    return std::pair(StartMedians{Median(milliseconds[0]), Median(mebibytes[0])},
                     StartMedians{Median(milliseconds[1]), Median(mebibytes[1])});
}
