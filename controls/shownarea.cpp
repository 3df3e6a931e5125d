#include "shownarea.h"

#include <QChildEvent>
#include <QRegion>
#include <QWidget>

#include <utility>

namespace {

// Calls visit(widget, container) for each level at which something could cover the control:
// the control inside its container, then that container inside its own, and so on up to the
// window. Working the area out and watching what could change it both go through here, so
// that they always take in the same controls.
template <typename Visit>
void ForEachLevel(QWidget &control, Visit visit)
{
    for (QWidget *widget = &control; !widget->isWindow(); widget = widget->parentWidget())
        visit(*widget, *widget->parentWidget());
}

// Whether a control in front of another hides the points beneath it: every control that is
// not hidden does, all over its rectangle; a window of its own does not.
bool HidesPointsBeneath(const QWidget &control)
{
    return !control.isWindow() && !control.isHidden();
}

// Whether an event that the control, a control beside it or one of its containers receives
// may change what of the control the window shows.
bool MayChangeWhatIsShown(QEvent::Type type)
{
    switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        return true;
    default:
        return false;
    }
}

} // namespace

ShownArea::ShownArea(QWidget &control)
    : m_control(control)
{
    watchWhatCouldChangeIt();
}

// Every Hide that makes the control invisible reaches it (Qt sends one to each widget that a
// hidden container takes from the screen), and forgets the kept area; so a kept area is always
// one that was worked out while the control was visible.
bool ShownArea::showsWorkingItOut(int x, int y) const
{
    ShownPoints shown = workOutShownPoints();
    const bool isShown = shown.contains(x, y);
    if (m_control.isVisible())
        m_kept = std::move(shown);
    return isShown;
}

// Qt's visibleRegion() only takes away the controls in front that are opaque, and a button is
// not one, so the walk is written out here.
ShownArea::ShownPoints ShownArea::workOutShownPoints() const
{
    QRegion shown(m_control.rect());
    QPoint origin; // of the control, in the coordinates of the container at the current level
    ForEachLevel(m_control, [&](QWidget &widget, QWidget &container) {
        origin += widget.pos();
        shown &= container.rect().translated(-origin);
        const QObjectList &siblings = container.children();
        for (qsizetype i = siblings.indexOf(&widget) + 1; i < siblings.size(); ++i) {
            const auto *sibling = qobject_cast<const QWidget *>(siblings.at(i));
            if (sibling && HidesPointsBeneath(*sibling))
                shown -= sibling->geometry().translated(-origin);
        }
    });
    return {shown.boundingRect(), shown.rectCount() <= 1, shown};
}

// The control's own events, its containers' (which include controls being added and
// removed) and those of the controls beside it and beside each container. What was watched
// before is let go first: after a move to another parent, it may lie around the control no
// more.
void ShownArea::watchWhatCouldChangeIt()
{
    for (const QPointer<QObject> &watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
    watch(m_control);
    ForEachLevel(m_control, [this](QWidget &, QWidget &container) {
        watch(container);
        for (QObject *sibling : container.children()) {
            if (sibling->isWidgetType())
                watch(*sibling);
        }
    });
}

void ShownArea::watch(QObject &object)
{
    object.installEventFilter(this);
    m_watched.append(&object);
}

bool ShownArea::eventFilter(QObject *watched, QEvent *event)
{
    if (MayChangeWhatIsShown(event->type())) {
        m_kept.reset();
        if (event->type() == QEvent::ParentChange) {
            watchWhatCouldChangeIt();
        } else if (event->type() == QEvent::ChildAdded) {
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
                watch(*child);
        }
    }
    return QObject::eventFilter(watched, event);
}
