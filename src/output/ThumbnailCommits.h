#pragma once

#include "DbSpec.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

// Commits the catalog statements of the versions' thumbnails together: the cache writers that
// store thumbnails at once share one exclusive transaction, so that the catalog's one writer
// drains its readers and commits once for all of them instead of once a version.
//
// A writer hands its statements in and waits. The first writer of a catalog that finds nobody
// committing on it becomes the committer: it takes the catalog's writer role, then every set
// handed in by then (the sets that came while it waited for the catalog, too), runs them in
// order in one transaction and commits; each set's settle then runs on the committer's thread,
// with the transaction's outcome, before each writer is told. When one set fails (a statement
// refused, a row that did not take) the transaction is rolled back and each set is run again in
// a transaction of its own, so that one version's failure never costs another its thumbnail.
// A catalog error thrown on the way reaches every writer whose set it undid.
//
// m_lock guards the waiting sets and the catalogs being committed on; it is never held while a
// statement runs.
class ThumbnailCommits
{
public:
    struct Work
    {
        // The statements, run on the committer's thread inside its transaction; false when one
        // failed (the transaction is then rolled back).
        std::function<bool()> statements;
        // Once the transaction ended, on the committer's thread: true when the statements are
        // committed. Called for every set whose statements ran, whatever happened.
        std::function<void(bool committed)> settle;
    };

    static ThumbnailCommits &instance();

    // Runs the work's statements in a transaction on the catalog, shared with the writers that
    // hand theirs in meanwhile; true when they are committed. Throws the MError of a catalog that
    // could not be written.
    bool commit(DbIndex catalog, const Work &work);

    // The transactions committed and the sets they held, since the start; for tests.
    int transactions() const;
    int sets() const;
    // The sets handed in and not yet taken by a committer; for tests.
    int waiting() const;
    // While held, no committer begins: the sets handed in wait together; for tests.
    void holdForTests(bool held);

private:
    struct Request;
    // On the committer's thread: the sets in one transaction; false when one failed.
    bool commitTogether(DbIndex catalog, const std::vector<Request *> &batch);
    // One set in a transaction of its own.
    void commitAlone(DbIndex catalog, Request &request);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Request *> m_waiting;
    std::set<DbIndex> m_committing;
    bool m_held = false;
    int m_transactions = 0;
    int m_sets = 0;
};
