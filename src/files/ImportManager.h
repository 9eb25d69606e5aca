#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>

// What a folder-import job asset offers the import manager beside its asset base: a request to
// stop, which the job heeds at its next step and then completes.
class ImportJobCancel
{
public:
    virtual ~ImportJobCancel();
    virtual void setCancel(bool cancel) = 0;
};

// Starts one folder-import job asset for every job of the root database's ImportJob table, keeps
// them at their priority (120000, the top job 121000), lets the user put one job first or cancel
// it, and removes a job's records when its asset completes. At most two temporary jobs run at
// once; other jobs all run together, ordered by priority alone.
//
// A copy run's job that is still gathering its pictures (ImportJobTable::Gathering) is not
// started: the run releases it when it is over, or the next start when it was stopped.
//
// A job whose asset completes with an error, and was not cancelled, keeps its records and is not
// started again in this run (so a failure cannot loop); the next start tries it again. Jobs of
// catalogs that are not open wait in the table for them.
//
// The job assets come from the maker that the folder import installs; without one nothing starts.
// The lock guards the maps and counts; the table work after a completion runs outside it.
class ImportManager : public QObject, public AssetRequestor
{
    Q_OBJECT
public:
    using JobMaker = std::function<Asset *(const QUuid &job)>;
    static constexpr int kBasePriority = 120000;
    static constexpr int kTopOffset = 1000;
    static constexpr int kMaxTemporaryJobs = 2;

    static ImportManager *instance();
    ImportManager();
    ~ImportManager() override;

    static void setJobMaker(JobMaker maker);

    // Sets the base priority, installs the ImportJob table's job-added hook and starts the
    // recorded jobs (on the next pass of the event loop).
    void init();
    // A job was recorded, or a temporary job ended: a later doJobAdded runs on this object's
    // thread. Any thread.
    void jobAdded();
    // Puts the job first: now when it runs, else when it starts.
    void setTopJob(const QUuid &uid);
    // Asks a running job to stop. A job whose row waits in the catalog list's backlog never starts
    // (ImportJobTable::cancelKept); another job that is not running is left alone.
    void cancelJob(const QUuid &uid);
    // The end of the program: the browses into the temporary catalog stop at their next step as
    // a cancelled job does, and none starts any more. A browse is made anew whenever its folder
    // is shown, and the end waited for it: the rescan of a folder of 10,000 files shown at the
    // start, or shown when the signal came, held the end for five seconds (decision 2092). Imports
    // into a catalog go on, and the end waits for them as before.
    void endTemporaryJobs();

    void assetComplete(const BaseAssetPtr &asset, int error) override;

    // --- inspection ---
    BaseAssetPtr runningJob(const QUuid &uid) const;
    int runningTemporaryJobs() const;

signals:
    void fireJob();

public slots:
    // Starts every recorded job that is not running yet (temporary ones within their limit).
    void doJobAdded();

private:
    // cancelJob's work, with the lock held.
    void cancelLocked(const QUuid &uid);

    mutable QMutex m_lock;
    QMap<QUuid, BaseAssetPtr> m_jobs;
    QMap<Asset *, QUuid> m_uids;
    // The temporary jobs running: their count is held to kMaxTemporaryJobs.
    QSet<QUuid> m_temporary;
    QSet<QUuid> m_cancelled;
    QSet<QUuid> m_failed;
    QUuid m_topJob;
    bool m_temporaryEnded = false;
};
