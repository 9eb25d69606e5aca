#pragma once

#include "AssetPtr.h"
#include "HistogramAssetData.h"
#include "StepTilesAsset.h"

class VersionAsset;

// The histogram of a version's image after one pipeline step at one mip level: the bins of every
// tile of that step in the version's cropped tile stack of the mip level, counted over the
// tiles' active parts. The bins hold sRGB-encoded values (the step's samples through the shared
// sRGB table), at the bit depth of the step's white point.
//
// A child of the version, which makes the auto-level histogram on first request and invalidates
// it when a settings change reaches the steps before "AutoLevel"; other users (the curves and
// histogram panels) make their own. The run waits for the tiles one after the other, holding
// them from one pass to the next, and starts over with fresh tiles when one of them went stale
// or the histogram was invalidated meanwhile. data() hands out a copy, so readers never see a
// histogram being counted. The asset mutex guards the data, its valid flag and the step; the
// tiles are the run's own.
class HistogramAsset : public StepTilesAsset
{
public:
    // "Histogram", filled when the memory manager makes it.
    static Allocator *s_allocator;

    // The step is clamped to 0 .. the main pipeline's last step; a mip level outside 0 .. 4
    // becomes 4. Not valid until it has run.
    HistogramAsset(const AssetPtr<VersionAsset> &version, int step, int mip);
    ~HistogramAsset() override;

    QString caption() override;
    void purge() override;

    int step();
    int mip() const { return m_mip; }
    // Clamps as the constructor does; a different step is stored and invalidates the histogram.
    void setStep(int step);
    // The data of the last run; empty (no pixels) before.
    HistogramAssetData data();
    HistogramAssetData histogram() { return data(); }

private:
    void requestTiles(VersionAsset &version) override;
    bool readyToRun() override;
    bool haveTiles() override;
    Measured measure() override;
    void publishLocked() override;
    enum class CountResult { Counted, Stale, Failed };
    // Counts the tiles into data: Stale when one of them is no longer valid, Failed (logged)
    // when one has no host image to count.
    CountResult countTiles(HistogramAssetData &data);

    const int m_mip;
    int m_step;                 // guarded by the asset mutex
    HistogramAssetData m_data;  // guarded by the asset mutex
    // The run's own: the counts of the pass under way.
    HistogramAssetData m_pending;
};
