#pragma once

#include <cstdint>

// One region's value combined into a sample of its layer's 16-bit mask. value is the region's
// effect (0 none, 65535 full), opacity the layer's opacity as int(65536 x opacity), at most 65536,
// so the product stays within 32 bits. Adding raises the sample to the scaled value; cutting
// lowers it to the scaled complement, and a sample the region does not cover (value 0) keeps the
// layer's value, so that no region stamps its rectangle into the mask.
inline void combineAlpha(uint16_t &destination, uint32_t value, uint32_t opacity, bool add)
{
    if (add) {
        const uint32_t scaled = (value * opacity) >> 16;
        if (scaled > destination)
            destination = uint16_t(scaled);
    } else if (value != 0) {
        const uint32_t scaled = ((65535u - value) * opacity) >> 16;
        if (scaled < destination)
            destination = uint16_t(scaled);
    }
}
