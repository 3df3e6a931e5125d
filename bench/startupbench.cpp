// Measures the program's memory at start-up against the least that a Qt Widgets program with a
// menu bar needs: the most memory that each held by the time the X server mapped its window.
//
//   startup_bench RUNS PROGRAM MINIMAL_WINDOW
//
// PROGRAM and MINIMAL_WINDOW run in the X server that DISPLAY names, one at a time, RUNS
// times each and in turn, so that both meet the same state of the machine; the minimal
// window is given the size of the program's main window. Both are started once first
// without being counted, so that neither pays for filling the file cache. Prints one row of
// a Markdown table: the medians of both and their ratio.
//
// Nothing else may map windows in that X server meanwhile: the first window mapped after a
// start is taken to be the started program's, once its _NET_WM_PID confirms it.
#include "windowstart.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Target of the comparison: the program may take this many times the minimal window's.
constexpr double MemoryTarget = 1.25;

void PrintRow(const char *what, double measured, double minimal, const char *unit, double target)
{
    const double ratio = measured / minimal;
    std::printf("| %s | Orvane: %.1f %s | a window with a menu bar: %.1f %s | %.2f | ≤ %.2f%s |\n", what,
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
    Display *display = OpenWatchedDisplay();
    if (!display)
        return 1;

    const std::vector<std::string> program{argv[2]};
    const std::optional<Run> first = RunOnce(display, program);
    if (!first)
        return 1;
    const std::vector<std::string> minimal{argv[3], std::to_string(first->size.width),
                                           std::to_string(first->size.height)};
    if (!RunOnce(display, minimal))
        return 1;

    const auto medians = CompareStarts(display, program, minimal, runs);
    if (!medians)
        return 1;
    XCloseDisplay(display);

    std::printf("\nMedians of %d runs each, main window %ux%u:\n\n"
                "| What | Measured | Against | Ratio | Target |\n| --- | --- | --- | --- | --- |\n",
                runs, first->size.width, first->size.height);
    PrintRow("Peak memory, resident (xcb)", medians->first.mebibytes, medians->second.mebibytes,
             "MiB", MemoryTarget);
    return 0;
}
