/*
 * Keeps a mutex-guarded copy of the metadata sets, so that fieldsOf() never touches the
 * controller. The constructor takes the first copy and ties refresh() to the set model's change
 * signals.
 */
#include "IptcDataSetTable.h"

#include "CIptcDataManagerWidget.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"
#include "CIptcDataSetModel.h"

#include <QMutexLocker>

IptcDataSetTable::IptcDataSetTable(CIptcDataSetController *controller) : m_controller(controller)
{
    refresh();
    CIptcDataManagerWidget *view = controller->managerView();
    QAbstractItemModel *model = view ? view->setsModel() : nullptr;
    // Without a view or model there are no signals to follow, and the copy changes only when
    // refresh() is called.
    if (!model)
        return;
    // Every edit of the sets reaches the model as one of these; a move is a removal and an insertion.
    connect(model, &QAbstractItemModel::rowsInserted, this, &IptcDataSetTable::refresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &IptcDataSetTable::refresh);
    connect(model, &QAbstractItemModel::dataChanged, this, &IptcDataSetTable::refresh);
    connect(model, &QAbstractItemModel::modelReset, this, &IptcDataSetTable::refresh);
}

void IptcDataSetTable::refresh()
{
    QList<QPair<QString, QStringList>> sets;
    for (int row = 0; row < m_controller->setCount(); ++row) {
        const CIptcDataSet *set = m_controller->getSet(row);
        QStringList fields;
        // The last part of "a;b;c" is "c"; a path without a semicolon is kept whole.
        for (const QString &path : set->iptcDataList())
            fields << path.section(u';', -1);
        sets.append({set->name(), fields});
    }
    // The list is built before locking, so readers wait only for the assignment.
    const QMutexLocker locker(&m_mutex);
    m_sets = sets;
}

std::optional<QStringList> IptcDataSetTable::fieldsOf(const QString &set) const
{
    const QMutexLocker locker(&m_mutex);
    for (const auto &entry : m_sets)
        if (entry.first == set)
            return entry.second;
    if (m_sets.isEmpty())
        return std::nullopt;
    return m_sets.first().second;
}
