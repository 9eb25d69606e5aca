#pragma once

#include "DbID.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

class BatchQueue;
class PrintQueue;
class Queue;
class QueueTableView;

// A queue pane: one table of the queues of its kind. The pane follows the queue notifier, through
// which every change of the queue lists and of queues is announced (after a queue joined its
// list, before it is deleted), and hands the changes of the queues its view lists to the view;
// so every open pane of the kind follows and no other. initialize() makes the view; it must run
// once right after construction, since the view's kind is the derived pane's. GUI thread.
class QueueWidget : public QFrame
{
    Q_OBJECT

public:
    explicit QueueWidget(QWidget *parent = nullptr);

    void initialize();
    // The pane's table; null before initialize().
    QueueTableView *view() const { return m_view; }

    // The view takes the change when it lists the queue (added once; removals and changes of a
    // queue it does not show change nothing).
    void itemAdded(Queue *queue);
    void itemRemoved(Queue *queue);
    void itemUpdated(Queue *queue);

    // The announcers: every pane of the queue's kind and every folder tree hear of the change.
    static void staticItemAdded(Queue *queue);
    static void staticItemRemoved(Queue *queue);
    static void staticItemUpdated(Queue *queue);

protected:
    // A new table of the pane's kind, a child of the pane.
    virtual QueueTableView *createQueueTableView() = 0;

private:
    QPointer<QueueTableView> m_view;
};

// The pane of the user's batch queues, titled "Batch Output".
class BatchQueueWidget : public QueueWidget
{
    Q_OBJECT

public:
    explicit BatchQueueWidget(QWidget *parent = nullptr);

    // Queues the versions into the batch queue through the batch queueing; interactive shows
    // progress and the closing message. The file list is not read.
    static int staticQueueItems(const QStringList &files, const QList<HID> &hids, BatchQueue *queue, bool interactive);

protected:
    QueueTableView *createQueueTableView() override;
};

// The pane of the user's print queues, titled "Printing".
class PrintQueueWidget : public QueueWidget
{
    Q_OBJECT

public:
    explicit PrintQueueWidget(QWidget *parent = nullptr);

    // Queues the versions into the print queue (not null) through the print queueing.
    static int staticQueueItems(const QStringList &files, const QList<HID> &hids, PrintQueue *queue, bool interactive);

protected:
    QueueTableView *createQueueTableView() override;
};
