// Kodak DCR files on outside bytes: the TIFF metadata, the search for the raw directory in the
// chain and its SubIFDs, the thumbnail, then the strips' read and the decode. Refusals are null,
// false or MError; a crash, an overflow, an allocation the data cannot fill or a hang is a
// finding.
#include "FuzzRawFile.h"
#include "KodakReader.h"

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
    lumorafuzz::readRawFile<KodakReader>(data, size, ".dcr");
    return 0;
}
