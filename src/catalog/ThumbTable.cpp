#include "ThumbTable.h"

#include "MSqlQuery.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

// The catalogs whose open left the sweep for later, each with the ids of the rows added since.
// A row is noted as its insert returns, before the transaction that holds it commits (addThumb
// opens one of its own when its caller has none): a sweep that sees the row committed sees it
// noted.
struct AddedBeforeSweep
{
    std::mutex lock;
    QHash<DbIndex, QSet<qint64>> added;
};

AddedBeforeSweep &addedBeforeSweep()
{
    static AddedBeforeSweep s_added;
    return s_added;
}

} // namespace

ThumbTable::ThumbTableData ThumbTable::getThumb(DbID id)
{
    return ThumbTableData(payload(id).toByteArray());
}

bool ThumbTable::isThumbValid(DbID id)
{
    return isLive(id);
}

DbID ThumbTable::addThumb(const ThumbTableData &thumb, DbIndex db)
{
    if (thumb.isEmpty())
        return DbID();
    AddedBeforeSweep &sweep = addedBeforeSweep();
    // In a transaction level of its own, which joins the caller's: the row is noted before it
    // commits. Inserted on its own, it would commit with its statement, and a sweep between that
    // and the note would take it. The writer comes before the notes' lock, as in the sweep: a
    // thread that held the lock while it waited for the writer stopped every thread that commits
    // a thumbnail inside its own transaction, and the GUI thread behind them.
    MSqlTransaction transaction(db, true);
    if (!transaction.transaction())
        return DbID();
    const DbID id = addPayload(thumb.bytes(), db);
    if (id.isValid()) {
        std::lock_guard<std::mutex> lock(sweep.lock);
        if (const auto noting = sweep.added.find(db); noting != sweep.added.end())
            noting->insert(qint64(id.id()));
    }
    return transaction.commit() ? id : DbID();
}

void ThumbTable::sweepLater(DbIndex db)
{
    AddedBeforeSweep &sweep = addedBeforeSweep();
    std::lock_guard<std::mutex> lock(sweep.lock);
    sweep.added.insert(db, {});
}

bool ThumbTable::updateThumb(DbID id, const ThumbTableData &thumb)
{
    return !thumb.isEmpty() && updatePayload(id, thumb.bytes());
}

bool ThumbTable::removeThumb(DbID id)
{
    return deleteLive(id);
}

namespace {

// Appends the first column of every row the statement gives; false when it fails.
bool readIds(MSqlQuery &query, const QString &statement, std::vector<qint64> &ids)
{
    if (!query.run(statement))
        return false;
    while (query.next())
        ids.push_back(query.value(0).toLongLong());
    query.finish();
    return true;
}

// Deletes the live rows of the ids, in slices under SQLite's limit of bound values a statement,
// inside the query's transaction; false when a delete failed (the caller rolls back).
bool deleteLiveRows(MSqlQuery &query, const std::vector<qint64> &ids, int &deleted)
{
    constexpr size_t kSlice = 500;
    for (size_t from = 0; from < ids.size(); from += kSlice) {
        const size_t count = std::min(kSlice, ids.size() - from);
        QVariantList values;
        values.reserve(qsizetype(count));
        for (size_t i = from; i < from + count; ++i)
            values.append(ids[i]);
        if (!query.run(QStringLiteral("DELETE FROM Thumb WHERE remove = 0 AND id IN (%1)")
                           .arg(MSqlQuery::boundMarks(qsizetype(count))),
                       values))
            return false;
        deleted += query.numRowsAffected();
    }
    return true;
}

} // namespace

bool ThumbTable::deleteRows(DbIndex db, const std::vector<qint64> &ids)
{
    if (ids.empty())
        return true;
    MSqlQuery query(db, true);
    query.transaction(true);
    int deleted = 0;
    if (!deleteLiveRows(query, ids, deleted)) {
        query.rollback();
        return false;
    }
    return query.commit();
}

bool ThumbTable::sweepPending(DbIndex db)
{
    AddedBeforeSweep &sweep = addedBeforeSweep();
    std::lock_guard<std::mutex> lock(sweep.lock);
    return sweep.added.contains(db);
}

bool ThumbTable::deleteUnclaimed(DbIndex db)
{
    // A flagged row waits for the purge (its owner may be restored); the owners without a
    // thumbnail (NULL) name nothing. The live rows and the names are read once each and compared
    // sorted: the DELETE with NOT IN over the masters and the versions made SQLite build two
    // temporary indexes of every name and look each row up in both, 0.09-0.14 s at every open of
    // a catalog of 100,000 versions, where a read of the three columns takes a fraction of that.
    MSqlQuery query(db, true);
    query.transaction(true);
    std::vector<qint64> live;
    std::vector<qint64> named;
    if (!readIds(query, QStringLiteral("SELECT id FROM Thumb WHERE remove = 0"), live)
        || !readIds(query, QStringLiteral("SELECT thumbID FROM Master WHERE thumbID IS NOT NULL"), named)
        || !readIds(query, QStringLiteral("SELECT thumbID FROM Version WHERE thumbID IS NOT NULL"), named)) {
        query.rollback();
        return false;
    }
    std::sort(live.begin(), live.end());
    std::sort(named.begin(), named.end());
    std::vector<qint64> unclaimed;
    std::set_difference(live.begin(), live.end(), named.begin(), named.end(), std::back_inserter(unclaimed));
    // The rows added since the open left the sweep for later: their owners name them in a later
    // commit. The transaction holds every file's write lock, so that no row commits meanwhile
    // unnoted, and no owner is written between the names' read and the deletes.
    bool noting = false;
    {
        AddedBeforeSweep &sweep = addedBeforeSweep();
        std::lock_guard<std::mutex> lock(sweep.lock);
        if (const auto added = sweep.added.constFind(db); added != sweep.added.constEnd()) {
            noting = true;
            unclaimed.erase(std::remove_if(unclaimed.begin(), unclaimed.end(),
                                           [&](qint64 id) { return added->contains(id); }),
                            unclaimed.end());
        }
    }
    int deleted = 0;
    if (!deleteLiveRows(query, unclaimed, deleted)) {
        query.rollback();
        return false;
    }
    if (!query.commit())
        return false;
    if (noting) {
        AddedBeforeSweep &sweep = addedBeforeSweep();
        std::lock_guard<std::mutex> lock(sweep.lock);
        sweep.added.remove(db);
    }
    if (deleted > 0)
        qDebug().noquote() << "Deleted" << deleted << "thumbnails no image or version of the catalog uses";
    return true;
}
