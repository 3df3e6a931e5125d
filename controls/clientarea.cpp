#include "clientarea.h"

#include "focusframe.h"
#include "picturebox.h"

#include <QApplication>

namespace {

// The room between a picture box and the focus frame around it.
constexpr QMargins FocusFrameMargins(2, 2, 2, 2);

QRect FocusFrameAround(const QWidget *box)
{
    return box->geometry().marginsAdded(FocusFrameMargins);
}

} // namespace

ClientArea::ClientArea(QWidget *parent)
    : QWidget(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &ClientArea::onFocusChanged);
}

void ClientArea::onFocusChanged(QWidget *old, QWidget *now)
{
    for (const QWidget *control : {old, now}) {
        if (qobject_cast<const PictureBox *>(control) && control->parentWidget() == this)
            update(FocusFrameAround(control));
    }
}

void ClientArea::paintEvent(QPaintEvent *)
{
    const auto *box = qobject_cast<const PictureBox *>(QApplication::focusWidget());
    if (!box || box->parentWidget() != this)
        return;
    PaintFocusFrame(*this, FocusFrameAround(box), *box, *this);
}
