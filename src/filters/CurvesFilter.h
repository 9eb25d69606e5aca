#pragma once

#include "LayerFilter.h"

#include <cstdint>

class OptionList;

// The tone-curve step ("Curves"). Each layer carries four curves (master, red, green, blue) as
// control points, input and output levels and a gamma, all sRGB-encoded on 0 .. 65535 (ToneCurve,
// the curve the editor draws); the step turns them into four 65536-entry tables on linear values
// and maps every sample through its colour's curve, then through the master curve. The tables are costly, so each layer's block is
// cached on the version (VersionAsset::luts) under the version's curve lock and rebuilt only when
// a curves change marked it stale; a tile holds the lock shared while it maps, so a rebuild waits
// for the tiles in flight. Pipe settings without a version get a table built for the call.
class CurvesFilter : public LayerFilter
{
public:
    static constexpr int kEntries = 65536;
    static constexpr int kCurves = 4; // master, red, green, blue, one after the other

    QString name() const override;
    // The layer's "Apply Curves"; false without a main layer or its options. MError 1002
    // "Option list is NULL" for a layer without options.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         SettingsLayer *layer) const override;
    // Maps the tile's padded area; a further layer writes the scratch image and asks for the
    // blend. MError 1002 without options, 1003 "image is NULL" without an image, 1005 "cluts is
    // NULL" when no table can be had.
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;

    // The four curves of a layer's options into table (kCurves x kEntries entries): entry v is
    // decode(curve(encode(v))), decode being the table from encoded to linear values (65536
    // entries, ascending) and encode its reverse. A curve of fewer than 2 points, or more than its
    // point arrays hold, is the identity.
    static void buildTable(const OptionList &options, const uint16_t *decode, uint16_t *table);
    // Maps width x height pixels from the source's first sample of each plane to the
    // destination's (planar 16-bit RGB), through the colour curves and then the master curve.
    static void applyTable(const uint16_t *table, const MImage &source, MImage &destination, int width, int height);

    // How many tables were built since the start, for the tests of the cache.
    static int tableBuilds();
};
