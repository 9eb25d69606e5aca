// Stacks in the filter (their records and their members' keys) and the selection's place in it.
#include "ThumbFilter.h"

#include "MError.h"
#include "MSqlQuery.h"
#include "SelectionList.h"
#include "SortFields.h"

#include <QDebug>

#include <algorithm>

void ThumbFilter::repopulateContainerInfo()
{
    QMap<DbIndex, QList<quint64>> stacks;
    {
        MSqlQuery query(m_connection, false);
        run(query, QStringLiteral("select distinct hiddb, parentid from main.%1 where parentIsStack = 1").arg(m_tableName),
            "master plan foiled");
        while (query.next())
            stacks[query.value(0).toULongLong()].append(query.value(1).toULongLong());
    }
    readStackRecords(stacks);
}

void ThumbFilter::readStackRecords(const QMap<DbIndex, QList<quint64>> &stacks)
{
    for (auto it = stacks.cbegin(); it != stacks.cend(); ++it) {
        // An ordinary reader on the catalog's own connection; a catalog that went away keeps
        // the records read before.
        try {
            MSqlQuery query(it.key(), false);
            if (!query.exec(QStringLiteral("select CI.id, CI.open, count(CI.id) from ContainerInfo CI inner join "
                                           "Container C on CI.id = C.id where CI.id in (%1) and C.remove = 0 group by "
                                           "CI.id")
                                .arg(numberList(it.value())))) {
                query.logFailure();
                continue;
            }
            while (query.next()) {
                m_containerInfo.insert(DbID(it.key(), query.value(0).toULongLong()),
                                       ContainerInfo(query.value(1).toInt() != 0, query.value(2).toUInt()));
            }
        } catch (const MError &error) {
            qDebug().noquote() << "Stack records of catalog" << it.key() << "not read:" << error.message();
        }
    }
}

QString ThumbFilter::stackCondition(const QMap<DbIndex, QList<quint64>> &stacks)
{
    QStringList terms;
    for (auto it = stacks.cbegin(); it != stacks.cend(); ++it)
        terms.append(QStringLiteral("hiddb = %1 and parentid in (%2)").arg(it.key()).arg(numberList(it.value())));
    return u'(' + terms.join(QStringLiteral(" or ")) + u')';
}

void ThumbFilter::doStackLovin(const QString &within)
{
    MSqlQuery query(m_connection, false);
    // The representative's own keys come with it: looking each one up afterwards would be a
    // statement per stack.
    run(query,
        QStringLiteral("select hiddb, hidid, parentid, os1, os2 from main.%1 where parentIsStack = 1 and %2%3 order by "
                       "hiddb, parentid, userOrder, hidid")
            .arg(m_tableName, createFilterString(m_filterSpec),
                 within.isEmpty() ? QString() : QStringLiteral(" and ") + within),
        "needs move lovin");
    // Collected first: the updates write the table the select reads.
    QList<StackKeys> stacks;
    DbID current;
    while (query.next()) {
        const DbIndex catalog = query.value(0).toULongLong();
        const DbID stack(catalog, query.value(2).toULongLong());
        if (stack != current) {
            stacks.append({stack, query.value(3), query.value(4)});
            current = stack;
        }
    }
    query.finish();
    for (const StackKeys &keys : std::as_const(stacks))
        updateStack(keys);
}

QString ThumbFilter::stackKeysStatement(DbIndex catalog, bool ownKeys) const
{
    // As doStackLovin and updateStack: every member of a stack with a passing member takes the
    // keys of the passing member of lowest user order (then hid), or under a user-order field the
    // stack's own place in its parent when the stack has a row.
    const int userOrder = userOrderFields();
    const QString own1 = QLatin1String(ownKeys ? "s1" : "os1");
    const QString own2 = QLatin1String(ownKeys ? "s2" : "os2");
    const auto key = [&](int field, const QString &own) {
        if (!(userOrder & field))
            return QStringLiteral("K.%1").arg(own);
        return QStringLiteral("case when exists (select 1 from db%1.Container C where C.childID = K.parentid) then "
                              "(select C.userOrder from db%1.Container C where C.childID = K.parentid) else K.%2 end")
            .arg(catalog)
            .arg(own);
    };
    if (!ownKeys) {
        return QStringLiteral("update main.%1 as T set s1 = S.k1, s2 = S.k2 from (select K.parentid, %3 as k1, %4 as k2 "
                              "from (select parentid, os1, os2, row_number() over (partition by parentid order by "
                              "userOrder, hidid) as n from main.%1 where hiddb = %2 and parentIsStack = 1 and %5) K "
                              "where K.n = 1) S where T.hiddb = %2 and T.parentid = S.parentid and T.parentIsStack = 1")
            .arg(m_tableName)
            .arg(catalog)
            .arg(key(1, own1), key(2, own2), createFilterString(m_filterSpec));
    }
    // The members' keys are still their own: each keeps them as os1 and os2 in the same pass (an
    // UPDATE's values are all of the row before it), and a stack without a passing member keeps
    // its members' keys. Every stack's first member is its passing one of lowest user order when
    // it has one, so every member is written once: 4,000 single-row updates at 100,000 versions
    // cost the worker 5 to 10 ms a pass.
    return QStringLiteral("update main.%1 as T set os1 = T.s1, os2 = T.s2, s1 = case when S.passing then S.k1 else "
                          "T.s1 end, s2 = case when S.passing then S.k2 else T.s2 end from (select K.parentid, "
                          "K.passing, %3 as k1, %4 as k2 from (select parentid, s1, s2, passing, row_number() over "
                          "(partition by parentid order by passing desc, userOrder, hidid) as n from (select parentid, "
                          "s1, s2, userOrder, hidid, case when %5 then 1 else 0 end as passing from main.%1 where hiddb "
                          "= %2 and parentIsStack = 1 and parentid is not null)) K where K.n = 1) S where T.hiddb = %2 "
                          "and T.parentid = S.parentid and T.parentIsStack = 1")
        .arg(m_tableName)
        .arg(catalog)
        .arg(key(1, own1), key(2, own2), createFilterString(m_filterSpec));
}

