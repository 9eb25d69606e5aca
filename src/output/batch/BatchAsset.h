#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "OutputAsset.h"
#include "OutputFormat.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

class BatchAsset;
class BatchItem;
class ProxyVersionAsset;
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
    // Per-output steps of preparation (BatchPreparation.cpp).
    void prepareOutput(OutputFormat *output, int index, QSize &needed);
    void makeRelativeDestination(OutputFormat *output, int index);

    BatchReports *m_reports = nullptr;
};
