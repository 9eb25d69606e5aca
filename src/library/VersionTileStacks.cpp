// The version's tile stacks and how a settings change reaches them and the other derived
// children.

#include "VersionAsset.h"

#include "BaseOptionList.h"
#include "CameraReaderAsset.h"
#include "MAssert.h"
#include "MError.h"
#include "MipSize.h"
#include "OptionList.h"
#include "ImagePipeline.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "PreviewRequestor.h"
#include "Settings.h"
#include "TMMangler.h"
#include "TMWaitList.h"
#include "TileStack.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

namespace {

const QString &curvesSection()
{
    static const QString section = QCoreApplication::translate("QObject", "Curves");
    return section;
}

// Raises the construction depth for a scope and lowers it exactly once.
class DepthGuard
{
public:
    explicit DepthGuard(std::atomic<int> &depth) : m_depth(depth), m_before(depth.fetch_add(1)) {}
    ~DepthGuard() { m_depth.fetch_sub(1); }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;
    int before() const { return m_before; }

private:
    std::atomic<int> &m_depth;
    int m_before;
};

} // namespace

void VersionAsset::waitForValid(const BaseAssetPtr &asset, AutoUser &user)
{
    if (asset.isNull() || asset->valid())
        return;
    if (TMMangler::instance().isGui()) {
        // The result is not consulted: a master or reader that failed still gets its stack, whose
        // source steps then answer nothing.
        AutoUser waiter;
        asset->waitBlock(waiter);
        return;
    }
    user.use(asset);
    TMWaitList *list = asset->waitRedispatch();
    if (!asset->valid() && !list->isComplete())
        throw TMReturnStatus(TmTask::Wait, list);
    list->lock()->unlock();
}

AssetPtr<TileStack> VersionAsset::tileStack(int mip, bool crop)
{
    AutoUser user;
    user.use(this);
    try {
        const AssetPtr<ImageMasterAsset> master = imageMaster();
        waitForValid(BaseAssetPtr(master.get()), user);
        if (!master.isNull())
            waitForValid(BaseAssetPtr(master->cameraReaderAsset().get()), user);
        return buildStack(mip, crop);
    } catch (const TMReturnStatus &status) {
        qDebug() << "throw TMReturnStatus: VersionAsset::tileStack";
        throw TMReturnStatus(status);
    } catch (...) {
        qDebug() << "throw: VersionAsset::tileStack";
        throw;
    }
}

AssetPtr<TileStack> VersionAsset::buildStack(int mip, bool crop)
{
    M_ASSERT(mip >= 0 && mip < kMipLevels, "Invalid mip level");
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (ChildAssetPtr<TileStack> &slot = m_stacks[crop ? 0 : 1][mip]; !slot.isNull())
            return AssetPtr<TileStack>(slot.get());
    }
    // A new stack works out its first plan as it is made, which waits for the camera reader and
    // the EXIF of the master. Those finish on workers that may need this version's mutex on the
    // way (a child of the version leaving a queue asks it whether it still holds the child), so
    // the stack is made without the mutex and put in its slot afterwards. Making a stack, or its
    // renderers, must not ask for a stack on the same thread again.
    static thread_local int s_building = 0;
    M_ASSERT(s_building == 0, "Can not access tiles while the image is being constructed.");
    struct Building {
        Building() { ++s_building; }
        ~Building() { --s_building; }
    };
    AssetPtr<TileStack> stack;
    AssetPtr<TileStack> unused;
    bool missedChange = false;
    {
        const Building building;
        const int tellings = m_stackTellings.load(std::memory_order_acquire);
        AssetPtr<TileStack> made;
        {
            DepthGuard depth(m_stackDepth);
            made = AssetPtr<TileStack>(new TileStack(BaseAssetPtr(this), mip, crop));
        }
        {
            QMutexLocker<AssetMutex> locker(assetMutex());
            ChildAssetPtr<TileStack> &slot = m_stacks[crop ? 0 : 1][mip];
            if (!slot.isNull()) {
                // Another thread put its stack there first; ours goes once the mutex is let go.
                stack = AssetPtr<TileStack>(slot.get());
                unused = std::move(made);
            } else {
                slot = made.get();
                // Held from here on: a stack only the version holds may be let go at once, even
                // while its renderers are being added.
                stack = std::move(made);
                const AssetPtr<TileStack> &created = stack;
                const VersionChildMakers &makers = VersionChildMakers::installed();
                auto addRenderer = [&created](const char *name, const VersionChildMakers::RendererMaker &maker) {
                    if (!maker) {
                        qDebug() << "VersionAsset: no maker of" << name;
                        return;
                    }
                    if (Asset *renderer = maker(created))
                        created->addChildAsset(QString::fromLatin1(name), BaseAssetPtr(renderer));
                };
                const MString camera = m_master.isNull() ? MString() : m_master->getCamera();
                // A JPEG file's shallow levels decode the file at their own scale (a fraction of
                // the whole decode); the deeper levels and a TIFF's sample a decoded stack.
                if (camera == MString("GenericJpeg") && mip <= kDeepestJpegDctMip)
                    addRenderer("JpegRenderer", makers.jpegRenderer);
                else if (camera == MString("GenericTiff") && mip == 0)
                    addRenderer("TiffRenderer", makers.tiffRenderer);
                addRenderer("HealingRenderer", makers.healingRenderer);
                // Stacks told of a settings change while this one was being made did not include it.
                missedChange = m_stackTellings.load(std::memory_order_acquire) != tellings;
            }
        }
    }
    if (unused.isNull()) {
        if (missedChange)
            stack->versionSettingsChanged(0);
        stack->touch();
    }
    return stack;
}