int ThumbFilter::userOrderFields() const
{
    const QList<SortField> fields = SortFields::instance()->list();
    const auto isUserOrder = [&fields](int field) {
        return field >= 0 && field < fields.size() && fields[field].type() == SortField::ContainerColumn;
    };
    return (isUserOrder(m_filledSort1) ? 1 : 0) | (isUserOrder(m_filledSort2) ? 2 : 0);
}

bool ThumbFilter::stackUserOrder(const DbID &stack, QVariant *order)
{
    // Attached already, unless the previous stack was of another catalog.
    useCatalog(stack.database());
    MSqlQuery query(m_connection, false);
    run(query, QStringLiteral("select C.userOrder from db%1.Container C where C.childID = ?").arg(stack.database()),
        "badness", {stack.id()});
    if (!query.next())
        return false;
    *order = query.value(0);
    return true;
}

void ThumbFilter::updateStack(StackKeys keys)
{
    const DbID &stack = keys.stack;
    const int userOrder = userOrderFields();
    QVariant order;
    if (userOrder != 0 && stackUserOrder(stack, &order)) {
        if (userOrder & 1)
            keys.key1 = order;
        if (userOrder & 2)
            keys.key2 = order;
    }
    // Bound values: names with quotes stay whole, and the columns' affinity stores numbers as
    // numbers, as when the keys were computed.
    // The stack bound too: one compiled statement serves every stack. Its members are the rows
    // whose parent is a stack (the index holds those alone).
    runOnTable(
        QStringLiteral("update main.%1 set s1 = ?, s2 = ? where hiddb = ? and parentid = ? and parentIsStack = 1")
            .arg(m_tableName),
        "badness",
        {keys.key1, keys.key2, QVariant::fromValue(qint64(stack.database())), QVariant::fromValue(qint64(stack.id()))});
}

void ThumbFilter::postContainerInfoUpdate()
{
    if (!m_containerInfoDirty)
        return;
    // Before the fill, the output's own stacks are the table's: their records are read again
    // without it, and the selection's visibility is the output's.
    if (fillWaits()) {
        readStackRecords(m_pendingFill->stacks);
        if (!m_outputStale)
            announceSelectionVisibility(m_visible);
        emit containerChanged();
        m_containerInfoDirty = false;
        return;
    }
    if (!fillTable())
        return;
    try {
        repopulateContainerInfo();
    } catch (const PassFailed &failure) {
        dropPass(failure, "the stack records");
    }
    updateSelectionListVisible();
    emit containerChanged();
    m_containerInfoDirty = false;
}

