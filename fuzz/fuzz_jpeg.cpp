// JPEG streams from files and embedded previews.
#include "MImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 22))
        return 0;
    std::unique_ptr<MImage> image(MImage::loadJpegMemory(data, int(size), 8, 8, 1, true, nullptr));
    return 0;
}