void VersionAsset::settingsChanged(Settings *change)
{
    recordSettingsChange(change);
}

bool VersionAsset::recordSettingsChange(Settings *change)
{
    M_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(),
             "oops, wrong thread");
    bool changed = false;
    bool curves = false;
    const ImagePipeline &pipe = Pipe::instance();
    const int cloneStep = mainStep("CloneLayer");
    auto lowerTo = [this](int step) {
        if (step >= 0 && step < m_firstChangedStep)
            m_firstChangedStep = step;
    };
    bool otherLayers = false;
    for (const SettingsLayer *layer : change->layersByID())
        otherLayers = otherLayers || layer->layerID() > 0;
    if (!otherLayers) {
        const SettingsLayer *main = change->layerByID(0);
        if (main && main->options()) {
            const OptionList *options = main->options();
            curves = options->groupPresent(curvesSection(), 0);
            for (const QString &name : options->filtersPresent()) {
                if (const PipeFilter *filter = pipe.filter(name))
                    lowerTo(filter->step());
            }
        }
    } else {
        for (const SettingsLayer *layer : change->layersByPos()) {
            if (layer->options() || layer->delOptions() || !layer->delRegions().isEmpty()) {
                changed = true;
                lowerTo(cloneStep);
            }
            if (layer->options() && layer->options()->groupPresent(curvesSection(), 0))
                curves = true;
        }
    }
    if (change->forceReset() || change->numDelLayers() > 0) {
        changed = true;
        lowerTo(cloneStep);
    }
    if (curves) {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_curvesChanged = true;
    }
    if (m_firstChangedStep != kNothingPending)
        changed = true;
    if (!changed)
        return false;
    setDirty(true);
    if (m_readyWait.isActive())
        return false;
    m_readyWait.go();
    return true;
}

void VersionAsset::requestorsReady(int)
{
    const VersionChildMakers &makers = VersionChildMakers::installed();
    Dropped dropped;
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (m_preview && makers.resetPreview)
        makers.resetPreview(m_preview.get());
    locker.unlock();
    // The thumbnail getter takes a use of the version, which must not happen under its mutex.
    invalidateThumb(SettingsEdited);
    locker.relock();
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        if (m_processingSettings && m_processingSettings->useCount() == 0)
            delete m_processingSettings;
        m_processingSettings = nullptr;
    }
    const int first = m_firstChangedStep;
    if (first < mainStep("AutoLevel") && makers.invalidateHistogram) {
        std::lock_guard<std::recursive_mutex> slotLock(m_slotMutex);
        if (m_histogram)
            makers.invalidateHistogram(m_histogram.get());
    }
    if (first < mainStep("Claravix")) {
        for (ChildAssetPtr<Asset> &slot : m_claravix) {
            if (slot) {
                dropped.emplace_back(slot.get());
                slot.clear();
            }
        }
    }
    if (m_pluginData && makers.invalidatePluginData)
        makers.invalidatePluginData(m_pluginData.get(), first);
    tellStacksSettingsChanged(first, locker);
    locker.unlock();
    sendAssetChanged();
    m_firstChangedStep = kNothingPending;
    // The stacks take a change only now, while the version counted as dirty from the change on: a
    // write of its thumbnail and preview that ran meanwhile (the settings written first, a redo
    // of a paste over many pictures whose viewers were slow to paint) rendered the look before
    // and, done, cleared the flag, and the catalog kept that look across restarts. Such a write,
    // or one still under way, is done over with the change applied.
    bool writing = false;
    {
        std::lock_guard<std::recursive_mutex> slotLock(m_slotMutex);
        writing = m_versionWriter && m_versionWriter->isActive();
    }
    if (!getDirty() || writing) {
        setDirty(true);
        PreviewRequestor::instance()->addVersion(BaseAssetPtr(this));
    }
}

void VersionAsset::settingsReplaced()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        if (m_processingSettings && m_processingSettings->useCount() == 0)
            delete m_processingSettings;
        m_processingSettings = nullptr;
    }
    tellStacksSettingsChanged(0, locker);
}

void VersionAsset::tellStacksSettingsChanged(int firstStep, QMutexLocker<AssetMutex> &locker)
{
    m_stackTellings.fetch_add(1, std::memory_order_acq_rel);
    for (int mip = 0; mip < kMipLevels; ++mip) {
        for (auto &stacks : m_stacks) {
            if (stacks[mip].isNull())
                continue;
            const AssetPtr<TileStack> stack(stacks[mip].get());
            locker.unlock();
            stack->versionSettingsChanged(firstStep);
            locker.relock();
        }
    }
}

void VersionAsset::doGuiSettingsChanged()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    const int last = Pipe::instance().lastStep();
    tellStacksSettingsChanged(last, locker);
    locker.unlock();
    sendAssetChanged();
}
