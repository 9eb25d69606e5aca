#include "MetaDataPathCache.h"

#include "CatalogHooks.h"
#include "MSqlQuery.h"
#include "MetaDataTable.h"

#include <QDebug>
#include <QHash>
#include <QMap>

#include <atomic>
#include <mutex>
#include <optional>

namespace {

struct PathCache
{
    std::mutex mutex;
    // Key to catalog to row id (0: no node). A catalog missing from a key's map is looked up.
    QHash<QString, QMap<DbIndex, quint64>> ids;
    // Per catalog, how many adds and mounts the cache has heard of: a look-up keeps its result
    // only when the count did not move while its query ran.
    QHash<DbIndex, quint64> changes;
    // Counted into every catalog's changes: clear() moves them all.
    quint64 clears = 0;
    std::atomic<quint64> lookups{0};
};

PathCache &cache()
{
    // Never destroyed: workers may still ask while the process ends.
    static PathCache *const s_cache = new PathCache;
    return *s_cache;
}

const QString &rootPath()
{
    static const QString s_root = QString::fromLatin1(MetaDataTable::kRootPath);
    return s_root;
}

// The id of the path's node, removed or not; nothing when the query failed.
std::optional<quint64> lookUp(DbIndex db, const QString &key)
{
    cache().lookups.fetch_add(1, std::memory_order_relaxed);
    MSqlQuery query(db, false);
    if (!query.run(QStringLiteral("SELECT id FROM MetaData WHERE path = ?"), {MetaDataPathCache::pathOf(key)})) {
        qDebug().noquote() << "MetaDataPathCache: looking up metadata id failed for" << key << "in catalog" << db;
        return std::nullopt;
    }
    return query.next() ? query.value(0).toULongLong() : 0;
}

} // namespace

QString MetaDataPathCache::keyOf(const QString &path)
{
    return path.startsWith(rootPath()) ? path.mid(rootPath().size()) : path;
}

QString MetaDataPathCache::pathOf(const QString &key)
{
    return rootPath() + key;
}

quint64 MetaDataPathCache::metaId(DbIndex db, const QString &key)
{
    PathCache &c = cache();
    quint64 before = 0;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        const auto kept = c.ids.constFind(key);
        if (kept != c.ids.cend()) {
            const auto id = kept->constFind(db);
            if (id != kept->cend())
                return id.value();
        }
        before = c.changes.value(db) + c.clears;
    }
    const std::optional<quint64> found = lookUp(db, key);
    if (!found)
        return 0;
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.changes.value(db) + c.clears == before)
        c.ids[key].insert(db, *found);
    return *found;
}

void MetaDataPathCache::metaIdAdded(const QString &path, DbIndex db)
{
    const QString key = keyOf(path);
    PathCache &c = cache();
    quint64 mine = 0;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        mine = ++c.changes[db] + c.clears;
        if (!c.ids.contains(key))
            return;
    }
    const std::optional<quint64> found = lookUp(db, key);
    std::lock_guard<std::mutex> lock(c.mutex);
    auto kept = c.ids.find(key);
    if (kept == c.ids.end())
        return;
    // Another add or mount of the catalog came meanwhile: the next ask looks again.
    if (found && c.changes.value(db) + c.clears == mine)
        kept->insert(db, *found);
    else
        kept->remove(db);
}

void MetaDataPathCache::dbMounted(DbIndex db)
{
    PathCache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    ++c.changes[db];
    for (auto kept = c.ids.begin(); kept != c.ids.end(); ++kept)
        kept->remove(db);
}

void MetaDataPathCache::install()
{
    MetaDataTable::setNodeAddedHook(&MetaDataPathCache::metaIdAdded);
    CatalogHooks::setMounted(&MetaDataPathCache::dbMounted);
}

void MetaDataPathCache::clear()
{
    PathCache &c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.ids.clear();
    ++c.clears;
}

quint64 MetaDataPathCache::lookups()
{
    return cache().lookups.load(std::memory_order_relaxed);
}
