// EXIF blocks and TIFF-based files through both metadata readers: libtiff's, on a handle opened
// header-only (as a JPEG's EXIF block opens) and on one opened on its image directory, and the
// program's own directory reader, whose read errors are MErrors.
#include "FuzzSupport.h"
#include "ExifList.h"
#include "MError.h"
#include "TiffOnBytes.h"
#include "Tiffer.h"

#include <QBuffer>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

#include <tiffio.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    ExifList::buildFactoryDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        ExifList list;
        if (TIFF *tiff = openTiffOnBytes(bytes, "fuzz", "rh"))
            list.loadExifCommon(tiff);
    }
    {
        ExifList list;
        if (TIFF *tiff = openTiffOnBytes(bytes, "fuzz", "r")) {
            list.loadExifGPS(tiff);
            list.loadExifCommon(tiff);
        }
    }
    ExifList list;
    QBuffer device;
    device.setData(bytes);
    try {
        Tiffer structure(device, 0);
        list.loadExif(structure);
        // The raw readers' colour-filter directories.
        for (int i = 0; i < structure.numIfds(); ++i) {
            Tiffer::Ifd &directory = *structure.ifd(i);
            directory.parse({33421, 33422}, false);
            list.parseTiffCfaPattern(directory);
        }
    } catch (const MError &) {
    }
    return 0;
}
