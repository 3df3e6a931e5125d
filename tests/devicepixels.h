#pragma once

#include <QImage>
#include <QString>

// At a device pixel ratio of n, a window that paints a point of a picture unscaled covers a
// block of n x n device pixels with its one colour. These read what a screen holds in device
// pixels back as logical points, so that it can be compared with a picture point by point.

// A device-pixel picture read as logical points: the picture when every block was of one
// colour, otherwise a fault naming the first block that was not, which is how blurred
// scaling or painting misplaced by part of a point shows.
struct LogicalPoints
{
    QImage picture;
    QString fault;
};

LogicalPoints ReadAtRatio(const QImage &devicePixels, int ratio);

// What a window at the ratio would show of picture painted unscaled: each point enlarged to
// its block, with no blending between neighbours.
QImage EnlargedToRatio(const QImage &picture, int ratio);

// Empty when shown has the size and the colours of wanted; otherwise says where the first
// difference lies, naming the picture as what.
QString CompareColours(const QImage &shown, const QImage &wanted, const QString &what);
