// Minolta MRW files on outside bytes, their whole road through the reader: the block walk and
// the TIFF block's metadata, the set-up from them, the preview, then the raw read and the decode
// of packed 12-bit or 16-bit words. fuzz_mrwwalk holds the walk alone.
#include "FuzzRawFile.h"
#include "MinoltaReader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    ExifList::buildFactoryDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::readRawFile<MinoltaReader>(data, size, ".mrw");
    return 0;
}
