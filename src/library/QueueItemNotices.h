#pragma once

#include "AssetHub.h"
#include "DbID.h"
#include "MString.h"

#include <QList>

#include <functional>

// Images for a named batch or print queue, sent from any thread (the folder import sends the
// versions it made). Constructing one is sending it: the asset hub runs it on the GUI thread,
// where the handler that the queues installed adds the images to the queue of that name. Without
// a handler the images are logged and dropped.
class NotifyBatchQueueItems : public AssetNotification
{
public:
    using Handler = std::function<void(const QList<HID> &items, const MString &queueName)>;

    NotifyBatchQueueItems(const QList<HID> &items, const MString &queueName);
    void run() override;
    // GUI thread.
    static void setHandler(Handler handler);

private:
    NotifyBatchQueueItems(bool, const QList<HID> &items, const MString &queueName);

    QList<HID> m_items;
    MString m_queueName;
};

// The same for print queues.
class NotifyPrintQueueItems : public AssetNotification
{
public:
    using Handler = NotifyBatchQueueItems::Handler;

    NotifyPrintQueueItems(const QList<HID> &items, const MString &queueName);
    void run() override;
    static void setHandler(Handler handler);

private:
    NotifyPrintQueueItems(bool, const QList<HID> &items, const MString &queueName);

    QList<HID> m_items;
    MString m_queueName;
};
