#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <optional>

class QWidget;

// What of a control its window shows: the control's own rectangle, cut by every container up
// to the window and without what any control in front (later in its parent's stacking order)
// covers at each of those levels. Other top-level windows do not count, nor does whether the
// window itself is on screen. (When the main window's boxes have points that it does not
// show, see windows/main.cpp.)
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
    bool shows(int x, int y) const { return m_kept ? m_kept->contains(x, y) : showsWorkingItOut(x, y); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // QRect::contains() is a call into Qt that checks more than these rectangles need, and a
    // pass asks twice a point, so the edges are compared here.
    static bool within(const QRect &rect, int x, int y)
    {
        return rect.left() <= x && x <= rect.right() && rect.top() <= y && y <= rect.bottom();
    }

    // The shown points as a region, with the smallest rectangle around it. The rectangle
    // settles every point outside it, and every point inside it where the region is that one
    // rectangle, as it mostly is; only a region of several rectangles (a box that reaches
    // beneath others) is asked itself.
    struct ShownPoints
    {
        QRect bounds;
        bool isOneRectangle = true;
        QRegion region;

        bool contains(int x, int y) const
        {
            return within(bounds, x, y) && (isOneRectangle || region.contains(QPoint(x, y)));
        }
    };

    bool showsWorkingItOut(int x, int y) const;
    ShownPoints workOutShownPoints() const;
    void watchWhatCouldChangeIt();
    void watch(QObject &object);

    QWidget &m_control;
    // The shown points, once worked out; kept only while the control is visible, since Qt
    // tells a widget of moves and resizes only then. It is a cache, which changes nothing
    // that a caller can see, so shows() may fill it though it is const.
    mutable std::optional<ShownPoints> m_kept;
    // What this area has installed its event filter on, so that it can leave what it no longer
    // needs to watch once the control or a container of it moves to another parent.
    QList<QPointer<QObject>> m_watched;
};
