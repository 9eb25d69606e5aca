#include "MImageKernels.h"

namespace mimagekernels {

void planar16ToChunky8x3(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n)
{
    for (int x = 0; x < n; ++x) {
        d[3 * x] = uint8_t(s0[x] >> 8);
        d[3 * x + 1] = uint8_t(s1[x] >> 8);
        d[3 * x + 2] = uint8_t(s2[x] >> 8);
    }
}

void planar16ToChunky16x3(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint16_t *d, int n)
{
    for (int x = 0; x < n; ++x) {
        d[3 * x] = s0[x];
        d[3 * x + 1] = s1[x];
        d[3 * x + 2] = s2[x];
    }
}

void chunky16ToPlanar16x3(const uint16_t *s, uint16_t *d0, uint16_t *d1, uint16_t *d2, int n)
{
    for (int x = 0; x < n; ++x) {
        d0[x] = s[3 * x];
        d1[x] = s[3 * x + 1];
        d2[x] = s[3 * x + 2];
    }
}

void chunky8ToPlanar16x3(const uint8_t *s, uint16_t *d0, uint16_t *d1, uint16_t *d2, int n)
{
    for (int x = 0; x < n; ++x) {
        d0[x] = uint16_t(s[3 * x] << 8);
        d1[x] = uint16_t(s[3 * x + 1] << 8);
        d2[x] = uint16_t(s[3 * x + 2] << 8);
    }
}

void narrow16To8(const uint16_t *s, uint8_t *d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = uint8_t(s[i] >> 8);
}

void widen8To16(const uint8_t *s, uint16_t *d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = uint16_t(s[i] << 8);
}

} // namespace mimagekernels
