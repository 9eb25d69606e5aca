// The print run of a queue: when a page is due, the rows' texts through pause and resume,
// Cancel and Remove beside the page being printed, the page and error notices (the page of a
// paused queue, a user queue named "Print", an output folder that cannot be written), and the
// print dialog and file chooser as a script answers them.

#include "PrintTestSupport.h"

#include "BatchTestSupport.h"
#include "FilePrintBatch.h"
#include "GridPrintFormat.h"
#include "LockedFolder.h"
#include "MessageCapture.h"
#include "NoticeWatchingPrompter.h"
#include "PrintControllerAsset.h"
#include "PrintDialogs.h"
#include "PrintItem.h"
#include "PrintNotices.h"
#include "ScriptedPrompter.h"

#include <QPrinterInfo>

#include <gtest/gtest.h>

namespace {

using namespace printtest;

// A 2 x 2 grid on Letter paper: four items a page.
std::unique_ptr<PrintQueue> gridQueue(const QString &name)
{
    // Resuming wakes the print controller, a task of the scheduler.
    batchtest::ensureWorkers();
    auto queue = std::make_unique<PrintQueue>(MString(name));
    queue->setName(MString(name));
    queue->setPaperSize(QSizeF(8.5, 11.0));
    queue->setMargins(0.5, 0.5, 0.5, 0.5);
    queue->nxmFormat()->m_rows = 2;
    queue->nxmFormat()->m_cols = 2;
    queue->changeFormat(PrintQueue::NxMFormat);
    queue->rebuildPrinter(true);
    return queue;
}

// Items of one job, named "<job>.<n>".
QList<PrintItem *> queueJob(PrintQueue &queue, int count)
{
    const int job = queue.jobId();
    queue.incrementJobId();
    QList<PrintItem *> items;
    for (int k = 1; k <= count; ++k) {
        auto *item = new PrintItem(MString(QStringLiteral("%1.%2").arg(job).arg(k)), DbID(), HID(), job);
        queue.queueItem(item);
        items << item;
    }
    queue.updateDialog();
    return items;
}

int clearedWaiting(PrintQueue &queue)
{
    int cleared = 0;
    for (const PrintItem *item : queue.getItemList())
        cleared += item->m_clearedToPrint ? 1 : 0;
    return cleared;
}

QStringList statuses(const RecordingView *view)
{
    QStringList texts;
    for (const auto &row : view->rows)
        texts << row.second;
    return texts;
}

// When a queue asks for a page, and what it clears for it: a page's worth of the oldest items
// of a continuous queue once the print dialog was confirmed or it prints into a file; whatever
// Print cleared otherwise; nothing while no page's worth waits or nothing is cleared.
TEST(PrintRun, HasWorkToDo)
{
    PrintHome home;
    RecordingDialogs dialogs;
    const struct {
        const char *name;
        bool continuous;
        bool toFile;
        bool dialogConfirmed;
        int waiting;
        bool printPressed;
        bool due;
        int cleared;
        bool paused;
        // Stop pressed after Print (and then Print pressed again).
        bool stopped = false;
        bool printedAgain = false;
    } cases[] = {
        {"continuous, 3 waiting", true, false, true, 3, false, false, 0, true},
        {"continuous, 4 waiting, dialog confirmed", true, false, true, 4, false, true, 4, false},
        {"continuous, 6 waiting: one page's worth", true, false, true, 6, false, true, 4, false},
        {"continuous, 4 waiting, dialog never shown", true, false, false, 4, false, false, 0, true},
        {"continuous into a file, dialog never shown", true, true, false, 4, false, true, 4, false},
        {"continuous, 3 waiting, Print pressed", true, false, true, 3, true, true, 3, true},
        {"continuous, Print pressed, dialog never shown", true, false, false, 3, true, false, 0, true},
        {"not continuous, 6 waiting", false, false, true, 6, false, false, 0, true},
        {"not continuous, Print pressed", false, false, false, 6, true, true, 6, true},
        {"empty", true, true, true, 0, false, false, 0, true},
        {"not continuous, stopped", false, true, false, 6, true, false, 0, true, true},
        {"continuous, 8 waiting, stopped: it clears no next page", true, false, true, 8, true, false, 0, true, true},
        {"not continuous, stopped, Print again", false, true, false, 6, true, true, 6, false, true, true},
        {"continuous, stopped, Print again", true, true, false, 8, true, true, 8, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PrintQueue> queue = gridQueue(QStringLiteral("Run"));
        ASSERT_EQ(queue->imagesPerPage(), 4);
        queue->dialog();
        queue->setContinuousPrinting(c.continuous);
        queue->setOutputToFile(c.toFile);
        queue->setNeedsToShowPrintDialog(!c.dialogConfirmed);
        queueJob(*queue, c.waiting);
        if (c.printPressed)
            queue->hitPrintButton();
        if (c.stopped) {
            queue->setPaused(false);
            queue->stopAfterPage();
        }
        if (c.printedAgain)
            queue->hitPrintButton();
        EXPECT_EQ(queue->stopped(), c.stopped && !c.printedAgain);
        EXPECT_EQ(queue->hasWorkToDo(), c.due);
        EXPECT_EQ(clearedWaiting(*queue), c.cleared);
        EXPECT_EQ(queue->paused(), c.paused);
        EXPECT_EQ(dialogs.view()->controls, !c.due);
        // The oldest items are the ones cleared.
        const QList<PrintItem *> waiting = queue->getItemList();
        for (int k = 0; k < waiting.size(); ++k)
            EXPECT_EQ(waiting[k]->m_clearedToPrint, k < c.cleared) << k;
    }
}

// Ready rows read "Ready to print" while the queue runs and "Batched" while it is paused; rows
// of a later job that Print did not clear read "Paused" either way. Resuming wakes the print
// controller, which the globals list no queue for here.
TEST(PrintRun, RowTextsThroughPauseAndResume)
{
    PrintHome home;
    RecordingDialogs dialogs;
    std::unique_ptr<PrintQueue> queue = gridQueue(QStringLiteral("Rows"));
    queue->dialog();
    queueJob(*queue, 2);
    queue->hitPrintButton();
    queueJob(*queue, 1);
    EXPECT_EQ(statuses(dialogs.view()), (QStringList{"Batched", "Batched", "Batched"}));
    queue->doPause();
    EXPECT_FALSE(queue->paused());
    EXPECT_EQ(statuses(dialogs.view()), (QStringList{"Ready to print", "Ready to print", "Paused"}));
    EXPECT_FALSE(dialogs.view()->printButton);
    queue->doPause();
    EXPECT_TRUE(queue->paused());
    EXPECT_EQ(statuses(dialogs.view()), (QStringList{"Batched", "Batched", "Paused"}));
    EXPECT_TRUE(dialogs.view()->printButton);
    batchtest::waitUntil([] {
        TMMangler::instance().processTasks(ResourceManager::gui(), 20);
        return !PrintControllerAsset::instance()->isActive();
    });
}

// Cancel and Remove leave the page being printed; its page notice removes it, counted, also
// when the queue was paused meanwhile (the page is on paper: left active, its items would be
// printed again by the next page in place of the items waiting).
TEST(PrintRun, CancelRemoveAndThePageOfAPausedQueue)
{
    PrintHome home;
    RecordingDialogs dialogs;
    auto *queue = gridQueue(QStringLiteral("Page")).release();
    globals->addPrintQueue(queue);
    queue->dialog();
    const QList<PrintItem *> items = queueJob(*queue, 7);
    for (int k = 0; k < 4; ++k)
        queue->makeActiveItem(items[k]);

    // Remove with an active and a waiting row selected: the waiting one goes, the active one
    // stays, deselected.
    dialogs.view()->selected = {items[1], items[5]};
    queue->doRemove();
    EXPECT_TRUE(dialogs.view()->selected.isEmpty());
    EXPECT_EQ(queue->activeCount(), 4);
    EXPECT_EQ(queue->waitCount(), 2);

    queue->doCancel();
    EXPECT_EQ(queue->waitCount(), 0);
    EXPECT_EQ(queue->activeCount(), 4);
    EXPECT_EQ(dialogs.view()->rows.size(), 4);

    queue->setPaused(true);
    NotifyPrintQueuePageComplete(true, queue, queue->name()).run();
    EXPECT_EQ(queue->activeCount(), 0);
    EXPECT_EQ(queue->completedCount(), 4);
    EXPECT_TRUE(dialogs.view()->rows.isEmpty());
    batchtest::waitUntil([] {
        TMMangler::instance().processTasks(ResourceManager::gui(), 20);
        return !PrintControllerAsset::instance()->isActive();
    });
}

// A notice reaches the queue it was sent for, under the name it was sent with: a user queue
// named "Print" and the built-in "Print" each take their own, and a queue renamed meanwhile
// takes none.
TEST(PrintRun, NoticesFindTheirOwnQueue)
{
    PrintHome home;
    auto *user = gridQueue(QStringLiteral("Print")).release();
    FilePrintBatch *builtIn = FilePrintBatch::instance();
    globals->addPrintQueue(user);
    globals->addPrintQueue(builtIn);
    builtIn->rebuildPrinter(true);
    for (PrintQueue *queue : {static_cast<PrintQueue *>(user), static_cast<PrintQueue *>(builtIn)}) {
        for (PrintItem *item : queueJob(*queue, 2))
            queue->makeActiveItem(item);
        queue->setPaused(false);
    }

    NotifyPrintQueuePageComplete(true, user, QStringLiteral("Print")).run();
    EXPECT_EQ(user->activeCount(), 0);
    EXPECT_EQ(builtIn->activeCount(), 2);

    user->setName(MString(QStringLiteral("Renamed")));
    for (PrintItem *item : queueJob(*user, 1))
        user->makeActiveItem(item);
    NotifyPrintQueuePageComplete(true, user, QStringLiteral("Print")).run();
    EXPECT_EQ(user->activeCount(), 1);
    EXPECT_EQ(builtIn->activeCount(), 2);

    NotifyPrintQueuePageComplete(true, builtIn, QStringLiteral("Print")).run();
    EXPECT_EQ(builtIn->activeCount(), 0);
    EXPECT_EQ(builtIn->completedCount(), 2);
    globals->removePrintQueue(builtIn);
    batchtest::waitUntil([] {
        TMMangler::instance().processTasks(ResourceManager::gui(), 20);
        return !PrintControllerAsset::instance()->isActive();
    });
}

// A queue printing into a folder that cannot be written: the controller's error reaches the
// user as a warning naming the file, the rows read "batched", nothing is cleared, the queue is
// paused and its button reads "Print".
TEST(PrintRun, UnwritableOutputFolder)
{
    PrintHome home;
    RecordingDialogs dialogs;
    lumoratest::NoticeWatchingPrompter prompter;
    const QString folder = home.path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    lumoratest::LockedFolder locked(folder);
    if (!locked.locked())
        GTEST_SKIP() << "the folder cannot be locked here";
    auto *queue = gridQueue(QStringLiteral("Locked out")).release();
    globals->addPrintQueue(queue);
    queue->dialog();
    const QString file = folder + QStringLiteral("/page.pdf");
    queue->setOutputToFile(true);
    queue->setOutputFileName(file);
    queueJob(*queue, 3);
    printrun::install();
    queue->hitPrintButton();
    queue->doPause();
    EXPECT_TRUE(batchtest::waitUntil([&] {
        TMMangler::instance().processTasks(ResourceManager::gui(), 20);
        return !prompter.warnings().isEmpty() && !PrintControllerAsset::instance()->isActive();
    }));
    EXPECT_EQ(prompter.warnings(),
              QStringList{QStringLiteral("Lumora Pro: A printing error has occurred. Printing cancelled.\nPerhaps you do not have write access to ")
                          + file + u'?'});
    EXPECT_EQ(statuses(dialogs.view()), (QStringList{"batched", "batched", "batched"}));
    EXPECT_EQ(clearedWaiting(*queue), 0);
    EXPECT_TRUE(queue->paused());
    EXPECT_EQ(dialogs.view()->printButtonText, QStringLiteral("Print"));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The warning came once the queue's notice had returned.
    EXPECT_EQ(prompter.insideNotices(), QStringList());
    PrintControllerAsset::notices() = PrintControllerAsset::Notices();
}

// Print dialogs as a script answers them.
class ScriptedPrintDialogs : public PrintDialogs
{
public:
    ScriptedPrintDialogs() : m_previous(PrintDialogs::install(this)) {}
    ~ScriptedPrintDialogs() override { PrintDialogs::install(m_previous); }

    bool askPrinter(QPrinter &printer, QWidget *) override
    {
        ++printerQuestions;
        if (change)
            change(printer);
        return accept;
    }
    QString askOutputFile(const QString &start, QWidget *) override
    {
        fileQuestions << start;
        return file;
    }

    bool accept = true;
    std::function<void(QPrinter &)> change;
    QString file;
    int printerQuestions = 0;
    QStringList fileQuestions;

private:
    PrintDialogs *m_previous;
};

// What the system print dialog changed becomes the queue's and is saved; a cancelled dialog
// changes nothing and keeps asking; printing into a file asks for the file when the queue has
// none, and a cancelled chooser cancels.
TEST(PrintRun, ThePrintDialogAndTheFileChooser)
{
    lumoratest::CupsServer *cups = lumoratest::CupsServer::start();
    if (!cups)
        GTEST_SKIP() << lumoratest::CupsServer::failure().toStdString();
    PrintHome home;
    ScriptedPrintDialogs scripted;
    std::unique_ptr<PrintQueue> queue = gridQueue(QStringLiteral("Dialog"));
    ASSERT_TRUE(queue->needsToShowPrintDialog());

    scripted.accept = false;
    EXPECT_FALSE(queue->doShowPrintDialog());
    EXPECT_TRUE(queue->needsToShowPrintDialog());
    EXPECT_EQ(queue->orientation(), QPageLayout::Portrait);

    scripted.accept = true;
    scripted.change = [](QPrinter &printer) { printer.setPageOrientation(QPageLayout::Landscape); };
    EXPECT_TRUE(queue->doShowPrintDialog());
    EXPECT_FALSE(queue->needsToShowPrintDialog());
    EXPECT_EQ(queue->orientation(), QPageLayout::Landscape);
    EXPECT_FALSE(queue->outputToFile());
    PrintQueue reread(MString(QStringLiteral("Dialog")));
    ASSERT_TRUE(PrintQueue::loadQueue(queue->queueFilePath(), &reread));
    EXPECT_EQ(reread.orientation(), QPageLayout::Landscape);

    // Into a file the queue has no name for: the chooser is asked; cancelled, so is the dialog.
    scripted.change = [&](QPrinter &printer) { printer.setOutputFileName(home.path(QStringLiteral("dialog.pdf"))); };
    EXPECT_FALSE(queue->doShowPrintDialog());
    EXPECT_EQ(scripted.fileQuestions, QStringList{QString()});
    EXPECT_FALSE(queue->outputToFile());
    scripted.file = home.path(QStringLiteral("chosen.pdf"));
    EXPECT_TRUE(queue->doShowPrintDialog());
    EXPECT_TRUE(queue->outputToFile());
    EXPECT_EQ(queue->outputFileName(), scripted.file);
    EXPECT_TRUE(queue->printer()->outputFileName().isEmpty());

    // Forced on a queue printing into a file: no dialog unless a continuous queue needs it.
    const int asked = scripted.printerQuestions;
    EXPECT_TRUE(queue->showPrintDialog(true));
    EXPECT_EQ(scripted.printerQuestions, asked);
}

// Without a printer the user is told to configure one, and nothing is asked.
TEST(PrintRun, NoPrinterAvailable)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this process sees printers";
    PrintHome home;
    ScriptedPrintDialogs scripted;
    lumoratest::ScriptedPrompter prompter;
    std::unique_ptr<PrintQueue> queue = gridQueue(QStringLiteral("Nowhere"));
    EXPECT_FALSE(queue->doShowPrintDialog());
    EXPECT_EQ(prompter.informationBoxes(), QStringList{QStringLiteral("No Printer Available: You must configure a printer. []")});
    EXPECT_EQ(scripted.printerQuestions, 0);
}

// Qt writes no PostScript: a stored ".ps" name prints as a PDF of the same name with ".pdf".
TEST(PrintRun, APostScriptNamePrintsAsPdf)
{
    PrintHome home;
    std::unique_ptr<PrintQueue> queue = gridQueue(QStringLiteral("Old"));
    queue->setOutputFileName(home.path(QStringLiteral("proof.PS")));
    lumoratest::MessageCapture log;
    queue->enablePrintingToFile(true);
    EXPECT_EQ(queue->printer()->outputFileName(), home.path(QStringLiteral("proof.pdf")));
    EXPECT_EQ(queue->printer()->outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(queue->outputFileName(), home.path(QStringLiteral("proof.PS")));
    EXPECT_TRUE(log.contains(QStringLiteral("Print queue Old: no PostScript is written; printing ") + home.path(QStringLiteral("proof.PS"))
                             + QStringLiteral(" as ") + home.path(QStringLiteral("proof.pdf"))));
}

} // namespace
