// The offset fix-up of appended TIFF directory blocks over any bytes: the first eight bytes give
// the delta, the rest is the block.
#include "TiffBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    int64_t delta = 0;
    std::memcpy(&delta, data, sizeof delta);
    // A buffer of exactly the block's size, so that any read or write past it is caught.
    std::vector<unsigned char> block(data + 8, data + size);
    tiffFixOffsets(block.data(), block.size(), delta);
    return 0;
}
