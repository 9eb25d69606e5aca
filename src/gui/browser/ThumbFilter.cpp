#include "ThumbFilter.h"

#include "BaseOptionList.h"
#include "ContainerAsset.h"
#include "ContainerChildItem.h"
#include "MSqlQuery.h"
#include "NContainerAsset.h"
#include "OptionList.h"
#include "OptionTable.h"
#include "Settings.h"
#include "TMWaitList.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QSqlError>

#include <utility>

ThumbFilter::ThumbFilter() : m_tableName(QStringLiteral("sf%1").arg(quintptr(this)))
{
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(0);
    m_mergePaceTimer.setSingleShot(true);
    m_containerInfoTimer.setSingleShot(true);
    m_containerInfoTimer.setInterval(0);
    m_fillTimer.setSingleShot(true);
    m_fillTimer.setInterval(0);
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(0);
    // One sort at a time: a superseded one only returns early.
    m_sorter.setMaxThreadCount(1);
    try {
        // Its indexes come with its first rows (indexTable): the first output reads none of them.
        initializeTable(false);
    } catch (const PassFailed &failure) {
        // Every later statement on the missing table fails the same way and is logged there.
        dropPass(failure, "creating the table");
    }
    connect(&m_updateTimer, &QTimer::timeout, this, [this] { updateFromTimer(); });
    connect(&m_mergePaceTimer, &QTimer::timeout, this, [this] { updateFromTimer(); });
    connect(&m_containerInfoTimer, &QTimer::timeout, this, &ThumbFilter::postContainerInfoUpdate);
    connect(&m_fillTimer, &QTimer::timeout, this, [this] { fillTableSlice(); });
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] { rebuildSlice(); });
}

ThumbFilter::~ThumbFilter()
{
    m_snooping.end();
    // The worker's sort posts to this filter: it ends before anything of the filter goes.
    cancelRebuild();
    m_sorter.clear();
    m_sorter.waitForDone();
    // Rows a first output was shown from and the table never took: nobody reads them now.
    m_fillTimer.stop();
    m_firstRead.reset();
    m_pendingFill.reset();
    if (!m_container.isNull())
        removeAsset(m_container);
    MSqlQuery query(m_connection, true);
    if (!query.exec(QStringLiteral("drop table main.%1").arg(m_tableName)))
        qDebug().noquote() << "Failed to drop the sf table:" << query.lastError().text();
    if (!query.exec(QStringLiteral("drop table if exists temp.%1").arg(idsTable())))
        qDebug().noquote() << "Failed to drop the filter's id table:" << query.lastError().text();
}

void ThumbFilter::run(MSqlQuery &query, const QString &statement, const char *reason, const QVariantList &values)
{
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return;
    query.logFailure();
    throw PassFailed{QString::fromLatin1(reason)};
}

int ThumbFilter::runOnTable(const QString &statement, const char *reason, const QVariantList &values)
{
    MSqlQuery query(m_connection, true);
    run(query, statement, reason, values);
    return query.numRowsAffected();
}

void ThumbFilter::useCatalog(DbIndex catalog)
{
    if (!m_connection.attached().contains(catalog))
        m_connection.unuse();
    if (!m_connection.use(catalog))
        throw PassFailed{QStringLiteral("Could not attach a database to the filter connection")};
}

void ThumbFilter::dropPass(const PassFailed &failure, const char *pass)
{
    qWarning().noquote() << "Thumbnail filter:" << pass << "dropped:" << failure.reason;
    m_connection.unuse();
}

bool ThumbFilter::isSingleSource() const
{
    return !m_container.isNull() && m_container->isSingleSource();
}

DbID ThumbFilter::singleSourceContainerId() const
{
    return m_container.isNull() ? DbID() : m_container->singleSourceContainerId();
}

