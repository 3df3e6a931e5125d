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
// A read gives the invalid colour for a point that the window does not show, as for one
// beyond the picture, as a PictureSurface must (picturesurface.h). The box's ShownArea keeps
// which points the window shows, so that a read need not work it out. (Which points the main
// window hides is said beside its layout, in windows/main.cpp.)
//
// A pass writes one point between every two rounds of the event loop. Repainting the box
// for each of them would cost far more than the point itself (a paint and a flush of the
// window to the display per point), so written points are gathered and painted together
// at most about once per display frame (a timer of a frame's length, started by a write),
// which is as often as the screen can show them anyway.
class PictureBox : public QWidget, public PictureSurface
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // Shows picture, composed over white by OverWhite(). The box takes the picture's size and
    // keeps its left and top. An opaque picture in Format_RGB32 is shared, not copied; one in
    // Format_ARGB32 moved in is composed where it lies (see OverWhite()). Where OverWhite()
    // gives a null picture, the box is empty, 0 x 0.
    void setPicture(QImage picture);

    // Whether a pass is drawing into the box. Qt is told of each change for screen readers
    // (accessibility.h); what reaches them is said in windows/main.cpp.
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
    // width() and scanLine() are calls into Qt, which a pass would pay for three times a point.
    // So what the pass needs of the image is taken from it once, when the image is taken.
    // at() and set() do not check the point: their callers check it with contains() first.
    // What a pass calls at each point is defined in the class, as ShownArea::shows() is too,
    // so that the compiler can build it into each read and write of a pass.
    class Points
    {
    public:
        Points() = default;
        // Neither copied nor moved: a copy would share the points that this one writes, and
        // what a move left behind would point into an image that it no longer holds.
        Points(const Points &) = delete;
        Points &operator=(const Points &) = delete;

        // Takes image, in Format_RGB32 or null, in place of the one these points were of.
        void take(QImage image);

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
        // Taken from m_image by take(); m_read also by makeWritable(), when the image detaches.
        QSize m_size;
        qsizetype m_perRow = 0;
        const QRgb *m_read = nullptr;
        QRgb *m_written = nullptr; // the same points, once the image has them for its own
    };

    // What the box shows. It has the box's size once Qt has told the box of it. Qt tells a box
    // that is not visible of a new size only when it shows, so until then the image keeps the
    // size it had (see resizeEvent()).
    Points m_shown;
    QRect m_unpainted; // the written points that the screen does not show yet
    QBasicTimer m_frameTimer; // runs from a write until the frame that paints it
    bool m_busy = false;
    ShownArea m_shownArea{*this};
};

// The picture as a picture box shows it, in Format_RGB32; setPicture() composes every picture
// with it, and shares the result rather than copying it.
// - A picture with alpha is composed over white. One in Format_ARGB32, as the loader makes
//   it, is composed in its own memory; one in any other format is converted to that first.
// - An opaque one in Format_RGB32, as the loader makes it too, comes back as it is; one in
//   any other format is converted.
// The picture is taken by value: a picture from the loader, moved in and shared by nothing
// else, is composed where it lies. Showing it then takes no more memory, and cannot fail for
// want of it. A conversion that fails for want of memory gives a null picture.
QImage OverWhite(QImage picture);
