#pragma once

#include "PipeFilter.h"

#include <cstdint>

class MImage;

// "CM14To16BitFilter": scales a raw file's 14-bit RGB tile to the 16-bit range in place (s x 4;
// 16384 and above saturate at 65535), over the whole padded area. No standard pipeline holds it.
class CM14To16BitFilter : public PipeFilter
{
public:
    QString name() const override;
    // Camera raw files only (file type 2).
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The SSE form at SIMD level 2 or more, else the scalar one.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
    virtual void run14to16Bit(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const;
    // Planar images only; a chunky one goes to the scalar form.
    virtual void run14to16BitSIMD(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const;

    static uint16_t scaleSample(uint16_t s) { return s < 0x4000 ? uint16_t(s << 2) : uint16_t(0xFFFF); }
    // The mapping over the image's three planes, padding included: scalar, or eight samples a step
    // for planar images.
    static void scaleImage(MImage &image);
    static void scaleImageSse(MImage &image);
};
