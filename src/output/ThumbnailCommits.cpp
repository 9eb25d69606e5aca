#include "ThumbnailCommits.h"

#include "MSqlQuery.h"

#include <exception>

struct ThumbnailCommits::Request
{
    DbIndex catalog = 0;
    const Work *work = nullptr;
    bool done = false;
    bool stored = false;
    std::exception_ptr error;
};

ThumbnailCommits &ThumbnailCommits::instance()
{
    static ThumbnailCommits commits;
    return commits;
}

int ThumbnailCommits::transactions() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_transactions;
}

int ThumbnailCommits::sets() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_sets;
}

int ThumbnailCommits::waiting() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return int(m_waiting.size());
}

void ThumbnailCommits::holdForTests(bool held)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_held = held;
    }
    m_changed.notify_all();
}

namespace {

// The settle of a set whose statements ran; nothing of it may unwind into the other sets.
void settleQuietly(const ThumbnailCommits::Work &work, bool committed)
{
    try {
        if (work.settle)
            work.settle(committed);
    } catch (...) {
    }
}

} // namespace

bool ThumbnailCommits::commitTogether(DbIndex catalog, const std::vector<Request *> &batch)
{
    // The sets whose statements began, the one that threw or failed included.
    std::size_t ran = 0;
    bool committed = false;
    try {
        MSqlQuery transaction(catalog, true);
        if (transaction.transaction(true)) {
            bool failed = false;
            while (ran < batch.size() && !failed)
                failed = !batch[ran++]->work->statements();
            if (failed)
                transaction.rollback();
            else
                committed = transaction.commit();
        }
    } catch (...) {
        // The transaction went with its query; the sets that ran are undone.
        for (std::size_t i = 0; i < ran; ++i)
            settleQuietly(*batch[i]->work, false);
        throw;
    }
    for (std::size_t i = 0; i < ran; ++i)
        settleQuietly(*batch[i]->work, committed);
    if (committed) {
        for (Request *request : batch)
            request->stored = true;
        const std::lock_guard<std::mutex> lock(m_lock);
        ++m_transactions;
        m_sets += int(batch.size());
    }
    return committed;
}

void ThumbnailCommits::commitAlone(DbIndex catalog, Request &request)
{
    bool ran = false;
    bool committed = false;
    try {
        MSqlQuery transaction(catalog, true);
        if (transaction.transaction(true)) {
            ran = true;
            if (request.work->statements())
                committed = transaction.commit();
            else
                transaction.rollback();
        }
    } catch (...) {
        request.error = std::current_exception();
    }
    if (ran)
        settleQuietly(*request.work, committed);
    request.stored = committed;
    if (committed) {
        const std::lock_guard<std::mutex> lock(m_lock);
        ++m_transactions;
        ++m_sets;
    }
}

bool ThumbnailCommits::commit(DbIndex catalog, const Work &work)
{
    Request own;
    own.catalog = catalog;
    own.work = &work;
    std::unique_lock<std::mutex> lock(m_lock);
    m_waiting.push_back(&own);
    m_changed.wait(lock, [&] { return own.done || (m_committing.count(catalog) == 0 && !m_held); });
    if (own.done) {
        if (own.error)
            std::rethrow_exception(own.error);
        return own.stored;
    }
    m_committing.insert(catalog);
    lock.unlock();

    std::vector<Request *> batch;
    const auto takeBatch = [&] {
        const std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if ((*it)->catalog == catalog) {
                batch.push_back(*it);
                it = m_waiting.erase(it);
            } else {
                ++it;
            }
        }
    };
    try {
        // The catalog's writer role first, the sets after: those handed in while the role was
        // busy (another writer of the catalog, an import's batch) go into this transaction.
        MSqlQuery writer(catalog, true);
        takeBatch();
        if (batch.size() == 1 || !commitTogether(catalog, batch)) {
            for (Request *request : batch)
                commitAlone(catalog, *request);
        }
    } catch (...) {
        // The writer role or the shared transaction threw: every set taken meets the error, and
        // so does this writer's own when it was not taken yet.
        if (batch.empty())
            takeBatch();
        for (Request *request : batch)
            request->error = std::current_exception();
    }
    lock.lock();
    for (Request *request : batch)
        request->done = true;
    m_committing.erase(catalog);
    lock.unlock();
    m_changed.notify_all();
    if (own.error)
        std::rethrow_exception(own.error);
    return own.stored;
}