void ThumbFilter::updateSelection(QList<SelectionRecord> &added, QList<SelectionRecord> &removed,
                                  QList<SelectionRecord> &)
{
    const auto byCatalog = [](const QList<SelectionRecord> &records) {
        QMap<DbIndex, QList<quint64>> grouped;
        for (const SelectionRecord &record : records)
            grouped[record.hid().database()].append(record.hid().id());
        return grouped;
    };
    const QString condition = createFilterString(m_filterSpec);
    const auto passing = [&](DbIndex catalog, const QString &ids) {
        MSqlQuery query(m_connection, false);
        run(query,
            QStringLiteral("select count(*) from main.%1 where hiddb = %2 and hidid in (%3) and %4")
                .arg(m_tableName)
                .arg(catalog)
                .arg(ids, condition),
            "oops");
        return query.next() ? query.value(0).toLongLong() : 0;
    };
    const auto mark = [&](DbIndex catalog, const QString &ids, int selected) {
        runOnTable(QStringLiteral("update main.%1 set selected = %4 where hiddb = %2 and hidid in (%3)")
                       .arg(m_tableName)
                       .arg(catalog)
                       .arg(ids)
                       .arg(selected),
                   "oops");
    };
    // Before the fill the table takes the selection with its rows. Only a filter that shows the
    // selected reads it: the output waits for the fill then. Otherwise the output stays, and an
    // entry that it does not show is told not visible, as a rebuild would.
    if ((!added.isEmpty() || !removed.isEmpty()) && fillWaits()) {
        // The marks the table would have taken: the removed at 0, the added at 1 (a whole folder
        // selected at once is as many entries as the folder).
        QList<HID> &selected = m_pendingFill->selected;
        QSet<HID> marked(selected.cbegin(), selected.cend());
        for (const SelectionRecord &record : removed)
            marked.remove(record.hid());
        for (const SelectionRecord &record : added)
            marked.insert(record.hid());
        selected = QList<HID>(marked.cbegin(), marked.cend());
        if (!m_filterSpec.isUnfiltered() && m_filterSpec.isShowingSelected()) {
            awaitFill();
        } else if (!m_outputStale) {
            const auto shown = [this](const QList<SelectionRecord> &records) {
                return std::all_of(records.cbegin(), records.cend(),
                                   [this](const SelectionRecord &record) { return m_visible.contains(record.hid()); });
            };
            if (!shown(added) || !shown(removed)) {
                announceSelectionVisibility(m_visible);
                emit containerChanged();
            }
        }
        if (!m_pendingRemoves.isEmpty())
            m_updateTimer.start();
        return;
    }
    // Only a change of what is selected reaches the table; the visibility this filter gave the
    // selected entries (a first output announces it too) leaves the table as it is.
    if ((!added.isEmpty() || !removed.isEmpty()) && !fillTable())
        return;
    bool rebuild = false;
    try {
        const QMap<DbIndex, QList<quint64>> addedByCatalog = byCatalog(added);
        for (auto it = addedByCatalog.cbegin(); it != addedByCatalog.cend(); ++it) {
            const QString ids = numberList(it.value());
            // An entry that did not pass on its own merits may pass now as a selected one.
            if (passing(it.key(), ids) != it.value().size())
                rebuild = true;
            mark(it.key(), ids, 1);
        }
        const QMap<DbIndex, QList<quint64>> removedByCatalog = byCatalog(removed);
        for (auto it = removedByCatalog.cbegin(); it != removedByCatalog.cend(); ++it) {
            const QString ids = numberList(it.value());
            mark(it.key(), ids, 0);
            if (passing(it.key(), ids) != it.value().size())
                rebuild = true;
        }
    } catch (const PassFailed &failure) {
        dropPass(failure, "the selection");
        return;
    }
    if (rebuild) {
        // A stack's representative is its passing member of lowest user order: a member that
        // passes or fails through the show-selected term may change which one it is.
        try {
            doStackLovin();
        } catch (const PassFailed &failure) {
            dropPass(failure, "the stack keys");
        }
        rebuildOutputList();
    }
    if (!m_pendingRemoves.isEmpty())
        m_updateTimer.start();
}

void ThumbFilter::updateSelectionListVisible()
{
    if (!m_selectionList)
        return;
    QSet<HID> visible;
    // Read before the list changes: its listeners may wait for assets, which a thread holding a
    // catalog query must not.
    {
        MSqlQuery query(m_connection, false);
        if (!query.exec(QStringLiteral("select hiddb, hidid, idid from main.%1 where (%2 and selected = 1) group by "
                                       "hiddb, idid")
                            .arg(m_tableName, createFilterString(m_filterSpec)))) {
            query.logFailure();
            return;
        }
        while (query.next())
            visible.insert(HID(query.value(0).toULongLong(), query.value(1).toULongLong()));
    }
    announceSelectionVisibility(visible);
}

void ThumbFilter::announceSelectionVisibility(const QSet<HID> &visible)
{
    if (!m_selectionList)
        return;
    const QList<SelectionRecord> selected = m_selectionList->selected();
    bool changes = false;
    for (const SelectionRecord &record : selected)
        changes = changes || record.isVisible() != visible.contains(record.hid());
    // Only a real change is staged: the list announces every change, and an empty one would
    // come back here through updateSelection for nothing.
    if (!changes)
        return;
    m_selectionList->beginChange();
    for (const SelectionRecord &record : selected)
        m_selectionList->setVisible(record.hid(), visible.contains(record.hid()));
    m_selectionList->endChange();
}
