// Measures what a blend pass costs next to the event handling that it does after every point.
// A pass hands control to the event loop after every point, so its cost is set against a
// loop that does nothing but that, in the same shown main window and as often, framed as a
// pass is framed (Combine disabled before its first point and enabled after its last, which
// repaints the button once a pass), twice: with
// the event dispatcher that the program chooses for itself, which shows what the program's
// own work per point adds and is held to a target, and with the one that the platform gives
// a plain Qt program, which shows what the choice of dispatcher saves. How the two
// dispatchers compare depends on the machine more than on the program, so that second ratio
// is reported as measured, with no target.
//
// A process has one dispatcher for good once its application object exists, so the
// platform's default one runs in a second copy of this program, which shows its own main
// window and runs bare loops when asked to (started with --serve-bare-loops).
//
// The processors this runs on change speed from moment to moment as other work comes and
// goes on them, so each comparison times its sides in turn within every iteration of a
// single benchmark, and the ratios are taken from those paired timings.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another, such as xcb.
#include <blendpictures.h>
#include <colours.h>
#include <commandbutton.h>
#include <controlsetup.h>
#include <events.h>
#include <main.h>
#include <mixcolors.h>
#include <picturebox.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QtCore/qtestsupport_core.h>
#include <QtWidgets/qtestsupport_widgets.h>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Single timings scatter, by several per cent on a machine that other work shares, and a
// large pass runs only once per repetition, so every benchmark is repeated and the summary
// takes the median.
constexpr int Repetitions = 9;

// The flag that starts this program as the copy on the default dispatcher.
constexpr std::string_view ServeFlag = "--serve-bare-loops";

template <typename Work>
Clock::duration Timed(Work &&work)
{
    const Clock::time_point start = Clock::now();
    work();
    return Clock::now() - start;
}

// The class name of the event dispatcher that this process runs on, such as
// QXcbUnixEventDispatcher or QXcbGlibEventDispatcher.
std::string DispatcherName()
{
    return QAbstractEventDispatcher::instance()->metaObject()->className();
}

// A picture whose colour changes from point to point. Two of them with different shifts
// differ at every point, so that every mix has real work to do.
QImage TestPicture(QSize size, int shift)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = qRgb((x * 255 / size.width() + shift) & 0xFF,
                           (y * 255 / size.height() + shift) & 0xFF, (x + y + shift) & 0xFF);
        }
    }
    return picture;
}

// The program's own main window, shown where the program places it or at the given point.
// Main keeps its controls to itself, so they are found by the names it gives them.
class ShownMain
{
public:
    explicit ShownMain(std::optional<QPoint> position = std::nullopt)
        : m_first(m_window.findChild<PictureBox *>(QStringLiteral("Picture1")))
        , m_second(m_window.findChild<PictureBox *>(QStringLiteral("Picture2")))
        , m_target(m_window.findChild<PictureBox *>(QStringLiteral("Picture3")))
        , m_combine(m_window.findChild<CommandButton *>(QStringLiteral("Command1")))
    {
        if (!m_first || !m_second || !m_target || !m_combine)
            return;
        if (position)
            m_window.move(*position);
        m_window.show();
        m_ready = QTest::qWaitForWindowExposed(&m_window);
    }

    bool ready() const { return m_ready; }

    // The very hook that Main hands to a pass.
    EventsHook eventsHook() const
    {
        return [&window = m_window] { return ProcessPendingEvents(window); };
    }

    // Does what these passes do but for their points' own work: for each pass, disables
    // Combine, runs the hook once a point and enables Combine again. Returns how long that
    // took, or nothing when the window closed meanwhile.
    std::optional<Clock::duration> runBarePasses(std::int64_t passes, std::int64_t points) const
    {
        const EventsHook handleEvents = eventsHook();
        bool closed = false;
        const Clock::duration time = Timed([&] {
            for (std::int64_t pass = 0; pass < passes && !closed; ++pass) {
                m_combine->setTriggerEnabled(false);
                for (std::int64_t point = 0; point < points && !closed; ++point)
                    closed = handleEvents() == Continuation::Stop;
                m_combine->setTriggerEnabled(true);
            }
        });
        return closed ? std::nullopt : std::optional(time);
    }

    // Puts pictures of this size into both sources, as a user's files would arrive, and lets
    // the window finish painting them so that no pass pays for it.
    void load(QSize size)
    {
        m_first->setPicture(TestPicture(size, 0));
        m_second->setPicture(TestPicture(size, 97));
        QTest::qWait(50);
    }

