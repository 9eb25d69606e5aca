/*
 * Opens a read-only heap QBuffer over the bytes for libtiff and deletes it here when opening
 * fails.
 */
#include "TiffOnBytes.h"

#include "tif_qt.h"

#include <QBuffer>

TIFF *openTiffOnBytes(const QByteArray &bytes, const char *name, const char *mode)
{
    auto *buffer = new QBuffer;
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    TIFF *tiff = TIFFQtOpen(buffer, name, mode);
    if (!tiff)
        delete buffer;
    return tiff;
}
