#pragma once

#include <picturesurface.h>

#include <QBasicTimer>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

// A picture box: a white box that shows a picture and the points written into it, and that
// serves the blend pass as a PictureSurface.
//
// The box keeps what it shows as an image of its own, so that it repaints what was written
// into it after being covered, and reads come from that image instead of from the screen.
//
// A pass writes one point between every two rounds of the event loop. Repainting the box
// for each of them would cost far more than the point itself (a paint and a flush of the
// window to the display per point), so written points are gathered and painted together
// once per display frame, which is as often as the screen can show them anyway.
//
// A pass also reads two points between every two rounds, so what of the box the window shows
// is worked out once and kept until something that could change it happens: a control in
// front of it, the box itself or a container of it moving, being resized, shown, hidden,
// restacked, added or removed.
class PictureBox : public QWidget, public PictureSurface
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // Shows picture on the box's white background. The box takes the picture's size and
    // keeps its left and top.
    void setPicture(const QImage &picture);

    // Whether a pass is drawing into the box, which screen readers are told (accessibility.h).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    float widthInTwips() const override;
    float heightInTwips() const override;
    ColourWord readPixel(std::int32_t x, std::int32_t y) const override;
    void writePixel(std::int32_t x, std::int32_t y, ColourWord colour) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QRect heldPoints() const;
    bool showsPoint(QPoint point) const;
    std::vector<QRect> workOutShownArea() const;
    void watchWhatCouldCoverIt();

    QImage m_shown; // in Format_RGB32, of the box's size but for a while (see heldPoints())
    QRect m_unpainted; // the written points that the screen does not show yet
    QBasicTimer m_frameTimer; // runs from a write until the frame that paints it
    mutable std::optional<std::vector<QRect>> m_shownArea; // kept only while the box is visible
    bool m_busy = false;
};
