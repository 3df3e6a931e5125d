#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

// The markers of a file, read from its bytes before libjpeg decodes anything: its frame
// marker, which tells the kind of JPEG, the precision of its samples, and the components of
// each scan. The program walks the markers itself because libjpeg reads a scan's header only
// when it comes to decode that scan, after the scans before it: by then the work that
// jpegfile.cpp's limits are there to spare is spent. jpeg_read_header stops at the first
// scan, and which frames libjpeg accepts differs between its releases (RefusedForKind in
// jpegfile.cpp).
struct JpegLayout
{
    quint8 frameMarker = 0; // 0xC0 to 0xCF but for 0xC4, 0xC8 and 0xCC; 0 for none
    int precision = 0;      // bits a sample
    std::vector<std::vector<int>> scans; // the component identifiers of each scan
};

// Reads the markers past the start of the picture up to its end marker as libjpeg finds them:
// any bytes before a 0xFF are skipped, as are the 0xFF bytes that pad a marker, and each scan's
// header is followed by its compressed points. Only the bytes are looked at, so the walk costs
// no more than reading them; whatever it cannot make sense of is left to libjpeg, which meets
// it too.
JpegLayout ReadLayout(QByteArrayView file);
