#include "PrintQueueTableView.h"

#include "PrintItem.h"
#include "PrintViewTestSupport.h"
#include "QueueModel.h"
#include "QueuePopupMenu.h"
#include "QueueWidget.h"
#include "LumoraStyle.h"
#include "Screenshot.h"

#include <QDropEvent>
#include <QSettings>
#include <QTest>

using queuestest::PrintViewTest;

namespace {

// The first queue becomes the selection and later ones do not move it; the remembered one wins
// when it is listed; removing the selected queue selects the first; the built-in queue is never
// listed.
TEST_F(PrintViewTest, SelectionOfTheListedQueues)
{
    listPrintQueues({QStringLiteral("Proofs"), QStringLiteral("Sheets")});
    globals->addPrintQueue(FilePrintBatch::instance());
    makePrintPane();
    EXPECT_EQ(rows(*printView()), (QStringList{"Proofs", "Sheets"}));
    EXPECT_EQ(printView()->selectedItemName(), QStringLiteral("Proofs"));
    EXPECT_EQ(printView()->type(), 2);

    auto *later = new PrintQueue(MString("Later"));
    globals->addPrintQueue(later);
    QueueWidget::staticItemAdded(later);
    EXPECT_EQ(printView()->selectedItemName(), QStringLiteral("Proofs"));
    printView()->setSelectedItemName(QStringLiteral("Sheets"));
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("/LastRun/Queues/PrintQueue/Selected")).toString(),
              QStringLiteral("Sheets"));

    // A restart selects the remembered queue again.
    makePrintPane();
    EXPECT_EQ(printView()->selectedItemName(), QStringLiteral("Sheets"));
    Queue *sheets = printQueue(QStringLiteral("Sheets"));
    QueueWidget::staticItemRemoved(sheets);
    EXPECT_EQ(printView()->selectedItemName(), QStringLiteral("Proofs"));
    QueueWidget::staticItemAdded(sheets);
}

