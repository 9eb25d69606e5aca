#include "HistogramAsset.h"

#include "CGammaLut.h"
#include "ImagePipeline.h"
#include "MAssert.h"
#include "MImage.h"
#include "MemoryManager.h"
#include "Pipes.h"
#include "ResourceManager.h"
#include "StackTile.h"
#include "StepTiles.h"
#include "TMMangler.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "Zezurude.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <bit>

Allocator *HistogramAsset::s_allocator = nullptr;

namespace {

// How often a run starts over (tiles gone stale, invalidations) before it gives up.
constexpr int kHistogramRestarts = 8;

int clampedHistogramStep(int step)
{
    return std::clamp(step, 0, std::max(0, Pipe::instance().lastStep()));
}

Allocator *histogramAllocator()
{
    MemoryManager::instance();
    M_ASSERT(HistogramAsset::s_allocator != nullptr, "The histogram allocator is registered with the library");
    return HistogramAsset::s_allocator;
}

} // namespace

HistogramAsset::HistogramAsset(const AssetPtr<VersionAsset> &version, int step, int mip)
    : Asset(BaseAssetPtr(version.get()), histogramAllocator()),
      m_mip(mip >= 0 && mip < VersionAsset::kMipLevels ? mip : VersionAsset::kMipLevels - 1),
      m_step(clampedHistogramStep(step))
{
}

HistogramAsset::~HistogramAsset() = default;

TMResource *HistogramAsset::resource() const
{
    return ResourceManager::cpu();
}

QString HistogramAsset::caption()
{
    return QStringLiteral("Histogram");
}

bool HistogramAsset::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid;
}

void HistogramAsset::purge()
{
    invalidate();
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_data = HistogramAssetData();
}

int HistogramAsset::step()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_step;
}

void HistogramAsset::setStep(int step)
{
    step = clampedHistogramStep(step);
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (step == m_step)
            return;
        m_step = step;
    }
    invalidate();
}

void HistogramAsset::invalidate()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    m_valid = false;
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

HistogramAssetData HistogramAsset::data()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_data;
}

TMReturnStatus HistogramAsset::finish(int error)
{
    m_tiles.clear();
    m_stack.clear();
    m_restarts = 0;
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(error);
    return TMReturnStatus(TmTask::Complete, list);
}

void HistogramAsset::requestTiles(VersionAsset &version)
{
    m_tiles.clear();
    // On a worker this throws the wait while the version's master or camera reader loads.
    if (m_stack.isNull())
        m_stack = version.tileStack(m_mip, true);
    if (m_stack.isNull())
        return;
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_runGeneration = m_generation.load(std::memory_order_acquire);
        // A pipeline shorter than the main one ends at its own last step.
        m_tileStep = std::min(m_step, m_stack->pipe().lastStep());
    }
    const QSize size = m_stack->size(m_tileStep);
    if (!size.isEmpty())
        m_tiles = m_stack->tilesIn(QRect(QPoint(0, 0), size), m_tileStep);
}

HistogramAsset::CountResult HistogramAsset::countTiles(HistogramAssetData &data)
{
    for (const AssetPtr<StackTile> &tile : std::as_const(m_tiles)) {
        // A kept tile's image is read under its wait-list lock and a use of it, so that nothing
        // purges or stores into it meanwhile.
        AutoUser user;
        user.use(tile);
        TMWaitList *list = tile->waitList();
        list->lock()->lock();
        const bool current = tile->valid();
        const MImage *image = tile->image();
        const bool counted = current && image && data.tabulate(*image, QRect(QPoint(0, 0), tile->activeSize()));
        list->lock()->unlock();
        if (!current)
            return CountResult::Stale;
        if (!counted) {
            qDebug("HistogramAsset::run() - tile %d, %d of step %d has no host image to count", tile->col(), tile->row(),
                   m_tileStep);
            return CountResult::Failed;
        }
    }
    return CountResult::Counted;
}

TMReturnStatus HistogramAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    const AssetPtr<VersionAsset> version(parent());
    if (version.isNull()) {
        qDebug("HistogramAsset::run() - no version");
        return finish(1);
    }
    if (wokeOn() && wokeError() != 0) {
        const int error = wokeError();
        if (!steptiles::asksAgain(error) || ++m_restarts > kHistogramRestarts)
            return finish(error);
        m_tiles.clear();
    }
    const CGammaLut *sRgb = Zezurude::sRgbLut();
    if (!sRgb->isBuilt()) {
        qDebug("HistogramAsset::run() - no sRGB tables");
        return finish(1);
    }
    for (;;) {
        if (m_tiles.isEmpty())
            requestTiles(*version.get());
        if (m_stack.isNull()) {
            qDebug("HistogramAsset::run() - the version has no tile stack");
            return finish(1);
        }
        const steptiles::TilesState tiles = steptiles::awaitTiles(m_tiles);
        if (tiles.waitOn)
            return TMReturnStatus(TmTask::Wait, tiles.waitOn);
        if (tiles.error != 0)
            return finish(tiles.error);
        HistogramAssetData data;
        data.reset(std::bit_width(unsigned(m_stack->whitePoint(m_tileStep))), sRgb->gammaLut(), sRgb->deGammaLut());
        const CountResult counted = countTiles(data);
        if (counted == CountResult::Failed)
            return finish(1);
        bool published = false;
        {
            QMutexLocker<AssetMutex> locker(assetMutex());
            if (counted == CountResult::Counted && m_generation.load(std::memory_order_acquire) == m_runGeneration) {
                m_data = data;
                m_valid = true;
                published = true;
            }
        }
        if (published) {
            m_tiles.clear();
            m_stack.clear();
            m_restarts = 0;
            if (steptiles::lockIfStillCurrent(*waitList(), m_generation, m_runGeneration)) {
                waitList()->setError(0);
                return TMReturnStatus(TmTask::Complete, waitList());
            }
            continue;
        }
        // A tile went stale, or the histogram was invalidated while it was counted.
        m_tiles.clear();
        if (++m_restarts > kHistogramRestarts)
            return finish(StackTile::kStale);
    }
}
