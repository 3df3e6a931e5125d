#pragma once

#include <QWidget>

// The area of a window that its controls lie on. A picture box shows its picture to its very
// edge, each point in the colour that a read of the box gives for it (reads come from the box's
// own image, picturebox.h): a focus frame that the box drew inside itself would hide points of
// the picture and show colours there that no read gives. Nor may the frame of a control lie
// over a box that has slid beneath it. So the client area draws the focus frame of the control
// in it that has the focus, around the control, in the space beside it, beneath every control:
// where there is no room (a grown picture at the area's edge or beneath its neighbours), that
// part of the frame does not show.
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
