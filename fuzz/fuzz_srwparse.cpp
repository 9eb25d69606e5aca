// Samsung SRW files on outside bytes: directory 0, the EXIF directory and the maker note's
// levels, the preview, raw and thumbnail sub-directories, then the raw read and the decode. A
// crash, an overflow, a huge allocation or a hang is a finding.
#include "FuzzRawFile.h"
#include "SamsungReader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    ExifList::buildFactoryDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::readRawFile<SamsungReader>(data, size, ".srw");
    return 0;
}
