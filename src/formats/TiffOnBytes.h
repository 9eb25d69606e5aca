#pragma once

#include <QByteArray>

#include <tiffio.h>

// A libtiff handle reading a TIFF structure held in memory, such as a JPEG's EXIF block: the
// handle keeps its own copy of the bytes (TIFFClose frees it). Mode "rh" opens the header only,
// which a structure whose first directory describes no image needs. Null when libtiff refuses
// the bytes.
TIFF *openTiffOnBytes(const QByteArray &bytes, const char *name, const char *mode);
