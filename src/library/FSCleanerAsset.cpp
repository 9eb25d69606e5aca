/*
 * Runs one folder's clean-up as a job that can stop and resume. Each pass of run() takes up at
 * m_state: it gets the container, copies its child map, collects the masters, finds their files
 * and folder nodes, then compares names with the disk and purges. When mustEndFor asks for a wait,
 * the pass returns and the next one goes on with what the fields hold. The caches in memory are
 * changed only after the commit has succeeded, so a purge that was rolled back leaves them
 * matching the catalog.
 */
#include "FSCleanerAsset.h"

#include "AssetManager.h"
#include "BrowseTable.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "ImageMasterAllocator.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "PathAsset.h"

#include <QDebug>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlError>

#include <functional>

namespace {

// Compared with ContainerChildItem::type(). Of the container entries only the stacks are looked
// into.
constexpr int kVersionEntry = 2;
constexpr int kContainerEntry = 4;
// The most values bound to one statement: 1100 ids run as parts of 500, 500 and 100, the last
// filled up to 500.
constexpr int kIdsPerStatement = 500;

// Bound id lists go in a few sizes, the last id repeated to fill (twice in an IN list changes
// nothing), so that a handful of statement texts stay compiled in the connection's cache.
int boundSize(qsizetype ids)
{
    // 5 ids get 8 marks, 9 get 64 and 65 get 500. The caller cuts its parts at kIdsPerStatement,
    // so the last size holds whatever the smaller ones do not.
    for (const int size : {1, 8, 64}) {
        if (ids <= size)
            return size;
    }
    return kIdsPerStatement;
}

void logFailure(const char *where, const MSqlQuery &query)
{
    qDebug().noquote() << "FSCleanerAsset:" << where;
    qDebug().noquote() << query.lastQuery();
    qDebug().noquote() << query.lastError().text();
}

// Runs the statement, whose "%1" stands for an id list, over the ids in bound parts; each result
// row goes to the row function. An empty list runs nothing. False (logged) when a part failed.
bool runOverIds(MSqlQuery &query, const QString &statement, const QList<quint64> &ids,
                const std::function<void(MSqlQuery &)> &row = {}, bool asRows = false)
{
    for (qsizetype at = 0; at < ids.size(); at += kIdsPerStatement) {
        // At least 1, since the loop ends at the list's size; count - 1 below is therefore a valid
        // offset.
        const qsizetype count = std::min<qsizetype>(kIdsPerStatement, ids.size() - at);
        const int size = boundSize(count);
        QVariantList values;
        values.reserve(size);
        // With ids 4, 6, 9 the size is 8 and the bound values are 4, 6, 9, 9, 9, 9, 9, 9.
        for (int i = 0; i < size; ++i)
            values.append(qint64(ids.at(at + std::min<qsizetype>(i, count - 1))));
        // The number of marks must equal the number of values. With asRows the marks form the rows
        // of a VALUES list; a repeated row does no harm there either, because the Browse delete
        // uses the result inside an IN.
        if (!query.run(statement.arg(MSqlQuery::boundMarks(size, asRows)), values)) {
            logFailure("a statement over an id list failed", query);
            // Parts that ran before stay done and their rows stay delivered; undoing them is left
            // to the caller's rollback.
            return false;
        }
        while (row && query.next())
            row(query);
    }
    return true;
}

QList<quint64> sorted(const QSet<quint64> &ids)
{
    // A QSet has no fixed order; sorting gives the same statements for the same set of ids.
    QList<quint64> list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// The names in a folder, or nothing when the folder cannot be listed. An empty folder counts as
// one that cannot: an unmounted volume leaves its mount point empty, and its files may come back.
bool listFolder(const QString &path, QSet<QString> &names)
{
    const QFileInfo folder(path);
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        return false;
    // Hidden entries must be asked for: a master whose file name starts with a dot would otherwise
    // look deleted.
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        names.insert(entries.fileName());
    }
    return !names.isEmpty();
}

} // namespace

