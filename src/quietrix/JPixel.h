#pragma once

#include <cstdint>

// The engine's 16-bit pixel, 65535 being full scale; the caller's row callbacks see the same
// bytes as _QxPixel. The engine reads R, G and B and writes X as 65535.
struct JPixel {
    std::uint16_t r;
    std::uint16_t g;
    std::uint16_t b;
    std::uint16_t x;

    // Sets R, G and B from Y, Cr and Cb (chroma neutral at 0.5), clamped to 0 .. 1 and
    // truncated to 16 bits, and X to 65535.
    void fromYCrCb(float y, float cr, float cb);
    // Y, Cr and Cb of R, G and B, each divided by 65535.
    void toYCrCb(float &y, float &cr, float &cb) const;
};
static_assert(sizeof(JPixel) == 8);
