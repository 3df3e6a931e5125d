#include "fonts.h"

#include <QStringList>

QFont SansSerifFont(qreal pointSize, QFont::Weight weight)
{
    // Qt takes the first of the families that the system has.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}
