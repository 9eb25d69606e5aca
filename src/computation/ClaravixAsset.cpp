/*
 * Measures one step of a version's image for automatic correction. A run picks a mip level and its
 * tiles in requestTiles(), gathers statistics into a pending block in measure(), and hands that
 * block over in publishLocked(). Readers therefore see the previous result until a new one is
 * finished. The run's own fields are used without the mutex, while the published fields and the
 * variables are read and written under it.
 */
#include "ClaravixAsset.h"

#include "ImagePipeline.h"
#include "MAssert.h"
#include "MemoryManager.h"
#include "MipSize.h"
#include "PipeSettings.h"
#include "ResourceManager.h"
#include "StackTile.h"
#include "StepTiles.h"
#include "TMMangler.h"
#include "TileProcessingRect.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

Allocator *ClaravixAsset::s_allocator = nullptr;

namespace {

Allocator *claravixAllocator()
{
    // Called for its side effect: making the memory manager is what fills s_allocator, which the
    // constructor passes on to the base class.
    MemoryManager::instance();
    M_ASSERT(ClaravixAsset::s_allocator != nullptr, "The Claravix allocator is registered with the library");
    return ClaravixAsset::s_allocator;
}

// The version's statistics children, installed while the library loads.
const struct ClaravixMakers {
    ClaravixMakers()
    {
        VersionChildMakers::installed().claravix = [](const AssetPtr<VersionAsset> &version, int step,
                                                      bool crop) -> Asset * {
            return new ClaravixAsset(version, step, crop);
        };
    }
} s_claravixMakers;

} // namespace

ClaravixAsset::ClaravixAsset(const AssetPtr<VersionAsset> &version, int step, bool crop)
    : StepTilesAsset(BaseAssetPtr(version.get()), claravixAllocator(), "ClaravixAsset"), m_step(std::max(step, 0)),
      m_crop(crop)
{
}

ClaravixAsset::~ClaravixAsset() = default;

QString ClaravixAsset::caption()
{
    return QStringLiteral("Claravix");
}

void ClaravixAsset::purge()
{
    invalidate();
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_statistics.reset();
}

int ClaravixAsset::mip()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_mip;
}

ClaravixData::Statistics ClaravixAsset::statistics()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_statistics;
}

ClaravixVariables ClaravixAsset::claravixVariables()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_variables;
}

void ClaravixAsset::setClaravixVariables(const ClaravixVariables &variables)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        // Setting equal variables returns early, so the existing statistics stay valid and nothing
        // is measured again.
        if (variables == m_variables)
            return;
        m_variables = variables;
    }
    invalidate();
}

int ClaravixAsset::statisticsMip(const QSize &fullSize)
{
    // Goes from the smallest level up and takes the first one that is large enough. With sides
    // halved per level, 6000 x 4000 gives 375,000 pixels at level 3 and 1,500,000 at level 2, so
    // the answer is 2. The 64-bit product keeps large sizes from overflowing.
    for (int mip = VersionAsset::kMipLevels - 1; mip > 0; --mip) {
        const QSize size = mipSize(fullSize, mip);
        if (qint64(size.width()) * size.height() >= kStatisticsPixels)
            return mip;
    }
    return 0;
}

void ClaravixAsset::requestTiles(VersionAsset &version)
{
    m_tiles.clear();
    m_stack.clear();
    // On a worker these throw the wait while the version's master or camera reader loads.
    const AssetPtr<TileStack> full = version.tileStack(0, m_crop);
    if (full.isNull())
        return;
    const int fullStep = std::min(m_step, full->pipe().lastStep());
    m_runMip = statisticsMip(full->size(fullStep));
    m_stack = m_runMip == 0 ? full : version.tileStack(m_runMip, m_crop);
    if (m_stack.isNull())
        return;
    // Read before the tiles are collected, so that an invalidation arriving later differs from the
    // generation this run started with.
    m_runGeneration = m_generation.load(std::memory_order_acquire);
    // The step is limited again here, since the chosen level's stack has its own pipe and last
    // step.
    m_tileStep = std::min(m_step, m_stack->pipe().lastStep());
    m_size = m_stack->size(m_tileStep);
    if (!m_size.isEmpty())
        m_tiles = m_stack->tilesIn(QRect(QPoint(0, 0), m_size), m_tileStep);
}

bool ClaravixAsset::tilesCurrent()
{
    for (const AssetPtr<StackTile> &tile : std::as_const(m_tiles)) {
        std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
        if (!tile->valid() || !tile->image())
            return false;
    }
    return true;
}

bool ClaravixAsset::haveTiles()
{
    if (!m_stack.isNull() && !m_tiles.isEmpty())
        return true;
    qDebug("ClaravixAsset::run() - the version has no image to measure");
    return false;
}

StepTilesAsset::Measured ClaravixAsset::measure()
{
    m_pending.reset();
    if (!tilesCurrent())
        return Measured::Stale;
    TileProcessingRect source(m_tiles, m_stack->pipeSettings().tileSize(), m_stack->pipeSettings().tilePad());
    // An empty result from tiles that stayed current still counts as Current, so a failed
    // measurement is published as empty statistics rather than retried as stale.
    m_pending = ClaravixData::gatherStatistics(source, m_size);
    // A tile that went stale while it was read gave no image of one revision.
    return tilesCurrent() ? Measured::Current : Measured::Stale;
}

void ClaravixAsset::publishLocked()
{
    // Only the pointer is replaced; a reader that already holds the old block keeps it intact.
    m_statistics = std::move(m_pending);
    m_pending.reset();
    m_mip = m_runMip;
}

void ClaravixAsset::published()
{
    if (!m_statistics)
        qDebug("ClaravixAsset::run() - no statistics; tiles stay uncorrected");
}
