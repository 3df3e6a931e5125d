#include "fonts.h"

QFont SansSerifFont(qreal pointSize, QFont::Weight weight)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}
