#pragma once

#include "AssetDB.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>
#include <mutex>
#include <utility>

// The files of a catalog's imports in progress, by job: the master's row once imported (0
// before), the job's uid, the file's path, its state within the job and, for a file the job copies
// or moves, the catalogue path it goes to, recorded before it goes (so that a job cut short finds
// it there). One row per job and path.
class ImportMasterTable : public AssetDB
{
public:
    // A file's state; it only moves forward, to Finished from any state.
    enum State {
        Listed = 0,        // found by the folder scan
        MasterCreated = 1, // its image master is in the catalog (the row's id)
        MetadataFiled = 2, // its metadata is filed for the metadata browser
        Finished = 3,
    };

    class ImportMaster
    {
    public:
        ImportMaster() = default;
        ImportMaster(const QUuid &jobUid, const MString &path, quint64 id, State state)
            : m_jobUid(jobUid), m_path(path), m_id(id), m_state(state)
        {
        }
        const QUuid &jobUid() const { return m_jobUid; }
        const MString &path() const { return m_path; }
        quint64 id() const { return m_id; }
        void setId(quint64 id) { m_id = id; }
        State state() const { return m_state; }
        void setState(State state) { m_state = state; }
        // The catalogue path of the image's place in the library; empty before it is chosen.
        const QString &placed() const { return m_placed; }
        void setPlaced(const QString &placed) { m_placed = placed; }

    private:
        QUuid m_jobUid;
        MString m_path;
        quint64 m_id = 0;
        State m_state = Listed;
        QString m_placed;
    };

    ImportMasterTable() : AssetDB("ImportMaster") {}

    // Creates the table and its path index in the catalog.
    bool initialize(DbIndex db);
    // Deletes the catalog's rows of jobs that the root database no longer lists (its own clean-up
    // has dropped them); rows of jobs that are kept stay. When the job list cannot be read,
    // nothing is deleted. False on a failure (logged). Rows go as removeMasters(job) lets them.
    bool cleanUp(DbIndex db);

    // The catalog a job imports into: 0 when it is not open, or when the job has no row (logged,
    // and then asked again next time). Remembered per job. Any thread.
    DbIndex jobToDbIndex(const QUuid &job);
    // Lists a file (whose entry has no master id yet) for its job; catalog 0 takes the job's. A
    // path listed for the job already counts as listed.
    bool addMaster(const ImportMaster &master, DbIndex db = 0);
    // Lists the files of one job in one transaction: all or none (a path listed already is kept
    // once). True for none.
    bool addMasters(const QList<ImportMaster> &masters);
    bool removeMaster(const ImportMaster &master);
    // Deletes the files' rows of one job, all or none; true for none.
    bool removeMasters(const QList<ImportMaster> &masters);
    // Deletes the file rows of the job. A file the job placed in the library but did not
    // catalogue yet is first put back beside its source (CatalogHooks::returnPlacedFiles); its row
    // stays while that fails, for a later start to try again, so that no placed file is left
    // where no catalog lists it.
    bool removeMasters(const QUuid &job);
    bool updateMaster(const ImportMaster &master);
    // Writes the entries' master ids and states, all or none; true for none.
    bool updateMaster(const QList<ImportMaster> &masters);
    // Writes the entries' places in the library, all or none, and has them on the disk before it
    // answers, so that files moved after it are found again after a crash; true for none. The
    // calling thread must hold no transaction on the catalog.
    bool recordPlaced(const QList<ImportMaster> &masters);
    // The job's files in the state, by path, with their places; at most limit of them (0: all).
    QList<ImportMaster> getMasters(const QUuid &job, State state, int limit);
    // The jobs with files in the catalog, each once.
    QList<MString> getActiveJobs(DbIndex db);
    // How many of the job's files are finished, and how many it has.
    std::pair<int, int> getProgress(const QUuid &job);

    bool upgrade(unsigned step, DbIndex db, MSqlQuery &query) override;

private:
    // removeMasters(job) on the catalog for a job text (null: rows without a job).
    bool dropJobRows(DbIndex db, const QVariant &job);
    // The catalog of one job's entries (entries of several jobs are a broken contract), or 0.
    DbIndex catalogOf(const QList<ImportMaster> &masters);
    // Runs the statement with each entry's values, on the writer of the entries' catalog in one
    // transaction that takes its lock at once: all or none, with synced on the disk when this
    // answers. True for no entries.
    bool runForEntries(const QList<ImportMaster> &masters, const QString &statement,
                       const std::function<QVariantList(const ImportMaster &)> &values, bool synced = false);

    std::mutex m_cacheLock; // guards m_jobDbs
    QHash<QUuid, DbIndex> m_jobDbs;
};
