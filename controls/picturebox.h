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
// What of the box the window shows, which a read also asks, its ShownArea keeps: a point that
// the window does not show reads as the invalid colour, as one beyond the picture does. (Which
// points those are in the main window is said beside its layout, in windows/main.cpp.)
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
    // An image in Format_RGB32 whose points a pass reads and writes directly. QImage::pixel()
    // and setPixel() check the point and look up the image's format at every call, and even
    // width() and scanLine() are calls into Qt, which a pass would pay for three times a point;
    // so what the pass needs of the image is taken from it once, when it is made, and every
    // point is checked against its size before it is read or written. Its functions are
    // defined in the class, as ShownArea::shows() is too, so that the compiler can build them
    // into each read and write of a pass.
    class Points
    {
    public:
        Points() = default;
        explicit Points(QImage image);
        // Moved, never copied: a copy would share the points that this one writes.
        Points(Points &&) = default;
        Points &operator=(Points &&) = default;

        const QImage &image() const { return m_image; }
        QSize size() const { return m_size; }
        bool contains(int x, int y) const { return 0 <= x && x < m_size.width() && 0 <= y && y < m_size.height(); }
        QRgb at(int x, int y) const { return m_read[indexOf(x, y)]; }
        void set(int x, int y, QRgb point)
        {
            if (!m_written)
                makeWritable();
            m_written[indexOf(x, y)] = point;
        }

    private:
        qsizetype indexOf(int x, int y) const { return y * m_perRow + x; }
        void makeWritable();

        QImage m_image;
        // Taken from m_image when it is made, and never set otherwise.
        QSize m_size;
        qsizetype m_perRow = 0;
        const QRgb *m_read = nullptr;
        QRgb *m_written = nullptr; // the same points, once the image has them for its own
    };

    void takeImage(QImage image);

    // What the box shows. It has the box's size, but for a while: Qt tells a box that is not
    // visible of a new size only when it shows, and the image takes the new size then (see
    // resizeEvent()).
    Points m_shown;
    QRect m_unpainted; // the written points that the screen does not show yet
    QBasicTimer m_frameTimer; // runs from a write until the frame that paints it
    bool m_busy = false;
    ShownArea m_shownArea{*this};
};

// The picture as a picture box shows it, in the picture's own memory.
// - A picture with alpha, in Format_ARGB32 as the loader makes it, is composed over white into
//   Format_RGB32.
// - An opaque one comes back as it is, in Format_RGB32 from the loader too.
// setPicture() then shares the result rather than copying it. The picture is taken by value:
// one moved in, shared by nothing else, is composed where it lies. Showing it then takes no
// more memory, and cannot fail for want of it.
QImage OverWhite(QImage picture);
