// Measures the program's memory at start-up against the least that any Qt Widgets program
// needs: the most memory that each held by the time the X server mapped its window.
//
//   startup_bench RUNS PROGRAM MINIMAL_WINDOW
//
// PROGRAM and MINIMAL_WINDOW run in the X server that DISPLAY names, one at a time, RUNS
// times each and in turn, so that both meet the same state of the machine; the minimal
// window is given the size of the program's main window. Both are started once first
// without being counted, so that neither pays for filling the file cache. Prints one row of
// a Markdown table for each comparison: the medians of both and their ratio.
//
// Nothing else may map windows in that X server meanwhile: the first window mapped after a
// start is taken to be the started program's, once its _NET_WM_PID confirms it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// A program that shows nothing in this long is taken to have failed.
constexpr std::chrono::seconds StartLimit{30};

// Target of the comparison: the program may take this many times the minimal window's.
constexpr double MemoryTarget = 1.25;

struct Size
{
    unsigned width = 0;
    unsigned height = 0;
};

struct Run
{
    long peakKiB = 0; // as rusage counts it
    Size size;
};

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

// Waits for the MapNotify of a top-level window of the program with this process id. Gives up
// when the program ends first or takes too long.
std::optional<Window> WaitForMap(Display *display, pid_t pid)
{
    const Clock::time_point limit = Clock::now() + StartLimit;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (Clock::now() < limit) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect
                && WindowPid(display, event.xmap.window) == pid)
                return event.xmap.window;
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

std::optional<Run> RunOnce(Display *display, const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror(argv[0]);
        return std::nullopt;
    }
    const auto mapped = WaitForMap(display, pid);
    Run run;
    if (mapped) {
        Window root = None;
        int x = 0;
        int y = 0;
        unsigned border = 0;
        unsigned depth = 0;
        XGetGeometry(display, *mapped, &root, &x, &y, &run.size.width, &run.size.height,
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

template <typename T>
T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintRow(const char *what, double measured, double minimal, const char *unit, double target)
{
    const double ratio = measured / minimal;
    std::printf("| %s | Orvane: %.1f %s | minimal window: %.1f %s | %.2f | ≤ %.2f%s |\n", what,
                measured, unit, minimal, unit, ratio, target, ratio <= target ? "" : " (missed)");
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc == 4 ? std::atoi(argv[1]) : 0;
    if (runs < 1) {
        std::fprintf(stderr, "usage: %s RUNS PROGRAM MINIMAL_WINDOW\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display %s\n", XDisplayName(nullptr));
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const std::vector<std::string> program{argv[2]};
    const std::optional<Run> first = RunOnce(display, program);
    if (!first)
        return 1;
    const std::vector<std::string> minimal{argv[3], std::to_string(first->size.width),
                                           std::to_string(first->size.height)};
    if (!RunOnce(display, minimal))
        return 1;

    std::vector<double> programMiB, minimalMiB;
    for (int round = 0; round < runs; ++round) {
        // Each goes first in every other round, so that neither always follows the other.
        for (const bool ofProgram : {round % 2 == 0, round % 2 != 0}) {
            const std::optional<Run> run = RunOnce(display, ofProgram ? program : minimal);
            if (!run)
                return 1;
            (ofProgram ? programMiB : minimalMiB).push_back(double(run->peakKiB) / 1024);
        }
    }
    XCloseDisplay(display);

    std::printf("\nMedians of %d runs each, main window %ux%u:\n\n"
                "| What | Measured | Against | Ratio | Target |\n| --- | --- | --- | --- | --- |\n",
                runs, first->size.width, first->size.height);
    PrintRow("Peak memory, resident (xcb)", Median(programMiB), Median(minimalMiB), "MiB",
             MemoryTarget);
    return 0;
}