    // Whites out the target and waits until the screen shows it, so that the passes after
    // this pay for no earlier painting and what they draw can be seen arriving.
    bool clearTarget()
    {
        QImage blank(m_target->size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        m_target->setPicture(blank);
        return QTest::qWaitFor([this] { return shownAtFarCorner() == qRgb(255, 255, 255); });
    }

    // One pass, started as the user starts it.
    void combine() { m_combine->click(); }

    // Whether the passes blended the target's far corner, the last point of it that every
    // walk at least as large as the target writes, and the screen came to show it: only then
    // has the last frame of the passes been painted.
    bool screenShowsBlend() const
    {
        const QPoint corner = farCorner();
        const ColourWord blend = MixColors(m_first->readPixel(corner.x(), corner.y()),
                                           m_second->readPixel(corner.x(), corner.y()));
        return m_target->readPixel(corner.x(), corner.y()) == blend
               && QTest::qWaitFor([&] { return shownAtFarCorner() == RgbFromColourWord(blend); });
    }

    const QWidget &window() const { return m_window; }

private:
    QPoint farCorner() const { return {m_target->width() - 1, m_target->height() - 1}; }

    QRgb shownAtFarCorner() const
    {
        const QPoint point = m_target->mapTo(&m_window, farCorner());
        return m_window.screen()
            ->grabWindow(m_window.winId(), point.x(), point.y(), 1, 1)
            .toImage()
            .pixel(0, 0);
    }

    Main m_window;
    PictureBox *m_first;
    PictureBox *m_second;
    PictureBox *m_target;
    CommandButton *m_combine;
    bool m_ready = false;
};

// The other copy of this program, on the platform's default event dispatcher, asked for bare
// loops one line at a time through a pair of pipes. It is started by hand rather than through
// QProcess, which would watch its pipes in this process's event loop and so make every round
// of that loop dearer than the program's own.
//
// Its window goes to the top left corner of the screen, away from this process's centred one,
// so that under X neither covers what the other shows.
class DefaultDispatcherCopy
{
public:
    explicit DefaultDispatcherCopy(const std::string &program)
    {
        int requests[2];
        int answers[2];
        if (pipe(requests) != 0 || pipe(answers) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, requests[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, answers[1], STDOUT_FILENO);
        for (const int end : {requests[0], requests[1], answers[0], answers[1]})
            posix_spawn_file_actions_addclose(&actions, end);
        // The platform's default is what Qt picks when QT_NO_GLIB is not set at all.
        std::vector<char *> environment;
        for (char **variable = environ; *variable; ++variable) {
            if (std::strncmp(*variable, "QT_NO_GLIB=", 11) != 0)
                environment.push_back(*variable);
        }
        environment.push_back(nullptr);
        char *arguments[] = {const_cast<char *>(program.c_str()),
                             const_cast<char *>(ServeFlag.data()), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, arguments, environment.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(requests[0]);
        close(answers[1]);
        m_requests = fdopen(requests[1], "w");
        m_answers = fdopen(answers[0], "r");
        m_dispatcher = answer().value_or("");
    }

    ~DefaultDispatcherCopy()
    {
        // The copy ends when its requests end.
        if (m_requests)
            std::fclose(m_requests);
        if (m_answers)
            std::fclose(m_answers);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }

    DefaultDispatcherCopy(const DefaultDispatcherCopy &) = delete;
    DefaultDispatcherCopy &operator=(const DefaultDispatcherCopy &) = delete;

    // The class name of the copy's dispatcher, empty when it did not come up.
    const std::string &dispatcher() const { return m_dispatcher; }

    // Loads pictures of this size into the copy's window, as this process does into its own.
    bool load(QSize size)
    {
        return request("load " + std::to_string(size.width()) + ' '
                       + std::to_string(size.height()))
               == "loaded";
    }

    std::optional<Clock::duration> runBarePasses(std::int64_t passes, std::int64_t points)
    {
        const std::optional<std::string> nanoseconds =
            request("passes " + std::to_string(passes) + ' ' + std::to_string(points));
        if (!nanoseconds || nanoseconds->empty() || (*nanoseconds)[0] < '0' || (*nanoseconds)[0] > '9')
            return std::nullopt;
        return std::chrono::nanoseconds(std::stoll(*nanoseconds));
    }

private:
    std::optional<std::string> request(const std::string &line)
    {
        if (!m_requests || std::fprintf(m_requests, "%s\n", line.c_str()) < 0
            || std::fflush(m_requests) != 0)
            return std::nullopt;
        return answer();
    }

    std::optional<std::string> answer()
    {
        char line[256];
        if (!m_answers || !std::fgets(line, sizeof line, m_answers))
            return std::nullopt;
        return std::string(line, std::strcspn(line, "\n"));
    }

    pid_t m_pid = -1;
    std::FILE *m_requests = nullptr;
    std::FILE *m_answers = nullptr;
    std::string m_dispatcher;
};

// The copy's side: shows its window, names its dispatcher, then serves "load WIDTH HEIGHT"
// and "passes PASSES POINTS" (answered with the nanoseconds the bare passes took) until its
// input ends.
int ServeBareLoops()
{
    ShownMain shown(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    if (!shown.ready())
        return 1;
    std::printf("%s\n", DispatcherName().c_str());
    std::fflush(stdout);
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        int width = 0;
        int height = 0;
        long long passes = 0;
        long long points = 0;
        if (std::sscanf(line, "load %d %d", &width, &height) == 2) {
            shown.load({width, height});
            std::printf("loaded\n");
        } else if (std::sscanf(line, "passes %lld %lld", &passes, &points) == 2) {
            const std::optional<Clock::duration> time = shown.runBarePasses(passes, points);
            if (time)
                std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(*time).count()));
            else
                std::printf("closed\n");
        } else {
            std::printf("unknown\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

// The three sides of a pass's comparisons over a benchmark's iterations, each done `count`
// times: the passes, and the bare loop on this process's dispatcher and on the default one.
struct Sides
{
    Clock::duration pass{};
    Clock::duration ownLoop{};
    Clock::duration defaultLoop{};
    std::int64_t count = 0;

    void add(benchmark::State &state, Clock::duration passTime, Clock::duration ownLoopTime,
             Clock::duration defaultLoopTime, std::int64_t times)
    {
        pass += passTime;
        ownLoop += ownLoopTime;
        defaultLoop += defaultLoopTime;
        count += times;
        state.SetIterationTime(
            std::chrono::duration<double>(passTime + ownLoopTime + defaultLoopTime).count());
    }

    void report(benchmark::State &state) const
    {
        if (count == 0)
            return;
        const auto ns = [this](Clock::duration time) {
            return std::chrono::duration<double, std::nano>(time).count() / double(count);
        };
        state.counters["pass_ns"] = ns(pass);
        state.counters["own_ns"] = ns(ownLoop);
        state.counters["default_ns"] = ns(defaultLoop);
        state.counters["own_ratio"] = ns(pass) / ns(ownLoop);
        state.counters["default_ratio"] = ns(pass) / ns(defaultLoop);
        state.SetLabel(QGuiApplication::platformName().toStdString());
    }
};

// The passes of one iteration hold at least this many points between them, so that they
// span many display frames: the frame that paints their last points comes after them and is
// left out of the timings, and it should be a small part of what they paint.
constexpr std::int64_t PointsPerIteration = 50'000;

// Each iteration runs passes over pictures of this size, then the hook alone as many times
// as the passes called it, here and in the copy on the default dispatcher.
void PassAgainstBareLoops(benchmark::State &state, ShownMain &shown,
                          DefaultDispatcherCopy &defaultCopy, QSize size)
{
    shown.load(size);
    if (!defaultCopy.load(size)) {
        state.SkipWithError("the copy on the default dispatcher did not load the pictures");
        return;
    }
    const std::int64_t points = std::int64_t(size.width()) * size.height();
    const std::int64_t passes = std::max<std::int64_t>(1, PointsPerIteration / points);
    Sides sides;
    for (auto _ : state) {
        if (!shown.clearTarget()) {
            state.SkipWithError("the screen did not show the target cleared");
            break;
        }
        const Clock::duration passTime = Timed([&] {
            for (std::int64_t pass = 0; pass < passes; ++pass)
                shown.combine();
        });
        if (!shown.window().isVisible()) {
            state.SkipWithError("the window closed during a pass");
            break;
        }
        if (!shown.screenShowsBlend()) {
            state.SkipWithError("the screen did not come to show the blend");
            break;
        }
        const std::optional<Clock::duration> ownLoopTime = shown.runBarePasses(passes, points);
        const std::optional<Clock::duration> defaultLoopTime = defaultCopy.runBarePasses(passes, points);
        if (!ownLoopTime || !defaultLoopTime) {
            state.SkipWithError("a window closed during a bare loop");
            break;
        }
        sides.add(state, passTime, *ownLoopTime, *defaultLoopTime, passes * points);
    }
    sides.report(state);
}

struct PassSize
{
    QSize size;
    std::string name; // the benchmark's
    std::string what; // the rest for the summary
    double target;    // the highest ratio aimed for against the own dispatcher's loop
    double xcbTarget; // the same under X
};

// At 100x50 a pass is short: the Combine button, greyed at its start and enabled again at its
// end, repaints every 5000 points, and the result box paints what it was given once a frame.
// The bare side repaints the button as often, since every pass must grey it; what the box
// paints is the pass's own, and weighs on this ratio most under X, where each paint waits for
// the server to have taken the one before. At 1000x1000 the button repaints once in a million
// points, and what is left is the program's own work a point, most of it MixColors' steps in
// double precision, which it keeps for its readers: under X, where each round of the loop
// makes a system call first, that work takes longer, and the pass is held to 1.06 there.
const std::array PassSizes{
    PassSize{{100, 50}, "BM_PassAgainstBareLoops/100x50", "Blend pass, two 100x50 pictures", 1.15, 1.15},
    PassSize{{1000, 1000}, "BM_PassAgainstBareLoops/1000x1000", "Blend pass, 1000x1000 first picture",
             1.05, 1.06},
};

// The console report, then each comparison as a row of a Markdown table: both sides, the
// ratio of the paired timings and the target, all medians over the repetitions.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter(std::string ownDispatcher, std::string defaultDispatcher)
        : ConsoleReporter(OO_Tabular)
        , m_ownDispatcher(std::move(ownDispatcher))
        , m_defaultDispatcher(std::move(defaultDispatcher))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.aggregate_name != "median" || run.error_occurred)
                continue;
            Figures &figures = m_figures[run.run_name.function_name];
            for (auto [name, value] : {std::pair("pass_ns", &figures.pass),
                                       std::pair("own_ns", &figures.ownLoop),
                                       std::pair("default_ns", &figures.defaultLoop),
                                       std::pair("own_ratio", &figures.ownRatio),
                                       std::pair("default_ratio", &figures.defaultRatio)}) {
                if (const auto found = run.counters.find(name); found != run.counters.end())
                    *value = found->second.value;
            }
        }
    }

