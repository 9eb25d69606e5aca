/*
 * Builds a noise profile from every tile of one mip level of the master's image and keeps the
 * resulting bytes until they are dropped. run() is a chain of waits: for the master, its first
 * version, then tile by tile. Each unmet wait returns early and the next call starts again from
 * the top, with only m_tiles carried over. The setters, purge() and the readers share the flag,
 * name and profile with it under the asset mutex.
 */
#include "AutoNoiseProfileAsset.h"

#include "MAssert.h"
#include "MImage.h"
#include "NoiseEngineLibrary.h"
#include "NoiseProfileCallbacks.h"
#include "NoiseProfileContainer.h"
#include "ResourceManager.h"
#include "StackTile.h"
#include "TileStack.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QMutexLocker>

#include <utility>

AutoNoiseProfileAsset::AutoNoiseProfileAsset(const AssetPtr<ImageMasterAsset> &master, int mip)
    : MasterChildAsset(master, Asset::s_allocator), m_mip(mip)
{
    // The level later indexes the levels of a profile container in getProfile(), so it has to be
    // in range from the start.
    M_ASSERT(mip >= 0 && mip < ImageMasterAsset::kNoiseProfileLevels, "AutoNoiseProfileAsset: bad mip level");
}

AutoNoiseProfileAsset::~AutoNoiseProfileAsset() = default;

TMResource *AutoNoiseProfileAsset::resource() const
{
    // Sampling the whole image is computation, not file work.
    return ResourceManager::cpu();
}

QString AutoNoiseProfileAsset::caption()
{
    return QStringLiteral("AutoNoiseProfile %1").arg(m_mip);
}

bool AutoNoiseProfileAsset::valid()
{
    // A failed run leaves this false, so a later run tries the whole build again.
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_built;
}

void AutoNoiseProfileAsset::purge()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    resetLocked();
}

// The caller holds the asset mutex. m_tiles is left alone because it belongs to run(), which uses
// it without that mutex.
void AutoNoiseProfileAsset::resetLocked()
{
    m_profile.clear();
    m_built = false;
}

void AutoNoiseProfileAsset::setIsChart(bool chart)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (chart == m_chart)
        return;
    m_chart = chart;
    resetLocked();
}

void AutoNoiseProfileAsset::setName(const MString &name)
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (name == m_name)
        return;
    // The first name keeps a profile already built: going from "" to "A" drops nothing, while
    // going from "A" to "B" does.
    if (!m_name.isEmpty())
        resetLocked();
    m_name = name;
}

bool AutoNoiseProfileAsset::isChart()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_chart;
}

MString AutoNoiseProfileAsset::name()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_name;
}

QByteArray AutoNoiseProfileAsset::profile()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_profile;
}

bool AutoNoiseProfileAsset::getProfile(NoiseProfileContainer &record)
{
    // profile() takes the mutex and hands back a copy, so the record is filled without holding the
    // lock.
    const QByteArray built = profile();
    if (built.isEmpty())
        return false;
    record.levels[m_mip] = built;
    return true;
}

