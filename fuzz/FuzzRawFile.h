#pragma once

// What the targets over camera readers share: a task that is never cancelled, and a raw file's
// whole road through a reader (metadata, preview, raw read, decode).

#include "FuzzSupport.h"
#include "BufferedPointer.h"
#include "ExifList.h"
#include "MError.h"
#include "TMTask.h"

#include <algorithm>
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
// then the raw read and the decode, whatever raster the file declares. A reader must refuse a
// declared raster its data cannot fill before allocating it; one that does not is caught by the
// fuzzer's memory limit (-rss_limit_mb, -malloc_limit_mb). A decode that succeeds must give the
// declared raster, and no input holds more than eight samples a byte (lossless JPEG, the
// tightest of the readers' codings, spends at least a bit on each). Refusals are null, false or
// MError.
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
    const std::size_t declared = std::size_t(std::max(reader.rawWidth(), 0)) * std::size_t(std::max(reader.rawHeight(), 0));
    TBufferedPointer<unsigned char> raw;
    if (!reader.extractRawData(raw))
        return;
    FuzzTask task;
    TBufferedPointer<unsigned short> samples;
    int bits = 0;
    bool decoded = false;
    try {
        decoded = reader.decompressRawData(samples, raw, &bits, &task);
    } catch (const MError &) {
    }
    if (decoded && (samples.size() < declared || declared > size * 8))
        __builtin_trap();
}

} // namespace lumorafuzz