void ThumbFilter::setContainer(const AssetPtr<NContainerAsset> &container)
{
    if (!m_container.isNull())
        removeAsset(m_container);
    m_container = container;
    if (container.isNull())
        return;
    addAsset(container, 0);
    container->waitRedispatch()->lock()->unlock();
    const QMap<HID, DbID> entries = container->entries();
    if (entries.isEmpty())
        return;
    QList<QPair<HID, DbID>> pairs;
    pairs.reserve(entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        pairs.append({it.key(), it.value()});
    containerChildrenAdded(container, pairs);
}

void ThumbFilter::assetComplete(const BaseAssetPtr &asset, int)
{
    if (is<NContainerAsset>(asset))
        m_updateTimer.start();
}

void ThumbFilter::containerChildrenAdded(const AssetPtr<NContainerAsset> &, const QList<QPair<HID, DbID>> &children)
{
    for (const auto &child : children)
        m_pendingAdds[child.first.database()].append(child.first);
    m_updateTimer.start();
}

void ThumbFilter::containerChildrenRemoved(const AssetPtr<NContainerAsset> &, const QList<QPair<HID, DbID>> &children)
{
    for (const auto &child : children)
        m_pendingRemoves.append(child.first);
    m_updateTimer.start();
}

void ThumbFilter::containerChildrenChanged(const AssetPtr<NContainerAsset> &container,
                                           const QList<QPair<HID, DbID>> &children)
{
    containerChildrenAdded(container, children);
}

QString ThumbFilter::numberList(const QList<quint64> &ids)
{
    QStringList parts;
    for (quint64 id : ids)
        parts.append(QString::number(id));
    return parts.join(u',');
}

void ThumbFilter::postUpdate()
{
    if (!changesPending())
        return;
    if (!m_container.isNull()) {
        m_container->lock();
        const bool valid = m_container->valid();
        m_container->unlock();
        if (!valid)
            return;
    }
    // The changes apply to the table a first output was shown from: it takes that output's rows
    // first, or the pass waits, queued, for a later try.
    if (!fillTable())
        return;
    queueRefreshedVersions();
    // A first output read in slices that only the table can list gave its entries back.
    const bool refused = std::exchange(m_firstOutputRefused, false);
    for (const HID &hid : std::as_const(m_pendingRemoves))
        m_pendingRefresh.remove(hid);
    for (const HID &hid : std::as_const(m_pendingRefresh)) {
        m_pendingRemoves.append(hid);
        m_pendingAdds[hid.database()].append(hid);
    }
    m_pendingRefresh.clear();
    QList<HID> removes = std::exchange(m_pendingRemoves, {});
    const QMap<DbIndex, QList<HID>> adds = std::exchange(m_pendingAdds, {});
    // An entry told again (shown already, re-announced by the change hub) is read again: its old
    // row goes first, so that an entry never has two rows.
    QSet<HID> removing(removes.cbegin(), removes.cend());
    const bool empty = tableIsEmpty();
    for (const QList<HID> &added : (empty ? QMap<DbIndex, QList<HID>>() : adds)) {
        for (const HID &hid : added) {
            if (!removing.contains(hid)) {
                removing.insert(hid);
                removes.append(hid);
            }
        }
    }
    // With the sort fields the table was filled for, the new rows get their keys as they are
    // inserted, and the rows already there stay as they are: the table is not built again for
    // every batch a browse import tells. The kept output then takes the changed rows in.
    const bool keyed = m_sort1 == m_filledSort1 && m_sort2 == m_filledSort2 && !m_reloadUserOrder;
    const bool merge = keyed && m_outputMergeable;
    PassChanges changes;
    try {
        // Into an empty table (removals there have nothing to remove) the output is shown first and
        // the table filled after it; from the update timer it is read in slices, the event loop
        // turning between them.
        const bool first = keyed && empty && !adds.isEmpty() && !refused;
        if (first && m_slicing) {
            beginFirstOutput(adds);
            m_firstRead->sliced = true;
            // The table is made beside the output, on a worker, where the catalogs allow it.
            startWorkerFill(*m_firstRead->fill);
            m_fillTimer.start(0);
            m_containerInfoDirty = false;
            return;
        }
        if (first && showFirstOutput(adds)) {
            m_containerInfoDirty = false;
            return;
        }
        if (merge) {
            MSqlQuery query(m_connection, false);
            run(query, QStringLiteral("select max(rowid) from main.%1").arg(m_tableName), "the last row");
            changes.rowFloor = query.next() ? query.value(0).toLongLong() : 0;
        }
        QMap<DbIndex, QList<quint64>> removesByCatalog;
        for (const HID &hid : removes)
            removesByCatalog[hid.database()].append(hid.id());
        for (auto it = removesByCatalog.cbegin(); it != removesByCatalog.cend(); ++it) {
            const QString hids = numberList(it.value());
            if (merge)
                noteRemovedRows(it.key(), hids, &changes);
            changes.rowsRemoved += runOnTable(QStringLiteral("delete from main.%1 where hiddb=%2 and hidid in (%3)")
                                                  .arg(m_tableName)
                                                  .arg(it.key())
                                                  .arg(hids),
                                              "ret");
        }
        for (auto it = adds.cbegin(); it != adds.cend(); ++it) {
            QList<quint64> ids;
            for (const HID &hid : it.value())
                ids.append(hid.id());
            useCatalog(it.key());
            if (!m_connection.storeRanges(idsTable(), ids))
                throw PassFailed{QStringLiteral("the added entries")};
            if (keyed) {
                changes.rowsAdded += insertKeyedRows(it.key(), QStringLiteral("temp.%1 R cross join ").arg(idsTable()),
                                                     QStringLiteral("C.hid between R.lo and R.hi"));
                continue;
            }
            // The parent's own row is joined on the left: the entries of a container that is
            // nobody's child (a catalog's top folder) have none and are kept all the same.
            runOnTable(QStringLiteral("insert into main.%1 (hiddb, hidid, idid, parentid, type, parentIsStack, s1, os1, "
                                      "s2, os2, userOrder, rating, label, tag, selected) select %2, C.hid, C.childid, "
                                      "C.id, C.type, D.isStack, -1, -1, -1, -1, C.userOrder, V.rating, V.label, V.tag, "
                                      "0 from temp.%3 R cross join db%2.Container C join db%2.Version V on V.id = "
                                      "C.childID left join db%2.Container D on D.childID = C.id where C.hid between "
                                      "R.lo and R.hi")
                           .arg(m_tableName)
                           .arg(it.key())
                           .arg(idsTable()),
                       "well that didnt work");
        }
        if (keyed)
            markSelected(m_tableName);
    } catch (const PassFailed &failure) {
        m_outputMergeable = false;
        dropPass(failure, "applying changes");
        return;
    }
    // Only additions merge: a pass that removed or read again rows already there (a rating or
    // orientation change, a move) builds the output whole, as the commands that make it expect.
    if (merge && changes.removed.isEmpty()) {
        mergePass(std::move(changes));
    } else if (keyed) {
        finishPass();
    } else {
        repopulateTable();
    }
    m_containerInfoDirty = false;
}

void ThumbFilter::noteRemovedRows(DbIndex catalog, const QString &hids, PassChanges *changes)
{
    MSqlQuery query(m_connection, false);
    run(query,
        QStringLiteral("select hidid, parentid, parentIsStack from main.%1 where hiddb = %2 and hidid in (%3)")
            .arg(m_tableName)
            .arg(catalog)
            .arg(hids),
        "the removed rows");
    while (query.next()) {
        changes->removed.insert(HID(catalog, query.value(0).toULongLong()));
        if (query.value(2).toInt() == 1)
            changes->stacks[catalog].append(query.value(1).toULongLong());
    }
}

bool ThumbFilter::tableIsEmpty()
{
    MSqlQuery query(m_connection, false);
    // A failed answer counts as rows there: the removal it leads to only costs a statement.
    return query.exec(QStringLiteral("select not exists (select 1 from main.%1)").arg(m_tableName)) && query.next()
        && query.value(0).toInt() == 1;
}

void ThumbFilter::queueRefreshedVersions()
{
    // As a look-up at the change would have: one that fails is logged and reads nothing again.
    const QMap<DbIndex, QList<quint64>> versions = std::exchange(m_pendingRefreshVersions, {});
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        lookUpRefresh(it.key(), numberList(it.value()));
}

bool ThumbFilter::queueRefresh(DbIndex catalog, const QString &versionIds)
{
    // Before a fill that changes wait for, the versions wait for the table too: the pass that
    // the caller's timer runs fills it, in slices, and looks their rows up then.
    if (fillWaits()) {
        for (const QString &id : versionIds.split(u','))
            m_pendingRefreshVersions[catalog].append(id.toULongLong());
        return true;
    }
    // A change told at once after a first output looks for its rows in the filled table.
    if (!fillTable())
        return false;
    return lookUpRefresh(catalog, versionIds);
}

bool ThumbFilter::lookUpRefresh(DbIndex catalog, const QString &versionIds)
{
    // The table keeps no index of versions: the versions' rows are those of the catalog's entries
    // of them (found by the catalog's index of children), by hid. A row whose entry left the
    // catalog goes in the pass that hears of its removal.
    try {
        useCatalog(catalog);
    } catch (const PassFailed &failure) {
        dropPass(failure, "the refreshed versions");
        return false;
    }
    MSqlQuery query(m_connection, false);
    if (!query.exec(QStringLiteral("select T.hidid from db%2.Container C cross join main.%1 T where C.childID in (%3) "
                                   "and T.hiddb = %2 and T.hidid = C.hid and T.idid = C.childID")
                        .arg(m_tableName)
                        .arg(catalog)
                        .arg(versionIds))) {
        query.logFailure();
        return false;
    }
    bool queued = false;
    while (query.next()) {
        m_pendingRefresh.insert(HID(catalog, query.value(0).toULongLong()));
        queued = true;
    }
    return queued;
}

bool ThumbFilter::changeReachesTable(Settings *change)
{
    SettingsLayer *layer = change ? change->layerByID(0) : nullptr;
    if (!layer || !layer->options())
        return true;
    unsigned int present = 0, none = 0;
    layer->options()->flagsPresent(present, none);
    // Only browsable options (rating, label, flag and the like) reach the table's columns or
    // keys; a develop change leaves the rows alone.
    return present & OptionTable::eBrowsable;
}

void ThumbFilter::snoopedSettingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &version,
                                         Settings *change)
{
    if (version.isNull() || !changeReachesTable(change))
        return;
    const DbID id = version->id();
    if (queueRefresh(id.database(), QString::number(id.id())))
        m_updateTimer.start();
}

