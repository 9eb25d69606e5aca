#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "OutputAsset.h"
#include "OutputFormat.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

class BatchAsset;
class BatchItem;
class CopyOutputFormat;
class FileOutputFormat;
class GalleryOutputFormat;
class ImageMasterAsset;
class MImage;
class ProxyVersionAsset;
class Settings;
class TileStack;
class VersionAsset;
class VersionWriterAsset;

// Whom a batch asset tells that it is almost done and done: the batch controller that staged it.
// Called on the batch asset's or its output asset's worker thread.
class BatchReports
{
public:
    virtual ~BatchReports();
    virtual void assetAlmostDone(const AssetPtr<BatchAsset> &asset) = 0;
    virtual void assetDone(const AssetPtr<BatchAsset> &asset) = 0;
};

// Produces every output of one batch item. The controller makes it when it stages the item, asks
// it for its preflight (which also gives it its proxy version), requests it and starts it; from
// then on it is an ordinary task on the CPU resource. Every run starts again at the top and picks
// its phase by m_state: 1 preparation (doInit: names, folders and the tile stack to render from),
// 2 processing (doProcessing: the outputs one by one), 3 done. A run that needs another asset
// ends with a wait on that asset's list, so all progress is kept in members.
//
// It renders through a proxy of the item's version, whose settings the processing may change for
// one output; the change reaches the proxy's stacks through the pending push and clear flags,
// handled at the top of the next run.
//
// Endings: done (state 3, reported done, error 0); an error (reported done, the error code on the
// wait list, never valid). Lock order on those paths: the own wait-list lock, then the
// controller's locks (inside assetDone). The item belongs to its queue: the destructor of an asset
// that ever ran removes it there, which deletes it.
class BatchAsset : public Asset, public OutputCompleteSink
{
public:
    enum State : int { NotStarted = 0, Preparing = 1, Processing = 2, Done = 3 };

    BatchAsset(BatchItem *item, const BaseAssetPtr &parent);
    ~BatchAsset() override;

    TMReturnStatus run() override;
    bool valid() override;

    // An output asset of this item has written its file: when it was the item's last output,
    // the controller hears that only finishing work remains.
    void outputComplete() override;

    // The decoding the item will need, started early by the controller, or null when none is
    // needed or possible. Gives the asset its proxy version on the first call. Runs on the
    // controller's task and throws the wait on the image master's list while the master is not
    // loaded, unless that list is failedWait (the master already failed: no preflight then; the
    // item fails when it runs).
    virtual BaseAssetPtr preflightAsset(TMWaitList *failedWait);

    // The name of the item's queue, or empty without an item.
    QString queueName() const;
    BatchItem *item() const { return m_item; }
    int state() const { return m_state.load(std::memory_order_acquire); }
    AssetPtr<ProxyVersionAsset> proxyVersion() const { return m_version; }
    AssetPtr<TileStack> tileStack() const { return m_tileStack; }
    BaseAssetPtr rawData() const { return m_rawData; }
    // The controller that staged the asset; the controller's instance until set.
    void setReports(BatchReports *reports) { m_reports = reports; }
    // What went wrong with a failed item, for the user: the file concerned and why (the
    // system's reason where there is one), as "<file>: <reason>"; empty while it has not failed.
    QString failure() const;

    // How the item's version is found by id; the version allocator's by default. Tests replace it.
    using VersionLookup = std::function<AssetPtr<VersionAsset>(const DbID &id)>;
    static void setVersionLookup(VersionLookup lookup);

    // --- preparation's rules, pure functions of their inputs ---------------------------------

    // The rename template an output is named by: the file keeps a sensible extension (a copy the
    // original's, a rendered file its own format's). Endings compare without regard to case.
    static QString completedRenameTemplate(int type, int fileFormat, const QString &rename);
    // The size an output renders at: none for copies and exports, else the master's at mip 1 or
    // 0 by the output's mip quality.
    static QSize neededSize(int type, int mipQuality, const std::function<QSize(int mip)> &mipSize);
    // The need kept after another output's: only a strictly wider size replaces it, so of equal
    // widths the earlier output decides the height.
    static QSize widerNeed(const QSize &kept, const QSize &size);
    // The highest mip level, at most 4, whose image is at least the needed size.
    static int chooseMip(const QSize &needed, const std::function<QSize(int mip)> &mipSize);

