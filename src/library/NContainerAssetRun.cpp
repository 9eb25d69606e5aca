// The query container's run on the IO resource: collecting the source containers, the full
// rebuild, the check of queued entries, and the notices of what changed.

#include "NContainerAsset.h"

#include "DbManager.h"
#include "MAssert.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "TMMangler.h"

#include <QDebug>
#include <QSqlError>

#include <algorithm>

namespace {

constexpr int kVersionType = 2;
// Queued entries are checked in statements of at most this many.
constexpr qsizetype kEntriesPerCheck = 5000;

// Row numbers in decimal, each followed by a comma, the last comma turned into a blank.
template<class Id>
QString rowList(const QList<Id> &ids)
{
    QString list;
    for (const Id &id : ids)
        list += QString::number(id.id()) + u',';
    if (!list.isEmpty())
        list[list.size() - 1] = u' ';
    return list;
}

} // namespace

bool NContainerAsset::isOpenCatalog(quint64 database)
{
    // A query on a catalog that is not open counts as a disk error, which ends the program; a
    // condition or container of a catalog unmounted meanwhile only gives no members.
    if (DbManager::instance()->connection(database))
        return true;
    qDebug() << "NContainerAsset: catalog" << database << "is not open; it gives no members";
    return false;
}

QString NContainerAsset::statementFor(quint64 database)
{
    std::lock_guard<TMMutex> locker(*waitList()->lock());
    Definition definition;
    definition.wholeCatalogue = m_wholeCatalogue;
    definition.conditions = m_conditions;
    QVariantList values;
    return statementText(definition, database, m_sourcesByDb.value(database), {}, values);
}

QString NContainerAsset::statementText(const Definition &definition, quint64 database, const QList<DbID> &sources,
                                       const QList<HID> &entries, QVariantList &values)
{
    const QString ids = rowList(sources);
    const auto condition = definition.conditions.constFind(database);
    const bool hasCondition = condition != definition.conditions.cend();
    QString sql = QStringLiteral("select C.hid, C.childID, C.type from Container C where ");
    if (!definition.wholeCatalogue) {
        sql += ids.isEmpty() ? QStringLiteral("0") : QStringLiteral("C.id in (") + ids + u')';
        if (hasCondition)
            sql += QStringLiteral(" and ");
    }
    if (hasCondition) {
        // Bracketed by the compiler, so that an "or" inside stays inside.
        sql += condition->sql;
        values = condition->values;
    } else if (definition.wholeCatalogue) {
        sql += u'0';
    }
    sql += QStringLiteral(" and C.remove = 0");
    if (!entries.isEmpty())
        sql += QStringLiteral(" and C.hid in (") + rowList(entries) + u')';
    return sql;
}

TMReturnStatus NContainerAsset::run()
{
    M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
    TMMutex *mutex = waitList()->lock();
    mutex->lock();
    const QMap<HID, DbID> before = m_members;
    // A run that only checked queued entries changed no other member: its notices come from
    // those entries alone, not from a walk over every member (a container of thousands of
    // versions is checked for each batch an import writes).
    bool onlyChecks = true;
    QList<HID> checked;

    if (m_containerIds.isEmpty() && m_refinements.isEmpty()) {
        // Whole catalogs without conditions: every version, so no statement and no members.
        onlyChecks = false;
        clearMembers();
        m_pending.clear();
        m_resetPending = false;
        m_state.store(1, std::memory_order_release);
    } else {
        if (m_state.load(std::memory_order_acquire) == 0 && m_needsFsClean) {
            const DbID source = m_containerIds.value(0);
            mutex->unlock();
            TMReturnStatus status(TmTask::Complete, nullptr);
            if (waitForCleaner(source, status))
                return status; // run again from the start once the cleaner is done
            mutex->lock();
            m_needsFsClean = false;
        }
        for (;;) {
            if (m_state.load(std::memory_order_acquire) == 2 && m_resetPending) {
                m_resetPending = false;
                onlyChecks = false;
                m_state.store(0, std::memory_order_release);
                m_sourcesByDb.clear();
                m_collectedSources.clear();
                clearMembers();
                m_pending.clear();
            }
            const int state = m_state.load(std::memory_order_acquire);
            M_ASSERT(state != 1, "A valid container must not run");
            Definition definition;
            definition.mode = m_mode;
            definition.wholeCatalogue = m_wholeCatalogue;
            definition.databases = m_databases;
            definition.containerIds = m_containerIds;
            definition.conditions = m_conditions;
            definition.refused = !m_conditionError.isEmpty();
            const QList<HID> pending = state == 2 ? m_pending : QList<HID>();
            mutex->unlock();
            if (state == 0) {
                onlyChecks = false;
                rebuild(definition);
            } else {
                check(definition, pending);
                checked += pending;
            }
            mutex->lock();
            if (state == 2) {
                // Only what this check took: snoops append while the statements run.
                m_pending.remove(0, std::min(pending.size(), m_pending.size()));
            }
            m_state.store(1, std::memory_order_release);
            if (m_pending.isEmpty() && !m_resetPending)
                break;
            m_state.store(2, std::memory_order_release);
        }
    }

    // What changed, by entry: both maps are ordered, so the lists come out ascending.
    auto *removed = new QList<QPair<HID, DbID>>;
    auto *added = new QList<QPair<HID, DbID>>;
    if (onlyChecks) {
        std::sort(checked.begin(), checked.end());
        checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
        for (const HID &entry : std::as_const(checked)) {
            const auto was = before.constFind(entry);
            const auto is = m_members.constFind(entry);
            if (was != before.cend() && is == m_members.cend())
                removed->append({entry, was.value()});
            else if (was == before.cend() && is != m_members.cend())
                added->append({entry, is.value()});
        }
    } else {
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!m_members.contains(it.key()))
                removed->append({it.key(), it.value()});
        }
        for (auto it = m_members.cbegin(); it != m_members.cend(); ++it) {
            if (!before.contains(it.key()))
                added->append({it.key(), it.value()});
        }
    }
    if (!removed->isEmpty() || !added->isEmpty())
        m_versionStrings.clear();
    if (removed->isEmpty())
        delete removed;
    else
        sendChildrenRemoved(removed);
    if (added->isEmpty())
        delete added;
    else
        sendChildrenAdded(added);

    waitList()->setError(0);
    return TMReturnStatus(TmTask::Complete, waitList());
}