    void printSummary()
    {
        std::ostream &out = GetOutputStream();
        const std::string platform = QGuiApplication::platformName().toStdString();
        out << "\n| What | Measured | Against | Ratio | Target |\n| --- | --- | --- | --- | --- |\n";
        for (const PassSize &size : PassSizes) {
            const auto found = m_figures.find(size.name);
            if (found == m_figures.end())
                continue;
            const Figures &figures = found->second;
            const auto row = [&](const char *against, const std::string &dispatcher,
                                 double loop, double ratio, const std::string &target) {
                out << std::fixed << std::setprecision(1) << "| " << size.what << ", against "
                    << against << " (" << platform << ") | pass: " << figures.pass
                    << " ns per point | bare event loop, " << dispatcher << ": " << loop
                    << " ns per point | " << std::setprecision(2) << ratio << " | " << target
                    << " |\n";
            };
            row("the default dispatcher", m_defaultDispatcher, figures.defaultLoop,
                figures.defaultRatio, "as measured");
            const double aimedFor = platform == "xcb" ? size.xcbTarget : size.target;
            std::ostringstream target;
            target << std::fixed << std::setprecision(2) << "≤ " << aimedFor
                   << (figures.ownRatio <= aimedFor ? "" : " (missed)");
            row("its own dispatcher", m_ownDispatcher, figures.ownLoop, figures.ownRatio,
                target.str());
        }
    }

private:
    struct Figures
    {
        double pass = 0;
        double ownLoop = 0;
        double defaultLoop = 0;
        double ownRatio = 0;
        double defaultRatio = 0;
    };