// Only the id is kept here; the container asset is fetched by the first run.
FSCleanerAsset::FSCleanerAsset(const DbID &container)
    : IoAsset(BaseAssetPtr(), Asset::s_heavyAllocator), m_containerID(container)
{
}

FSCleanerAsset::~FSCleanerAsset() = default;

// Stays false after a failed run, and after the first run over a folder without children.
bool FSCleanerAsset::valid()
{
    return m_valid.load();
}

// m_state is left as it is, so a later run tries again from the stage that failed.
TMReturnStatus FSCleanerAsset::fail(const char *reason)
{
    assertWorker();
    qDebug().noquote() << "FSCleanerAsset::run()" << reason << "for container" << m_containerID.database()
                       << m_containerID.id();
    return complete(1);
}

// Ends the run with error 0 without setting m_valid, because the empty folder's first run ends
// here too and must not count as valid yet.
TMReturnStatus FSCleanerAsset::finish()
{
    assertWorker();
    if (Allocator *own = allocator())
        own->touchAsset(this);
    return complete(0);
}

TMReturnStatus FSCleanerAsset::run()
{
    assertWorker();
    AutoUser user;
    TMReturnStatus status(TmTask::Complete, nullptr);
    // Only NothingToDo lies above Purge, so this is the repeated run over a folder that had no
    // children.
    if (m_state.load() > Purge) {
        m_valid.store(true);
        return finish();
    }
    // The stages are separate ifs, not a chain of else, so one run passes through all of them when
    // nothing has to be waited for.
    if (m_state.load() == FindContainer) {
        if (m_container.isNull())
            m_container = AssetManager::instance().ioAssetManager()->getAsset(m_containerID, "", false);
        if (m_container.isNull())
            return fail("no container");
        // On a wait m_state is still FindContainer; the next run skips the look-up, as m_container
        // is set, and asks again here.
        if (mustEndFor(BaseAssetPtr(m_container.get()), user, status))
            return status;
        m_state.store(TakeChildren);
    }
    if (m_state.load() == TakeChildren) {
        if (m_children.isEmpty()) {
            // The map belongs to the container and is copied under its mutex; the later steps work
            // on the copy without the lock.
            QMutexLocker<AssetMutex> locker(m_container->assetMutex());
            m_children = m_container->childItemMap();
        }
        if (m_children.isEmpty()) {
            // Nothing to look at: the container that waits for this finds it not valid and runs it
            // once more, which marks it valid.
            m_state.store(NothingToDo);
            return finish();
        }
        m_state.store(CollectMasters);
    }
    if (m_state.load() == CollectMasters) {
        collectMasters();
        // Set before the waits below, so that a resumed run does not collect the masters again.
        m_state.store(Purge);
    }
    // The folder nodes are still there when this run resumes after waiting for one of them.
    if (m_pathAssets.isEmpty() && !locateFiles())
        return fail("cannot read the masters' files");
    for (auto it = m_pathAssets.cbegin(); it != m_pathAssets.cend(); ++it) {
        if (mustEndFor(it.value(), user, status))
            return status;
    }
    // Must come after the waits: a folder whose node is not valid yet would be passed over and its
    // missing files kept.
    findMissing();
    // If the purge fails, the next run finds this empty and looks up the files and folders afresh
    // instead of judging by old nodes.
    m_pathAssets.clear();
    if (!m_missingMasters.isEmpty() && !purgeMissing())
        return fail("the purge failed and was rolled back");
    m_valid.store(true);
    return finish();
}

