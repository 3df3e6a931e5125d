#include "giffile.h"

namespace {

// The signature ("GIF87a" or "GIF89a") and the screen's description: its width and height,
// a byte of flags, the background colour's index and the aspect ratio of its points.
constexpr qsizetype ScreenDescriptorEnd = 6 + 7;
constexpr qsizetype ScreenFlagsField = 10;
// A picture's description: the separator, the picture's left, top, width and height, and a
// byte of flags.
constexpr qsizetype ImageDescriptorSize = 10;
constexpr qsizetype ImageFlagsField = 9;

// In either byte of flags, the highest bit tells that a colour table follows, and the lowest
// three bits n that it has 2^(n + 1) colours of three bytes each.
constexpr quint8 HasColourTable = 0x80;
constexpr quint8 ColourTableSizeBits = 0x07;

constexpr quint8 ExtensionIntroducer = 0x21;
constexpr quint8 ImageSeparator = 0x2C;

qsizetype ColourTableBytes(quint8 flags)
{
    return flags & HasColourTable ? 3 * (qsizetype(2) << (flags & ColourTableSizeBits)) : 0;
}

} // namespace

bool HoldsFirstGifPictureWhole(QByteArrayView file)
{
    const auto byteAt = [&](qsizetype offset) { return quint8(file[offset]); };
    if (file.size() < ScreenDescriptorEnd)
        return false;
    qsizetype at = ScreenDescriptorEnd + ColourTableBytes(byteAt(ScreenFlagsField));

    // Steps over a list of blocks, each a byte of its length and that many bytes, ended by an
    // empty block; false when the file ends first.
    const auto skipBlocks = [&] {
        while (at < file.size()) {
            const quint8 length = byteAt(at);
            at += 1 + length;
            if (length == 0)
                return true;
        }
        return false;
    };

    // Extensions (a label, then blocks) may come before the first picture.
    while (at < file.size() && byteAt(at) == ExtensionIntroducer) {
        at += 2;
        if (!skipBlocks())
            return false;
    }
    if (at + ImageDescriptorSize > file.size() || byteAt(at) != ImageSeparator)
        return false;
    // The picture's colour table, the code size of its compressed points, then their blocks.
    at += ImageDescriptorSize + ColourTableBytes(byteAt(at + ImageFlagsField)) + 1;
    return skipBlocks();
}
