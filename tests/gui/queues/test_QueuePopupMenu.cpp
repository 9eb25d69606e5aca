#include "QueuePopupMenu.h"

#include "BatchQueueDialog.h"
#include "FileExportBatch.h"
#include "CopySetHotkeys.h"
#include "HotkeyDialog.h"
#include "ModalAnswer.h"
#include "PrintDialogs.h"
#include "PrintItem.h"
#include "PrintQueue.h"
#include "QueueModel.h"
#include "QueueSendingBrowser.h"
#include "QueueViewTestSupport.h"

#include <QPrinterInfo>
#include <QSettings>
#include <QTest>

using queuestest::QueueViewTest;

namespace {

// The print kind of table as the menus see it: type 2, with no print pages yet.
class PrintKindView : public QueueTableView
{
public:
    void dropped(Queue *, QDropEvent *) override {}
    int type() const override { return 2; }
    bool lists(Queue *) const override { return true; }
    void openDialog(Queue *) override {}
    MUndoCommand *makeDeleteCommand(const QString &) override { return nullptr; }
    bool offers(const QString &key) const override { return key != QLatin1String("NewQueue"); }
    void openDialog(const QModelIndex &) override {}
    void doNew() override {}
    void doDupe(Queue *) override {}
    void doRename(Queue *, int, const QString &) override {}

protected:
    void handleItemAdded(Queue *) override {}
    void handleItemRemoved(Queue *) override {}
    void handleItemUpdated(Queue *) override {}
};

// The menu's entries in order, each as "text" or "-text" when disabled, sub-menus as
// "text>[...]".
QString entries(const QMenu &menu)
{
    QStringList shown;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            shown << QStringLiteral("|");
            continue;
        }
        QString text = (action->isEnabled() ? QString() : QStringLiteral("-")) + action->text();
        if (action->menu())
            text += QStringLiteral(">[") + entries(*action->menu()) + u']';
        shown << text;
    }
    return shown.join(u' ');
}

// A settings dialog that accepts and changes nothing.
class AcceptingDialog : public BatchSettingsDialog
{
public:
    void setConfig(const BatchQueue &) override {}
    void saveConfig(BatchQueue &) override {}
    int exec() override { return 1; }
};

// A copy set holding Ctrl+5.
class OneCopySet : public CopySetHotkeys
{
public:
    bool hotkeyInUse(const QKeySequence &key, QString &userName) override
    {
        userName = copySetNameForHotkey(key);
        return !userName.isEmpty();
    }
    QString copySetNameForHotkey(const QKeySequence &key) override
    {
        return key == QKeySequence(QStringLiteral("Ctrl+5")) ? QStringLiteral("CopySet|Trip") : QString();
    }
    void setHotkeyForCopySet(const QString &, const QKeySequence &) override {}
};

} // namespace

