#pragma once

#include <QtGlobal>

class QIODevice;

// Where a TIFF-based raw file (CR2, NEF, ORF) keeps its image data, its largest embedded JPEG
// preview and the picture's size, read by the program's own directory reader from the directory chain and its
// sub-directories. The raw library refuses a file cut inside its data with a text that says
// nothing of the file ("not RAW file"); this names it, and finds the preview the file still
// holds.
struct TiffRawExtent
{
    // The directories could be read at all.
    bool read = false;
    // Where the furthest strip or tile of any directory ends: past the file's size, the file
    // was cut short.
    qint64 dataEnd = 0;
    // The largest JPEG lying whole inside the file (it starts with a JPEG marker); length 0 when
    // none does.
    qint64 previewOffset = 0;
    qint64 previewLength = 0;
    // The picture's size as the camera records it (EXIF's PixelXDimension and
    // PixelYDimension); 0 when it records none.
    int pictureWidth = 0;
    int pictureHeight = 0;
};

TiffRawExtent tiffRawExtent(QIODevice &file);
