#pragma once

#include <QByteArrayView>
#include <QString>

// The formats that the program reads, and what it tells of every other.
enum class PictureFormat { Bmp, Png, Jpeg, Gif, Other };

// What the first bytes of a file make it.
struct IdentifiedFormat
{
    PictureFormat format = PictureFormat::Other;
    // For another format that the program knows by its signature: what the file is, as in
    // "an XPM picture"; empty for a file that it does not know.
    QString other;
};

// The format of a file, found from its content alone, whatever its name.
IdentifiedFormat IdentifyFormat(QByteArrayView file);

// The formats that the program reads, for the message that refuses any other.
inline constexpr char FormatsRead[] = "this program reads BMP, PNG, JPEG and GIF pictures";