// The row menu's entries and their states by the kind and the queue's needs; Shift offers the
// folder without subfolders. Entries whose work the program lacks are greyed as not available.
TEST_F(QueueViewTest, RowMenuEntriesByKind)
{
    makeView({QStringLiteral("Plain"), QStringLiteral("Asks")});
    BatchQueue *plain = queue(QStringLiteral("Plain"));
    BatchQueue *asks = queue(QStringLiteral("Asks"));
    asks->m_dstDirMode = BatchQueue::AskFolder;
    asks->outputs().first()->m_rename = QStringLiteral("[jobseq]");
    QueuePopupMenu *menu = m_view->queuePopupMenu();

    const QString rest = QStringLiteral("| -New... Duplicate Delete Rename Set shortcut...");
    menu->setItem(plain);
    menu->updateMenu();
    EXPECT_EQ(entries(*menu), QStringLiteral("-Settings... Process a folder (include subfolders)... Run "
                                             "-Job Name>[Set... Clear] -Destination Folder>[Set... Clear] ")
                                      + rest);
    EXPECT_EQ(menu->entry(QStringLiteral("Settings"))->toolTip(), QueuePopupMenu::notAvailableText());
    menu->setItem(asks);
    menu->updateMenu();
    EXPECT_EQ(entries(*menu), QStringLiteral("-Settings... Process a folder (include subfolders)... Run "
                                             "Job Name>[Set... Clear] Destination Folder>[Set... Clear] ")
                                      + rest);
    EXPECT_TRUE(menu->entry(QStringLiteral("ProcessFolder"))->data().toBool());

    // With the settings dialog installed, Settings and New work.
    BatchQueueDialog::setDialogMaker([](QWidget *) { return std::make_unique<AcceptingDialog>(); });
    QTest::keyPress(m_view, Qt::Key_Shift);
    menu->updateMenu();
    QTest::keyRelease(m_view, Qt::Key_Shift);
    BatchQueueDialog::setDialogMaker({});
    const bool shiftSeen = !menu->entry(QStringLiteral("ProcessFolder"))->data().toBool();
    if (shiftSeen) {
        EXPECT_EQ(menu->entry(QStringLiteral("ProcessFolder"))->text(), QStringLiteral("Process a folder (no subfolders)..."));
    }
    EXPECT_TRUE(menu->entry(QStringLiteral("NewQueue"))->isEnabled());
    EXPECT_TRUE(menu->entry(QStringLiteral("Settings"))->isEnabled());
    EXPECT_NE(menu->entry(QStringLiteral("Settings"))->toolTip(), QueuePopupMenu::notAvailableText());

    menu->setItem(nullptr);
    menu->updateMenu();
    for (const char *key : {"Settings", "ProcessFolder", "Start", "DupQueue", "DelQueue", "RenQueue", "Hotkey"})
        EXPECT_FALSE(menu->entry(QLatin1String(key))->isEnabled()) << key;
    EXPECT_FALSE(menu->jobNameMenu()->isEnabled());

    // The print kind: no job or destination entries; "Print" once paused, enabled only with a
    // printer and something to print.
    PrintKindView printView;
    printView.initialize();
    PrintQueue print(MString("Proofs"));
    print.setPaused(true);
    QueuePopupMenu *printMenu = printView.queuePopupMenu();
    printMenu->setItem(&print);
    printMenu->updateMenu();
    EXPECT_EQ(entries(*printMenu), QStringLiteral("Settings... Process a folder (include subfolders)... -Print | "
                                                  "-New... Duplicate Delete Rename Set shortcut..."));
    print.setPaused(false);
    printMenu->updateMenu();
    EXPECT_FALSE(printMenu->entry(QStringLiteral("Start"))->isEnabled());
    EXPECT_EQ(printMenu->entry(QStringLiteral("Start"))->text(), QStringLiteral("Print"));
    printView.queueUberPopupMenu()->updateMenu();
    EXPECT_FALSE(printView.queueUberPopupMenu()->newEntry()->isEnabled());
    EXPECT_EQ(printView.queueUberPopupMenu()->newEntry()->toolTip(), QueuePopupMenu::notAvailableText());
}

// Print on a print queue: a running one without items is left alone, one with items stops; one
// printing to a printer asks the print
// dialog first and stays paused, nothing cleared, when there is no printer or the dialog is
// cancelled. (What Print then does, clearing and resuming, is the print run's own test.)
TEST_F(QueueViewTest, PrintEntryAsksBeforeItStartsAPrintQueue)
{
    makeView({});
    PrintKindView printView;
    printView.initialize();
    QueuePopupMenu *menu = printView.queuePopupMenu();

    PrintQueue running(MString("Contact sheets"));
    running.setOutputToFile(true);
    running.setPartialPages(false);
    running.setPaused(false);
    menu->setItem(&running);
    menu->doStart();
    EXPECT_FALSE(running.paused());
    EXPECT_FALSE(running.partialPages());

    // A running queue with items offers Stop, which ends the run after its page; stopping, it
    // offers nothing more until the run has ended.
    PrintQueue printing(MString("Long run"));
    printing.setOutputToFile(true);
    for (int k = 0; k < 3; ++k)
        printing.queueItem(new PrintItem(MString(QStringLiteral("p%1").arg(k)), DbID(), HID(), 0));
    printing.hitPrintButton();
    printing.setPaused(false);
    menu->setItem(&printing);
    menu->updateMenu();
    EXPECT_EQ(menu->entry(QStringLiteral("Start"))->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(menu->entry(QStringLiteral("Start"))->isEnabled());
    menu->doStart();
    EXPECT_TRUE(printing.stopped());
    EXPECT_EQ(printing.clearedToPrintCount(), 0);
    EXPECT_EQ(printing.waitCount(), 3);
    menu->updateMenu();
    EXPECT_FALSE(menu->entry(QStringLiteral("Start"))->isEnabled());
    printing.hasWorkToDo();
    menu->updateMenu();
    EXPECT_EQ(menu->entry(QStringLiteral("Start"))->text(), QStringLiteral("Print"));
    menu->setItem(nullptr);

    class CancellingDialogs : public PrintDialogs
    {
    public:
        bool askPrinter(QPrinter &, QWidget *) override
        {
            ++asked;
            return false;
        }
        int asked = 0;
    } dialogs;
    PrintDialogs *before = PrintDialogs::install(&dialogs);
    PrintQueue toPrinter(MString("Proofs"));
    toPrinter.setOutputToFile(false);
    toPrinter.setPartialPages(false);
    toPrinter.setPaused(true);
    menu->setItem(&toPrinter);
    menu->doStart();
    PrintDialogs::install(before);
    EXPECT_TRUE(toPrinter.paused());
    EXPECT_FALSE(toPrinter.partialPages());
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        EXPECT_EQ(dialogs.asked, 0);
        EXPECT_EQ(m_home->prompter.informationBoxes(), QStringList{"No Printer Available: You must configure a printer. []"});
    } else {
        EXPECT_EQ(dialogs.asked, 1);
    }
    menu->setItem(nullptr);
}

