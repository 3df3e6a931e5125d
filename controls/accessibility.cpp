#include "accessibility.h"

#include "panel.h"
#include "picturebox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#endif

namespace {

// A picture box read as an image. Its description is worked out when asked, so that it follows
// the picture that the box took and what its window last said the box holds.
class AccessiblePictureBox : public QAccessibleWidget
{
public:
    explicit AccessiblePictureBox(PictureBox *box)
        : QAccessibleWidget(box, QAccessible::Graphic)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Description)
            return QAccessibleWidget::text(kind);
        const QString size = QStringLiteral("%1 by %2 pixels").arg(widget()->width()).arg(widget()->height());
        const QString holds = widget()->accessibleDescription();
        return holds.isEmpty() ? size : QStringLiteral("%1, %2").arg(holds, size);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.busy = static_cast<const PictureBox *>(widget())->isBusy();
        return state;
    }
};

// A panel read as a pane, holding every control in it but its background.
class AccessiblePanel : public QAccessibleWidget
{
public:
    explicit AccessiblePanel(Panel *panel)
        : QAccessibleWidget(panel, QAccessible::Pane)
    {
    }

    int childCount() const override { return int(readChildren().size()); }
    QAccessibleInterface *child(int index) const override { return readChildren().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(readChildren().indexOf(child));
    }

private:
    QList<QAccessibleInterface *> readChildren() const
    {
        const QWidget *background = static_cast<const Panel *>(widget())->background();
        QList<QAccessibleInterface *> children;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *child = QAccessibleWidget::child(i);
            if (child && child->object() != background)
                children.append(child);
        }
        return children;
    }
};

// A dialog read as Qt reads one, and as modal while it is.
class AccessibleDialog : public QAccessibleWidget
{
public:
    explicit AccessibleDialog(QDialog *dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.modal = widget()->isModal();
        return state;
    }
};

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// A sentence for screen readers, as the name of a notification in a window. Qt before 6.8 has no
// announcement, and the screen reader of the desktops that run it (Orca 43 on Debian 12) speaks,
// of a program that is not a web page, changes of a description, a name or a text only of the
// focused object, and live regions only in web pages; what it speaks wherever the focus is, is
// a notification that comes to show, by its role and its name. The notification has no size,
// so nothing of it shows on the screen, and it stays until the next takes its place: a screen
// reader that asks for its name only after it has gone would have nothing to say.
// It has no meta-object of its own, so a window finds it by its object's name.
class Notification : public QWidget
{
public:
    static inline const QString ObjectName = QStringLiteral("Notification");

    Notification(const QString &sentence, QWidget *window)
        : QWidget(window)
    {
        setObjectName(ObjectName);
        setAccessibleName(sentence);
        setGeometry(0, 0, 0, 0);
    }
};
#endif

} // namespace

void AnnounceDescription(QWidget *control)
{
    // Nothing is told, nor made to tell it, while no screen reader listens.
    if (!QAccessible::isActive())
        return;
    const QString sentence = QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(control, sentence);
    QAccessible::updateAccessibility(&announcement);
#else
    QWidget *window = control->window();
    delete window->findChild<QWidget *>(Notification::ObjectName, Qt::FindDirectChildrenOnly);
    // Showing it tells the screen readers.
    (new Notification(sentence, window))->show();
#endif
}

QAccessibleInterface *AccessibleControl(const QString &className, QObject *object)
{
    // Qt asks with the name of each class of the object in turn, from its own class up, and
    // asks its own factory for a class that this one leaves.
    if (className == QLatin1String("PictureBox"))
        return new AccessiblePictureBox(static_cast<PictureBox *>(object));
    if (className == QLatin1String("Panel"))
        return new AccessiblePanel(static_cast<Panel *>(object));
    if (className == QLatin1String("QDialog"))
        return new AccessibleDialog(static_cast<QDialog *>(object));
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // A class with no meta-object of its own is asked for by the name of its base.
    if (className == QLatin1String("QWidget")) {
        if (auto *notification = dynamic_cast<Notification *>(object))
            return new QAccessibleWidget(notification, QAccessible::Notification);
    }
#endif
    return nullptr;
}
