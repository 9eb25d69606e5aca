#pragma once

#include "PipeFilter.h"

#include <cstdint>

class MImage;
class OptionList;

// The raw noise step ("RawNoise") of the main pipeline: at mip 0, on the camera's colour-filter
// mosaic, clamps every sample into the range of its eight same-colour neighbours (hot and dead
// sites), and when the user turns smoothing on blends flat areas towards their nine-sample
// same-colour median. The median's weight falls as the local range grows and is nothing where the
// range reaches a threshold that follows the image's ISO rating. Tiles of full-colour raw data
// ("dataFormat" not 0) pass unchanged. Stateless; shared by every tile and thread.
class RawNoiseFilter : public PipeFilter
{
public:
    // Threshold of an image whose master has no metadata.
    static constexpr int kNoExifThreshold = 400;

    QString name() const override;
    // Mip 0 with "rn_enabled" present and on. MError 1001 without a main layer, 1002 without its
    // option list.
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    // Waits for the master's metadata (the ISO rating) before touching the tile.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The smoothing of one tile: its activation threshold, the smallest weight (in units of
    // 1/threshold) a smoothed sample keeps, and whether smoothing runs at all.
    struct Smoothing {
        bool enabled = false;
        int threshold = 0;
        int lowerLimit = 0;
    };
    // The activation threshold of an ISO rating at a strength of −100 … 100: half the rating,
    // doubled for every 50 of strength.
    static int activationThreshold(int iso, int strength);
    // Strength and blend limit from the main layer's options (strength 0, limit 50 when smoothing
    // is off or they are absent) with the threshold the rating gives; no rating: kNoExifThreshold.
    static Smoothing smoothingFor(const OptionList &options, const int *iso);

    // The 21 compare-exchanges that leave the median of nine on slot 4, their minimum on slot 0
    // and maximum on slot 8.
    static void sortNine(uint16_t v[9]);
    // Both passes over a one-plane mosaic image in place (its padded area but the outer two rings),
    // with the filter pattern's phase: a padded site is green when x + y + grx + gry is even.
    static void process(MImage &mosaic, int grx, int gry, const Smoothing &smoothing);
    // The impulse pass alone, in place, in the visiting order (each site sees the clamped values
    // of the sites before it).
    static void suppressImpulses(MImage &mosaic, int grx, int gry);
    // The smoothing pass alone: reads input, writes output (of the same geometry).
    static void smooth(const MImage &input, MImage &output, int grx, int gry, const Smoothing &smoothing);

protected:
    // The pieces of a run that the device form shares. Whether the tile holds mosaic data
    // ("dataFormat" absent or 0); the smoothing of the main layer's options with the ISO rating of
    // the master's metadata (waited for like any asset, so it may suspend the task); the filter
    // pattern's phase ("grx", "gry", 0 when absent).
    static bool holdsMosaic(StackTile &tile);
    static Smoothing tileSmoothing(const ProcessingSettings &settings, const PipeSettings &pipe);
    static void filterPhase(StackTile &tile, int &grx, int &gry);
};
