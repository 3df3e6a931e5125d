#include <blendpictures.h>
#include <picturesurface.h>

#include <QTest>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "testcolours.h"

namespace {

using Point = std::pair<int, int>;

// Everything the pass does, in the order it does it, so that one test can check the whole
// sequence of reads, writes, hook calls and trigger changes.
struct Step
{
    enum Kind { ReadFirst, ReadSecond, Write, Hook, Disable, Enable } kind;
    Point point{};

    bool operator==(const Step &) const = default;
};

using Journal = std::vector<Step>;

// A surface whose colours come from a function and which keeps what is written inside it;
// outside its size it shows nothing and ignores writes, as a picture box does.
class FakeSurface : public PictureSurface
{
public:
    FakeSurface(float widthInTwips, float heightInTwips, std::function<ColourWord(Point)> colourAt = {},
                Journal *journal = nullptr, Step::Kind readKind = Step::ReadFirst)
        : m_width(widthInTwips), m_height(heightInTwips), m_colourAt(std::move(colourAt)),
          m_journal(journal), m_readKind(readKind)
    {
    }

    float widthInTwips() const override { return m_width; }
    float heightInTwips() const override { return m_height; }

    ColourWord readPixel(std::int32_t x, std::int32_t y) const override
    {
        if (m_journal)
            m_journal->push_back({m_readKind, {x, y}});
        if (!contains(x, y))
            return CLR_INVALID;
        return m_colourAt ? m_colourAt({x, y}) : White;
    }

    void writePixel(std::int32_t x, std::int32_t y, ColourWord colour) override
    {
        if (m_journal)
            m_journal->push_back({Step::Write, {x, y}});
        if (contains(x, y))
            m_written[{x, y}] = colour;
    }

    const std::map<Point, ColourWord> &written() const { return m_written; }

private:
    bool contains(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < m_width / TwipsPerPixel && y < m_height / TwipsPerPixel;
    }

    float m_width;
    float m_height;
    std::function<ColourWord(Point)> m_colourAt;
    Journal *m_journal;
    Step::Kind m_readKind;
    std::map<Point, ColourWord> m_written;
};

class FakeTrigger : public Trigger
{
public:
    explicit FakeTrigger(Journal *journal = nullptr) : m_journal(journal) {}

    void setTriggerEnabled(bool enabled) override
    {
        m_enabled = enabled;
        ++m_changes;
        if (m_journal)
            m_journal->push_back({enabled ? Step::Enable : Step::Disable});
    }

    bool enabled() const { return m_enabled; }
    int changes() const { return m_changes; }

private:
    Journal *m_journal;
    bool m_enabled = true;
    int m_changes = 0;
};

constexpr float Twips(int pixels)
{
    return float(pixels * TwipsPerPixel);
}

// Distinct colours for each point, so that a mix-up of points shows.
ColourWord Gradient(Point p)
{
    return (p.first * 40) | (p.second * 40) << 8 | 0x80 << 16;
}

} // namespace

class tst_BlendPictures : public QObject
{
    Q_OBJECT

private slots:
    void walksColumnByColumnWithTheHookAfterEveryPoint();
    void boundsComeFromTheFirstSourceInTwips_data();
    void boundsComeFromTheFirstSourceInTwips();
    void triggerStaysDisabledWhileThePassRuns();
    void secondSourceSmallerShowsTheFirstAtHalfIntensity();
    void secondSourceLargerPlaysNoPartBeyondTheFirst();
    void pointsBeyondTheTargetAreReadButDrawNothing();
    void passStopsWhenTheHookSaysSo();
    void secondPassRedrawsTheSameResult();
};

void tst_BlendPictures::walksColumnByColumnWithTheHookAfterEveryPoint()
{
    Journal journal;
    FakeSurface first(Twips(2), Twips(2), Gradient, &journal, Step::ReadFirst);
    FakeSurface second(Twips(2), Twips(2), Gradient, &journal, Step::ReadSecond);
    FakeSurface target(Twips(2), Twips(2), {}, &journal);
    FakeTrigger trigger(&journal);

    BlendPictures(first, second, target, trigger, [&journal] {
        journal.push_back({Step::Hook});
        return Continuation::GoOn;
    });

    Journal expected{{Step::Disable}};
    for (const Point &p : {Point{0, 0}, Point{0, 1}, Point{1, 0}, Point{1, 1}}) {
        expected.push_back({Step::ReadFirst, p});
        expected.push_back({Step::ReadSecond, p});
        expected.push_back({Step::Write, p});
        expected.push_back({Step::Hook});
    }
    expected.push_back({Step::Enable});
    QVERIFY(journal == expected);
    // The same picture twice mixes to itself.
    QCOMPARE(target.written().at({1, 0}), Gradient({1, 0}));
}

void tst_BlendPictures::boundsComeFromTheFirstSourceInTwips_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    QTest::newRow("100 x 50 pixels give 5000 points") << 1500.f << 750.f << 100 << 50;
    QTest::newRow("1200 twips wide give 80 columns") << 1200.f << 750.f << 80 << 50;
    QTest::newRow("a part of a pixel counts as a column") << 16.f << 15.f << 2 << 1;
    QTest::newRow("less than a pixel still gives one point") << 1.f << 1.f << 1 << 1;
    QTest::newRow("zero width gives no point") << 0.f << 750.f << 0 << 0;
    QTest::newRow("zero height gives no point") << 1500.f << 0.f << 0 << 0;
}

