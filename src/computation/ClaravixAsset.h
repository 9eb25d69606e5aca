#pragma once

#include "AssetPtr.h"
#include "ClaravixData.h"
#include "ClaravixVariables.h"
#include "StepTilesAsset.h"

#include <QSize>

class VersionAsset;

// The automatic-correction statistics of a version after one step: the library measures the
// whole image of that step once, at the highest mip level that still has more than 499 999
// pixels, over the version's tile stacks of one crop flag, and every tile of every mip level is
// corrected with the same statistics. Also holds the correction variables of the version.
//
// A child of the version, which makes one per crop flag and drops them when a settings change
// reaches the steps before; new variables invalidate it. The run waits for the step's tiles one
// after the other, holding them from one pass to the next, and starts over when one of them went
// stale or the asset was invalidated meanwhile; the statistics are published only complete, so a
// tile never sees a partial block. The asset mutex guards the statistics, their mip level, the
// variables and the valid flag; the tiles are the run's own.
class ClaravixAsset : public StepTilesAsset
{
public:
    // "Claravix", filled when the memory manager makes it.
    static Allocator *s_allocator;
    // The fewest pixels the statistics image has, where the image allows.
    static constexpr int kStatisticsPixels = 500000;

    ClaravixAsset(const AssetPtr<VersionAsset> &version, int step, bool crop);
    ~ClaravixAsset() override;

    QString caption() override;
    void purge() override;

    int step() const { return m_step; }
    bool crop() const { return m_crop; }
    // The mip level of the last statistics (0 before).
    int mip();
    // The statistics of the last run; empty before it, and when the image could not be measured.
    // A holder keeps them alive while new ones are gathered.
    ClaravixData::Statistics statistics();
    // The same block, valid only while the asset keeps it: readers that outlast a use of the
    // asset hold statistics() instead.
    CVXIMAGEPARAM *statisticsBlob() { return statistics().get(); }
    ClaravixVariables claravixVariables();
    // Stores the variables; different ones invalidate the asset, so the tiles wait for it again.
    void setClaravixVariables(const ClaravixVariables &variables);

    static int mapTintOption(int value) { return ClaravixData::mapTintOption(value); }
    // The highest mip level (0 to 4) at which an image of the given full size keeps more than
    // 499 999 pixels; 0 when none does.
    static int statisticsMip(const QSize &fullSize);

private:
    void requestTiles(VersionAsset &version) override;
    bool haveTiles() override;
    Measured measure() override;
    void publishLocked() override;
    void published() override;
    // Whether every tile of the run is still valid.
    bool tilesCurrent();

    const int m_step;
    const bool m_crop;
    int m_mip = 0;                          // guarded by the asset mutex
    ClaravixData::Statistics m_statistics;  // guarded by the asset mutex
    ClaravixVariables m_variables;          // guarded by the asset mutex

    // The run's own, kept across its waits.
    QSize m_size;
    int m_runMip = 0;
    ClaravixData::Statistics m_pending;
};
