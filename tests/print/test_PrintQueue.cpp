// The print queue's items, counts and pages: the page count of waiting and active items, the
// dialog's page kept within the pages, its rows and their order, and the format choice.

#include "PrintTestSupport.h"

#include "GridPrintFormat.h"
#include "PrintItem.h"
#include "QueueNotifier.h"


namespace {

using namespace printtest;

// A queue with a printer (whatever the process has: none, or the private scheduler's) laid out
// as a grid of rows by columns.
std::unique_ptr<PrintQueue> gridQueue(int rows, int cols)
{
    auto queue = std::make_unique<PrintQueue>(MString("Grid"));
    queue->nxmFormat()->m_rows = rows;
    queue->nxmFormat()->m_cols = cols;
    queue->changeFormat(PrintQueue::NxMFormat);
    queue->rebuildPrinter(true);
    return queue;
}

PrintItem *queueNew(PrintQueue &queue, const char *name)
{
    auto *item = new PrintItem(MString(name), DbID(1, 1), HID(1, 1), queue.jobId());
    queue.queueItem(item);
    return item;
}

TEST(PrintQueue, PagesOfWaitingAndActiveItems)
{
    PrintHome home;
    auto queue = gridQueue(2, 2);
    ASSERT_TRUE(queue->printer());
    ASSERT_TRUE(queue->layout());
    EXPECT_EQ(queue->imagesPerPage(), 4);
    for (int i = 0; i < 11; ++i)
        queueNew(*queue, "item");
    const QList<PrintItem *> waiting = queue->getItemList();
    queue->makeActiveItem(waiting.at(0));
    queue->makeActiveItem(waiting.at(1));
    queue->updateNumPages();
    // Nine waiting items fill three pages of four, and the page being printed is one more.
    EXPECT_EQ(queue->waitCount(), 9);
    EXPECT_EQ(queue->activeCount(), 2);
    EXPECT_EQ(queue->totalCount(), 11);
    EXPECT_EQ(queue->pageCount(), 4);

    // Without cells a page takes one item.
    queue->nxmFormat()->m_rows = 0;
    queue->regenLayout();
    EXPECT_EQ(queue->imagesPerPage(), 0);
    EXPECT_EQ(queue->pageCount(), 10);
    // No printer: nothing is laid out, one item a page.
    PrintQueue bare(MString("Bare"));
    queueNew(bare, "a");
    queueNew(bare, "b");
    bare.updateNumPages();
    EXPECT_EQ(bare.pageCount(), 2);
    EXPECT_FALSE(bare.layout());
}

TEST(PrintQueue, TheDialogsPageStaysWithinThePages)
{
    PrintHome home;
    RecordingDialogs dialogs;
    auto queue = gridQueue(2, 2);
    for (int i = 0; i < 9; ++i)
        queueNew(*queue, "item");
    RecordingView *view = static_cast<RecordingView *>(queue->dialog());
    ASSERT_TRUE(view);
    ASSERT_EQ(view, queue->existingDialog());
    struct Case
    {
        int shown;
        int expected;
    };
    // Three pages: a page beyond them shows the last, none shows the first.
    for (const Case c : {Case{9, 3}, Case{0, 1}, Case{2, 2}, Case{3, 3}}) {
        SCOPED_TRACE(c.shown);
        view->page = c.shown;
        const int before = view->previews;
        queue->updateNumPages();
        EXPECT_EQ(view->page, c.expected);
        EXPECT_EQ(view->rangeCurrent, c.expected);
        EXPECT_EQ(view->rangeCount, 3);
        EXPECT_EQ(view->previews, before + 1);
        EXPECT_TRUE(view->printButton) << "a new queue is paused";
    }
    // An empty queue has no page to show.
    queue->removeItem(queue->getItemList().first(), false);
    while (!queue->getItemList().isEmpty())
        queue->removeItem(queue->getItemList().first(), false);
    EXPECT_EQ(view->page, 0);
    EXPECT_EQ(view->rangeCount, 0);
    EXPECT_TRUE(view->rows.isEmpty());
}

TEST(PrintQueue, RowsAndTheirOrder)
{
    PrintHome home;
    RecordingDialogs dialogs;
    PrintQueue queue(MString("Rows"));
    QList<PrintItem *> items;
    for (int i = 0; i < 14; ++i)
        items << queueNew(queue, "item");
    items[3]->m_clearedToPrint = true;
    // Twelve active items: the waiting ones still rank after all of them.
    for (int i = 0; i < 12; ++i)
        queue.makeActiveItem(items[i]);
    RecordingView *view = static_cast<RecordingView *>(queue.dialog());
    ASSERT_TRUE(view);
    ASSERT_EQ(view->rows.size(), 14);
    EXPECT_EQ(view->rows[0].second, QString()) << "active rows show no state when the dialog is made";
    EXPECT_EQ(view->rows[12].second, QStringLiteral("Batched"));
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(queue.getItemPriority(items[i]), i) << i;
    PrintItem stranger;
    EXPECT_EQ(queue.getItemPriority(&stranger), 2147483647);

    queue.setClearedToPrint(true);
    EXPECT_EQ(queue.clearedToPrintCount(), 3) << "the two waiting items and the active one cleared before";
    PrintItem *late = queueNew(queue, "late");
    EXPECT_EQ(view->rows.last(), std::make_pair(late, QStringLiteral("Batched")));
    queue.makeActiveItem(items[12]);
    EXPECT_EQ(view->rows[12].second, QStringLiteral("printing"));
    queue.setPaused(false);
    EXPECT_EQ(view->rows[13].second, QStringLiteral("Ready to print"));
    EXPECT_EQ(view->rows[14].second, QStringLiteral("Paused"));
    EXPECT_FALSE(view->printButton);
    queue.setPaused(true);
    EXPECT_EQ(view->rows[13].second, QStringLiteral("Batched"));

    // An active item stays unless asked for.
    EXPECT_FALSE(queue.removeItem(items[0], false));
    EXPECT_TRUE(queue.removeItem(items[0], true));
    EXPECT_EQ(view->rows.size(), 14);
    EXPECT_EQ(queue.activeCount(), 12);
}

TEST(PrintQueue, CountersFormatsAndNames)
{
    PrintHome home;
    PrintQueue queue(MString("Counters"));
    EXPECT_EQ(queue.jobId(), 0);
    EXPECT_EQ(queue.incrementJobId(), 1);
    EXPECT_EQ(queue.jobId(), 1);

    // The first item of an empty queue starts a new count of completed items.
    queue.setCompletedCount(5);
    queueNew(queue, "first");
    EXPECT_EQ(queue.completedCount(), 0);

    EXPECT_EQ(queue.currentFormat(), int(PrintQueue::FixedSizeFormat));
    queue.changeFormat(4);
    queue.changeFormat(-1);
    EXPECT_EQ(queue.currentFormat(), int(PrintQueue::FixedSizeFormat));
    queue.changeFormat(PrintQueue::ContactFormat);
    EXPECT_EQ(queue.currentFormat(), int(PrintQueue::ContactFormat));
    EXPECT_EQ(queue.format(PrintQueue::ContactFormat), queue.contactFormat());

    queue.setContinuousPrinting(true);
    EXPECT_FALSE(queue.partialPages());
    queue.setContinuousPrinting(false);
    EXPECT_TRUE(queue.partialPages());

    queue.setName(MString("Renamed"));
    EXPECT_EQ(queue.name(), QStringLiteral("Renamed"));
    EXPECT_EQ(queue.names(), QStringList(6, QStringLiteral("Renamed")));

    // The panes hear of a change.
    QList<Queue *> updated;
    const auto connection = QObject::connect(QueueNotifier::instance(), &QueueNotifier::itemUpdated,
                                             [&updated](Queue *changed) { updated << changed; });
    queue.updateDialog();
    QObject::disconnect(connection);
    EXPECT_EQ(updated, QList<Queue *>{&queue});
    // Without a dialog maker there is no dialog.
    EXPECT_EQ(queue.dialog(), nullptr);
}

} // namespace
