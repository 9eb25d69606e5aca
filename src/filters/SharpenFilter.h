#pragma once

#include "LayerFilter.h"

#include <QSize>

#include <cstdint>

class MImage;

// The sharpening step ("Sharpen"): a luminance unsharp mask with the fixed separable kernel
// [1 2 4 2 1] x [1 2 4 2 1]. Each pixel's luminance less its blur, scaled by the amount and passed
// through a soft threshold (corrections below 64 x sensitivity vanish, those up to twice that
// ramp in), is added alike to its three samples. Rows stream through a five-line ring of
// luminance, so no whole-tile luminance plane exists; the tile's padding is processed like its
// interior (rows beyond the top reflect rows 1 and 2, those beyond the foot repeat rows H - 4 and
// H - 3).
//
// Two forms: the integer routine (rgbSharpen) and the SSE2 form (rgbSharpenSIMD), which computes
// the blur and the threshold of 8-pixel blocks in floats rounded once to nearest, and every
// luminance sample by three rounded averages; pixels past the last whole block of a row take the
// integer formulas of the blur and correction. Padded tile widths that are multiples of 8 (264,
// 520) have no such pixels, so tiles give the samples of one tile over the whole image. A further
// layer reads the step's unsharpened input (the tile's main-layer copy) and writes the scratch
// image for the run loop's blend. The SSE2 form has an AVX2 twin, the same operations on eight
// lanes (so the same bits), which it takes at run time on processors that have AVX2.
//
// A tile at the image's right or bottom edge is sharpened over its active part, its pads and the
// kernel's reach beyond them (the columns in whole blocks of eight), the part its later steps
// read: those samples are the whole tile's, and the rest of the tile is left as it was.
class SharpenFilter : public LayerFilter
{
public:
    QString name() const override;
    bool needsMainLayerCopy() const override;
    // "sharpenon" present in the layer's own list and true, and "newsharpen" not 0. MError 1002
    // "Option list is NULL" without options.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         SettingsLayer *layer) const override;
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;

    // The tile's active part and pads (see above), the main layer in place, a further one from the
    // main-layer copy into the scratch image. MError 1003 "SharpenFilter::rgbSharpen: Image is
    // NULL" without them.
    void rgbSharpen(StackTile &tile, int mip, int amount, int sensitivity, bool mainLayer) const;
    // The SSE2 form (its AVX2 twin, the same bits, on processors with AVX2), or rgbSharpen when
    // the camera reader's SIMD level is 1 or less.
    void rgbSharpenSIMD(StackTile &tile, int mip, int amount, int sensitivity, bool mainLayer) const;

    // Sharpens the padded area of a planar 16-bit image into the destination's (which may be the
    // same image and must be at least as large), in either form; with an active size, only the
    // part of it a tile of that active size is sharpened over.
    static void sharpenImage(const MImage &source, MImage &destination, int mip, int amount, int sensitivity,
                             bool sse, const QSize &active = QSize());
    // The same with the AVX2 form, which gives the SSE2 form's bits; false, nothing done, on a
    // processor without AVX2.
    static bool sharpenImageAvx2(const MImage &source, MImage &destination, int mip, int amount, int sensitivity);

protected:
    // The layer's amount ("newsharpen") and sensitivity ("sharpensense"); false when sharpening
    // is off ("sharpenon" absent or false, or amount 0). MError 1002 "Option list is NULL" without options.
    static bool layerSharpening(SettingsLayer *layer, int &amount, int &sensitivity);
};
