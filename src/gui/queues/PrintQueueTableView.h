#pragma once

#include "DbID.h"
#include "QueueTableView.h"

#include <QStringList>

#include <functional>

class PrintQueue;

// The undoable commands of the print queues, which the commands layer supplies and the program
// installs. Each does its work as it is made (unique name, file, print list, the panes told), so
// its first redo changes nothing. An entry that needs one that is not installed is greyed.
struct PrintQueueCommandMakers
{
    // Takes the new, unlisted queue over.
    std::function<MUndoCommand *(PrintQueue *queue)> makeNew;
    // Copies the queue stored in the file under the queue's name and " copy", made unique.
    std::function<MUndoCommand *(const QString &file)> makeDuplicate;
    std::function<MUndoCommand *(PrintQueue *queue, const QString &name)> makeRename;
    std::function<MUndoCommand *(const QString &file)> makeDelete;
};

// The table of the user's print queues (the built-in "Print" queue is never listed): a row's
// activation opens its print settings dialog, New, Duplicate and Rename are undoable commands,
// and versions dropped on a row are queued into its queue. It remembers the queue selected last
// under "/LastRun/Queues/PrintQueue/Selected"; without it the first queue is selected. GUI thread.
class PrintQueueTableView : public QueueTableView
{
    Q_OBJECT

public:
    explicit PrintQueueTableView(QWidget *parent = nullptr);

    void dropped(Queue *queue, QDropEvent *event) override;
    int type() const override { return 2; }
    // A print queue other than the built-in one.
    bool lists(Queue *queue) const override;
    // Shows the queue's print settings dialog, not modal.
    void openDialog(Queue *queue) override;
    // Entries whose command or dialog is not installed are greyed.
    bool offers(const QString &key) const override;
    MUndoCommand *makeDeleteCommand(const QString &file) override;
    // With the built-in queue, which File > Print fills and the table does not list, it says that
    // queue is there: "No queues yet" read as though the prints had gone nowhere.
    QString emptyText() const override;

    // Queues the versions into the queue, or into the selected one (else the first) without one;
    // with no queue listed the user is told. The file list is not read.
    virtual void queueItems(const QStringList &files, const QList<HID> &hids, PrintQueue *queue);
    // The queueing every road ends in (PrintQueueItems::staticQueueItems); the queue must not be
    // null.
    static int staticQueueItems(const QStringList &files, const QList<HID> &hids, PrintQueue *queue, bool interactive);

    // The translated "new batch", or with "_" and a counter from 1 while a print queue (the
    // built-in one included) has it, compared exactly.
    static QString newQueueName();

    static void setCommandMakers(PrintQueueCommandMakers makers);
    static const PrintQueueCommandMakers &commandMakers();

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
