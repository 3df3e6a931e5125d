// Measures where a blend's time goes. A pass hands control to the event loop after every
// point, so its cost is set against a loop that does nothing but that, in the same shown
// main window and as often; the colour mix on its own shows how little the engine adds.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another, such as xcb.
#include <blendpictures.h>
#include <commandbutton.h>
#include <events.h>
#include <main.h>
#include <mixcolors.h>
#include <picturebox.h>

#include <QApplication>
#include <QImage>
#include <QtCore/qtestsupport_core.h>
#include <QtWidgets/qtestsupport_widgets.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Single timings scatter, and a large pass runs only once per repetition, so every benchmark
// is repeated and the summary takes the median.
constexpr int Repetitions = 5;

void BM_MixColors(benchmark::State &state)
{
    // Varied pairs keep the compiler and the branch predictor from settling on one answer;
    // 8 KiB of them stay in the first-level cache, so the figure is the mix and not memory.
    constexpr std::size_t PairCount = 1024;
    std::mt19937 random(1);
    std::uniform_int_distribution<ColourWord> anyColour(Black, White);
    std::array<std::pair<ColourWord, ColourWord>, PairCount> pairs;
    for (auto &pair : pairs)
        pair = {anyColour(random), anyColour(random)};

    std::size_t next = 0;
    for (auto _ : state) {
        const auto [first, second] = pairs[next++ % PairCount];
        benchmark::DoNotOptimize(MixColors(first, second));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixColors)->UseRealTime()->Repetitions(Repetitions)->DisplayAggregatesOnly();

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

    // Puts pictures of this size into both sources and a white target, as a user's files
    // would arrive, and lets the window finish painting them so that no pass pays for it.
    void load(QSize size)
    {
        m_first->setPicture(TestPicture(size, 0));
        m_second->setPicture(TestPicture(size, 97));
        QImage blank(m_target->size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        m_target->setPicture(blank);
        QTest::qWait(50);
    }

    // One pass, started as the user starts it.
    void combine() { m_combine->click(); }

    // Whether a pass reached the target's far corner, which every walk at least as large as
    // the target passes through.
    bool targetShowsBlend() const
    {
        const int x = m_target->width() - 1;
        const int y = m_target->height() - 1;
        return m_target->readPixel(x, y)
               == MixColors(m_first->readPixel(x, y), m_second->readPixel(x, y));
    }

    const QWidget &window() const { return m_window; }

private:
    Main m_window;
    PictureBox *m_first;
    PictureBox *m_second;
    PictureBox *m_target;
    CommandButton *m_combine;
    bool m_ready = false;
};

void CountPoints(benchmark::State &state, std::int64_t pointsPerPass)
{
    state.SetItemsProcessed(state.iterations() * pointsPerPass);
    // Inverted, the rate becomes the time of one point.
    state.counters["per_point"] = benchmark::Counter(
        double(pointsPerPass),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

void BlendPass(benchmark::State &state, ShownMain &shown, QSize size)
{
    shown.load(size);
    for (auto _ : state)
        shown.combine();
    if (!shown.window().isVisible())
        state.SkipWithError("the window closed during a pass");
    else if (!shown.targetShowsBlend())
        state.SkipWithError("the passes did not blend the pictures");
    CountPoints(state, std::int64_t(size.width()) * size.height());
}

void BareEventsLoop(benchmark::State &state, ShownMain &shown, QSize size)
{
    shown.load(size);
    const std::int64_t points = std::int64_t(size.width()) * size.height();
    // The very hook that Main hands to a pass.
    const EventsHook handleEvents = [&window = shown.window()] {
        return ProcessPendingEvents(window);
    };
    for (auto _ : state) {
        for (std::int64_t point = 0; point < points; ++point) {
            if (handleEvents() == Continuation::Stop) {
                state.SkipWithError("the window closed during the loop");
                break;
            }
        }
    }
    CountPoints(state, points);
}

struct PassSize
{
    std::string name;
    QSize size;
};

const std::array PassSizes{PassSize{"100x50", {100, 50}}, PassSize{"1000x1000", {1000, 1000}}};

// The console report, then the figures that matter set side by side: each pass against its
// bare loop, and the mix against one bare round of the event loop.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // A single run stands for itself; of repeated runs, only the median counts.
        for (const Run &run : runs) {
            const auto rate = run.counters.find("items_per_second");
            const bool counts =
                run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            if (counts && !run.error_occurred && rate != run.counters.end()
                && rate->second.value > 0)
                m_nsPerItem[run.run_name.function_name] = 1e9 / rate->second.value;
        }
    }

    void printSummary()
    {
        std::ostream &out = GetOutputStream();
        out << std::fixed << std::setprecision(1) << "\nPer point on "
            << QGuiApplication::platformName().toStdString() << ":\n";
        for (const PassSize &size : PassSizes) {
            const double pass = nsPerItem("BM_BlendPass/" + size.name);
            const double bare = nsPerItem("BM_BareEventsLoop/" + size.name);
            if (pass > 0 && bare > 0) {
                out << "  " << std::setw(9) << std::left << size.name << std::right
                    << "  pass " << std::setw(9) << pass << " ns   bare " << std::setw(9)
                    << bare << " ns   pass/bare " << std::setprecision(2) << pass / bare
                    << std::setprecision(1) << '\n';
            }
        }
        const double mix = nsPerItem("BM_MixColors");
        const double bareCall = nsPerItem("BM_BareEventsLoop/" + PassSizes.front().name);
        if (mix > 0 && bareCall > 0) {
            out << "  MixColors " << std::setprecision(2) << mix << " ns per call, "
                << std::setprecision(5) << mix / bareCall << " of one bare events call\n";
        }
    }

private:
    double nsPerItem(const std::string &name) const
    {
        const auto found = m_nsPerItem.find(name);
        return found == m_nsPerItem.end() ? 0 : found->second;
    }

    std::map<std::string, double> m_nsPerItem;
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
    // Each size's pass and bare loop run one after the other, so that nothing in between
    // changes the window that both see. They are timed by the clock, not by this process's
    // CPU time: under X the server does its share of every repaint in a process of its own.
    for (const PassSize &size : PassSizes) {
        benchmark::RegisterBenchmark(("BM_BlendPass/" + size.name).c_str(),
                                     [&shown, size = size.size](benchmark::State &state) {
                                         BlendPass(state, shown, size);
                                     })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(Repetitions)
            ->DisplayAggregatesOnly();
        benchmark::RegisterBenchmark(("BM_BareEventsLoop/" + size.name).c_str(),
                                     [&shown, size = size.size](benchmark::State &state) {
                                         BareEventsLoop(state, shown, size);
                                     })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(Repetitions)
            ->DisplayAggregatesOnly();
    }

    SummaryReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
