// Maker-note directories checked before a parser walks them.
#include "Hash.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t start = data[0] % size;
    (void)validateTIFFDirectory(data, std::ptrdiff_t(size), data + start, (data[0] & 1) != 0);
    return 0;
}
