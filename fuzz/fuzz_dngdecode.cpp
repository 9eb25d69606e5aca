// The DNG reader's whole road on outside bytes: the directories, the preview, the raw read and
// the decode of strips or tiles (uncompressed or lossless JPEG), whatever raster the file
// declares. Seeds are small DNGs of both layouts, so that mutations of their declared sizes,
// segment tables and streams reach the checks before the raster is allocated; a crash, an
// overflow, an allocation the data cannot fill or a hang is a finding.
#include "DNGReader.h"
#include "FuzzRawFile.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    ExifList::buildFactoryDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::readRawFile<DNGReader>(data, size, ".dng");
    return 0;
}
