// Batch and print queue files ("<name>.queue" in the user's home, in the settings file format),
// which a user may copy from another machine or another version: each read as a batch queue and
// as a print queue, its outputs, formats and printer settings taken in.
#include "BatchQueue.h"
#include "FuzzSupport.h"
#include "PrintQueue.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lumorafuzz::silenceMessages();
    const QString path = lumorafuzz::writeInputFile(data, size, ".queue");
    const std::unique_ptr<BatchQueue> batch(BatchQueue::loadQueue(path));
    const std::unique_ptr<PrintQueue> print(PrintQueue::loadQueue(path));
    return 0;
}