TMReturnStatus AutoNoiseProfileAsset::run()
{
    // A prerequisite that failed ends this run too: asking again would only run it again. A
    // tile of an older settings revision is asked again.
    if (wokeOn() && wokeError() != 0 && wokeError() != StackTile::kStale)
        return complete(wokeError());
    NoiseEngineLibrary *library = NoiseEngineLibrary::loaded();
    if (!library) {
        qDebug("AutoNoiseProfileAsset::run() - Quietrix library not loaded");
        return complete(1);
    }
    // Checked before any waiting, so a run that finds the profile built asks for no tiles.
    if (valid())
        return complete(0);
    AutoUser user;
    TMReturnStatus waiting(TmTask::Complete, nullptr);
    if (endsWaitingForMaster(user, waiting, "AutoNoiseProfileAsset"))
        return waiting;
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    int error = 0;

    const QList<DbID> versions = master->versions();
    VersionAllocator *allocator = VersionAllocator::instance();
    const AssetPtr<VersionAsset> version(versions.isEmpty() || !allocator ? BaseAssetPtr()
                                                                         : allocator->findAsset(versions.first()));
    if (version.isNull()) {
        qDebug("AutoNoiseProfileAsset::run() - the image has no version to profile");
        return complete(1);
    }
    user.use(version);
    if (mustWaitFor(version, waiting, error))
        return waiting;
    if (error != 0)
        return complete(error);
    // The step just ahead of the noise step: were mainStep() to give 5, tiles of step 4 would be
    // read. A result of 0 gives -1, which leaves the stack null and ends the run below.
    const int step = VersionAsset::mainStep("Quietrix") - 1;
    // Throws the wait while the master's camera reader is not ready.
    const AssetPtr<TileStack> stack = step >= 0 ? version->tileStack(m_mip, false) : AssetPtr<TileStack>();
    if (stack.isNull()) {
        qDebug("AutoNoiseProfileAsset::run() - no tile stack to profile");
        return complete(1);
    }

    QZProfileCallerData_tag source;
    const QSize size = stack->size(step);
    source.width = size.width();
    source.height = size.height();
    const QSize tileSize = stack->pipeSettings().tileSize();
    if (source.width <= 0 || source.height <= 0 || tileSize.width() <= 0 || tileSize.height() <= 0) {
        qDebug("AutoNoiseProfileAsset::run() - the image is empty");
        return complete(1);
    }
    // Rounds up so that a partly filled last column counts. A width of 1000 with tiles 256 wide
    // gives (1000 + 255) / 256 = 4 tiles per row; a height of 600 with the same tile height gives
    // 3 rows, so 12 tiles are expected.
    const qsizetype tilesPerRow = (source.width + tileSize.width() - 1) / tileSize.width();
    // The tiles are held from one wait to the next: let go while the run waited for a later
    // tile, the earlier ones could be purged and made again without end.
    if (m_tiles.isEmpty())
        m_tiles = stack->tilesIn(QRect(QPoint(0, 0), size), step);
    // The row arithmetic assumes a complete grid, so any other count ends the run before the
    // library reads from it.
    if (m_tiles.size() != tilesPerRow * ((source.height + tileSize.height() - 1) / tileSize.height())) {
        qDebug("AutoNoiseProfileAsset::run() - the stack does not cover the image");
        m_tiles.clear();
        return complete(1);
    }
    // Tiles are waited for one at a time. After a wait the loop starts again at the first tile,
    // passing over those that are ready.
    for (const AssetPtr<StackTile> &tile : std::as_const(m_tiles)) {
        user.use(tile);
        if (mustWaitFor(tile, waiting, error))
            return waiting;
        // A stale tile means the settings moved on, so the whole set is dropped and the run starts
        // over with a fresh list from the stack. The check at the top lets kStale through for the
        // same reason.
        if (error == StackTile::kStale) {
            m_tiles.clear();
            return run();
        }
        if (error != 0) {
            m_tiles.clear();
            return complete(error);
        }
    }
    // Leaves m_tiles empty, so a rebuild asks the stack for tiles again instead of reusing these.
    source.tiles = std::exchange(m_tiles, {});

    // Read once, so that the library call and the comparison after it use the same value.
    const bool chart = isChart();
    unsigned char *data = nullptr;
    int bytes = 0;
    const int result = library->buildProfile2()(&source, &data, &bytes, quietrixReadScanlineMultiTile, source.width,
                                                source.height, chart ? 1 : 0, quietrixProfileProgressStatus);
    QByteArray built;
    // The bytes are copied because the buffer belongs to the library. It goes back through the
    // library's own freeMemory(), also when the result reports an error.
    if (result == 0 && data && bytes > 0)
        built = QByteArray(reinterpret_cast<const char *>(data), bytes);
    if (data)
        library->freeMemory()(data);
    if (built.isEmpty()) {
        qDebug() << "AutoNoiseProfileAsset::run() - the profile could not be built:" << result;
        return complete(1);
    }
    bool current = false;
    {
        // Compared and stored under one lock. If the flag went from false to true during the
        // build, setIsChart() has already reset the asset, and storing now would mark a
        // plain-image profile as valid for a chart.
        QMutexLocker<AssetMutex> locker(assetMutex());
        current = m_chart == chart;
        if (current) {
            m_profile = built;
            m_built = true;
        }
    }
    // A chart flag changed while the library worked asks for another build.
    if (!current)
        return run();
    touch();
    return complete(0);
}

namespace {

// The master makes its automatic noise profiles through this maker, installed as the library
// loads.
struct AutoNoiseProfileMakerInstaller {
    AutoNoiseProfileMakerInstaller()
    {
        MasterChildMakers::installed().autoNoiseProfile = [](const AssetPtr<ImageMasterAsset> &master,
                                                             int mip) -> Asset * {
            return new AutoNoiseProfileAsset(master, mip);
        };
    }
};

// Nothing refers to this object by name; constructing it is what installs the maker.
const AutoNoiseProfileMakerInstaller s_autoNoiseProfileMakerInstaller;

} // namespace
