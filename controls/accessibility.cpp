#include "accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

// A picture box read as an image. The size in its description is worked out when asked, so
// that it follows the picture that the box took.
class AccessiblePictureBox : public QAccessibleWidget
{
public:
    explicit AccessiblePictureBox(QWidget *box)
        : QAccessibleWidget(box, QAccessible::Graphic)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Description)
            return QAccessibleWidget::text(kind);
        return QStringLiteral("%1 by %2 pixels").arg(widget()->width()).arg(widget()->height());
    }
};

} // namespace

QAccessibleInterface *AccessibleControl(const QString &className, QObject *object)
{
    // Qt asks with the name of each class of the object in turn, from its own class up.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("PictureBox"))
        return new AccessiblePictureBox(widget);
    if (className == QLatin1String("Panel"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    return nullptr;
}
