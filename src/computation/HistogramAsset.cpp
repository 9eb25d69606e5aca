/*
 * Counts a histogram over the tiles of one pipeline step of a version, at one mip level.
 * requestTiles picks the step and gathers the tiles, measure counts them into m_pending, and
 * publishLocked copies that into m_data, which data() hands out. Counting apart from m_data keeps
 * a stale or failed pass from showing a half-filled histogram. measure dereferences m_stack and
 * reads m_tileStep, so requestTiles must have run and haveTiles must have held before it.
 */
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

// The inner max keeps the range valid for std::clamp when lastStep() is negative: with -1 the
// range is 0 to 0, not 0 to -1.
int clampedHistogramStep(int step)
{
    return std::clamp(step, 0, std::max(0, Pipe::instance().lastStep()));
}

Allocator *histogramAllocator()
{
    // Called for its effect: the manager makes the registered allocators on first use, and
    // s_allocator is null until then.
    MemoryManager::instance();
    M_ASSERT(HistogramAsset::s_allocator != nullptr, "The histogram allocator is registered with the library");
    return HistogramAsset::s_allocator;
}

} // namespace

// A mip level outside the range, such as -1, becomes the last one, kMipLevels - 1.
HistogramAsset::HistogramAsset(const AssetPtr<VersionAsset> &version, int step, int mip)
    : StepTilesAsset(BaseAssetPtr(version.get()), histogramAllocator(), "HistogramAsset"),
      m_mip(mip >= 0 && mip < VersionAsset::kMipLevels ? mip : VersionAsset::kMipLevels - 1),
      m_step(clampedHistogramStep(step))
{
}

HistogramAsset::~HistogramAsset() = default;

QString HistogramAsset::caption()
{
    return QStringLiteral("Histogram");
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
        // Compared after clamping, so two requests beyond the last step count as the same and keep
        // the result.
        if (step == m_step)
            return;
        m_step = step;
    }
    invalidate();
}

HistogramAssetData HistogramAsset::data()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_data;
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
        // The step is fixed here for the whole pass, so a setStep during counting cannot mix two
        // steps. With m_step 9 and a pipeline ending at 6, step 6 is counted.
        m_runGeneration = m_generation.load(std::memory_order_acquire);
        // A pipeline shorter than the main one ends at its own last step.
        m_tileStep = std::min(m_step, m_stack->pipe().lastStep());
    }
    const QSize size = m_stack->size(m_tileStep);
    if (!size.isEmpty())
        m_tiles = m_stack->tilesIn(QRect(QPoint(0, 0), size), m_tileStep);
}

// Stale is tested before failure, so an outdated tile without an image is Stale, not Failed. An
// empty tile list gives Counted with nothing added.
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

bool HistogramAsset::readyToRun()
{
    if (Zezurude::sRgbLut()->isBuilt())
        return true;
    qDebug("HistogramAsset::run() - no sRGB tables");
    return false;
}

bool HistogramAsset::haveTiles()
{
    if (!m_stack.isNull())
        return true;
    qDebug("HistogramAsset::run() - the version has no tile stack");
    return false;
}

StepTilesAsset::Measured HistogramAsset::measure()
{
    const CGammaLut *sRgb = Zezurude::sRgbLut();
    m_pending = HistogramAssetData();
    // The bit width of the white point sets the depth: 255 gives 8, 256 gives 9.
    m_pending.reset(std::bit_width(unsigned(m_stack->whitePoint(m_tileStep))), sRgb->gammaLut(), sRgb->deGammaLut());
    switch (countTiles(m_pending)) {
    case CountResult::Counted:
        return Measured::Current;
    case CountResult::Stale:
        return Measured::Stale;
    case CountResult::Failed:
        break;
    }
    return Measured::Failed;
}

// Takes no lock itself; the caller must hold the asset mutex, under which data() copies m_data.
void HistogramAsset::publishLocked()
{
    m_data = m_pending;
}
