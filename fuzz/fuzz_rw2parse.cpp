// Panasonic RW2 files on outside bytes: the directory, the sizes and borders, the embedded JPEG's
// EXIF block and maker note, the data position and format, then the raw read and, for rasters
// of a few megapixels at most, the decode. Refusals are null, false or MError; a crash, an
// overflow, a huge allocation or a hang is a finding.
#include "FuzzSupport.h"
#include "BufferedPointer.h"
#include "ExifList.h"
#include "MError.h"
#include "PanasonicReader.h"
#include "TMTask.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

class Rw2FuzzTask : public TmTask
{
public:
    TMResource *resource() const override { return nullptr; }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override { return TMReturnStatus(TmTask::Complete, nullptr); }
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
    const QString path = lumorafuzz::writeInputFile(data, size, ".rw2");
    RW2Reader reader{MString(path)};
    const std::unique_ptr<ExifList> exif(reader.readExif());
    if (!exif)
        return 0;
    reader.setupFromExif(exif.get());
    char *preview = nullptr;
    int length = 0;
    if (reader.extractJpegPreview(&preview, &length))
        delete[] preview;
    if (qint64(reader.rawWidth()) * reader.rawHeight() > 4 * 1024 * 1024)
        return 0;
    TBufferedPointer<unsigned char> raw;
    if (!reader.extractRawData(raw))
        return 0;
    Rw2FuzzTask task;
    TBufferedPointer<unsigned short> samples;
    int bits = 0;
    try {
        (void)reader.decompressRawData(samples, raw, &bits, &task);
    } catch (const MError &) {
    }
    return 0;
}
