#pragma once

#include <tiffio.h>

class QIODevice;

// A libtiff client over an open Qt I/O device (libtiff's own TIFFFdOpen keeps its name for
// descriptors). The TIFF's offsets count from the device's position at the open, so a TIFF
// structure inside a larger file reads as a file of its own. Memory mapping is never offered.
//
// On success the handle owns the device: TIFFClose closes and deletes it. On failure (null) the
// device stays the caller's.
TIFF *TIFFQtOpen(QIODevice *device, const char *name, const char *mode);

// The same over a device that stays the caller's: TIFFClose leaves it open and alive. Writing
// through a QSaveFile takes this form, since the file is committed, not closed, once libtiff is
// done with it.
TIFF *TIFFQtOpenBorrowed(QIODevice *device, const char *name, const char *mode);

// libtiff's map procedures for clients that offer no memory mapping.
int TIFFNoMapProc(thandle_t, void **, toff_t *);
void TIFFNoUnmapProc(thandle_t, void *, toff_t);
