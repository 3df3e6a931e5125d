#pragma once

#include <QWidget>

// The area of a window that its controls lie on. A picture box shows its picture to its very
// edge, and a pass reads the points it shows, so the box cannot draw its own focus frame
// without covering points: the client area draws it around the box instead, in the space
// beside it, beneath every control.
class ClientArea : public QWidget
{
    Q_OBJECT

public:
    explicit ClientArea(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onFocusChanged(QWidget *old, QWidget *now);
};
