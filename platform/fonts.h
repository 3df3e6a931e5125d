#pragma once

#include <QFont>

// The program's windows were drawn for "MS Sans Serif", which Windows has and Linux desktops
// lack. Where it is missing, Liberation Sans (fonts-liberation, which the set-up installs)
// stands in for it at the same size and weight; where even that is missing Qt picks the
// system's sans-serif face.
QFont SansSerifFont(qreal pointSize, QFont::Weight weight = QFont::Normal);