    // --- processing's rules (BatchProcessing.cpp) ---------------------------------------------

    // Output pixels per pixel of the stack for a rendered output: 1 without scaling (mode 0);
    // mode 1 fits width and height (the stack's sides swapped for an odd autorotation), mode 2
    // the stack's long side to the target's first side and its short side to the second, however
    // the picture stands. A target side of 0 or less sets no limit on that side; with neither
    // side limited, or an empty stack, the scale is 1. Above 1 only without dontEnlarge.
    static double outputScale(int scaleMode, const QSize &stack, const QSize &target, int autorotate, bool dontEnlarge);
    // Whether the output is rendered through a post stack of its own: to scale, to convert into
    // an output profile, or to sharpen.
    static bool needsPostStack(double scale, const FileOutputFormat &output);
    // What of a version's main layer decides how it is rendered out: its autorotation (0 when
    // unset) and colour mode (-1 when unset; 0 turns colour management off). The caller holds
    // the settings' lock.
    struct RenderOptions
    {
        int autorotate = 0;
        int colorMode = -1;
    };
    static RenderOptions renderOptions(const Settings *settings);
    // The viewer's argument list for a written file: the template split as a shell would split
    // it (quotes group, nothing is expanded), every "%1" in a word replaced by the file's native
    // path. A file name never adds or splits arguments.
    static QStringList viewerArguments(const QString &argumentTemplate, const QString &file);

    // --- the copy step (BatchCopy.cpp) ----------------------------------------------------------

    // The files that travel with an original copied to destination, as (source, target) pairs
    // of the ones that exist, in this order: the full-name sidecar (path + ".XMP", then ".xmp"),
    // the base-name sidecar, the ".mib", ".wav" and ".thm" companions, each in the spelling given
    // first and then the other case. A target keeps its source's spelling. One file reached by
    // both spellings (a case-insensitive file system) is listed once.
    static QList<QPair<QString, QString>> companionFiles(const QString &original, const QString &destination);
    // Renames the versions stored in the sidecar of a copied image after the copy's file name:
    // the program's own entries get "<name.ext>" for the first and "<name>_v<k>" for later ones;
    // other software's entries and every other property keep their text. True when the sidecar
    // was rewritten (whole, in one step); false without a sidecar, with an empty one or on an
    // XMP error (logged), the sidecar unchanged.
    static bool CopyBatchRenameVersionsInXMP(const QString &copiedImage);

    // Ends the copy runs into a catalog under way: each run's one import job, which gathered the
    // run's copies, is released to the import manager, so the run is one import with one report.
    // The batch controller calls it when a run has drained. A job that cannot be released stays
    // gathering, for the next start to resume.
    static void endCopyRuns();
    // What a start found of copy runs into a catalog that were stopped before they ended (killed,
    // or the program ended), each with its one gathering job: the originals the run had listed
    // as copied are removed where their whole copies are there, its job is released to import
    // what it had copied, and the user is told (without waiting) which folders those are in. The
    // start calls it once, before any copy runs.
    struct StoppedCopies
    {
        int runs = 0;
        int pictures = 0;
        int originalsRemoved = 0;
        QStringList folders;
    };
    static StoppedCopies resumeStoppedCopyRuns();

    // How the copy step copies a file: to the destination, replacing what is there only with
    // replace (and only by a complete copy), else under the next free name; finalPath gets the
    // path used. Tests replace it to make copies fail.
    using FileCopier = std::function<bool(const MString &source, const MString &destination, bool replace, MString &finalPath)>;
    static void setFileCopier(FileCopier copier);

