#pragma once

#include "ImageMasterAsset.h"
#include "IoAsset.h"
#include "PipeVersion.h"
#include "ReadyWait.h"
#include "SettingsVersion.h"
#include "VersionTableItem.h"
#include "VersionWriteBack.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <atomic>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

class CRegionAlphaImgAsset;
class CRegionSourceImgAsset;
class CameraReader;
class ContainerAsset;
class ExposureLutAsset;
class MetaVersionList;
class PathAsset;
class NoiseEngineAsset;
class OptionList;
class ProcessingSettings;
class RegionImageShape;
class SettingsLayer;
class SettingsAsset;
class Settings;
class TileStack;
class VersionAsset;
class BaseOptionList;
class MetaBrowseSink;

// The makers of the version's children whose classes live in later layers (the thumbnail and
// preview with their JPEG forms, the writers, the auto-level histogram, the automatic-correction
// statistics, the plug-in data, the renderers of a new tile stack), and the few operations the
// version performs on them. Their layers install them at start-up; without a maker the getter
// answers empty with a debug line, and without an operation the version skips it.
struct VersionChildMakers {
    using Maker = std::function<Asset *(const AssetPtr<VersionAsset> &version)>;
    Maker versionWriter;
    Maker settingsWriter;
    Maker thumbJpeg;
    Maker thumb;
    Maker previewJpeg;
    Maker preview;
    Maker pluginData;
    // The histogram ahead of a step (the step before "AutoLevel") at a mip level.
    std::function<Asset *(const AssetPtr<VersionAsset> &version, int step, int mip)> histogram;
    // The statistics ahead of a step (the step before "Claravix") over the stacks of a crop flag.
    std::function<Asset *(const AssetPtr<VersionAsset> &version, int step, bool crop)> claravix;
    // A renderer feeding a new stack's source steps; its parent is the stack.
    using RendererMaker = std::function<Asset *(const AssetPtr<TileStack> &stack)>;
    RendererMaker jpegRenderer;
    RendererMaker tiffRenderer;
    RendererMaker healingRenderer;

    std::function<void(Asset *preview)> resetPreview;
    std::function<void(Asset *thumb, int kind)> resetThumb;
    std::function<void(Asset *histogram)> invalidateHistogram;
    std::function<void(Asset *pluginData, int firstChangedStep)> invalidatePluginData;

    static VersionChildMakers &installed();
};

// The live object of one version of an image master: its Version row, its settings, and
// everything derived from it, held as child assets made on first request (settings asset,
// writers, thumbnail and preview with their JPEG forms, histogram, automatic-correction
// statistics, plug-in data, and one tile stack per mip level and crop flag). Children go again
// when nobody but the version holds them. The master is held by a counted pointer, not as a
// parent.
//
// The version hands the pipeline counted snapshots of its settings (ProcessingSettings): a
// consumer acquires one and releases it once; a snapshot retired by a settings change lives until
// its last release. A version is never destroyed while its current snapshot is in use: a stack
// returns its snapshot before it lets go of the version, and a running tile holds its stack.
//
// Locks, in this order: the asset mutex (recursive; the master pointer, every child pointer, the
// released-children count and the stack construction depth), the settings mutex (the current
// snapshot, every snapshot's use count, the curves flag), the curve-table lock (the curve tables
// and their dirty flags). The slots of the settings asset and of the histogram have a mutex of
// their own, taken after the asset mutex: snapshots are built while a stack holds its change lock,
// which comes after the asset mutex, and a build needs the one and invalidates the other. Children
// released under these mutexes are dropped after they are let go, since a child's last reference
// reaches back into the version. The row has a lock of its own,
// held only to copy it.
class VersionAsset : public IoAsset, public PipeVersion, public VersionWriteBack, public SettingsVersion
{
public:
    enum ThumbChangeType {
        HotSettled = 0,     // the version has been the hot version for a while
        HotLost = 1,        // another version became the hot version
        SettingsEdited = 2, // the version's settings changed
        VersionWritten = 3, // the version writer stored the version
    };
    static constexpr int kMipLevels = 5;
    static constexpr int kNothingPending = INT_MAX;

