#include "clientarea.h"

#include "focusframe.h"

#include <QApplication>

ClientArea::ClientArea(QWidget *parent)
    : QWidget(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &ClientArea::onFocusChanged);
}

void ClientArea::onFocusChanged(QWidget *old, QWidget *now)
{
    for (const QWidget *control : {old, now}) {
        if (control && control->parentWidget() == this)
            update(FocusFrameAround(*control, *this));
    }
}

void ClientArea::paintEvent(QPaintEvent *)
{
    const QWidget *focused = QApplication::focusWidget();
    if (focused && focused->parentWidget() == this)
        PaintFocusFrame(*this, FocusFrameAround(*focused, *this), *focused);
}