void FSCleanerAsset::collectMasters()
{
    // The map serves as an ordered set: versions that share a master give one entry, and the
    // stored value is not read.
    m_masters.clear();
    for (const ContainerChildItem &child : std::as_const(m_children)) {
        if (child.type() == kVersionEntry) {
            if (child.master().isValid())
                m_masters.insert(child.master(), true);
        } else if (child.type() == kContainerEntry && child.isStack()) {
            // A stack's own versions count as the folder's; a stack inside it is not looked into.
            ContainerItem stack;
            stack.setID(child.id());
            // A stack that cannot be read adds no masters, so nothing is purged on its account.
            if (!CatalogTables::instance().containerTable()->getItem(stack))
                continue;
            for (const ContainerChildItem &inner : std::as_const(stack.childItemMap())) {
                if (inner.type() == kVersionEntry && inner.master().isValid())
                    m_masters.insert(inner.master(), true);
            }
        }
    }
}

// Works in two passes: the query notes each folder with a null node, then the nodes are fetched
// and the folders that got none are dropped.
bool FSCleanerAsset::locateFiles()
{
    m_masterFiles.clear();
    const quint64 database = m_containerID.database();
    try {
        MSqlQuery query(database, false);
        if (!query.prepare(QStringLiteral("SELECT filename ,pathID FROM MasterFile where id = ? limit 1"))) {
            logFailure("cannot prepare the master file look-up", query);
            return false;
        }
        for (auto it = m_masters.cbegin(); it != m_masters.cend(); ++it) {
            query.addBindValue(qint64(it.key().id()));
            if (!query.exec()) {
                logFailure("the master file look-up failed", query);
                return false;
            }
            // A master without a file row gets no entry in m_masterFiles and so can never be found
            // missing.
            if (!query.next())
                continue;
            const MasterFile file{DbID(database, query.value(1).toULongLong()), query.value(0).toString()};
            m_masterFiles.insert(it.key(), file);
            // Many masters share a folder; the null entry marks it once for the fetch below.
            if (!m_pathAssets.contains(file.folder))
                m_pathAssets.insert(file.folder, BaseAssetPtr());
        }
    } catch (const MError &error) {
        qDebug().noquote() << "FSCleanerAsset: the catalog cannot be read:" << error.message();
        return false;
    }
    // The folder nodes are asked for after the query has ended: finding one may read the catalog.
    for (auto it = m_pathAssets.begin(); it != m_pathAssets.end(); ++it) {
        it.value() = AssetManager::instance().ioAssetManager()->getAsset(it.key(), "", false);
        if (it.value().isNull())
            qDebug() << "FSCleanerAsset: no folder node for" << it.key().id() << "; its files are left alone";
    }
    // run() waits for every entry left here. For a folder that was dropped, findMissing gets a
    // null node and keeps its images.
    for (auto it = m_pathAssets.begin(); it != m_pathAssets.end();) {
        if (it.value().isNull())
            it = m_pathAssets.erase(it);
        else
            ++it;
    }
    return true;
}

// Goes through the masters in id order and lists a folder again only when it differs from the one
// before: masters in folders A, A, B, A cause three listings, not four.
void FSCleanerAsset::findMissing()
{
    m_missingMasters.clear();
    DbID folder;
    bool listed = false;
    QSet<QString> names;
    for (auto it = m_masterFiles.cbegin(); it != m_masterFiles.cend(); ++it) {
        // The second test makes the first master list its folder even if that id equals a default
        // DbID.
        if (it->folder != folder || it == m_masterFiles.cbegin()) {
            folder = it->folder;
            names.clear();
            // Without this reset a folder with no usable node would inherit the last folder's
            // result, and with the names cleared all its images would count as gone.
            listed = false;
            const AssetPtr<PathAsset> node(m_pathAssets.value(folder));
            if (!node.isNull() && node->valid()) {
                QString path;
                {
                    // Held only while the path is copied; listing the folder may be slow and
                    // happens after the release.
                    PathLocker<false> locker(PathAsset::rwLock());
                    path = node->getPath().qstring();
                }
                listed = !path.isEmpty() && listFolder(path, names);
                if (!listed)
                    qDebug().noquote() << "FSCleanerAsset: the folder" << path
                                       << "cannot be listed or is empty; its images are kept";
            }
        }
        if (listed && !names.contains(it->name))
            m_missingMasters.append(it.key());
    }
}