// New is one undoable step named after the queue, on the contact sheet format, that opens the
// queue's print dialog; its name is unique against every print queue, the built-in one included.
// Without the commands installed New, Duplicate, Rename and Delete are greyed and do nothing.
TEST_F(PrintViewTest, NewQueueIsOneStepOnTheContactFormat)
{
    listPrintQueues({QStringLiteral("new batch")});
    auto *taken = new PrintQueue(MString("new batch_1"));
    globals->addPrintQueue(taken);
    makePrintPane();
    EXPECT_EQ(PrintQueueTableView::newQueueName(), QStringLiteral("new batch_2"));
    const int steps = Commander::the()->count();
    printView()->doNew();
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("New batch 'new batch_2'"));
    PrintQueue *made = printQueue(QStringLiteral("new batch_2"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->currentFormat(), PrintQueue::ContactFormat);
    EXPECT_EQ(m_dialogsShown, 1);
    const std::unique_ptr<PrintQueue> stored(PrintQueue::loadQueue(PrintQueue::buildFilename(QStringLiteral("new batch_2"))));
    EXPECT_EQ(stored->name(), QStringLiteral("new batch_2"));
    EXPECT_EQ(stored->currentFormat(), PrintQueue::ContactFormat) << "the file is on the contact sheet too";
    Commander::the()->undo();
    EXPECT_EQ(rows(*printView()), (QStringList{"new batch", "new batch_1"}));
    Commander::the()->redo();
    EXPECT_EQ(rows(*printView()), (QStringList{"new batch", "new batch_1", "new batch_2"}));

    PrintQueueTableView::setCommandMakers({});
    QueuePopupMenu *menu = printView()->queuePopupMenu();
    menu->setItem(made);
    menu->updateMenu();
    for (const char *key : {"NewQueue", "DupQueue", "RenQueue", "DelQueue"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(menu->entry(QLatin1String(key))->isEnabled());
        EXPECT_FALSE(printView()->offers(QLatin1String(key)));
    }
    EXPECT_TRUE(menu->entry(QStringLiteral("Settings"))->isEnabled());
    printView()->doNew();
    printView()->doRename(made, 1, QStringLiteral("Other"));
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(made->name(), QStringLiteral("new batch_2"));
}

// Duplicate copies the file the queue was read from under the queue's name; Rename takes the
// unique name the command chose and names it in the undo text; an empty name is refused.
TEST_F(PrintViewTest, DuplicateAndRename)
{
    listPrintQueues({QStringLiteral("Proofs"), QStringLiteral("Sheets")});
    makePrintPane();
    printQueue(QStringLiteral("Proofs"))->setdpi(600);
    printQueue(QStringLiteral("Proofs"))->saveQueue();
    printView()->doDupe(printQueue(QStringLiteral("Proofs")));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Duplicate batch 'Proofs'"));
    ASSERT_TRUE(printQueue(QStringLiteral("Proofs copy")));
    EXPECT_EQ(printQueue(QStringLiteral("Proofs copy"))->dpi(), 600);

    const int steps = Commander::the()->count();
    printView()->doRename(printQueue(QStringLiteral("Proofs")), 1, QString());
    EXPECT_EQ(Commander::the()->count(), steps);
    printView()->doRename(printQueue(QStringLiteral("Proofs")), 1, QStringLiteral("Sheets"));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Rename batch 'Sheets_1'"));
    EXPECT_EQ(rows(*printView()), (QStringList{"Sheets_1", "Sheets", "Proofs copy"}));
}

// A drop on a row queues the valid versions of the selection in order into that row's queue (a
// version whose master is another is queued alone) with the closing message, and the row counts
// them; activating a row shows its dialog.
TEST_F(PrintViewTest, DropAndActivation)
{
    listPrintQueues({QStringLiteral("Proofs"), QStringLiteral("Sheets")});
    makePrintPane();
    m_printPane->show();
    const std::unique_ptr<SelectionMime> mime = versions({2, 500, 6});
    const QPoint overSheets = printView()->visualRect(printView()->queueModel()->index(1, 1)).center();
    QDropEvent drop(QPointF(overSheets), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    printView()->dropEvent(&drop);
    PrintQueue *sheets = printQueue(QStringLiteral("Sheets"));
    QStringList queued;
    for (PrintItem *item : sheets->getItemList())
        queued << item->m_name.qstring();
    EXPECT_EQ(queued, (QStringList{"v2", "v6"}));
    EXPECT_EQ(printView()->queueModel()->data(printView()->queueModel()->index(1, 1)).toString(),
              QStringLiteral("Sheets (0 of 2)"));
    EXPECT_EQ(m_home->messages, QStringList{"2 versions sent to Sheets print batch"});
    EXPECT_EQ(printQueue(QStringLiteral("Proofs"))->totalCount(), 0);

    printView()->openDialog(printView()->queueModel()->index(0, 1));
    EXPECT_EQ(m_dialogsShown, 1);
    printView()->openDialog(QModelIndex());
    EXPECT_EQ(m_dialogsShown, 1);
    sheets->doCancel();
}

// The built-in queue that File > Print fills is not listed: with it alone the empty pane says it is
// there and how to make a queue of one's own (it said "No queues yet", though the prints were
// queued); with no print queue at all it says "No queues yet". The pane as it shows is kept.
TEST_F(PrintViewTest, AnEmptyPaneNamesTheBuiltInQueue)
{
    makePrintPane();
    ASSERT_EQ(printView()->queueModel()->rowCount(), 0);
    EXPECT_TRUE(printView()->emptyText().startsWith(QStringLiteral("No queues yet")));
    globals->addPrintQueue(FilePrintBatch::instance());
    makePrintPane();
    ASSERT_EQ(printView()->queueModel()->rowCount(), 0);
    EXPECT_FALSE(printView()->emptyText().contains(QStringLiteral("No queues yet")));
    EXPECT_TRUE(printView()->emptyText().contains(QStringLiteral("built-in Print queue")));
    QWidget frame;
    LumoraStyle::LinuxStyle style;
    style.applyTo(&frame);
    frame.resize(240, 200);
    m_printPane->setParent(&frame);
    m_printPane->setGeometry(0, 0, 240, 200);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    lumoratest::saveScreenshot(&frame, QStringLiteral("PrintQueuePane-BuiltInOnly"));
    m_printPane->setParent(nullptr);
}

// The print pane with a row's menu as the program shows it before the print queue commands and
// dialog come: their entries greyed.
TEST_F(PrintViewTest, ScreenshotOfThePaneWithItsRowMenu)
{
    listPrintQueues({QStringLiteral("Contact sheets"), QStringLiteral("Proofs A4")});
    PrintQueueTableView::setCommandMakers({});
    PrintQueue::setDialogMaker({});
    makePrintPane();
    QWidget frame;
    frame.resize(420, 300);
    m_printPane->setParent(&frame);
    m_printPane->setGeometry(0, 0, 200, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QueuePopupMenu *menu = printView()->queuePopupMenu();
    printView()->openMenu(printQueue(QStringLiteral("Proofs A4")),
                          frame.mapToGlobal(printView()->visualRect(printView()->queueModel()->index(1, 1)).bottomLeft() +
                                            QPoint(60, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_EQ(menu->item(), printQueue(QStringLiteral("Proofs A4")));
    EXPECT_FALSE(menu->entry(QStringLiteral("Settings"))->isEnabled());
    EXPECT_TRUE(menu->entry(QStringLiteral("ProcessFolder"))->isEnabled());
    queuestest::saveWithMenu(frame, *menu, QStringLiteral("PrintQueuePane"));
    m_printPane->setParent(nullptr);
}

} // namespace
