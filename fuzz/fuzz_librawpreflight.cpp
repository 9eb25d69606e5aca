// What the program itself reads of a CR2, NEF or ORF beside LibRaw: the TIFF structure's metadata
// through the reader's own entry (the directory chain, the EXIF and GPS directories, the maker
// note), from a file as the LibRaw reader opens it.
// LibRaw's own parse is not run here: it is not hardened against hostile files, so it is to run
// where its crash cannot end the program, and that boundary's entry is what to fuzz of it.
#include "CameraReader.h"
#include "ExifList.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class TiffStructureReader : public CameraReader
{
public:
    using CameraReader::CameraReader;
    using CameraReader::readTiffStructureExif;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    lumorafuzz::silenceMessages();
    ExifList::buildFactoryDefaults();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const TiffStructureReader reader{MString(lumorafuzz::writeInputFile(data, size, ".nef"))};
    const std::unique_ptr<ExifList> exif(reader.readTiffStructureExif());
    return 0;
}
