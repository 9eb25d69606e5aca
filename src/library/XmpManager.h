#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "DbID.h"
#include "Workie.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>

class XmpExportTable;

// Writes sidecars in the background, one master at a time, from a persistent queue of the root
// database: the standard instance serves XmpExport ("Export XMP"), the own instance MXmpExport
// ("Save Settings"). A row stays in its table until its writer completed, so a quit loses
// nothing; at the next start a row in flight waits again.
//
// A writer that fails leaves its row in flight: it is not taken again in this run (so a failure
// cannot loop), it counts as done for the progress, and the next start writes it again. Rows of
// catalogs that are not open wait for them and are not counted as remaining.
//
// The lock guards the writer and the counts; the progress answers read atomics, since the
// progress hub asks for them while a caller may hold the lock.
class XmpManager : public QObject, public AssetRequestor, public Workie
{
    Q_OBJECT
public:
    // Makes the writer asset of a master; the default makes an XmpWriterAsset.
    using WriterMaker = std::function<Asset *(const DbID &master, bool ownXmp)>;
    static constexpr int kBasePriority = 120000;

    static XmpManager *instanceStandard();
    static XmpManager *instanceMarlet();

    explicit XmpManager(bool ownXmp, WriterMaker maker = WriterMaker());
    ~XmpManager() override;

    // Sets the base priority and starts the queued work; start-up calls it once per instance.
    void init();

    // --- progress job ---
    QString name() const override;
    QString description() const override { return QString(); }
    QString currentJob() const override { return QStringLiteral("%CURRENT_JOB%"); }
    QString currentItem() const override { return QStringLiteral("%ACTIVE_ITEM%"); }
    int remaining() const override { return m_remaining.load(); }
    int completed() const override { return m_completed.load(); }
    int totalJobs() const override { return m_completed.load() + m_remaining.load(); }
    bool isPaused() const override { return false; }
    void setPaused(bool) override {}
    bool isIdle() const override { return m_remaining.load() == 0; }
    bool isComplete() const override { return m_remaining.load() == 0; }
    bool isCancelable() const override { return !m_ownXmp; }
    bool isCancelled() const override { return m_cancelled.load(); }
    // The standard instance drops every waiting row; the writer running finishes its master.
    void cancel() override;

    void assetComplete(const BaseAssetPtr &asset, int error) override;

    // The master being written, or a null id.
    DbID currentMaster() const;
    bool isFinished() const { return m_finished.load(); }

public slots:
    // Masters were added to the table (called directly or queued, from any thread).
    virtual void itemAdded();

private:
    // Makes a writer when none runs and publishes the counts when they changed; the caller
    // holds the lock, and registers and starts the writer returned (if any) with startWriter
    // once it has let the lock go: the asset hub holds a writer's requestor lock while it calls
    // assetComplete, which takes this lock.
    BaseAssetPtr tryStartOne();
    void startWriter(const BaseAssetPtr &writer);

    mutable QMutex m_lock;
    const bool m_ownXmp;
    XmpExportTable *m_table;
    WriterMaker m_maker;
    BaseAssetPtr m_writer;
    DbID m_writerMaster;
    std::atomic<int> m_remaining{0};
    std::atomic<int> m_completed{0};
    int m_reportedCompleted = 0;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_cancelled{false};
};