bool NContainerAsset::waitForCleaner(const DbID &source, TMReturnStatus &status)
{
    if (m_fsCleaner.isNull()) {
        FsCleanerMaker maker = fsCleanerMaker();
        if (maker)
            m_fsCleaner = maker(source);
        if (m_fsCleaner.isNull())
            return false; // no cleaner installed: nothing to wait for
    }
    AutoUser user;
    user.use(m_fsCleaner);
    int error = 0;
    if (mustWaitFor(m_fsCleaner, status, error))
        return true;
    if (error != 0)
        qDebug() << "NContainerAsset: the file-system cleaner ended with error" << error << "for" << source;
    m_fsCleaner.clear();
    return false;
}

void NContainerAsset::addContainersRecursive(const DbID &root, int mode, CollectedSources &sources,
                                             QMap<DbID, bool> &collected)
{
    // Depth first, on a stack of its own: a catalog's folder tree may be as deep as anyone made it.
    QList<DbID> stack{root};
    while (!stack.isEmpty()) {
        const DbID id = stack.takeLast();
        if (!id.isValid() || collected.contains(id))
            continue;
        sources[id.database()].append(id);
        collected.insert(id, true);
        if (!isOpenCatalog(id.database()))
            continue;
        QList<QPair<quint64, quint64>> children; // (pathID, childID)
        try {
            MSqlQuery query(id.database(), false);
            if (!query.run(QStringLiteral("select ContainerInfo.pathID, Container.childId from ContainerInfo, Container "
                                          "where Container.id = ? and Container.type = 4 and "
                                          "ContainerInfo.id = Container.childId and Container.remove = 0 and "
                                          "ContainerInfo.remove = 0"),
                           {QVariant(qint64(id.id()))}))
                continue;
            while (query.next())
                children.append({query.value(0).toULongLong(), query.value(1).toULongLong()});
        } catch (const MError &error) {
            qDebug().noquote() << "NContainerAsset: cannot read the children of" << id.id() << error.message();
            continue;
        }
        // Mode 2 takes the stacks and other containers without a folder, mode 3 every one. Pushed
        // last first, so the first child is collected next.
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            if (mode == 3 || it->first == 0)
                stack.append(DbID(id.database(), it->second));
        }
    }
}

void NContainerAsset::addLocation(const DbID &object, const HID &entry, int type)
{
    if (!m_locations.contains(object, entry))
        m_locations.insert(object, entry);
    if (type != kVersionType)
        m_nonVersions.insert(object, true);
}

void NContainerAsset::clearMembers()
{
    m_members.clear();
    m_locations.clear();
    m_nonVersions.clear();
}

void NContainerAsset::dropMembersOf(quint64 database)
{
    for (auto it = m_members.begin(); it != m_members.end();) {
        if (it.key().database() == database) {
            m_locations.remove(it.value(), it.key());
            it = m_members.erase(it);
        } else {
            ++it;
        }
    }
}

