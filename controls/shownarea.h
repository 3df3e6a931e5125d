#pragma once

#include <QObject>
#include <QRect>
#include <QRegion>

#include <optional>

class QWidget;

// What of a control its window shows: the control's own rectangle, cut by every container up
// to the window and without what any control in front (later in its parent's stacking order)
// covers at each of those levels. Other top-level windows do not count, nor does whether the
// window itself is on screen. (When the main window's boxes have points that it does not
// show, see picturebox.h.)
//
// A blend pass asks twice a point, so the area is worked out once and kept until something
// that could change it happens: a control in front of it, the control itself or a container
// of it moving, being resized, shown, hidden, restacked, added or removed. An event filter on
// each of those hears of it.
class ShownArea : public QObject
{
public:
    // Watches control and what lies around it for as long as this area lives.
    explicit ShownArea(QWidget &control);

    // Whether the window shows the control's point (x, y), in the control's coordinates.
    bool holds(int x, int y) const { return m_parts ? m_parts->hold(x, y) : holdsWorkingItOut(x, y); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // QRect::contains() is a call into Qt that checks more than these rectangles need, and a
    // pass asks twice a point, so the edges are compared here.
    static bool within(const QRect &rect, int x, int y)
    {
        return rect.left() <= x && x <= rect.right() && rect.top() <= y && y <= rect.bottom();
    }

    // The area, and the smallest rectangle around it, which settles every point outside it,
    // and every point inside it where the area is that rectangle alone, as it mostly is; only
    // an area of several rectangles (a box that reaches beneath others) asks the region.
    struct Parts
    {
        QRect bounds;
        bool whole = true;
        QRegion area;

        bool hold(int x, int y) const
        {
            return within(bounds, x, y) && (whole || area.contains(QPoint(x, y)));
        }
    };

    bool holdsWorkingItOut(int x, int y) const;
    Parts workOut() const;
    void watchWhatCouldChangeIt();

    QWidget &m_control;
    // Kept only while the control is visible: Qt tells a widget of moves and resizes only then.
    mutable std::optional<Parts> m_parts;
};
