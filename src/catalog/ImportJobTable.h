#pragma once

#include "AssetDB.h"

#include <QList>
#include <QUuid>

#include <functional>

class DbConnection;
class Globals;

// The root database's queue of import jobs: each job's uid, the uuid of the catalog it imports
// into, its state, whether it is temporary (started on the way to something else, such as
// opening files given to the program) and its serialised settings. Jobs survive a restart; a
// job that is not temporary then resumes.
class ImportJobTable : public AssetDB
{
public:
    // Job states. A gathering job is a copy run's, still taking the pictures the run copies: the
    // import manager starts it only once the run releases it (releaseJob), or once the next start
    // found it left by a run that was stopped.
    enum JobState { Created = 0, Scanned = 1, Gathering = 2 };

    // One job row. A record built by a caller to describe a new job has no uid and state 0.
    class ImportJob
    {
    public:
        ImportJob() = default;
        ImportJob(const QUuid &db, bool tmp, const MString &data) : m_state(Created), m_db(db), m_tmp(tmp), m_data(data) {}
        ImportJob(const QUuid &uid, const QUuid &db, int state, bool tmp, const MString &data)
            : m_uid(uid), m_state(state), m_db(db), m_tmp(tmp), m_data(data)
        {
        }
        const QUuid &uid() const { return m_uid; }
        int state() const { return m_state; }
        const QUuid &db() const { return m_db; }
        bool tmp() const { return m_tmp; }
        const MString &data() const { return m_data; }

    private:
        QUuid m_uid;
        int m_state = -1;
        QUuid m_db;
        bool m_tmp = false;
        MString m_data;
    };

    ImportJobTable() : AssetDB("ImportJob") {}
    bool isRootDbTable() const override { return true; }

    // Creates the table on the root database's connection.
    bool initialize(DbConnection &root);
    // The start-up clean-up on the root database: keeping, temporary jobs go and the others
    // stay; otherwise every job goes but a gathering one (a stopped copy run's, which lists
    // pictures whose originals it may have removed). A failure is logged (false) and the start
    // goes on.
    bool cleanUp(bool keep);

    // The job's row, or the default record (null uid) when there is none.
    ImportJob job(const QUuid &uid);
    // Stores the job under the uid given (the record's own is not used), tells the import manager
    // (the job-added hook) when it was stored, and answers the row as job() reads it back; the
    // default record when it could not be stored. On the GUI thread, while another program holds
    // the list, the row is kept in the list's backlog (ListWriteBacklog) and the job answered as
    // it will be: job() answers it meanwhile, jobs() not, and the hook is told once it landed.
    ImportJob createJob(const ImportJob &job, const QUuid &uid);
    // Cancels a job whose row the list's backlog still keeps (made on the GUI thread while another
    // program held the list): it is never listed by jobs() nor told of, job() answers the default
    // record, and the removal of its row is kept behind the row, so that it goes once it landed,
    // in this run or at the next start's replay. False, doing nothing, for any other job (running,
    // or with its row) and off the GUI thread.
    bool cancelKept(const QUuid &uid);
    // Cancels a job whose row has landed but which the import manager has not started (it is
    // told of jobs on the GUI thread's next pass of events): it is no longer listed by jobs(),
    // job() answers the default record, and its row is removed. On the GUI thread only; false,
    // doing nothing, for a job without a row (looked up only while the list is free). The caller
    // knows the job is not running.
    bool cancelUnstarted(const QUuid &uid);
    bool updateJobState(const ImportJob &job, int state);
    // A gathering job made ready to run (state Created), and the import manager told; false,
    // nobody told, when the row could not be changed.
    bool releaseJob(const ImportJob &job);
    bool updateJobData(const ImportJob &job, const MString &data);
    bool removeJob(const ImportJob &job);
    // The jobs in the state (-1: every state) of the catalogs that are open, in stored order.
    // Jobs of catalogs that the root database no longer lists are deleted first; those of
    // catalogs that are merely not open stay for when they are. On the GUI thread, a list held
    // (by another program or thread) past the backlog's short wait gives none, and the backlog's
    // listeners hear once it is free.
    QList<ImportJob> jobs(int state);

    // Told on the creating thread after a job was stored (the import manager installs it). An
    // empty hook removes it.
    static void setJobAddedHook(std::function<void()> hook);
    // Lets the globals look up a job's state (-1 for a job without a row).
    void installJobStateLookup(Globals &globals);
};