bool NContainerAsset::select(const Definition &definition, quint64 database, const QList<DbID> &sources,
                             const QList<HID> &entries, QList<FoundRow> &rows)
{
    QVariantList values;
    const QString statement = statementText(definition, database, sources, entries, values);
    if (!isOpenCatalog(database))
        return false;
    try {
        MSqlQuery query(database, false);
        bool ok = query.prepare(statement);
        if (ok) {
            for (const QVariant &value : std::as_const(values))
                query.addBindValue(value);
            ok = query.exec();
        }
        if (!ok) {
            if (entries.isEmpty()) {
                qDebug().noquote() << "NContainerAsset::run() SQL Error:" + QString(statement).replace(u'%', u'*');
                qDebug().noquote() << query.lastError().text();
            } else {
                qDebug().noquote() << "NContainerAsset::run() SQL Error: " + query.lastError().text();
            }
            return false;
        }
        while (query.next()) {
            rows.append({HID(database, query.value(0).toULongLong()), DbID(database, query.value(1).toULongLong()),
                         query.value(2).toInt()});
        }
    } catch (const MError &error) {
        qDebug().noquote() << "NContainerAsset::run() SQL Error:" << error.message();
        return false;
    }
    return true;
}

void NContainerAsset::rebuild(const Definition &definition)
{
    if (definition.refused) {
        std::lock_guard<TMMutex> locker(*waitList()->lock());
        clearMembers();
        return;
    }
    CollectedSources sources;
    QMap<DbID, bool> collected;
    if (definition.mode == 1) {
        for (quint64 database : definition.databases)
            sources.insert(database, {});
    } else {
        for (const DbID &id : definition.containerIds)
            addContainersRecursive(id, definition.mode, sources, collected);
    }
    {
        std::lock_guard<TMMutex> locker(*waitList()->lock());
        m_sourcesByDb = sources;
        m_collectedSources = collected;
    }
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        QList<FoundRow> rows;
        const bool ok = select(definition, it.key(), it.value(), {}, rows);
        // The index gives each source's rows in entry order: inserted at the end, mostly.
        std::sort(rows.begin(), rows.end(), [](const FoundRow &a, const FoundRow &b) { return a.entry < b.entry; });
        std::lock_guard<TMMutex> locker(*waitList()->lock());
        if (!ok) {
            // A catalog whose statement fails gives no members.
            dropMembersOf(it.key());
            continue;
        }
        // Merged: an entry that no longer matches stays until a check takes it out.
        auto hint = m_members.end();
        for (const FoundRow &row : std::as_const(rows)) {
            const qsizetype before = m_members.size();
            hint = std::next(m_members.insert(hint, row.entry, row.object));
            // Every member's pair is in the locations: a new member's pair cannot be there yet.
            if (m_members.size() != before && row.type == kVersionType)
                m_locations.insert(row.object, row.entry);
            else
                addLocation(row.object, row.entry, row.type);
        }
    }
}

void NContainerAsset::check(const Definition &definition, const QList<HID> &pending)
{
    QMap<quint64, QList<HID>> byDatabase;
    {
        QMap<HID, bool> seen;
        for (const HID &entry : pending) {
            if (entry.isValid() && !seen.contains(entry)) {
                seen.insert(entry, true);
                byDatabase[entry.database()].append(entry);
            }
        }
    }
    for (auto it = byDatabase.cbegin(); it != byDatabase.cend(); ++it) {
        const quint64 database = it.key();
        QList<FoundRow> rows;
        bool ok = !definition.refused;
        QList<DbID> sources;
        bool covered = false;
        {
            std::lock_guard<TMMutex> locker(*waitList()->lock());
            covered = m_sourcesByDb.contains(database);
            sources = m_sourcesByDb.value(database);
        }
        // Entries of a catalog the container does not cover (a change elsewhere) match nothing.
        if (ok && covered) {
            for (qsizetype start = 0; ok && start < it.value().size(); start += kEntriesPerCheck)
                ok = select(definition, database, sources, it.value().mid(start, kEntriesPerCheck), rows);
        }
        QMap<HID, DbID> found;
        if (ok) {
            for (const FoundRow &row : std::as_const(rows))
                found.insert(row.entry, row.object);
        } // a failed statement gives no members
        std::lock_guard<TMMutex> locker(*waitList()->lock());
        if (ok) {
            for (const FoundRow &row : std::as_const(rows))
                addLocation(row.object, row.entry, row.type);
        }
        for (const HID &entry : it.value()) {
            const auto member = m_members.constFind(entry);
            const auto match = found.constFind(entry);
            if (member != m_members.cend() && match == found.cend()) {
                m_locations.remove(member.value(), entry);
                m_members.erase(member);
            } else if (member == m_members.cend() && match != found.cend()) {
                m_members.insert(entry, match.value());
            }
        }
    }
}
