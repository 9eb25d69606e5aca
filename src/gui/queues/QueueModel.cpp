/*
 * Presents a plain vector of queue pointers as table rows, reading names, keys and counts from the
 * queues at each data() call, with nothing cached. A queue must therefore be taken out through
 * itemRemoved() before it is destroyed. Changes to a queue become visible only when itemUpdated()
 * is called for it.
 */
#include "QueueModel.h"

#include "BatchQueue.h"

QueueModel::QueueModel(QObject *parent) : QAbstractTableModel(parent) {}

int QueueModel::rowCount(const QModelIndex &parent) const
{
    // A cell has no children; answering with the full count here would make the table look like an
    // endless tree.
    return parent.isValid() ? 0 : int(m_queueItems.size());
}

int QueueModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

Qt::ItemFlags QueueModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags standard = QAbstractTableModel::flags(index);
    // Hot keys are shown here but cannot be typed into their cell.
    return index.column() == NameColumn ? standard | Qt::ItemIsEditable : standard;
}

QVariant QueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_queueItems.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const Queue *queue = m_queueItems.at(index.row());
    switch (index.column()) {
    case HotKeyColumn:
        return itemHotKey(queue);
    case NameColumn:
        // An editor gets the bare name, so the progress count cannot end up in a renamed queue.
        return itemName(queue, role == Qt::DisplayRole);
    default:
        return {};
    }
}

bool QueueModel::setData(const QModelIndex &index, const QVariant &value, int)
{
    if (!index.isValid() || index.row() >= m_queueItems.size())
        return false;
    // True means the request went out, not that the name changed; no dataChanged is emitted here.
    emit renameItem(m_queueItems.at(index.row()), index.column(), value.toString());
    return true;
}

QVariant QueueModel::itemHotKey(const Queue *queue)
{
    if (queue->m_hotkey.isEmpty())
        return {};
    return queue->m_hotkey.toString(QKeySequence::PortableText);
}

QVariant QueueModel::itemName(const Queue *queue, bool decorated)
{
    QString name = queue->name();
    const int waiting = queue->totalCount();
    const int active = queue->activeCount();
    // For example, totalCount() 3, activeCount() 1 and completedCount() 6 give " (6 of 10)". Once
    // nothing waits or runs the suffix goes, even if items were completed.
    if (decorated && waiting + active > 0) {
        const int completed = queue->completedCount();
        name += tr(" (%1 of %2)").arg(completed).arg(waiting + active + completed);
    }
    if (name.isEmpty())
        return {};
    return name;
}

int QueueModel::itemIndex(const Queue *queue) const
{
    // The cast only satisfies indexOf(); the queue is compared by address and not changed.
    return int(m_queueItems.indexOf(const_cast<Queue *>(queue)));
}

void QueueModel::itemAdded(Queue *queue)
{
    Q_ASSERT_X(itemIndex(queue) == -1, "QueueModel::itemAdded", "itemIndex(q) == -1");
    // Keeps rows unique where asserts are compiled out: itemIndex() finds only the first match, so
    // a second row would never be refreshed.
    if (itemIndex(queue) != -1)
        return;
    const int row = int(m_queueItems.size());
    // Qt requires the vector to change between the begin and end calls, so that views and
    // persistent indexes stay in step.
    beginInsertRows(QModelIndex(), row, row);
    m_queueItems.append(queue);
    endInsertRows();
}

void QueueModel::itemRemoved(Queue *queue)
{
    const int row = itemIndex(queue);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_queueItems.removeAt(row);
    endRemoveRows();
}

void QueueModel::itemUpdated(Queue *queue)
{
    const int row = itemIndex(queue);
    if (row < 0)
        return;
    // Both cells are refreshed, as the caller does not say what changed.
    emit dataChanged(index(row, HotKeyColumn), index(row, NameColumn));
}

Queue *QueueModel::queueForRow(int row) const
{
    Q_ASSERT_X(row >= 0 && row < m_queueItems.count(), "QueueModel::queueForRow", "row >= 0 && row < m_queueItems.count()");
    return row >= 0 && row < m_queueItems.count() ? m_queueItems.at(row) : nullptr;
}

QModelIndex QueueModel::indexForQueueName(const QString &name, int column) const
{
    for (int row = 0; row < m_queueItems.size(); ++row) {
        if (m_queueItems.at(row)->name() == name)
            return index(row, column);
    }
    return {};
}

Queue *QueueModel::queueForName(const QString &name) const
{
    const QModelIndex found = indexForQueueName(name, NameColumn);
    return found.isValid() ? m_queueItems.at(found.row()) : nullptr;
}
