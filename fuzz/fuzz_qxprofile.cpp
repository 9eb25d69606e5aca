// Noise profile streams (".qzp") and version 1 profiles, as the noise library loads them from
// the caller's memory.
#include "JEx.h"
#include "JNoiseProfile.h"

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    JNoiseProfile profile;
    try {
        profile.load(data, int(size));
    } catch (const JEx &) {
        // Refused with a message: what a bad profile should give.
    }
    return 0;
}
