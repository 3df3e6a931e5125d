#pragma once

#include <QImage>
#include <QList>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

class QAction;
class QDialog;

// The control of that name in window, which holds one.
template <typename Control = QWidget>
Control *Find(const QWidget &window, const char *name)
{
    auto *control = window.findChild<Control *>(QLatin1String(name));
    Q_ASSERT(control);
    return control;
}

// A picture in which every point differs from its neighbours in all three channels, so that
// a point read or drawn in the wrong place shows. Seeds give different pictures.
QImage Pattern(QSize size, int seed = 0);

// What the result box must show after a pass, computed from the two pictures: the walk covers
// the first picture only, and where the second has no point it counts as black; the box is
// white where the walk does not reach.
QImage ExpectedBlend(const QImage &first, const QImage &second, QSize resultSize = {100, 50});

// What the screen shows of widget: on the offscreen platform, its part of its window's
// backing store, which holds only what a repaint has actually put there.
QImage ShownOnScreen(QWidget *widget);

// A program directory of a test's own, holding the pictures that the test needs (a null
// picture leaves its file out).
class ProgramDirectory
{
public:
    ProgramDirectory(const QImage &first, const QImage &second);

    QString path() const { return m_directory.path(); }
    QImage first() const { return QImage(path() + QStringLiteral("/image1.bmp")); }
    QImage second() const { return QImage(path() + QStringLiteral("/image2.bmp")); }

private:
    QTemporaryDir m_directory;
};

// The window as it looks at one of its Tab stops, and the control that has the focus there.
struct TabStop
{
    QString control;
    QImage screen;
};

// Presses Tab stops times from where the focus is in window, taking the window's picture at
// each stop it reaches.
QList<TabStop> TabThrough(QWidget &window, int stops);

// The controls that the stops reached, in turn.
QStringList ControlsReached(const QList<TabStop> &stops);

// Empty when every stop looks different from every other; otherwise names two that look alike.
QString StopsThatLookAlike(const QList<TabStop> &stops);

// While it lives, the application has a dark colour scheme, the colours of qt6ct's "darker",
// as on a desktop that uses one; windows made meanwhile take it.
class DarkScheme
{
public:
    DarkScheme();
    ~DarkScheme();
    DarkScheme(const DarkScheme &) = delete;
    DarkScheme &operator=(const DarkScheme &) = delete;

private:
    QPalette m_previous;
};

// Text as a picture of it shows it: the colour of most of its points is the background, and
// of the letters' points the one that stands out most from it is the text's colour, by the
// contrast ratio of the two as WCAG 2 defines it, from 1 (the same) to 21 (black on white).
// Text reads well from 4.5 up.
struct ShownText
{
    QRgb background;
    QRgb text;
    double contrast;
};
ShownText ReadShownText(const QImage &area);

// How a control shows the focus, measured as WCAG 2.2 measures a focus indicator: the points
// near its edge, inside or out, whose colour the focus changes the most. The indicator must
// change an area at least as large as a line two pixels wide along the control's edge by at
// least 3:1 (a contrast ratio between the same point unfocused and focused).
struct FocusAppearance
{
    int required = 0;    // the area of a line two pixels wide along the control's edge
    double change = 1;   // the least change among the `required` points that change most
};
// From two pictures of the same window, with and without the focus on the control that lies at
// control in them. Only the points near the control's edge count, inside or out, where a focus
// frame lies: further in, a text box's cursor blinks, which is no indicator on its own.
FocusAppearance MeasureFocusAppearance(const QImage &unfocused, const QImage &focused, const QRect &control);
// The same for an item that shows the focus in its colours: all of its points count.
FocusAppearance MeasureHighlight(const QImage &unfocused, const QImage &focused, const QRect &item);

// The rectangle of widget in its window, as the window's own picture shows it.
QRect InWindow(const QWidget &widget);

// Empty when every stop shows the focus on its control as the measure above asks, each against
// the stop before it (the first against start, the window before the first Tab); otherwise
// names the first that does not. Logs the change measured at each stop.
QString FocusShownAtEveryStop(const QWidget &window, const QImage &start, const QList<TabStop> &stops);

// Calls open, which asks for a modal window that opens from the event loop once open has
// returned, and runs check on that window from inside the window's own event loop once it
// shows; check is to close it. Returns once it has closed, closed here when a failed check
// returned early.
void WithModalWindowOpen(const std::function<void()> &open, const std::function<void(QDialog &)> &check);
// The same, the window asked for by triggering opener.
void WithModalWindowOpen(QAction &opener, const std::function<void(QDialog &)> &check);