// The job name is set through the prompt into the settings (the reset restarting its counter at
// 1) and cleared from the queue; the destination likewise. A cancelled prompt stores nothing.
TEST_F(QueueViewTest, JobNameAndDestinationEntries)
{
    makeView({QStringLiteral("Web")});
    BatchQueue *web = queue(QStringLiteral("Web"));
    QueuePopupMenu *menu = m_view->queuePopupMenu();
    menu->setItem(web);
    QSettings &settings = *globals->appSettings();

    menu->doSetJob();
    EXPECT_EQ(m_home->jobQuestions, QStringList{"jobname 0"});
    EXPECT_FALSE(settings.contains(QStringLiteral("/Dialogs/JobNamePrompt/jobName")));
    m_home->jobAnswers = {BatchQueueing::JobNameAnswer{QStringLiteral("Wedding"), true}};
    menu->doSetJob();
    EXPECT_EQ(settings.value(QStringLiteral("/Dialogs/JobNamePrompt/jobName")).toString(), QStringLiteral("Wedding"));
    EXPECT_TRUE(settings.value(QStringLiteral("/Dialogs/JobNamePrompt/ResetJobSeq")).toBool());
    Rename &renamer = *globals->getRenamer();
    renamer.sessionStart(false);
    EXPECT_EQ(renamer.hash().value(QStringLiteral("job:Wedding")), 1);
    renamer.sessionEnd();
    EXPECT_TRUE(web->lastJobName().isNull()) << "the queue itself keeps no name from the entry";

    web->setLastJobName(QStringLiteral("Old"));
    menu->doClearJob();
    EXPECT_TRUE(web->lastJobName().isNull());

    web->setDstDir(MString("/configured"));
    m_home->prompter.scriptFolder(QStringLiteral("/chosen"));
    menu->doSetDir();
    EXPECT_EQ(web->lastDstDir(), QStringLiteral("/chosen"));
    menu->doSetDir();
    EXPECT_EQ(web->lastDstDir(), QStringLiteral("/chosen"));
    EXPECT_EQ(m_home->prompter.folderQuestions(),
              (QStringList{"Select a destination: /configured", "Select a destination: /configured"}));
    menu->doClearDir();
    EXPECT_TRUE(web->lastDstDir().isNull());
}

