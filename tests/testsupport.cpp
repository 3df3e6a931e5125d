#include "testsupport.h"

#include "evenrounding.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

QImage Pattern(QSize size, int seed)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 13 + seed * 3) % 256, (x * y + seed) % 256));
    }
    return picture;
}

QImage ExpectedBlend(const QImage &first, const QImage &second, QSize resultSize)
{
    QImage result(resultSize, QImage::Format_RGB32);
    result.fill(Qt::white);
    for (int y = 0; y < qMin(first.height(), result.height()); ++y) {
        for (int x = 0; x < qMin(first.width(), result.width()); ++x) {
            const QRgb a = first.pixel(x, y);
            const QRgb b = second.rect().contains(x, y) ? second.pixel(x, y) : qRgb(0, 0, 0);
            result.setPixel(x, y, qRgb(EvenRoundedAverage(qRed(a), qRed(b)), EvenRoundedAverage(qGreen(a), qGreen(b)),
                                       EvenRoundedAverage(qBlue(a), qBlue(b))));
        }
    }
    return result;
}

QImage ShownOnScreen(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    return shown.copy(area).convertToFormat(QImage::Format_RGB32);
}

ProgramDirectory::ProgramDirectory(const QImage &first, const QImage &second)
{
    if (!first.isNull())
        first.save(path() + QStringLiteral("/image1.bmp"), "BMP");
    if (!second.isNull())
        second.save(path() + QStringLiteral("/image2.bmp"), "BMP");
}

QList<TabStop> TabThrough(QWidget &window, int stops)
{
    QList<TabStop> reached;
    for (int i = 0; i < stops; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append({QApplication::focusWidget()->objectName(), window.grab().toImage()});
    }
    return reached;
}

DarkScheme::DarkScheme()
    : m_previous(QApplication::palette())
{
    QPalette darker;
    const std::initializer_list<std::pair<QPalette::ColorRole, QRgb>> colours{
        {QPalette::WindowText, 0xffffff}, {QPalette::Button, 0x424245}, {QPalette::Light, 0x979797},
        {QPalette::Midlight, 0x5e5c5b}, {QPalette::Dark, 0x302f2e}, {QPalette::Mid, 0x4a4947},
        {QPalette::Text, 0xffffff}, {QPalette::BrightText, 0xffffff}, {QPalette::ButtonText, 0xffffff},
        {QPalette::Base, 0x3d3d3d}, {QPalette::Window, 0x222020}, {QPalette::Shadow, 0xe7e4e0},
        {QPalette::Highlight, 0x12608a}, {QPalette::HighlightedText, 0xf9f9f9}, {QPalette::Link, 0x0986d3},
        {QPalette::LinkVisited, 0xa70b06}, {QPalette::AlternateBase, 0x5c5b5a}, {QPalette::ToolTipBase, 0x3f3f36},
        {QPalette::ToolTipText, 0xffffff},
    };
    for (const auto &[role, colour] : colours)
        darker.setColor(role, QColor::fromRgb(colour));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        darker.setColor(QPalette::Disabled, role, QColor::fromRgb(0x808080));
    QApplication::setPalette(darker);
}

DarkScheme::~DarkScheme()
{
    QApplication::setPalette(m_previous);
}