    // Adds the image just written by a gallery output to its gallery (the pages, the index);
    // the gallery writer installs it. Without one the image gets its thumbnail and preview only.
    // False when a file was not written, failure then naming it and why.
    using GalleryWriter =
            std::function<bool(GalleryOutputFormat &gallery, const AssetPtr<VersionAsset> &version, QString &failure)>;
    static void setGalleryWriter(GalleryWriter writer);

protected:
    // Preparation; ends the run (a wait, the requeue into processing, or the error 1 ending).
    virtual TMReturnStatus doInit();
    // Processing of the outputs; ends the run.
    virtual TMReturnStatus doProcessing();
    // Ends the run with a requeue so that the next run pushes the proxy's changed settings.
    [[noreturn]] void doPushSettings();
    // When presets were applied, ends the run with a requeue so that the next one drops them.
    void doClearSettings();
    // The error ending: the code on the own list, done reported, the output dropped.
    TMReturnStatus completeWith(int error);
    // The ending of processing: state 3, done reported, error 0.
    TMReturnStatus finishItem();
    // Whether the asset is valid; otherwise throws the wait on its list. False when it ended
    // without a result (the caller fails the item).
    bool await(const BaseAssetPtr &asset, AutoUser &user);
    BatchReports *reports() const;

    BatchItem *m_item;
    std::atomic<int> m_state{NotStarted};
    std::atomic<bool> m_reportAlmostDone{false};
    AssetPtr<ProxyVersionAsset> m_version;
    AssetPtr<TileStack> m_tileStack;
    BaseAssetPtr m_rawData;
    BaseAssetPtr m_output;
    AssetPtr<TileStack> m_postStack;
    BaseAssetPtr m_versionWriter;
    int m_currentOutput = 0;
    bool m_presetsApplied = false;
    QString m_launchApp;
    QString m_launchArgs;
    bool m_clearSettingsPending = false;
    bool m_pushSettingsPending = false;

private:
    // Waits for the version, its master, the master's folder and reader and the settings (and
    // the metadata when asked); false when one of them ended without its result.
    bool awaitVersion(AutoUser &user, bool withMetadata);
    // Whether every output of the item is a preview, which the real version's writer renders and
    // names: the item then needs neither its proxy's settings nor the metadata.
    bool previewsOnly() const;
    // Whether the item loads its proxy's settings: every item but one of previews alone, and that
    // one too where an output names presets, since they are merged into those settings (merged
    // into settings never loaded, they would be all the proxy had).
    bool needsProxySettings() const;
    // Per-output steps of preparation (BatchPreparation.cpp).
    void prepareOutput(OutputFormat *output, int index, QSize &needed);
    void makeRelativeDestination(OutputFormat *output, int index);
    // Per-output steps of processing (BatchProcessing.cpp, BatchCopy.cpp).
    void completeOutput(const AssetPtr<ImageMasterAsset> &master, AutoUser &user);
    void renderOutput(FileOutputFormat &output, int autorotate, int colorMode, const AssetPtr<ImageMasterAsset> &master);
    bool mergePresets(const QStringList &presets);
    void launchViewer(const QString &file) const;
    void galleryStep(GalleryOutputFormat &gallery);
    void copyOutput(CopyOutputFormat &copy, const QString &original, const AssetPtr<ImageMasterAsset> &master);
    // An output the program cannot make or could not make (a format it does not write, a copy
    // that failed, a gallery page not written): logged, and the item ends with an error after its
    // other outputs, the first such reason its failure.
    void outputNotMade(const QString &why);
    // The version writer the item waited for did not store the version: the item ends failed.
    TMReturnStatus versionWriterFailed();
    // Keeps the first failure of the item; describeFailure makes it from what failed last.
    void noteFailure(const QString &text);
    QString describeFailure(int error) const;
    static AssetPtr<VersionAsset> versionById(const DbID &id);

    // The real version whose preview the item asks for, looked up by its first wait for the
    // version's loads (awaitVersion) and held until the item ends, so that its row and settings
    // stay loaded for its writer.
    AssetPtr<VersionAsset> m_previewVersion;
    bool m_previewVersionAsked = false;
    BatchReports *m_reports = nullptr;
    mutable std::mutex m_failureMutex; // guards m_failure, which the controller reads
    QString m_failure;
    // An output of the item was not made (PNG, metadata export, a failed copy or gallery page):
    // the item ends with 1.
    bool m_outputNotMade = false;
};
