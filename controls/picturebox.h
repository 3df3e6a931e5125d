#pragma once

#include "shownarea.h"

#include <picturesurface.h>

#include <QBasicTimer>
#include <QImage>
#include <QRect>
#include <QWidget>

// A picture box: a white box that shows a picture and the points written into it, and that
// serves the blend pass as a PictureSurface.
//
// The box keeps what it shows as an image of its own, so that it repaints what was written
// into it after being covered, and reads come from that image instead of from the screen.
// What of the box the window shows, which a read also asks, its ShownArea keeps.
//
// A pass writes one point between every two rounds of the event loop. Repainting the box
// for each of them would cost far more than the point itself (a paint and a flush of the
// window to the display per point), so written points are gathered and painted together
// once per display frame, which is as often as the screen can show them anyway.
class PictureBox : public QWidget, public PictureSurface
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // Shows picture on the box's white background. The box takes the picture's size and
    // keeps its left and top. A picture in Format_RGB32 is shared, not copied; any other is
    // copied into one, drawn over white where it has alpha.
    void setPicture(const QImage &picture);

    // Whether a pass is drawing into the box, which screen readers are told (accessibility.h).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    float widthInTwips() const override;
    float heightInTwips() const override;
    ColourWord readPixel(std::int32_t x, std::int32_t y) const override;
    void writePixel(std::int32_t x, std::int32_t y, ColourWord colour) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void takeImage(QImage image);
    void makePointsWritable();

    // Whether the box's image holds the point. The image has the box's size, but for a while:
    // Qt tells a box that is not visible of a new size only when it shows, and the image takes
    // the new size then (see resizeEvent()).
    //
    // Defined in the class, as ShownArea::holds() is too, so that every read and write of a
    // pass compiles it in: on Linux the controls are built position-independent, as Qt requires
    // there, and then the compiler calls a function defined outside its class, since another
    // library could stand in for it when the program loads.
    bool imageHolds(int x, int y) const
    {
        return 0 <= x && x < m_imageSize.width() && 0 <= y && y < m_imageSize.height();
    }

    qsizetype indexOf(int x, int y) const { return y * m_pointsPerRow + x; }

    QImage m_shown; // in Format_RGB32, of the box's size but for a while (see imageHolds())
    // What a pass reads and writes of m_shown, taken from it once (see takeImage()).
    QSize m_imageSize;
    qsizetype m_pointsPerRow = 0;
    const QRgb *m_points = nullptr;
    QRgb *m_writablePoints = nullptr; // the same points, once the box writes into them
    QRect m_unpainted; // the written points that the screen does not show yet
    QBasicTimer m_frameTimer; // runs from a write until the frame that paints it
    bool m_busy = false;
    ShownArea m_shownArea{*this};
};
