/*
 * Passes items bound for a batch or print queue to the handler set for that kind. Constructing a
 * notice with items and a queue name is already the request: that constructor creates a second,
 * filled notice and sends it to the AssetHub, and run() hands the filled one's contents to the
 * handler. With no handler set, run() only logs the kind, the number of items and the queue name.
 */
#include "QueueItemNotices.h"

#include <QDebug>

namespace {

// Set and called on the GUI thread only.
QueueItemsNotice::Handler s_batchHandler;
QueueItemsNotice::Handler s_printHandler;

} // namespace

QueueItemsNotice::QueueItemsNotice(const Handler &handler, const char *kind, const QList<HID> &items,
                                   const MString &queueName)
    : m_handler(handler), m_kind(kind), m_items(items), m_queueName(queueName)
{
}

void QueueItemsNotice::run()
{
    if (m_handler)
        m_handler(m_items, m_queueName);
    else
        qDebug().noquote() << "No" << m_kind << "queue takes" << m_items.size() << "images for" << m_queueName.qstring();
}

// This object itself stays empty; the items travel in the notice sent from here.
NotifyBatchQueueItems::NotifyBatchQueueItems(const QList<HID> &items, const MString &queueName)
    : QueueItemsNotice(s_batchHandler, "batch", {}, MString())
{
    AssetHub::instance()->send(new NotifyBatchQueueItems(true, items, queueName));
}

// The unnamed bool only selects this overload. Without it the sending constructor would call
// itself endlessly.
NotifyBatchQueueItems::NotifyBatchQueueItems(bool, const QList<HID> &items, const MString &queueName)
    : QueueItemsNotice(s_batchHandler, "batch", items, queueName)
{
}

void NotifyBatchQueueItems::setHandler(Handler handler)
{
    // An empty handler takes the current one away, and hasHandler() is false again.
    s_batchHandler = std::move(handler);
}

bool NotifyBatchQueueItems::hasHandler()
{
    return bool(s_batchHandler);
}

NotifyPrintQueueItems::NotifyPrintQueueItems(const QList<HID> &items, const MString &queueName)
    : QueueItemsNotice(s_printHandler, "print", {}, MString())
{
    AssetHub::instance()->send(new NotifyPrintQueueItems(true, items, queueName));
}

NotifyPrintQueueItems::NotifyPrintQueueItems(bool, const QList<HID> &items, const MString &queueName)
    : QueueItemsNotice(s_printHandler, "print", items, queueName)
{
}

void NotifyPrintQueueItems::setHandler(Handler handler)
{
    s_printHandler = std::move(handler);
}

bool NotifyPrintQueueItems::hasHandler()
{
    return bool(s_printHandler);
}