void tst_BlendPictures::boundsComeFromTheFirstSourceInTwips()
{
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(int, columns);
    QFETCH(int, rows);

    Journal journal;
    FakeSurface first(width, height, Gradient, &journal);
    // The second source and the target are larger, so only the first one can bound the walk.
    FakeSurface second(Twips(200), Twips(200), Gradient);
    FakeSurface target(Twips(200), Twips(200));
    FakeTrigger trigger;
    int hookCalls = 0;

    BlendPictures(first, second, target, trigger, [&hookCalls] {
        ++hookCalls;
        return Continuation::GoOn;
    });

    std::vector<Point> expectedReads;
    for (int x = 0; x < columns; ++x) {
        for (int y = 0; y < rows; ++y)
            expectedReads.push_back({x, y});
    }
    std::vector<Point> reads;
    for (const Step &step : journal)
        reads.push_back(step.point);
    QVERIFY(reads == expectedReads);
    QCOMPARE(int(target.written().size()), columns * rows);
    QCOMPARE(hookCalls, columns * rows);
    QCOMPARE(trigger.changes(), 2);
    QVERIFY(trigger.enabled());
}

void tst_BlendPictures::triggerStaysDisabledWhileThePassRuns()
{
    FakeSurface first(Twips(3), Twips(2), Gradient);
    FakeSurface second(Twips(3), Twips(2), Gradient);
    FakeSurface target(Twips(3), Twips(2));
    FakeTrigger trigger;
    int hookCallsWhileEnabled = 0;

    BlendPictures(first, second, target, trigger, [&] {
        hookCallsWhileEnabled += trigger.enabled();
        return Continuation::GoOn;
    });

    QCOMPARE(hookCallsWhileEnabled, 0);
    QVERIFY(trigger.enabled());
    QCOMPARE(trigger.changes(), 2);
}

void tst_BlendPictures::secondSourceSmallerShowsTheFirstAtHalfIntensity()
{
    const auto colourful = [](Point) { return ColourWord(0x00C86401); }; // blue 200, green 100, red 1
    FakeSurface first(Twips(4), Twips(3), colourful);
    FakeSurface second(Twips(2), Twips(2), colourful);
    FakeSurface target(Twips(4), Twips(3));
    FakeTrigger trigger;

    BlendPictures(first, second, target, trigger, [] { return Continuation::GoOn; });

    QCOMPARE(target.written().at({1, 1}), 0x00C86401); // both sources show the point
    // Where only the first shows it: 200 / 2, 100 / 2, and a half of 1 going to 0.
    for (const Point &p : {Point{2, 0}, Point{0, 2}, Point{3, 2}})
        QCOMPARE(target.written().at(p), 0x00643200);
}

void tst_BlendPictures::secondSourceLargerPlaysNoPartBeyondTheFirst()
{
    Journal journal;
    FakeSurface first(Twips(2), Twips(2), Gradient);
    FakeSurface second(Twips(10), Twips(10), Gradient, &journal, Step::ReadSecond);
    FakeSurface target(Twips(10), Twips(10));
    FakeTrigger trigger;

    BlendPictures(first, second, target, trigger, [] { return Continuation::GoOn; });

    QCOMPARE(int(journal.size()), 4);
    for (const Step &step : journal)
        QVERIFY(step.point.first < 2 && step.point.second < 2);
    QCOMPARE(int(target.written().size()), 4);
}

void tst_BlendPictures::pointsBeyondTheTargetAreReadButDrawNothing()
{
    Journal journal;
    FakeSurface first(Twips(4), Twips(4), Gradient, &journal);
    FakeSurface second(Twips(4), Twips(4), Gradient);
    FakeSurface target(Twips(2), Twips(2));
    FakeTrigger trigger;

    BlendPictures(first, second, target, trigger, [] { return Continuation::GoOn; });

    QCOMPARE(int(journal.size()), 16);
    const std::map<Point, ColourWord> expected{{{0, 0}, Gradient({0, 0})}, {{0, 1}, Gradient({0, 1})},
                                               {{1, 0}, Gradient({1, 0})}, {{1, 1}, Gradient({1, 1})}};
    QVERIFY(target.written() == expected);
}

void tst_BlendPictures::passStopsWhenTheHookSaysSo()
{
    Journal journal;
    FakeSurface first(Twips(5), Twips(5), Gradient, &journal);
    FakeSurface second(Twips(5), Twips(5), Gradient);
    FakeSurface target(Twips(5), Twips(5));
    FakeTrigger trigger;
    int hookCalls = 0;

    // As when the window closes while the seventh point is being handled.
    BlendPictures(first, second, target, trigger, [&hookCalls] {
        return ++hookCalls == 7 ? Continuation::Stop : Continuation::GoOn;
    });

    QCOMPARE(hookCalls, 7);
    QCOMPARE(int(journal.size()), 7);
    QCOMPARE(int(target.written().size()), 7);
    QVERIFY(trigger.enabled());
}

void tst_BlendPictures::secondPassRedrawsTheSameResult()
{
    Journal journal;
    FakeSurface first(Twips(3), Twips(3), Gradient);
    FakeSurface second(Twips(3), Twips(3), [](Point p) { return ColourWord(0x00FFFFFF - p.first); });
    FakeSurface target(Twips(3), Twips(3), {}, &journal);
    FakeTrigger trigger;
    const auto goOn = [] { return Continuation::GoOn; };

    BlendPictures(first, second, target, trigger, goOn);
    const auto firstResult = target.written();
    BlendPictures(first, second, target, trigger, goOn);

    QCOMPARE(int(journal.size()), 18); // every point written again
    QVERIFY(target.written() == firstResult);
}

QTEST_APPLESS_MAIN(tst_BlendPictures)
#include "tst_blendpictures.moc"
