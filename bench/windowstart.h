#pragma once

// Starts a program and times it until the X server maps its window, taking the most memory
// that it held by then: what the start-up and loading benchmarks measure, from outside, with
// a plain X client.
#include <X11/Xlib.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

struct Size
{
    unsigned width = 0;
    unsigned height = 0;
};

struct Run
{
    Clock::duration untilShown{};
    long peakKiB = 0; // as rusage counts it
    Size size;        // of the window mapped
};

// The X server that DISPLAY names, watched for the windows that map in it, as RunOnce needs;
// null, with a message on standard error, when it cannot be opened.
Display *OpenWatchedDisplay();

// Runs command, its program first, until the first top-level window of its process maps in
// the X server of display, as OpenWatchedDisplay gives it; then ends it. Nothing else may map
// windows in that X server meanwhile. Nothing when the program ended or took too long before
// showing a window. The peak memory counts the caller's own resident memory too, at the least:
// Linux carries a process's peak over into the program that it starts, and posix_spawn starts
// it from the caller's memory, so the caller must hold little.
std::optional<Run> RunOnce(Display *display, const std::vector<std::string> &command);

template <typename T>
T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The medians of a command's runs: time until its window mapped, and peak memory.
struct StartMedians
{
    double milliseconds = 0;
    double mebibytes = 0;
};

// Runs the two commands runs times each, in turn, so that both meet the same state of the
// machine, and each goes first in every other round, so that neither always follows the
// other. Nothing when a run fails.
std::optional<std::pair<StartMedians, StartMedians>> CompareStarts(Display *display, const std::vector<std::string> &first,
                                                                   const std::vector<std::string> &second, int runs);