// Gathers the ids first, since the Version rows name the settings and thumbnails to delete, then
// removes the container entries, the data of the versions, and the versions and masters
// themselves.
bool FSCleanerAsset::purgeMissing()
{
    const quint64 database = m_containerID.database();
    QSet<quint64> versions, settings, thumbs, masters, containers;
    QList<quint64> emptyStacks;
    try {
        MSqlQuery query(database, true);
        // Begun before the look-ups, so that the ids read still hold when the deletes use them.
        query.transaction(true);
        const auto rollBack = [&query](const char *where) {
            // Logged before the rollback, while the query still holds the failed statement and its
            // error.
            logFailure(where, query);
            query.rollback();
            return false;
        };
        // Every version of a gone master goes with it, so that none is left naming a deleted master.
        if (!query.prepare(QStringLiteral("SELECT thumbID, settingID, importSettingID, id FROM Version WHERE masterID = ?")))
            return rollBack("cannot prepare the version look-up");
        for (const DbID &master : std::as_const(m_missingMasters)) {
            query.addBindValue(qint64(master.id()));
            if (!query.exec())
                return rollBack("the version look-up failed");
            while (query.next()) {
                // Column 0 is the thumbnail, 1 and 2 are settings; 0 or NULL means none. A row (7,
                // 31, 0, 90) adds thumbnail 7, setting 31 and version 90.
                for (int column : {0, 1, 2}) {
                    const quint64 id = query.value(column).toULongLong();
                    if (id != 0)
                        (column == 0 ? thumbs : settings).insert(id);
                }
                versions.insert(query.value(3).toULongLong());
                // Inside the row loop on purpose: a master is recorded only when it has a version
                // row, and the others drop out of m_missingMasters after the commit.
                masters.insert(master.id());
            }
        }
        const QList<quint64> versionList = sorted(versions);
        // Has to run before the entries are deleted, as they are what tells which containers held
        // the versions.
        if (!runOverIds(query, QStringLiteral("SELECT DISTINCT id FROM Container WHERE childID IN (%1)"), versionList,
                        [&](MSqlQuery &row) { containers.insert(row.value(0).toULongLong()); })) {
            query.rollback();
            return false;
        }
        const QList<quint64> containerList = sorted(containers);
        const QList<quint64> settingList = sorted(settings);
        const auto deleteOver = [&query](const char *statement, const QList<quint64> &ids) {
            return runOverIds(query, QString::fromLatin1(statement), ids);
        };
        // This goes before the search for empty stacks, which would otherwise still see these
        // entries as live. From here on the first failure skips the remaining statements and leads
        // to the one rollback below.
        bool done = deleteOver("DELETE FROM Container WHERE childID IN (%1)", versionList);
        // A stack goes only once it holds no live entry: versions in it whose files are there stay
        // reachable through it.
        done = done && runOverIds(query,
                                  QStringLiteral("SELECT id FROM ContainerInfo WHERE pathID = 0 AND id IN (%1) AND NOT "
                                                 "EXISTS (SELECT 1 FROM Container WHERE Container.id = ContainerInfo.id "
                                                 "AND Container.remove = 0)"),
                                  containerList, [&](MSqlQuery &row) { emptyStacks.append(row.value(0).toULongLong()); });
        // Removes the stack's entry from the container that shows it; the next statement clears
        // what the stack still holds, such as entries flagged as removed.
        done = done && deleteOver("DELETE FROM Container WHERE isStack = 1 AND childID IN (%1)", emptyStacks);
        done = done && deleteOver("DELETE FROM Container WHERE id IN (%1)", emptyStacks);
        done = done && deleteOver("DELETE FROM ContainerInfo WHERE pathID = 0 AND id IN (%1)", emptyStacks);
        // A kept stack whose top version went falls back to its first entry.
        done = done && deleteOver("UPDATE ContainerInfo SET topItemID = 0 WHERE pathID = 0 AND id IN (%1) AND "
                                  "topItemID <> 0 AND NOT EXISTS (SELECT 1 FROM Container WHERE Container.id = "
                                  "ContainerInfo.id AND Container.childID = ContainerInfo.topItemID)",
                                  containerList);
        // The list holds both the versions' settings and their import settings, so both kinds go
        // from these three tables.
        done = done && deleteOver("DELETE FROM NewSettings WHERE settingsID IN (%1)", settingList);
        done = done && deleteOver("DELETE FROM NewSettingsMulti WHERE settingsID IN (%1)", settingList);
        done = done && deleteOver("DELETE FROM History WHERE settingsID IN (%1)", settingList);
        // By each version's range of hids (BrowseTable::versionRowsSql).
        done = done && runOverIds(query,
                                  QStringLiteral("DELETE FROM Browse WHERE hid IN (SELECT B.hid FROM (VALUES %1) V CROSS "
                                                 "JOIN Browse B NOT INDEXED ON %2)")
                                      .arg(QStringLiteral("%1"), BrowseTable::versionRowsSql(QStringLiteral("B"),
                                                                                              QStringLiteral("V.column1"))),
                                  versionList, {}, true);
        done = done && deleteOver("DELETE FROM BrowseFiled WHERE id IN (%1)", versionList);
        done = done && deleteOver("DELETE FROM Thumb WHERE id IN (%1)", sorted(thumbs));
        done = done && deleteOver("DELETE FROM Version WHERE id IN (%1)", versionList);
        done = done && deleteOver("DELETE FROM Master WHERE id IN (%1)", sorted(masters));
        done = done && deleteOver("DELETE FROM MasterFile WHERE id IN (%1)", sorted(masters));
        if (!done) {
            query.rollback();
            return false;
        }
        if (!query.commit()) {
            logFailure("the purge's commit failed", query);
            return false;
        }
    } catch (const MError &error) {
        qDebug().noquote() << "FSCleanerAsset: the catalog cannot be written:" << error.message();
        return false;
    }
    // Leaves just the masters whose rows were deleted, which rekeyCachedMasters and
    // missingMasters() rely on.
    m_missingMasters.erase(std::remove_if(m_missingMasters.begin(), m_missingMasters.end(),
                                          [&](const DbID &master) { return !masters.contains(master.id()); }),
                           m_missingMasters.end());
    rekeyCachedMasters();
    // Purged versions and emptied stacks can both be direct children of the folder, so both are
    // looked for there.
    QSet<quint64> gone = versions;
    for (quint64 stack : std::as_const(emptyStacks))
        gone.insert(stack);
    dropPurgedEntries(gone);
    return true;
}