namespace {

// WCAG 2: each channel is taken from its sRGB value to light intensity, then weighted by how
// bright the eye finds it.
double RelativeLuminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

// From 1 (the same) to 21 (black on white), as WCAG 2 defines it from the two luminances.
double ContrastRatio(QRgb a, QRgb b)
{
    const double lighter = std::max(RelativeLuminance(a), RelativeLuminance(b));
    const double darker = std::min(RelativeLuminance(a), RelativeLuminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace

ShownText ReadShownText(const QImage &area)
{
    const QImage points = area.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < points.height(); ++y) {
        for (int x = 0; x < points.width(); ++x)
            ++counts[points.pixel(x, y)];
    }
    ShownText shown{0, 0, 1};
    int mostPoints = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostPoints) {
            mostPoints = it.value();
            shown.background = it.key();
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (const double contrast = ContrastRatio(it.key(), shown.background); contrast > shown.contrast) {
            shown.contrast = contrast;
            shown.text = it.key();
        }
    }
    return shown;
}

namespace {

// The points near area that count: all of them, or those of its edge alone, as far in as out.
FocusAppearance MeasureChange(const QImage &unfocused, const QImage &focused, const QRect &area, bool edgeOnly)
{
    constexpr int Reach = 3;
    const QImage before = unfocused.convertToFormat(QImage::Format_RGB32);
    const QImage after = focused.convertToFormat(QImage::Format_RGB32);
    const QRect outer = area.marginsAdded(QMargins(Reach, Reach, Reach, Reach)) & before.rect();
    const QRect inner = edgeOnly ? area.marginsRemoved(QMargins(Reach, Reach, Reach, Reach)) : QRect();
    QList<double> changes;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (!inner.contains(x, y))
                changes.append(ContrastRatio(before.pixel(x, y), after.pixel(x, y)));
        }
    }
    std::sort(changes.begin(), changes.end(), std::greater<>());
    // A line two pixels wide along the inside of the edge: the whole of an area thinner than two
    // such lines, and nothing of an empty one, which shows no indicator at all.
    FocusAppearance appearance;
    appearance.required = area.width() * area.height() - std::max(0, area.width() - 4) * std::max(0, area.height() - 4);
    if (appearance.required > 0 && changes.size() >= appearance.required)
        appearance.change = changes.at(appearance.required - 1);
    return appearance;
}

} // namespace

FocusAppearance MeasureFocusAppearance(const QImage &unfocused, const QImage &focused, const QRect &control)
{
    return MeasureChange(unfocused, focused, control, true);
}

FocusAppearance MeasureHighlight(const QImage &unfocused, const QImage &focused, const QRect &item)
{
    return MeasureChange(unfocused, focused, item, false);
}

QRect InWindow(const QWidget &widget)
{
    return QRect(widget.mapTo(widget.window(), QPoint()), widget.size());
}

QString FocusShownAtEveryStop(const QWidget &window, const QImage &start, const QList<TabStop> &stops)
{
    QImage unfocused = start;
    for (const TabStop &stop : stops) {
        const QRect control = InWindow(*window.findChild<QWidget *>(stop.control));
        const FocusAppearance shown = MeasureFocusAppearance(unfocused, stop.screen, control);
        qInfo().noquote() << QStringLiteral("The focus on %1 changes %2 points by %3:1 at least.")
                                 .arg(stop.control)
                                 .arg(shown.required)
                                 .arg(shown.change, 0, 'f', 2);
        if (shown.change < 3)
            return QStringLiteral("the focus on %1 changes %2 points by only %3:1")
                .arg(stop.control)
                .arg(shown.required)
                .arg(shown.change, 0, 'f', 2);
        unfocused = stop.screen;
    }
    return QString();
}

QStringList ControlsReached(const QList<TabStop> &stops)
{
    QStringList controls;
    for (const TabStop &stop : stops)
        controls << stop.control;
    return controls;
}

QString StopsThatLookAlike(const QList<TabStop> &stops)
{
    for (qsizetype i = 0; i < stops.size(); ++i) {
        for (qsizetype j = i + 1; j < stops.size(); ++j) {
            if (stops[i].screen == stops[j].screen)
                return QStringLiteral("the stops on %1 and on %2 look the same").arg(stops[i].control, stops[j].control);
        }
    }
    return QString();
}

void WithModalWindowOpen(const std::function<void()> &open, const std::function<void(QDialog &)> &check)
{
    // The window opens from the event loop once open has returned; on each turn of the loop
    // until then, and so inside the window's own loop once it has opened, the watch looks for it.
    bool closed = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!window)
            return;
        watch.stop();
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            check(*window);
        }();
        if (window->isVisible())
            window->reject();
        closed = true;
    });
    watch.start();
    open();
    QVERIFY2(QTest::qWaitFor([&] { return closed; }), "the modal window did not open");
}

void WithModalWindowOpen(QAction &opener, const std::function<void(QDialog &)> &check)
{
    WithModalWindowOpen([&opener] { opener.trigger(); }, check);
}
