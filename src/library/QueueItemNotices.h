#pragma once

#include "AssetHub.h"
#include "DbID.h"
#include "MString.h"

#include <QList>

#include <functional>

// Images for a named queue, sent from any thread (the folder import sends the versions it made).
// Constructing one of the kinds below is sending it: the asset hub runs it on the GUI thread,
// where the handler that the queues of its kind installed adds the images to the queue of that
// name. Without a handler the images are logged and dropped.
class QueueItemsNotice : public AssetNotification
{
public:
    using Handler = std::function<void(const QList<HID> &items, const MString &queueName)>;

    void run() override;

protected:
    QueueItemsNotice(const Handler &handler, const char *kind, const QList<HID> &items, const MString &queueName);

private:
    const Handler &m_handler;
    const char *m_kind;
    QList<HID> m_items;
    MString m_queueName;
};

// For the batch queues.
class NotifyBatchQueueItems : public QueueItemsNotice
{
public:
    NotifyBatchQueueItems(const QList<HID> &items, const MString &queueName);
    // GUI thread.
    static void setHandler(Handler handler);
    static bool hasHandler();

private:
    NotifyBatchQueueItems(bool, const QList<HID> &items, const MString &queueName);
};

// For the print queues.
class NotifyPrintQueueItems : public QueueItemsNotice
{
public:
    NotifyPrintQueueItems(const QList<HID> &items, const MString &queueName);
    // GUI thread.
    static void setHandler(Handler handler);
    static bool hasHandler();

private:
    NotifyPrintQueueItems(bool, const QList<HID> &items, const MString &queueName);
};