    std::string m_ownDispatcher;
    std::string m_defaultDispatcher;
    std::map<std::string, Figures> m_figures;
};

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && argv[1] == ServeFlag) {
        QApplication app(argc, argv);
        return ServeBareLoops();
    }
    // The benchmark's own flags go first, so that Qt is handed only what is left.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // This process, its threads and the copy on the default dispatcher all run on the one
    // processor that this started on. The two copies take turns, and the processors of a
    // shared machine differ in speed from one another, so both sides must meet the same one.
    cpu_set_t processor;
    CPU_ZERO(&processor);
    CPU_SET(sched_getcpu(), &processor);
    sched_setaffinity(0, sizeof processor, &processor);
    ChooseEventDispatcher(); // as the program does
    QApplication app(argc, argv);
    SetUpControls(); // as the program does

    ShownMain shown;
    if (!shown.ready()) {
        std::fprintf(stderr, "the main window could not be shown on %s\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    DefaultDispatcherCopy defaultCopy(QCoreApplication::applicationFilePath().toStdString());
    if (defaultCopy.dispatcher().empty()) {
        std::fprintf(stderr, "the copy on the default event dispatcher did not start\n");
        return 1;
    }
    // Timed by the clock, not by this process's CPU time: under X the server does its share
    // of every repaint in a process of its own.
    for (const PassSize &size : PassSizes) {
        benchmark::RegisterBenchmark(size.name.c_str(),
                                     [&shown, &defaultCopy, size = size.size](benchmark::State &state) {
                                         PassAgainstBareLoops(state, shown, defaultCopy, size);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(Repetitions)
            ->DisplayAggregatesOnly();
    }

    SummaryReporter reporter(DispatcherName(), defaultCopy.dispatcher());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
