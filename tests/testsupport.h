#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class QAction;
class QDialog;
class QWidget;

// A picture in which every point differs from its neighbours in all three channels, so that
// a point read or drawn in the wrong place shows. Seeds give different pictures.
QImage Pattern(QSize size, int seed = 0);

// What the result box must show after a pass, computed from the two pictures: the walk covers
// the first picture only, and where the second has no point it counts as black; the box is
// white where the walk does not reach.
QImage ExpectedBlend(const QImage &first, const QImage &second, QSize resultSize = {100, 50});

// What the screen shows of widget: on the offscreen platform, its part of its window's
// backing store, which holds only what a repaint has actually put there.
QImage ShownOnScreen(QWidget *widget);

// A program directory of a test's own, holding the pictures that the test needs (a null
// picture leaves its file out).
class ProgramDirectory
{
public:
    ProgramDirectory(const QImage &first, const QImage &second);

    QString path() const { return m_directory.path(); }
    QImage first() const { return QImage(path() + QStringLiteral("/image1.bmp")); }
    QImage second() const { return QImage(path() + QStringLiteral("/image2.bmp")); }

private:
    QTemporaryDir m_directory;
};

// Triggers opener, which opens a modal window, and runs check on that window from inside the
// window's own event loop once it shows; check is to close it. Returns once it has closed,
// closed here when a failed check returned early.
void WithModalWindowOpen(QAction &opener, const std::function<void(QDialog &)> &check);
