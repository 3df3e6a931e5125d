#pragma once

#include <QByteArrayView>

// Whether a GIF file holds its first picture whole: every block up to that picture's image
// data, and the image data up to the empty block that ends it, with a code for every one of
// the picture's points. Qt's GIF decoder reads the first picture only, and reports one that
// the file cuts short, or whose codes end early, as read, with the points that it did not
// reach black or transparent, or copied from the rows above where the rows are interlaced.
bool HoldsFirstGifPictureWhole(QByteArrayView file);