    // With the version allocator when allocator is null. The master may be empty: it is then
    // looked up by the row's master id on first use.
    VersionAsset(const AssetPtr<ImageMasterAsset> &master, Allocator *allocator = nullptr);
    ~VersionAsset() override;

    CatalogKind catalogKind() const override { return CatalogKind::Version; }
    // Loads the Version row on the IO resource: error 1 without master, with an invalid id or a
    // row that cannot be read.
    TMReturnStatus run() override;
    // Loaded, and the row's own, master and settings ids are valid.
    bool valid() override;
    void setValid(bool valid) override;
    QString caption() override;
    void singleRefChild(Asset *child) override;
    void effectiveZeroRefs() override;
    // Drops the curve tables (their dirty flags stay) and every child only the version holds.
    void purge() override;

    // --- the row (no lock besides the row's own) ---
    DbID getSettingsID() override;
    DbID getThumbID() const;
    MString getName() const;
    MString getUUID() const;
    VersionTableItem vti() const;
    void setVTI(const VersionTableItem &row);
    // The row in memory names another thumbnail; its other columns stay as they are.
    void setThumbID(DbID thumbID);
    // Sets the name; with store also writes the Version row (whose failure is ignored). 0.
    int rename(const MString &name, bool store);

    AssetPtr<ImageMasterAsset> imageMaster();

    // --- metadata and preview file (VersionMetadata.cpp) ---
    // Adds the version's browsable values of its main layer to the browse data: the IPTC place
    // and rights texts and the date, each keyword (a ";" inside one is a further level), and the
    // rating, label and tag, zero included. Blocks on the settings asset; false, with a debug
    // line, when that fails or holds no main-layer options, else the answer of the last insert.
    bool appendMetadata(QHash<QString, MetaVersionList> &browse);
    // What appendMetadata files for a version whose main layer holds the options, handed to the
    // sink as its node paths and types: for a caller that holds the settings it wrote already.
    static bool appendMetadataOf(const BaseOptionList &options, MetaBrowseSink &sink);
    // The version's preview cache file in the folder node: "<folder>/.cache.noindex/<the UUID's
    // part after its last "/">.prv.noindex", the cache folder made when missing (a failure is
    // left to the file's writer). Empty without an image master or when the UUID has nothing
    // after its last "/" (its writers and readers then skip the file). The caller holds the
    // path lock and passes a valid node.
    MString getPreviewFileName(const AssetPtr<PathAsset> &folder);
    // The container that places the preview cache file: the parent of the master's principal
    // version entry, not waited for; empty when the catalog has no such entry or container. A
    // stack has no folder of its own: its parent's holds the file. The master must be valid.
    static AssetPtr<ContainerAsset> previewContainer(ImageMasterAsset &master);

    // --- children, made on first request from any thread ---
    virtual AssetPtr<SettingsAsset> settingsAsset();
    bool hasSettingsAsset();
    BaseAssetPtr versionWriterAsset();
    BaseAssetPtr vSettingsWriterAsset();
    BaseAssetPtr thumbJpeg();
    BaseAssetPtr thumb();
    BaseAssetPtr previewJpeg();
    BaseAssetPtr preview();
    BaseAssetPtr pluginData();
    // The histogram of the step before "AutoLevel", at autoLevelMip(); made on first request.
    BaseAssetPtr autoLevelHistogram();
    // The smallest level (mip 4 at most) whose picture holds kAutoLevelPixels, mip 0 for a
    // picture smaller than that, mip 4 while the master's size is not known. The clip shares
    // are fractions of a percent: at a level of too few pixels they are less than one pixel and
    // clip nothing.
    static constexpr qint64 kAutoLevelPixels = 65536;
    int autoLevelMip();
    BaseAssetPtr claravix(bool crop);
    BaseAssetPtr claravix() { return claravix(true); }
    // The stack of a mip level (0 to 4) and crop flag, made on first request. On a scheduler
    // worker it throws the wait status while the master or its camera reader is not valid; other
    // threads block until they have run, whatever the result.
    AssetPtr<TileStack> tileStack(int mip, bool crop) override;
    AssetPtr<TileStack> tileStack(int mip) { return tileStack(mip, true); }
    // The thumbnail is reset with the kind (made when absent); VersionWritten also drops the
    // cached JPEG forms.
    void invalidateThumb(ThumbChangeType kind);

