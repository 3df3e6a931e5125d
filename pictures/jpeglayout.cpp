#include "jpeglayout.h"

#include <algorithm>

namespace {

bool IsFrameMarker(quint8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsRestartMarker(quint8 marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// Markers that stand alone, without a length: restarts, the start and end of the picture, and
// the reserved TEM.
bool IsStandaloneMarker(quint8 marker)
{
    return marker == 0x01 || IsRestartMarker(marker) || marker == 0xD8 || marker == 0xD9;
}

// Where the compressed points of a scan that start at from end: at the first 0xFF that a byte
// other than 0 (which makes it a 0xFF of the data) or a restart marker follows.
qsizetype EndOfCompressedPoints(QByteArrayView file, qsizetype from)
{
    for (qsizetype at = from; at + 1 < file.size(); ++at) {
        const quint8 next = quint8(file[at + 1]);
        if (quint8(file[at]) == 0xFF && next != 0 && !IsRestartMarker(next))
            return at;
    }
    return file.size();
}

// The component identifiers that a scan's header lists.
std::vector<int> ScanComponents(QByteArrayView header)
{
    std::vector<int> components;
    const int count = header.isEmpty() ? 0 : quint8(header[0]);
    for (qsizetype at = 1; at + 1 < header.size() && int(components.size()) < count; at += 2)
        components.push_back(quint8(header[at]));
    return components;
}

} // namespace

// Reads the markers past the start of the picture up to its end marker as libjpeg finds them:
// any bytes before a 0xFF are skipped, as are the 0xFF bytes that pad a marker, and each scan's
// header is followed by its compressed points. Only the bytes are looked at, so the walk costs
// no more than reading them; whatever it cannot make sense of is left to libjpeg, which meets
// it too.
JpegLayout ReadLayout(QByteArrayView file)
{
    JpegLayout layout;
    const auto byteAt = [file](qsizetype at) { return quint8(file[at]); };
    qsizetype at = 2;
    while (at < file.size()) {
        while (at < file.size() && byteAt(at) != 0xFF)
            ++at;
        while (at < file.size() && byteAt(at) == 0xFF)
            ++at;
        if (at + 3 > file.size())
            break;
        const quint8 marker = byteAt(at++);
        if (marker == 0xD9)
            break;
        if (IsStandaloneMarker(marker))
            continue;
        // The length counts its own two bytes.
        const qsizetype length = byteAt(at) << 8 | byteAt(at + 1);
        const QByteArrayView segment = file.sliced(at + 2).first(std::clamp<qsizetype>(length - 2, 0, file.size() - at - 2));
        at += length;
        if (IsFrameMarker(marker) && layout.frameMarker == 0 && !segment.isEmpty()) {
            layout.frameMarker = marker;
            layout.precision = quint8(segment[0]);
        } else if (marker == 0xDA) {
            layout.scans.push_back(ScanComponents(segment));
            at = EndOfCompressedPoints(file, at);
        }
    }
    return layout;
}
