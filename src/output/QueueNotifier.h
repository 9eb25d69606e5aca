#pragma once

#include <QObject>

class Queue;

// Tells the queue panes that a queue was added to a queue list, taken out of one, or changed
// (its name, settings or outputs). The panes connect to the one notifier; whoever changes a list
// or a queue calls the static announcers. GUI thread only: the queue lists and the panes live
// there.
class QueueNotifier : public QObject
{
    Q_OBJECT

public:
    static QueueNotifier *instance();

    static void staticItemAdded(Queue *queue) { emit instance()->itemAdded(queue); }
    static void staticItemRemoved(Queue *queue) { emit instance()->itemRemoved(queue); }
    static void staticItemUpdated(Queue *queue) { emit instance()->itemUpdated(queue); }

signals:
    void itemAdded(Queue *queue);
    // The queue may be deleted right after the signal: receivers must not keep the pointer.
    void itemRemoved(Queue *queue);
    void itemUpdated(Queue *queue);

private:
    QueueNotifier() = default;
};