void FSCleanerAsset::rekeyCachedMasters()
{
    // A file of the same name made there again must get a fresh master, not the one whose rows went.
    ImageMasterAllocator *allocator = ImageMasterAllocator::instance();
    if (!allocator)
        return;
    for (const DbID &master : std::as_const(m_missingMasters)) {
        const MasterFile file = m_masterFiles.value(master);
        const MString name(file.name);
        if (!allocator->assetExists(name, file.folder))
            continue;
        const BaseAssetPtr cached = allocator->findAsset(name, file.folder);
        // A cached "a.nef" becomes "a.nef.dead" in the same folder, so a look-up of "a.nef" no
        // longer finds it.
        if (!cached.isNull())
            allocator->rekey(cached.asset(), MString(file.name + QStringLiteral(".dead")), file.folder);
    }
}

void FSCleanerAsset::dropPurgedEntries(const QSet<quint64> &gone)
{
    // The folder's asset keeps its child map current without notices: the container that waits
    // for this reads the folder's rows afresh.
    QList<ContainerChildItem> entries;
    for (const ContainerChildItem &child : std::as_const(m_children)) {
        if (gone.contains(child.id().id()))
            entries.append(child);
    }
    // Empty when the purged versions all sat in stacks that were kept; the folder's own children
    // have then not changed.
    if (!entries.isEmpty())
        m_container->removeChildrenRefs(entries, false, false);
}
