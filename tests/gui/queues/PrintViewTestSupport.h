#pragma once

// Print queues for the queue panes' tests: a fixture over the queueing home that lists print
// queues saved in its layouts folder, doubles of the print queue commands (each does its work as
// it is made, as the real ones will: a unique name, the file, the print list, the panes told) and
// of the print settings dialog, which records that it was shown. The print list is emptied and
// its queues deleted when the test ends.

#include "FilePrintBatch.h"
#include "MCommand.h"
#include "PrintQueue.h"
#include "PrintQueueItems.h"
#include "PrintQueueTableView.h"
#include "PrintQueueView.h"
#include "QueueModel.h"
#include "QueueNotifier.h"
#include "QueueViewTestSupport.h"

#include <QDir>
#include <QFile>

namespace queuestest {

// The name among the print list's names, with "_" and a counter from 1 while taken.
inline QString uniquePrintName(const QString &name, const PrintQueue *except = nullptr)
{
    QSet<QString> names;
    for (RegisteredQueue *entry : globals->getPrintList()) {
        if (auto *queue = dynamic_cast<PrintQueue *>(entry); queue && queue != except)
            names.insert(queue->name());
    }
    QString candidate = name;
    for (int counter = 1; names.contains(candidate); ++counter)
        candidate = name + u'_' + QString::number(counter);
    return candidate;
}

// Lists the queue (taking it over) and back out, with its file and the panes told.
class PrintListingDouble : public MCommand
{
public:
    explicit PrintListingDouble(PrintQueue *queue) : m_queue(queue)
    {
        m_queue->setName(MString(uniquePrintName(m_queue->name())));
        list();
    }
    ~PrintListingDouble() override
    {
        if (!m_listed)
            delete m_queue;
    }
    bool undo() override
    {
        QueueNotifier::staticItemRemoved(m_queue);
        globals->removePrintQueue(m_queue);
        QFile::remove(m_queue->queueFilePath());
        m_listed = false;
        return true;
    }
    bool redo() override
    {
        if (m_firstRedo) {
            m_firstRedo = false;
            return true;
        }
        list();
        return true;
    }

private:
    void list()
    {
        EXPECT_TRUE(m_queue->saveQueue());
        globals->addPrintQueue(m_queue);
        QueueNotifier::staticItemAdded(m_queue);
        m_listed = true;
    }
    PrintQueue *m_queue;
    bool m_listed = false;
    bool m_firstRedo = true;
};

// Renames the queue to a unique name at once.
class PrintRenameDouble : public MCommand
{
public:
    PrintRenameDouble(PrintQueue *queue, const QString &name) : m_queue(queue), m_old(queue->name())
    {
        m_queue->setName(MString(uniquePrintName(name, queue)));
        QueueNotifier::staticItemUpdated(m_queue);
    }
    bool undo() override
    {
        m_queue->setName(MString(m_old));
        QueueNotifier::staticItemUpdated(m_queue);
        return true;
    }

private:
    PrintQueue *m_queue;
    QString m_old;
};

// A print settings dialog that counts how often it was shown.
class ShownDialog : public PrintQueueView
{
public:
    explicit ShownDialog(int &shown) : m_shown(shown) {}
    int previewPage() const override { return 0; }
    void setPreviewPage(int) override {}
    void updatePageRange(int, int) override {}
    void regenPreview() override {}
    void enablePrintButton(bool) override {}
    void enableDialogControls(bool) override {}
    void addItemRow(PrintItem *, const QString &) override {}
    void setItemStatus(PrintItem *, const QString &) override {}
    void removeItemRow(PrintItem *) override {}
    void showDialog() override { ++m_shown; }

private:
    int &m_shown;
};

class PrintViewTest : public QueueViewTest
{
protected:
    void SetUp() override
    {
        QueueViewTest::SetUp();
        QDir().mkpath(globals->getUserHome().qstring() + QStringLiteral("/layouts"));
        PrintQueueCommandMakers makers;
        makers.makeNew = [](PrintQueue *queue) -> MUndoCommand * { return new PrintListingDouble(queue); };
        makers.makeDuplicate = [](const QString &file) -> MUndoCommand * {
            PrintQueue *copy = PrintQueue::loadQueue(file);
            copy->setName(MString(copy->name() + QStringLiteral(" copy")));
            return new PrintListingDouble(copy);
        };
        makers.makeRename = [](PrintQueue *queue, const QString &name) -> MUndoCommand * {
            return new PrintRenameDouble(queue, name);
        };
        PrintQueueTableView::setCommandMakers(makers);
        PrintQueue::setDialogMaker([this](PrintQueue &) { return std::make_unique<ShownDialog>(m_dialogsShown); });
        PrintQueueItems::Reach reach;
        reach.tellDone = [this](const QString &text) { m_home->messages << text; };
        reach.wakeController = [this] { ++m_wakes; };
        PrintQueueItems::setReach(reach);
        PrintQueueItems::setRowLookup([](const HID &hid) -> std::optional<PrintQueueItems::Row> {
            if (hid.id() > 100)
                return std::nullopt;
            return PrintQueueItems::Row{MString(QStringLiteral("v%1").arg(hid.id())), DbID(hid.database(), hid.id() * 10)};
        });
    }
    void TearDown() override
    {
        m_printPane.reset();
        Commander::the()->clear();
        const QList<RegisteredQueue *> listed = globals->getPrintList();
        for (RegisteredQueue *entry : listed) {
            globals->removePrintQueue(entry);
            if (auto *queue = dynamic_cast<PrintQueue *>(entry); queue && queue->isOnHeap())
                delete queue;
        }
        PrintQueueTableView::setCommandMakers({});
        PrintQueue::setDialogMaker({});
        PrintQueueItems::resetReach();
        PrintQueueItems::setRowLookup({});
        QueueViewTest::TearDown();
    }

    // Lists saved print queues of those names.
    static void listPrintQueues(const QStringList &names)
    {
        for (const QString &name : names) {
            auto *queue = new PrintQueue(MString(name));
            queue->setName(MString(name));
            EXPECT_TRUE(queue->saveQueue());
            globals->addPrintQueue(queue);
        }
    }
    void makePrintPane()
    {
        m_printPane = std::make_unique<PrintQueueWidget>();
        m_printPane->initialize();
        m_printPane->resize(240, 160);
    }
    PrintQueueTableView *printView() const { return static_cast<PrintQueueTableView *>(m_printPane->view()); }
    PrintQueue *printQueue(const QString &name) const
    {
        return dynamic_cast<PrintQueue *>(printView()->queueModel()->queueForName(name));
    }
    // The names the view shows, in row order.
    static QStringList rows(const QueueTableView &view)
    {
        QStringList names;
        for (int row = 0; row < view.queueModel()->rowCount(); ++row)
            names << view.queueModel()->queueForRow(row)->name();
        return names;
    }

    std::unique_ptr<PrintQueueWidget> m_printPane;
    int m_dialogsShown = 0;
    int m_wakes = 0;
};

} // namespace queuestest
