#pragma once

#include <cstdint>

// How one region sample joins the alpha a layer's regions have written so far; the shape and
// brush masks share it, so both treat full effect and untouched samples alike.
//
// value is the region's effect, 0 to 65535; opacity is int(65536 x the layer's opacity), so the
// 32-bit products cannot overflow for opacities up to 1. Adding raises the destination to
// value x opacity >> 16; cutting lowers it to (65535 - value) x opacity >> 16, except where the
// region has no effect at all: otherwise the cap at an opacity below 1 would stamp the rectangle
// of the region's image into the mask.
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
