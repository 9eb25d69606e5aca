#pragma once

#include "AssetHub.h"

#include <QString>

class PrintControllerQueue;
class PrintQueue;

// The four notices through which the print controller reports to the GUI thread. Each carries
// the queue it is about and the queue's name when it was sent; its run() acts only on a queue
// that is still in the globals' print list and still bears that name, so a notice of a queue that
// was renamed or deleted meanwhile does nothing, and a user queue named like another (the
// built-in "Print") never takes that one's notices. Constructed with the queue alone (and the
// message), a notice posts a copy of itself to the asset hub.
class PrintQueueNotice : public AssetNotification
{
public:
    PrintQueueNotice(PrintControllerQueue *queue, const QString &name) : m_queue(queue), m_name(name) {}

protected:
    // The listed print queue the notice is about, or null.
    PrintQueue *listedQueue() const;

    PrintControllerQueue *m_queue;
    QString m_name;
};

// A page was drawn: its items leave the queue, counted as completed, also while it is paused.
class NotifyPrintQueuePageComplete : public PrintQueueNotice
{
public:
    NotifyPrintQueuePageComplete(PrintControllerQueue *queue, const QString &name);
    NotifyPrintQueuePageComplete(bool, PrintControllerQueue *queue, const QString &name) : PrintQueueNotice(queue, name) {}
    void run() override;
};

// The queue's dialog shows the page being printed.
class NotifyPrintQueueUpdateDialog : public PrintQueueNotice
{
public:
    NotifyPrintQueueUpdateDialog(PrintControllerQueue *queue, const QString &name);
    NotifyPrintQueueUpdateDialog(bool, PrintControllerQueue *queue, const QString &name) : PrintQueueNotice(queue, name) {}
    void run() override;
};

// The controller left the queue: the status line says the batch is complete.
class NotifyPrintQueueComplete : public PrintQueueNotice
{
public:
    NotifyPrintQueueComplete(PrintControllerQueue *queue, const QString &name);
    NotifyPrintQueueComplete(bool, PrintControllerQueue *queue, const QString &name) : PrintQueueNotice(queue, name) {}
    void run() override;
};

// The printer could not be started: the queue is put back and the user warned.
class NotifyPrintQueueError : public PrintQueueNotice
{
public:
    NotifyPrintQueueError(PrintControllerQueue *queue, const QString &name, const QString &message);
    NotifyPrintQueueError(bool, PrintControllerQueue *queue, const QString &name, const QString &message)
        : PrintQueueNotice(queue, name), m_message(message)
    {
    }
    void run() override;

private:
    QString m_message;
};

namespace printrun {

// Installs the page asset and the four notices in the program's print controller (the seams of
// the batch output layer's controller); src/app calls it beside the batch output hooks.
void install();

} // namespace printrun
