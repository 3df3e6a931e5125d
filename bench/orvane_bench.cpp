// Measures where a blend's time goes. A pass hands control to the event loop after every
// point, so its cost is set against a loop that does nothing but that, in the same shown
// main window and as often; one colour mix is set against one round of that loop.
//
// The processors this runs on change speed from moment to moment as other work comes and
// goes on them, so each comparison times its two sides in turn within every iteration of a
// single benchmark, and the ratio is taken from those paired timings.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another, such as xcb.
#include <blendpictures.h>
#include <colours.h>
#include <commandbutton.h>
#include <events.h>
#include <main.h>
#include <mixcolors.h>
#include <picturebox.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QtCore/qtestsupport_core.h>
#include <QtWidgets/qtestsupport_widgets.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Single timings scatter, and a large pass runs only once per repetition, so every benchmark
// is repeated and the summary takes the median.
constexpr int Repetitions = 5;

template <typename Work>
Clock::duration Timed(Work &&work)
{
    const Clock::time_point start = Clock::now();
    work();
    return Clock::now() - start;
}

// The two sides of a comparison over a benchmark's iterations: the work measured and the
// bare event loop that it is set against, each done `count` times.
struct Sides
{
    Clock::duration measured{};
    Clock::duration bare{};
    std::int64_t count = 0;

    void add(benchmark::State &state, Clock::duration measuredTime, Clock::duration bareTime,
             std::int64_t times)
    {
        measured += measuredTime;
        bare += bareTime;
        count += times;
        state.SetIterationTime(std::chrono::duration<double>(measuredTime + bareTime).count());
    }

    void report(benchmark::State &state) const
    {
        if (count == 0)
            return;
        const auto ns = [this](Clock::duration time) {
            return std::chrono::duration<double, std::nano>(time).count() / double(count);
        };
        state.counters["measured_ns"] = ns(measured);
        state.counters["bare_ns"] = ns(bare);
        state.counters["ratio"] = ns(measured) / ns(bare);
        state.SetLabel(QGuiApplication::platformName().toStdString());
    }
};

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

// The program's own main window, shown. Main keeps its controls to itself, so they are
// found by the names it gives them.
class ShownMain
{
public:
    ShownMain()
        : m_first(m_window.findChild<PictureBox *>(QStringLiteral("Picture1")))
        , m_second(m_window.findChild<PictureBox *>(QStringLiteral("Picture2")))
        , m_target(m_window.findChild<PictureBox *>(QStringLiteral("Picture3")))
        , m_combine(m_window.findChild<CommandButton *>(QStringLiteral("Command1")))
    {
        if (!m_first || !m_second || !m_target || !m_combine)
            return;
        m_window.show();
        m_ready = QTest::qWaitForWindowExposed(&m_window);
    }

    bool ready() const { return m_ready; }

