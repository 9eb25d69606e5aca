#include "QueueItemNotices.h"

#include <QDebug>

namespace {

// Set and called on the GUI thread only.
NotifyBatchQueueItems::Handler s_batchHandler;
NotifyBatchQueueItems::Handler s_printHandler;

void deliver(const NotifyBatchQueueItems::Handler &handler, const char *kind, const QList<HID> &items,
             const MString &queueName)
{
    if (handler)
        handler(items, queueName);
    else
        qDebug().noquote() << "No" << kind << "queue takes" << items.size() << "images for" << queueName.qstring();
}

} // namespace

NotifyBatchQueueItems::NotifyBatchQueueItems(const QList<HID> &items, const MString &queueName)
{
    AssetHub::instance()->send(new NotifyBatchQueueItems(true, items, queueName));
}

NotifyBatchQueueItems::NotifyBatchQueueItems(bool, const QList<HID> &items, const MString &queueName)
    : m_items(items), m_queueName(queueName)
{
}

void NotifyBatchQueueItems::run()
{
    deliver(s_batchHandler, "batch", m_items, m_queueName);
}

void NotifyBatchQueueItems::setHandler(Handler handler)
{
    s_batchHandler = std::move(handler);
}

NotifyPrintQueueItems::NotifyPrintQueueItems(const QList<HID> &items, const MString &queueName)
{
    AssetHub::instance()->send(new NotifyPrintQueueItems(true, items, queueName));
}

NotifyPrintQueueItems::NotifyPrintQueueItems(bool, const QList<HID> &items, const MString &queueName)
    : m_items(items), m_queueName(queueName)
{
}

void NotifyPrintQueueItems::run()
{
    deliver(s_printHandler, "print", m_items, m_queueName);
}

void NotifyPrintQueueItems::setHandler(Handler handler)
{
    s_printHandler = std::move(handler);
}
