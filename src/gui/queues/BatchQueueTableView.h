#pragma once

#include "DbID.h"
#include "QueueTableView.h"

#include <QStringList>

class BatchQueue;

// The table of the user's batch queues (the internal ones are never listed): a row's activation
// opens its settings, New, Duplicate and Rename are undoable commands, and versions dropped on a
// row are queued into its queue. It remembers the queue selected last under
// "/LastRun/Queues/BatchQueue/Selected" and selects it again when made. Its pane keeps it
// current (queues added, removed before they are deleted, and changed). GUI thread.
class BatchQueueTableView : public QueueTableView
{
    Q_OBJECT

public:
    explicit BatchQueueTableView(QWidget *parent = nullptr);

    void dropped(Queue *queue, QDropEvent *event) override;
    int type() const override { return 1; }
    // A batch queue that is not internal.
    bool lists(Queue *queue) const override;
    void openDialog(Queue *queue) override;
    // "Settings..." and "New..." need the batch settings dialog, which is not in every program.
    bool offers(const QString &key) const override;
    MUndoCommand *makeDeleteCommand(const QString &file) override;

    // Queues the versions into the queue, or into the selected one (else the first) without one;
    // with no queue listed the user is told. The file list is not read.
    virtual void queueItems(const QStringList &files, const QList<HID> &hids, BatchQueue *queue);
    // The queueing every road ends in (BatchQueueing::staticQueueItems).
    static int staticQueueItems(const QStringList &files, const QList<HID> &hids, BatchQueue *queue, bool interactive);

    // The name "new queue", or with "_" and a counter from 1 while a listed queue (internal ones
    // included) has it, compared exactly.
    static QString newQueueName();

public slots:
    void openDialog(const QModelIndex &index) override;
    void doNew() override;
    void doDupe(Queue *queue) override;
    void doRename(Queue *queue, int column, const QString &text) override;

protected:
    void handleItemAdded(Queue *queue) override;
    void handleItemRemoved(Queue *queue) override;
    void handleItemUpdated(Queue *queue) override;
};
