/*
 * Connects the queue notifier to the table of one kind of queue. The static functions pass a
 * change to the notifier, whose signals come back to each initialized pane, and the pane then
 * decides from its view and model whether the change concerns it. The two derived panes supply the
 * table and a title, and forward queueing requests to their table class.
 */
#include "QueueWidget.h"

#include "BatchQueue.h"
#include "BatchQueueTableView.h"
#include "PrintQueueTableView.h"
#include "QueueModel.h"
#include "QueueNotifier.h"

#include <QVBoxLayout>

QueueWidget::QueueWidget(QWidget *parent) : QFrame(parent) {}

// createQueueTableView is pure virtual here, so the view can't be made in the constructor. The
// notifier is connected last, when the view is ready to take changes.
void QueueWidget::initialize()
{
    Q_ASSERT(!m_view);
    m_view = createQueueTableView();
    m_view->initialize();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The connections go with the pane: a pane that is gone hears of nothing.
    QueueNotifier *notifier = QueueNotifier::instance();
    connect(notifier, &QueueNotifier::itemAdded, this, &QueueWidget::itemAdded);
    connect(notifier, &QueueNotifier::itemRemoved, this, &QueueWidget::itemRemoved);
    connect(notifier, &QueueNotifier::itemUpdated, this, &QueueWidget::itemUpdated);
}

// The index test keeps a queue that is already shown from getting a second row when it is
// announced again.
void QueueWidget::itemAdded(Queue *queue)
{
    if (m_view && m_view->lists(queue) && m_view->queueModel()->itemIndex(queue) < 0)
        m_view->itemAdded(queue);
}

// Asks the model and not lists(), so a shown queue can be removed whatever lists() would say of it
// now.
void QueueWidget::itemRemoved(Queue *queue)
{
    if (m_view && m_view->queueModel()->itemIndex(queue) >= 0)
        m_view->itemRemoved(queue);
}

// An update never adds a row: a queue that is not shown stays out even if lists() would now accept
// it.
void QueueWidget::itemUpdated(Queue *queue)
{
    if (m_view && m_view->queueModel()->itemIndex(queue) >= 0)
        m_view->itemUpdated(queue);
}

void QueueWidget::staticItemAdded(Queue *queue)
{
    QueueNotifier::staticItemAdded(queue);
}

void QueueWidget::staticItemRemoved(Queue *queue)
{
    QueueNotifier::staticItemRemoved(queue);
}

void QueueWidget::staticItemUpdated(Queue *queue)
{
    QueueNotifier::staticItemUpdated(queue);
}

BatchQueueWidget::BatchQueueWidget(QWidget *parent) : QueueWidget(parent)
{
    setObjectName(tr("Batch Output"));
}

int BatchQueueWidget::staticQueueItems(const QStringList &files, const QList<HID> &hids, BatchQueue *queue,
                                       bool interactive)
{
    return BatchQueueTableView::staticQueueItems(files, hids, queue, interactive);
}

QueueTableView *BatchQueueWidget::createQueueTableView()
{
    return new BatchQueueTableView(this);
}

PrintQueueWidget::PrintQueueWidget(QWidget *parent) : QueueWidget(parent)
{
    setObjectName(tr("Printing"));
}

int PrintQueueWidget::staticQueueItems(const QStringList &files, const QList<HID> &hids, PrintQueue *queue,
                                       bool interactive)
{
    return PrintQueueTableView::staticQueueItems(files, hids, queue, interactive);
}

QueueTableView *PrintQueueWidget::createQueueTableView()
{
    return new PrintQueueTableView(this);
}
