#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "HistogramAssetData.h"

#include <QList>

#include <atomic>

class StackTile;
class TileStack;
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
class HistogramAsset : public Asset
{
public:
    // "Histogram", filled when the memory manager makes it.
    static Allocator *s_allocator;

    // The step is clamped to 0 .. the main pipeline's last step; a mip level outside 0 .. 4
    // becomes 4. Not valid until it has run.
    HistogramAsset(const AssetPtr<VersionAsset> &version, int step, int mip);
    ~HistogramAsset() override;

    // Counting is processor work.
    TMResource *resource() const override;
    TMReturnStatus run() override;
    // True after a run that was not invalidated since.
    bool valid() override;
    QString caption() override;
    void purge() override;

    int step();
    int mip() const { return m_mip; }
    // Clamps as the constructor does; a different step is stored and invalidates the histogram.
    void setStep(int step);
    // Marks the data not valid, so that it is counted again when next asked for; a run under way
    // starts over.
    void invalidate();
    // The data of the last run; empty (no pixels) before.
    HistogramAssetData data();
    HistogramAssetData histogram() { return data(); }

private:
    // Ends the run with the error on the wait list; the run's tiles go.
    TMReturnStatus finish(int error);
    // Asks for the tiles of the step afresh.
    void requestTiles(VersionAsset &version);
    enum class CountResult { Counted, Stale, Failed };
    // Counts the tiles into data: Stale when one of them is no longer valid, Failed (logged)
    // when one has no host image to count.
    CountResult countTiles(HistogramAssetData &data);

    const int m_mip;
    int m_step;                 // guarded by the asset mutex
    bool m_valid = false;       // guarded by the asset mutex
    HistogramAssetData m_data;  // guarded by the asset mutex
    // Raised by every invalidation, so that a run counting meanwhile starts over.
    std::atomic<int> m_generation{0};

    // The run's own, kept across its waits.
    AssetPtr<TileStack> m_stack;
    QList<AssetPtr<StackTile>> m_tiles;
    int m_tileStep = 0;
    int m_runGeneration = 0;
    int m_restarts = 0;
};