// A hot key that another holder has is refused with a box and leaves the queue without a key; a
// free one is bound and written.
TEST_F(QueueViewTest, HotKeyEntry)
{
    makeView({QStringLiteral("Web"), QStringLiteral("Print")});
    BatchQueue *web = queue(QStringLiteral("Web"));
    BatchQueue *print = queue(QStringLiteral("Print"));
    ASSERT_TRUE(m_window->setQueueHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+P")), print, false));
    QueuePopupMenu *menu = m_view->queuePopupMenu();
    menu->setItem(web);
    // The menu's Hot Key... entry, the key pressed in the dialog it opens.
    const auto press = [menu](const QKeySequence &key) {
        const lumoratest::ModalAnswer<HotkeyDialog> answer([key](HotkeyDialog *dialog) {
            const QKeyCombination combination = key[0];
            QTest::keyPress(dialog, combination.key(), combination.keyboardModifiers());
            QTest::keyRelease(dialog, combination.key(), combination.keyboardModifiers());
            dialog->accept();
        });
        menu->doHotKey();
        EXPECT_TRUE(answer.answered());
    };
    press(QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    EXPECT_EQ(web->m_hotkey, QKeySequence(QStringLiteral("Ctrl+Alt+W")));
    BatchQueue stored(MString("stored"));
    ASSERT_TRUE(BatchQueue::loadQueue(web->queueFilePath(), &stored));
    EXPECT_EQ(stored.m_hotkey, QKeySequence(QStringLiteral("Ctrl+Alt+W")));

    OneCopySet copySets;
    MarletMainWindow::setCopySetHotkeys(&copySets);
    press(QKeySequence(QStringLiteral("Ctrl+5")));
    MarletMainWindow::setCopySetHotkeys(nullptr);
    EXPECT_TRUE(web->m_hotkey.isEmpty());
    ASSERT_EQ(m_home->prompter.informationBoxes().size(), 1);
    EXPECT_TRUE(m_home->prompter.informationBoxes().first().endsWith(QStringLiteral("[hotkeyInUse]")))
            << m_home->prompter.informationBoxes().first().toStdString();
}

// Delete is refused while the queue holds items, asks first otherwise, and takes the queue, its
// file and its key; undo brings all three back, the key written to the file again.
TEST_F(QueueViewTest, DeleteAndUndo)
{
    makeView({QStringLiteral("Web"), QStringLiteral("Print")});
    BatchQueue *web = queue(QStringLiteral("Web"));
    const QKeySequence key(QStringLiteral("Ctrl+Alt+W"));
    ASSERT_TRUE(m_window->setQueueHotkey(key, web, false));
    const QString file = web->queueFilePath();
    QueuePopupMenu *menu = m_view->queuePopupMenu();
    menu->setItem(web);

    BatchQueueing::staticQueueItems(queuestest::hids({4}), web, false);
    menu->doDelete();
    EXPECT_EQ(m_home->prompter.informations(),
              QStringList{"Lumora Pro: The batch could not be deleted because it contains items."});
    EXPECT_TRUE(m_home->prompter.questionsAsked().isEmpty());
    queuestest::QueueingHome::take(*web);

    m_home->prompter.scriptQuestion(false);
    menu->doDelete();
    EXPECT_EQ(m_home->prompter.questionsAsked(),
              QStringList{"Confirm delete: Are you sure you want to delete this batch?"});
    EXPECT_EQ(web->m_hotkey, key) << "a cancelled delete keeps the key";
    EXPECT_TRUE(QFile::exists(file));

    m_home->prompter.scriptQuestion(true);
    menu->doDelete();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(queuetest::QueueHome::listedNames(), QStringList{"Print"});
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Delete batch 'Web'"));
    EXPECT_EQ(m_view->queueModel()->rowCount(), 1) << "the view follows the notifier";

    Commander::the()->undo();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(queuetest::QueueHome::listedNames(), (QStringList{"Print", "Web"}));
    BatchQueue stored(MString("stored"));
    ASSERT_TRUE(BatchQueue::loadQueue(file, &stored));
    EXPECT_EQ(stored.m_hotkey, key);
    EXPECT_EQ(m_view->queueModel()->rowCount(), 2);
    EXPECT_EQ(m_view->queueModel()->data(m_view->queueModel()->index(1, 0)).toString(), QStringLiteral("Ctrl+Alt+W"));
    Commander::the()->redo();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(m_view->queueModel()->rowCount(), 1);
    Commander::the()->clear();
}

// Run queues the browser's selection; the folder entry sends the queue's fixed folder or the one
// chosen (from the last browser folder, else the queue's), with subfolders unless the entry says
// otherwise; a cancelled chooser or a missing folder starts nothing.
TEST_F(QueueViewTest, RunAndFolderEntries)
{
    makeView({QStringLiteral("Web")});
    mainwindowtest::QueueSendingBrowser browser;
    m_window->setUberWindow(&browser);
    globals->setTopWindow(&browser);
    BatchQueue *web = queue(QStringLiteral("Web"));
    QueuePopupMenu *menu = m_view->queuePopupMenu();
    menu->setItem(web);
    menu->updateMenu();
    const QString card = m_home->m_home.path(QStringLiteral("card"));
    QDir().mkpath(card);

    menu->entry(QStringLiteral("Start"))->trigger();
    web->m_srcDirMode = BatchQueue::FixedFolder;
    web->setSrcDir(MString(card));
    QAction *folder = menu->entry(QStringLiteral("ProcessFolder"));
    folder->trigger();
    folder->setData(false);
    folder->trigger();
    web->setSrcDir(MString(card + QStringLiteral("/gone")));
    folder->trigger();
    web->m_srcDirMode = BatchQueue::AskFolder;
    web->setSrcDir(MString("/queue/source"));
    folder->setData(true);
    folder->trigger();
    globals->appSettings()->setValue(QStringLiteral("/Browser/lastselectedpath"), QStringLiteral("/last/browsed"));
    m_home->prompter.scriptFolder(card);
    folder->trigger();

    EXPECT_EQ(browser.calls, (QStringList{QStringLiteral("batch Web"), QStringLiteral("batch Web %1 1").arg(card),
                                          QStringLiteral("batch Web %1 0").arg(card), QStringLiteral("batch Web %1 1").arg(card)}));
    EXPECT_EQ(m_home->prompter.informations(),
              (QStringList{"Lumora Pro: The batch was not started", "Lumora Pro: The batch was not started"}));
    EXPECT_EQ(m_home->prompter.folderQuestions(),
              (QStringList{"Select a source folder: /queue/source", "Select a source folder: /last/browsed"}));
    m_window->setUberWindow(nullptr);
    globals->setTopWindow(nullptr);
}