    // --- exposure tables and region images, made on first request from any thread ---
    // The table of the layer's position, replaced when it was built from other inputs; empty,
    // with a debug line, for a null layer or reader.
    AssetPtr<ExposureLutAsset> exposureLut(const SettingsLayer *layer, const CameraReader *reader, bool raw);
    // The images kept under the region's cache id, whatever the region's shape is now (their
    // updateRegion follows a change); empty for a null region. The alpha image's first request
    // makes the source image too.
    AssetPtr<CRegionSourceImgAsset> regionSourceImgAsset(const RegionImageShape *region);
    AssetPtr<CRegionAlphaImgAsset> regionAlphaImgAsset(const RegionImageShape *region);

    // --- settings changes, on the GUI thread ---
    // Records a change: the first pipeline step it touches becomes pending, the version dirty,
    // and the ready wait starts. True when it started a new ready wait.
    void settingsChanged(Settings *change) override;
    bool recordSettingsChange(Settings *change);
    // Applies the pending change once the requestors agreed.
    void requestorsReady(int count) override;
    // Every stack recomputes its last step.
    void doGuiSettingsChanged() override;
    int firstChangedStep() const { return m_firstChangedStep; }
    bool readyWaitActive() const { return m_readyWait.isActive(); }

    // --- processing settings (any thread) ---
    ProcessingSettings *processingSettingsAcquire() override;
    void processingSettingsRelease(ProcessingSettings *settings) override;
    // Adds to a change that sets the rotation the crop options that keep the crop inside the
    // rotated image; GUI thread.
    void doDependencies(OptionList *changes);
    // The crop in pixels of the image entering the crop step of the cropped mip-0 stack.
    QRect cropRect();
    // With crop options in the main layer of the settings, blocks until the master, its camera
    // reader and the settings asset are ready.
    void validateOptions(Settings *settings);
    // Whether a curves change waits for the next snapshot to mark the curve tables dirty.
    bool curvesChanged();

    // --- curve tables; callers hold lutLock() (shared to look up, exclusive to change) ---
    std::shared_mutex &lutLock() { return m_lutLock; }
    unsigned short *luts(int layer) const;
    bool lutsDirty(int layer) const;
    // Takes ownership; a different table held for the layer is freed.
    void setLuts(int layer, unsigned short *table);
    void setLutsDirty(int layer, bool dirty);

    // --- noise reduction (VersionNoise.cpp) ---
    // The engine of the settings' noise profile at a mip level, shared through the "NoiseEngine"
    // allocator; null without that allocator or an image master. Asking the camera for its
    // preset profile needs a scheduler worker, which gets the wait status while the camera
    // reader is not ready.
    AssetPtr<NoiseEngineAsset> noiseEngineAsset(const ProcessingSettings *ps, int mip);
    // The noise profile file that suits the shot by default: true with its path, or false with
    // the path unchanged (logged). GUI thread.
    bool defaultQuietrixProfile(QString &path);

    // --- PipeVersion ---
    MString cameraName() override;
    BaseAssetPtr cameraReaderAsset() override;
    QString versionName() override;
    // --- VersionWriteBack ---
    BaseAssetPtr settingsWriter() override { return vSettingsWriterAsset(); }
    BaseAssetPtr recordWriter() override { return versionWriterAsset(); }
    BaseAssetPtr madeSettingsAsset() override;

    // --- SettingsVersion ---
    AssetPtr<VersionAsset> versionAsset() override { return AssetPtr<VersionAsset>(this); }
    BaseAssetPtr masterAsset() override { return BaseAssetPtr(imageMaster().get()); }
    QSize masterFullSize() override;
    void markMasterDirty() override;

    // The step of the main pipeline's filter of that name; -1 when it has none.
    static int mainStep(const char *filterName);

