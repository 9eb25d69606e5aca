#pragma once

// What the targets over camera readers share: a task that is never cancelled, and a raw file's
// whole road through a reader (metadata, preview, raw read, decode).

#include "FuzzSupport.h"
#include "BufferedPointer.h"
#include "ExifList.h"
#include "MError.h"
#include "TMTask.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumorafuzz {

class FuzzTask : public TmTask
{
public:
    TMResource *resource() const override { return nullptr; }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override { return TMReturnStatus(TmTask::Complete, nullptr); }
};

// The input as a file with the suffix through a reader: its metadata and set-up, the preview,
// then the raw read and, for rasters of a few megapixels at most, the decode. Refusals are null,
// false or MError.
template <class Reader>
void readRawFile(const uint8_t *data, std::size_t size, const char *suffix)
{
    Reader reader{MString(writeInputFile(data, size, suffix))};
    const std::unique_ptr<ExifList> exif(reader.readExif());
    if (!exif)
        return;
    reader.setupFromExif(exif.get());
    char *preview = nullptr;
    int length = 0;
    if (reader.extractJpegPreview(&preview, &length))
        delete[] preview;
    if (qint64(reader.rawWidth()) * reader.rawHeight() > 4 * 1024 * 1024)
        return;
    TBufferedPointer<unsigned char> raw;
    if (!reader.extractRawData(raw))
        return;
    FuzzTask task;
    TBufferedPointer<unsigned short> samples;
    int bits = 0;
    try {
        (void)reader.decompressRawData(samples, raw, &bits, &task);
    } catch (const MError &) {
    }
}

} // namespace lumorafuzz
