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

// How often a run starts over (tiles gone stale, invalidations) before it gives up.
constexpr int kClaravixRestarts = 8;

Allocator *claravixAllocator()
{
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
    : Asset(BaseAssetPtr(version.get()), claravixAllocator()), m_step(std::max(step, 0)), m_crop(crop)
{
}

ClaravixAsset::~ClaravixAsset() = default;

TMResource *ClaravixAsset::resource() const
{
    return ResourceManager::cpu();
}

QString ClaravixAsset::caption()
{
    return QStringLiteral("Claravix");
}

bool ClaravixAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid;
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
        if (variables == m_variables)
            return;
        m_variables = variables;
    }
    invalidate();
}

void ClaravixAsset::invalidate()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_valid = false;
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

int ClaravixAsset::statisticsMip(const QSize &fullSize)
{
    for (int mip = VersionAsset::kMipLevels - 1; mip > 0; --mip) {
        const QSize size = mipSize(fullSize, mip);
        if (qint64(size.width()) * size.height() >= kStatisticsPixels)
            return mip;
    }
    return 0;
}

TMReturnStatus ClaravixAsset::finish(int error)
{
    m_tiles.clear();
    m_stack.clear();
    m_restarts = 0;
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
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
    m_runGeneration = m_generation.load(std::memory_order_acquire);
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

TMReturnStatus ClaravixAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    const AssetPtr<VersionAsset> version(parent());
    if (version.isNull()) {
        qDebug("ClaravixAsset::run() - no version");
        return finish(1);
    }
    if (wokeOn() && wokeError() != 0) {
        const int error = wokeError();
        if (!steptiles::asksAgain(error) || ++m_restarts > kClaravixRestarts)
            return finish(error);
        m_tiles.clear();
    }
    for (;;) {
        if (m_tiles.isEmpty())
            requestTiles(*version.get());
        if (m_stack.isNull() || m_tiles.isEmpty()) {
            qDebug("ClaravixAsset::run() - the version has no image to measure");
            return finish(1);
        }
        const steptiles::TilesState tiles = steptiles::awaitTiles(m_tiles);
        if (tiles.waitOn)
            return TMReturnStatus(TmTask::Wait, tiles.waitOn);
        if (tiles.error != 0)
            return finish(tiles.error);
        ClaravixData::Statistics statistics;
        bool current = tilesCurrent();
        if (current) {
            TileProcessingRect source(m_tiles, m_stack->pipeSettings().tileSize(), m_stack->pipeSettings().tilePad());
            statistics = ClaravixData::gatherStatistics(source, m_size);
            // A tile that went stale while it was read gave no image of one revision.
            current = tilesCurrent();
        }
        bool published = false;
        {
            QMutexLocker<AssetMutex> locker(assetMutex());
            if (current && m_generation.load(std::memory_order_acquire) == m_runGeneration) {
                m_statistics = std::move(statistics);
                m_mip = m_runMip;
                m_valid = true;
                published = true;
            }
        }
        if (published) {
            if (!statistics && !m_statistics)
                qDebug("ClaravixAsset::run() - no statistics; tiles stay uncorrected");
            m_tiles.clear();
            m_stack.clear();
            m_restarts = 0;
            if (steptiles::lockIfStillCurrent(*waitList(), m_generation, m_runGeneration)) {
                waitList()->setError(0);
                return TMReturnStatus(TmTask::Complete, waitList());
            }
            continue;
        }
        m_tiles.clear();
        if (++m_restarts > kClaravixRestarts)
            return finish(StackTile::kStale);
    }
}
