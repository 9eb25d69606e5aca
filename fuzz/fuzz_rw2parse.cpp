// Panasonic RW2 files on outside bytes: the directory, the sizes and borders, the embedded JPEG's
// EXIF block and maker note, the data position and format, then the raw read and the decode. A
// crash, an overflow, a huge allocation or a hang is a finding.
#include "FuzzRawFile.h"
#include "PanasonicReader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    ExifList::buildFactoryDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::readRawFile<RW2Reader>(data, size, ".rw2");
    return 0;
}
