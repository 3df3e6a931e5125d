#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <optional>

// One strike of a Windows raster font (a .fon file, such as "MS Sans Serif"'s sserife.fon), read
// from the file as GDI reads it, so that a test can tell from the screen which strike drew a
// text: a strike draws each character from its own bitmap, so the rows and columns that a text
// inks are the strike's own.
class RasterStrike
{
public:
    // The strike of the given nominal size in points, or nothing when the file holds none, or is
    // not a raster font file.
    static std::optional<RasterStrike> Read(const QString &path, int points);

    int cellHeight() const { return m_cellHeight; }

    // Where text inks when drawn on one line from (0, 0), the top left of its first cell, one
    // character after the other at their widths: the bounding box of its set pixels. Bold widens
    // each character by one pixel, as GDI draws a bold face from a regular strike.
    QRect inkOf(const QString &text, bool bold) const;

private:
    explicit RasterStrike(QByteArray font);

    QByteArray m_font; // the strike's FNT resource
    int m_cellHeight = 0;
    int m_firstCharacter = 0;
    int m_lastCharacter = 0;
    int m_version = 0;
};
