#pragma once

#include "decodedpicture.h"

#include <QByteArrayView>

// Decodes the first picture of the GIF file whose bytes are file with giflib, as Qt's reader
// shows a GIF: the first picture on its logical screen, at 32 bits a point, transparent where
// it gives its transparent colour. The points of the screen that the picture leaves uncovered
// take the file's background colour where it gives one, and are black otherwise.
//
// The file is damaged where giflib reports an error (the file ends before the picture does,
// the compressed points end early or are corrupt), and where the loader finds what giflib
// lets pass: no colour table at all, points that index past the colour table, a picture that
// lies outside the logical screen or has no points, and compressed points with a code past
// the code table. The limit on the size applies to the logical screen and to the picture.
DecodedPicture DecodeGif(QByteArrayView file);
