#pragma once

#include <cstdint>
#include <memory>

// A tone curve as two 65536-entry 16-bit tables: gammaLut() from linear to encoded values,
// deGammaLut() from encoded to linear values, each indexed by a 16-bit value. Built from the red,
// green and blue tone curves of a Little CMS profile, which must agree; a profile without tone
// curves gets the sRGB curve of IEC 61966-2-1.
// The camera readers and the pipeline's shared sRGB tables use it.
//
// Built once, then only read: any number of threads may read a built table.
class CGammaLut
{
public:
    CGammaLut();
    ~CGammaLut();
    CGammaLut(const CGammaLut &) = delete;
    CGammaLut &operator=(const CGammaLut &) = delete;

    // Builds both tables from the profile (a cmsHPROFILE). False, with both tables released,
    // when the profile has no usable curves or its three curves differ.
    bool init(void *profile);
    bool isBuilt() const { return m_gamma != nullptr; }

    // Null until built.
    const uint16_t *gammaLut() const { return m_gamma.get(); }
    const uint16_t *deGammaLut() const { return m_deGamma.get(); }

private:
    std::unique_ptr<uint16_t[]> m_gamma;
    std::unique_ptr<uint16_t[]> m_deGamma;
};
