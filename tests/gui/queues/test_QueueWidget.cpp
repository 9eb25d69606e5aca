/*
 * Registers batch and print queues, shows them in panes and in the panels that hold panes, and
 * compares the listed rows after each change. Changes reach the panes in two ways: batch queues
 * through a command on the shared Commander, print queues through the static announcements of
 * QueueWidget, which the tests call themselves. The tests share the fixture's globals and its
 * batch view, and they register their first queues before building a pane. The last test lays both
 * panels out on one page and saves a picture.
 */
#include "QueueWidget.h"

#include "BatchQueueCommands.h"
#include "DWidgetHeader.h"
#include "FileExportBatch.h"
#include "PrintViewTestSupport.h"
#include "QueueDWidgets.h"
#include "QueueModel.h"
#include "Screenshot.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using queuestest::PrintViewTest;

namespace {

// A queue of neither kind (as a folder favourite is to the panes).
class OtherQueue : public Queue
{
public:
    // The name equals that of a batch queue listed in the test, so a pane that matched queues by
    // name instead of kind would lose or change its "Web" row and fail the final row checks.
    QString name() const override { return QStringLiteral("Web"); }
    bool saveQueue() override { return true; }
    int totalCount() const override { return 0; }
    int activeCount() const override { return 0; }
    int completedCount() const override { return 0; }
    bool isOnHeap() const override { return false; }
};

// Each pane lists the queues of its kind without the internal and built-in ones; a real new batch
// queue command, pushed, undone and redone, reaches every batch pane and no print pane; print
// changes the reverse; a queue of neither kind none.
TEST_F(PrintViewTest, EveryPaneOfTheKindFollowsAndNoOther)
{
    globals->addBatchQueue(FileExportBatch::instance());
    listPrintQueues({QStringLiteral("Proofs")});
    globals->addPrintQueue(FilePrintBatch::instance());
    makeView({QStringLiteral("Web"), QStringLiteral("Print")});
    // A second batch pane beside the fixture's own shows that an announcement reaches every pane
    // of the kind, not just one.
    BatchQueueWidget second;
    second.initialize();
    makePrintPane();
    EXPECT_EQ(rows(*m_view), (QStringList{"Web", "Print"}));
    EXPECT_EQ(rows(*second.view()), (QStringList{"Web", "Print"}));
    EXPECT_EQ(rows(*printView()), QStringList{"Proofs"});

    auto *made = new BatchQueue(MString("Extra"));
    made->setNamesQuietly(MString("Extra"));
    Commander::the()->push(new NewBatchQueueCommand(made));
    // The cast gives both elements one type, which a braced list in a range-for needs.
    for (QueueTableView *view : {static_cast<QueueTableView *>(m_view), second.view()}) {
        EXPECT_EQ(rows(*view), (QStringList{"Web", "Print", "Extra"}));
        // The new queue must also be the selected row, in both panes alike.
        EXPECT_EQ(view->selectedItemName(), QStringLiteral("Extra"));
    }
    EXPECT_EQ(rows(*printView()), QStringList{"Proofs"});
    Commander::the()->undo();
    EXPECT_EQ(rows(*m_view), (QStringList{"Web", "Print"}));
    EXPECT_EQ(rows(*second.view()), (QStringList{"Web", "Print"}));
    Commander::the()->redo();
    EXPECT_EQ(rows(*second.view()), (QStringList{"Web", "Print", "Extra"}));

    auto *contact = new PrintQueue(MString("Contact"));
    // No command is involved here: the test registers the queue and then announces it by hand, so
    // each static call is exercised on its own.
    globals->addPrintQueue(contact);
    QueueWidget::staticItemAdded(contact);
    contact->setName(MString("Sheets"));
    QueueWidget::staticItemUpdated(contact);
    EXPECT_EQ(rows(*printView()), (QStringList{"Proofs", "Sheets"}));
    // Row 1 is the second queue and column 1 holds its name, so the model itself must give the new
    // name at the old position.
    EXPECT_EQ(printView()->queueModel()->data(printView()->queueModel()->index(1, 1)).toString(), QStringLiteral("Sheets"));
    EXPECT_EQ(rows(*m_view), (QStringList{"Web", "Print", "Extra"}));
    QueueWidget::staticItemRemoved(contact);
    EXPECT_EQ(rows(*printView()), QStringList{"Proofs"});

    OtherQueue other;
    QueueWidget::staticItemAdded(&other);
    QueueWidget::staticItemUpdated(&other);
    QueueWidget::staticItemRemoved(&other);
    EXPECT_EQ(rows(*m_view), (QStringList{"Web", "Print", "Extra"}));
    EXPECT_EQ(rows(*printView()), QStringList{"Proofs"});
    globals->removeBatchQueue(FileExportBatch::instance());
}

// The panels hold their panes, titled by them; a pane (or panel) gone before its queue hears of
// nothing more, so announcing and deleting the queue afterwards touches nothing that is gone.
TEST_F(PrintViewTest, PanelsAndPanesGoneBeforeTheirQueues)
{
    listPrintQueues({QStringLiteral("Proofs")});
    makeView({QStringLiteral("Web")});
    // Held by unique_ptr so that the test can destroy the panels midway, while the queues they
    // list still exist.
    auto batchPanel = std::make_unique<BatchQueueDWidget>();
    auto printPanel = std::make_unique<PrintQueueDWidget>();
    EXPECT_EQ(batchPanel->objectName(), QStringLiteral("batch_output_dwidget"));
    EXPECT_EQ(printPanel->objectName(), QStringLiteral("print_queue_dwidget"));
    EXPECT_EQ(batchPanel->widget()->objectName(), QStringLiteral("Batch Output"));
    EXPECT_EQ(printPanel->widget()->objectName(), QStringLiteral("Printing"));
    EXPECT_EQ(batchPanel->header()->findChild<QLabel *>()->text(), QStringLiteral("Batch Output"));
    EXPECT_EQ(printPanel->header()->findChild<QLabel *>()->text(), QStringLiteral("Printing"));
    EXPECT_EQ(rows(*batchPanel->widget()->view()), QStringList{"Web"});
    EXPECT_EQ(rows(*printPanel->widget()->view()), QStringList{"Proofs"});

    auto *later = new PrintQueue(MString("Later"));
    globals->addPrintQueue(later);
    QueueWidget::staticItemAdded(later);
    EXPECT_EQ(rows(*printPanel->widget()->view()), (QStringList{"Proofs", "Later"}));
    printPanel.reset();
    batchPanel.reset();
    // The fixture's pane has to go too, or a batch pane would still be alive for the announcements
    // below. The view pointer is cleared with it, so nothing can reach a destroyed view through
    // it.
    m_pane.reset();
    m_view = nullptr;
    // No expectation follows these calls: the test passes when they return without reaching a
    // destroyed pane.
    QueueWidget::staticItemUpdated(later);
    QueueWidget::staticItemRemoved(later);
    // Taken out of the globals before the delete, so that they are not left holding a dangling
    // pointer.
    globals->removePrintQueue(later);
    delete later;
}

// Both panels side by side as the tool box's Output page shows them.
TEST_F(PrintViewTest, ScreenshotOfBothPanes)
{
    listPrintQueues({QStringLiteral("Contact sheets"), QStringLiteral("Proofs A4"), QStringLiteral("Fine art")});
    makeView({QStringLiteral("Web"), QStringLiteral("Exportación"), QStringLiteral("Archive TIFF")});
    queue(QStringLiteral("Web"))->m_hotkey = QKeySequence(QStringLiteral("Ctrl+Alt+W"));
    // The page is the parent of the layout and both panels, so they are deleted with it at the end
    // of the test and need no delete of their own.
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *batchPanel = new BatchQueueDWidget(&page);
    auto *printPanel = new PrintQueueDWidget(&page);
    layout->addWidget(batchPanel);
    layout->addWidget(printPanel);
    batchPanel->setOpen(true);
    printPanel->setOpen(true);
    page.resize(260, 420);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // With three queues each, the batch pane has its last one selected and the print pane its
    // first.
    EXPECT_EQ(batchPanel->widget()->view()->selectedItemName(), QStringLiteral("Archive TIFF"));
    EXPECT_EQ(printPanel->widget()->view()->selectedItemName(), QStringLiteral("Contact sheets"));
    // The name depends on the screen's scale, so a run at ratio 1.0 writes "QueuePanes" and one at
    // 2.0 writes "QueuePanes@2x" without replacing the other's picture.
    lumoratest::saveScreenshot(&page, page.devicePixelRatioF() > 1.0 ? QStringLiteral("QueuePanes@2x")
                                                                     : QStringLiteral("QueuePanes"));
}

} // namespace
