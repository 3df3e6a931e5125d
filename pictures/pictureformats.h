#pragma once

#include <QByteArrayView>
#include <QString>

// The formats that the program reads, and what it tells of every other.
enum class PictureFormat { Bmp, Png, Jpeg, Gif, Other };

// What the first bytes of a file make it.
struct IdentifiedFormat
{
    PictureFormat format = PictureFormat::Other;
    // For a picture of another format: the format, as the shared MIME database names it
    // ("TIFF image"); empty for a file that is no picture that the database knows.
    QString other;
};

// The format of a file, found from its content alone, whatever its name.
IdentifiedFormat IdentifyFormat(QByteArrayView file);

// The formats that the program reads, for the message that refuses any other, and for what
// it asks instead.
inline constexpr char FormatsRead[] = "this program reads BMP, PNG, JPEG and GIF pictures";
inline constexpr char AnyFormatRead[] = "BMP, PNG, JPEG or GIF";