    // The very hook that Main hands to a pass.
    EventsHook eventsHook() const
    {
        return [&window = m_window] { return ProcessPendingEvents(window); };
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

// The passes of one iteration hold at least this many points between them, so that they
// span many display frames: the frame that paints their last points comes after them and is
// left out of both timings, and it should be a small part of what they paint.
constexpr std::int64_t PointsPerIteration = 50'000;

// Each iteration runs passes over pictures of this size, then the hook alone as many times
// as the passes called it.
void PassAgainstBareLoop(benchmark::State &state, ShownMain &shown, QSize size)
{
    shown.load(size);
    const std::int64_t points = std::int64_t(size.width()) * size.height();
    const std::int64_t passes = std::max<std::int64_t>(1, PointsPerIteration / points);
    const EventsHook handleEvents = shown.eventsHook();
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
        bool closed = false;
        const Clock::duration bareTime = Timed([&] {
            for (std::int64_t call = 0; call < passes * points && !closed; ++call)
                closed = handleEvents() == Continuation::Stop;
        });
        if (closed) {
            state.SkipWithError("the window closed during the bare loop");
            break;
        }
        sides.add(state, passTime, bareTime, passes * points);
    }
    sides.report(state);
}

// Mixes and hook calls are timed in runs of this many, with the same loop around each.
constexpr int CallsPerRun = 10'000;

void MixAgainstBareCall(benchmark::State &state, const ShownMain &shown)
{
    // Varied pairs keep the compiler and the branch predictor from settling on one answer;
    // 8 KiB of them stay in the first-level cache, so the figure is the mix and not memory.
    constexpr std::size_t PairCount = 1024;
    std::mt19937 random(1);
    std::uniform_int_distribution<ColourWord> anyColour(Black, White);
    std::array<std::pair<ColourWord, ColourWord>, PairCount> pairs;
    for (auto &pair : pairs)
        pair = {anyColour(random), anyColour(random)};

    const EventsHook handleEvents = shown.eventsHook();
    Sides sides;
    for (auto _ : state) {
        const Clock::duration mixTime = Timed([&] {
            for (int call = 0; call < CallsPerRun; ++call) {
                const auto [first, second] = pairs[call % PairCount];
                benchmark::DoNotOptimize(MixColors(first, second));
            }
        });
        const Clock::duration bareTime = Timed([&] {
            for (int call = 0; call < CallsPerRun; ++call)
                benchmark::DoNotOptimize(handleEvents());
        });
        sides.add(state, mixTime, bareTime, CallsPerRun);
    }
    if (!shown.window().isVisible())
        state.SkipWithError("the window closed during the bare calls");
    sides.report(state);
}

struct Comparison
{
    std::string name;     // the benchmark's
    std::string what;     // the rest for the summary
    std::string measured; // what was timed
    std::string bare;     // what it is set against
    std::string unit;     // what one count of both sides is
    double target;        // the highest ratio aimed for
};

struct PassSize
{
    QSize size;
    Comparison comparison;
};

const std::array PassSizes{
    PassSize{{100, 50},
             {"BM_PassAgainstBareLoop/100x50", "Blend pass, two 100x50 pictures", "pass",
              "bare event loop", "point", 1.5}},
    PassSize{{1000, 1000},
             {"BM_PassAgainstBareLoop/1000x1000", "Blend pass, 1000x1000 first picture", "pass",
              "bare event loop", "point", 1.25}},
};

const Comparison MixComparison{"BM_MixAgainstBareCall", "Colour mix against one hook call",
                               "MixColors", "one hook call", "call", 0.01};

// The console report, then each comparison as a row of a Markdown table: both sides, the
// ratio of the paired timings and the target, all medians over the repetitions.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.aggregate_name != "median" || run.error_occurred)
                continue;
            Figures &figures = m_figures[run.run_name.function_name];
            for (auto [name, value] : {std::pair("measured_ns", &figures.measured),
                                       std::pair("bare_ns", &figures.bare),
                                       std::pair("ratio", &figures.ratio)}) {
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
        std::vector<Comparison> comparisons;
        for (const PassSize &size : PassSizes)
            comparisons.push_back(size.comparison);
        comparisons.push_back(MixComparison);
        for (const Comparison &comparison : comparisons) {
            const auto found = m_figures.find(comparison.name);
            if (found == m_figures.end())
                continue;
            const Figures &figures = found->second;
            const int ratioDigits = comparison.target < 0.1 ? 4 : 2;
            out << std::fixed << "| " << comparison.what << " (" << platform << ") | "
                << std::setprecision(1) << comparison.measured << ": " << figures.measured
                << " ns per " << comparison.unit << " | " << comparison.bare << ": "
                << figures.bare << " ns per " << comparison.unit << " | "
                << std::setprecision(ratioDigits) << figures.ratio << " | ≤ " << comparison.target
                << (figures.ratio <= comparison.target ? "" : " (missed)") << " |\n";
        }
    }

private:
    struct Figures
    {
        double measured = 0;
        double bare = 0;
        double ratio = 0;
    };

    std::map<std::string, Figures> m_figures;
};

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The benchmark's own flags go first, so that Qt is handed only what is left.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QApplication app(argc, argv);

    ShownMain shown;
    if (!shown.ready()) {
        std::fprintf(stderr, "the main window could not be shown on %s\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    // Timed by the clock, not by this process's CPU time: under X the server does its share
    // of every repaint in a process of its own.
    for (const PassSize &size : PassSizes) {
        benchmark::RegisterBenchmark(size.comparison.name.c_str(),
                                     [&shown, size = size.size](benchmark::State &state) {
                                         PassAgainstBareLoop(state, shown, size);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(Repetitions)
            ->DisplayAggregatesOnly();
    }
    benchmark::RegisterBenchmark(MixComparison.name.c_str(),
                                 [&shown](benchmark::State &state) {
                                     MixAgainstBareCall(state, shown);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(Repetitions)
        ->DisplayAggregatesOnly();

    SummaryReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
