#pragma once

#include <QAbstractTableModel>
#include <QVector>

class Queue;

// The two-column table of one kind of queue: its hot key and its name. Rows keep the order in
// which the queues were added; nothing sorts them. The model never owns a queue nor changes one:
// a name typed into a cell goes out as renameItem, and the row refreshes when the queue's change
// comes back through itemUpdated. GUI thread.
class QueueModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Columns { HotKeyColumn = 0, NameColumn = 1 };

    explicit QueueModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Emits renameItem with the row's queue, the column and the text, whatever the role; the
    // model itself changes nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The hot key in Qt's portable text; invalid without one.
    static QVariant itemHotKey(const Queue *queue);
    // The name, with " (done of all)" while items wait or run when decorated; invalid when empty.
    static QVariant itemName(const Queue *queue, bool decorated);

    // The row of the queue (by identity), or -1.
    int itemIndex(const Queue *queue) const;
    // Appends the queue, which must not be listed yet.
    void itemAdded(Queue *queue);
    // Removes or refreshes the queue's row; a queue not listed is ignored.
    void itemRemoved(Queue *queue);
    void itemUpdated(Queue *queue);
    // The queue of the row, which must exist.
    Queue *queueForRow(int row) const;
    // The cell in the column of the upper row whose queue has exactly that name; invalid for none.
    QModelIndex indexForQueueName(const QString &name, int column) const;
    Queue *queueForName(const QString &name) const;

signals:
    void renameItem(Queue *queue, int column, const QString &text);

private:
    QVector<Queue *> m_queueItems;
};