    // How many stacks of the version are being made, 0 outside tileStack.
    int stackConstructionDepth() const { return m_stackDepth.load(std::memory_order_acquire); }

protected:
    // The settings child a new slot gets; a version of another kind (a proxy) makes its own.
    virtual SettingsAsset *newSettingsChild();
    // Lets go of the settings child, so that the next request makes a new one.
    void dropSettingsChild();
    // Makes the next rendering build a new snapshot from the settings asset and has every stack
    // recompute from the first step. A held snapshot goes with its last release.
    void settingsReplaced();

private:
    // Tells every tile stack of the version that the settings changed from the given step on; the
    // version's mutex (held by the locker) is let go around each call.
    void tellStacksSettingsChanged(int firstStep, QMutexLocker<AssetMutex> &locker);
    using Dropped = std::vector<BaseAssetPtr>;
    BaseAssetPtr makeChild(ChildAssetPtr<Asset> &slot, const VersionChildMakers::Maker &maker, const char *kind);
    // Calls visit on every child slot, in the order of the release passes.
    template <typename Visit>
    void forEachChildSlot(Visit visit);
    // Waits for the asset as tileStack does: a wait status thrown on a worker, a block elsewhere.
    void waitForValid(const BaseAssetPtr &asset, AutoUser &user);
    AssetPtr<TileStack> buildStack(int mip, bool crop);
    // The settings asset, made when missing, without a use of the version.
    AssetPtr<SettingsAsset> settingsChild();
    // The region's source image under the key, made when missing or made for another picture
    // size (the image it replaces goes into dropped); the asset mutex is held.
    AssetPtr<CRegionSourceImgAsset> regionSourceLocked(const RegionImageShape *region, const QString &key,
                                                       QSize picture, Dropped &dropped);

    mutable std::mutex m_rowMutex;
    VersionTableItem m_row;
    std::atomic<bool> m_valid{false};
    AssetPtr<ImageMasterAsset> m_master;

    ChildAssetPtr<TileStack> m_stacks[2][kMipLevels]; // [0] crop true, [1] crop false
    // Recursive as the asset mutex is: letting a child go from its slot tells this version again
    // on the same thread, which then finds the slot already empty.
    std::recursive_mutex m_slotMutex;
    ChildAssetPtr<SettingsAsset> m_settingsAsset; // guarded by the slot mutex
    ChildAssetPtr<Asset> m_versionWriter;
    ChildAssetPtr<Asset> m_settingsWriter;
    ChildAssetPtr<Asset> m_thumbJpeg;
    ChildAssetPtr<Asset> m_thumb;
    ChildAssetPtr<Asset> m_previewJpeg;
    ChildAssetPtr<Asset> m_preview;
    ChildAssetPtr<Asset> m_histogram; // guarded by the slot mutex
    ChildAssetPtr<Asset> m_claravix[2]; // [0] crop true, [1] crop false
    ChildAssetPtr<Asset> m_pluginData;
    // Keyed children, guarded by the asset mutex; an entry whose child went stays empty.
    std::map<int, ChildAssetPtr<Asset>> m_exposureLuts;    // by layer position
    std::map<QString, ChildAssetPtr<Asset>> m_regionSources; // by region cache id
    std::map<QString, ChildAssetPtr<Asset>> m_regionAlphas;  // by region cache id

    std::mutex m_settingsMutex;
    ProcessingSettings *m_processingSettings = nullptr; // owned; guarded by the settings mutex
    bool m_curvesChanged = false;                        // guarded by the settings mutex

    std::shared_mutex m_lutLock;
    std::map<int, std::unique_ptr<unsigned short[]>> m_luts;
    std::map<int, bool> m_lutsDirty;

    ReadyWait m_readyWait;
    std::atomic<int> m_lastChildRefs{0};
    std::atomic<int> m_stackDepth{0};
    // Raised each time the stacks are told of a settings change: a stack made meanwhile, outside
    // the mutex, is told once it is in its slot.
    std::atomic<int> m_stackTellings{0};
    int m_firstChangedStep = kNothingPending; // GUI thread
    MString m_defaultNoiseProfile;             // GUI thread; kept once a nearest-ISO search found it
};