void ThumbFilter::snoopedSettingsChanged(const QList<DbID> &versions, Settings *)
{
    QMap<DbIndex, QList<quint64>> byCatalog;
    for (const DbID &id : versions)
        byCatalog[id.database()].append(id.id());
    bool queued = false;
    for (auto it = byCatalog.cbegin(); it != byCatalog.cend(); ++it)
        queued = queueRefresh(it.key(), numberList(it.value())) || queued;
    if (queued)
        m_updateTimer.start();
}

void ThumbFilter::snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &container,
                                                const QList<ContainerChildItem> &children)
{
    // A shown child that a folder's view sees added to another folder (a version moved there)
    // has left the view: read again, its row would bring it back under its new folder. One added
    // to the shown folder or a stack of it is read again even when it is on its way out: a stack
    // taken apart tells its members' leaving first and their arrival in the folder after, and
    // the later notice is the one that holds. Where the view cannot tell (a container of several
    // sources), one already on its way out stays out: that is for the view's own container.
    bool judged = false;
    bool elsewhere = false;
    if (!m_container.isNull() && m_container->isSingleSource() && !container.isNull()) {
        const DbID shown = m_container->singleSourceContainerId();
        const AssetPtr<ContainerAsset> parent = container->isStack() ? container->parentContainer() : container;
        judged = shown.isValid();
        elsewhere = judged && container->ID() != shown && (parent.isNull() || parent->ID() != shown);
    }
    queueShownChildren(children, [this, judged, elsewhere](const HID &hid) {
        const bool leaving = m_pendingRemoves.contains(hid);
        if (elsewhere) {
            if (!leaving)
                m_pendingRemoves.append(hid);
        } else if (judged || !leaving) {
            m_pendingAdds[hid.database()].append(hid);
        }
    });
}

void ThumbFilter::snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset> &,
                                                  const QList<ContainerChildItem> &children)
{
    queueShownChildren(children, [this](const HID &hid) { m_pendingRemoves.append(hid); });
}

void ThumbFilter::queueShownChildren(const QList<ContainerChildItem> &children,
                                     const std::function<void(const HID &)> &queue)
{
    // Children that are not in the output are left to the container's own notices.
    bool queued = false;
    for (const ContainerChildItem &child : children) {
        if (m_visible.contains(child.hid())) {
            queue(child.hid());
            queued = true;
        }
    }
    if (queued)
        m_updateTimer.start();
}

void ThumbFilter::snoopedContainerUserOrderChanged(DbID)
{
    reloadUserOrder();
}

void ThumbFilter::snoopedStackStateChanged(const DbID &, bool)
{
    m_containerInfoDirty = true;
    m_containerInfoTimer.start();
}
