/*
 * Builds the context menu of a queue table and carries out its entries on the queue in m_queue,
 * for batch and print queues alike. initMenu() creates the actions under string keys, and
 * updateMenu() sets their texts and enabled states from the queue's present state, so it has to
 * run before the menu is shown. Its last step greys whatever the table's offers() refuses.
 * Deletion is wrapped in a command of its own that also handles the hot key. QueueUberPopupMenu is
 * a smaller menu for a queue table, with New... at its top.
 */
#include "QueuePopupMenu.h"

#include "BatchQueue.h"
#include "BatchQueueing.h"
#include "BrowserWindow.h"
#include "Commander.h"
#include "Globals.h"
#include "HotkeyDialog.h"
#include "LumoraStyle.h"
#include "MUndoCommand.h"
#include "MarletMainWindow.h"
#include "PrintQueue.h"
#include "Prompter.h"
#include "QueueNotifier.h"
#include "QueueTableView.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QSettings>

#include <utility>

namespace {

// One remembered answer serves all queues: the name and the reset choice to offer next time.
const QString kJobNameKey = QStringLiteral("/Dialogs/JobNamePrompt/jobName");
const QString kResetKey = QStringLiteral("/Dialogs/JobNamePrompt/ResetJobSeq");

MarletMainWindow *mainWindow()
{
    // Callers must expect null, as there is no main window without globals.
    return globals ? globals->getMainWindow() : nullptr;
}

BrowserWindow *browserWindow()
{
    MarletMainWindow *window = mainWindow();
    // Null as well when the main window's uberWindow() is not a BrowserWindow.
    return window ? dynamic_cast<BrowserWindow *>(window->uberWindow()) : nullptr;
}

// The queue listed with that file, or null.
Queue *queueOfFile(bool batch, const QString &file)
{
    // Queues are looked up by file because a pointer from before a deletion may not be valid after
    // its undo, while the file path still identifies the queue.
    if (!globals)
        return nullptr;
    const QList<RegisteredQueue *> listed = batch ? globals->getBatchList() : globals->getPrintList();
    for (RegisteredQueue *entry : listed) {
        if (batch) {
            auto *queue = dynamic_cast<BatchQueue *>(entry);
            // Excluded batch queues are passed over even if their file matches.
            if (queue && !BatchQueue::isExcluded(queue) && queue->queueFilePath() == file)
                return queue;
        } else if (auto *queue = dynamic_cast<PrintQueue *>(entry); queue && queue->queueFilePath() == file) {
            return queue;
        }
    }
    return nullptr;
}

// Deleting a queue with its hot key: the key is taken off before the queue goes, and an undo that
// brings the queue back gives it its key again (and writes it to the queue's file).
class DeleteQueueWithKeyCommand : public MUndoCommand
{
public:
    // Takes ownership of a deletion that has already been carried out, and whose hot key
    // doDelete() has already taken off.
    DeleteQueueWithKeyCommand(const QString &text, bool batch, const QString &file, const QKeySequence &key,
                              std::unique_ptr<MUndoCommand> deletion)
        : MUndoCommand(text), m_batch(batch), m_file(file), m_key(key), m_child(std::move(deletion))
    {
    }

    bool redo() override
    {
        // The first redo follows the original deletion, so there is no queue left to take a key
        // from. A later redo comes after an undo and must drop the key before the child deletes
        // the queue, since queueOfFile() could not find it afterwards.
        if (!std::exchange(m_firstRedo, false))
            dropKey();
        return m_child->redo();
    }
    bool undo() override
    {
        // The key is given back only after the queue itself is back; if that fails, the key is
        // left alone.
        if (!m_child->undo())
            return false;
        MarletMainWindow *window = mainWindow();
        Queue *queue = queueOfFile(m_batch, m_file);
        // A queue that had no key is left as the child restored it.
        if (window && queue && !m_key.isEmpty())
            window->setQueueHotkey(m_key, queue, true);
        return true;
    }
private:
    void dropKey()
    {
        MarletMainWindow *window = mainWindow();
        // The empty sequence is what takes a key off.
        if (Queue *queue = queueOfFile(m_batch, m_file); window && queue)
            window->setQueueHotkey(QKeySequence(), queue, false);
    }

    bool m_batch;
    QString m_file;
    // The key as it was just before the deletion; empty if the queue had none.
    QKeySequence m_key;
    // The command that really deletes the queue and brings it back.
    std::unique_ptr<MUndoCommand> m_child;
    bool m_firstRedo = true;
};

} // namespace

// The name becomes the menu's title. A parent that is not a QueueTableView leaves m_parent null,
// which the methods test for where asserts are compiled out.
QueuePopupMenu::QueuePopupMenu(QWidget *parent, const char *name)
    : QMenu(name ? QString::fromLatin1(name) : QString(), parent), m_parent(qobject_cast<QueueTableView *>(parent))
{
    Q_ASSERT_X(m_parent, "QueuePopupMenu", "m_parent");
    LumoraStyle::Style::instance()->applyTo(this);
}

QString QueuePopupMenu::notAvailableText()
{
    // Also serves as a marker: updateMenu() recognises a tooltip it set itself by comparing it
    // with this text.
    return tr("Not available yet in this version.");
}

QAction *QueuePopupMenu::addEntry(QMenu *menu, const QString &key, const QString &text, void (QueuePopupMenu::*slot)())
{
    QAction *action = menu->addAction(text);
    // A null slot leaves the connecting to the caller, as for New....
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    // Keys must be unique, because entries are found again by key and a repeated one would replace
    // the earlier action.
    m_entries.insert(key, action);
    return action;
}

bool QueuePopupMenu::isBatch() const
{
    // Type 1 stands for the batch table; PrintQueueTableView answers 2.
    return m_parent && m_parent->type() == 1;
}

void QueuePopupMenu::initMenu()
{
    if (!m_parent)
        return;
    const bool batch = isBatch();
    addEntry(this, QStringLiteral("Settings"), tr("Settings..."), &QueuePopupMenu::doShow)
            ->setStatusTip(tr("Change the batch settings"));
    QAction *folder = addEntry(this, QStringLiteral("ProcessFolder"), tr("Process a folder (include subfolders)..."),
                               &QueuePopupMenu::doFolder);
    folder->setStatusTip(tr("Send every item in a folder and all its subfolders to this batch."));
    // True means subfolders are included. updateMenu() changes this value and doFolder() reads it
    // from the action that was triggered.
    folder->setData(true);
    QAction *start = addEntry(this, QStringLiteral("Start"), tr("Start"), &QueuePopupMenu::doStart);
    if (batch) {
        // The key stays "Start" for both kinds; only the text differs.
        start->setText(tr("Run"));
        m_jobMenu = addMenu(tr("Job Name"));
        addEntry(m_jobMenu, QStringLiteral("JobSet"), tr("Set..."), &QueuePopupMenu::doSetJob)
                ->setStatusTip(tr("Set the job name for this queue"));
        addEntry(m_jobMenu, QStringLiteral("JobClear"), tr("Clear"), &QueuePopupMenu::doClearJob)
                ->setStatusTip(tr("Clear the job name so that you will be prompted for it again."));
        m_destMenu = addMenu(tr("Destination Folder"));
        addEntry(m_destMenu, QStringLiteral("DestSet"), tr("Set..."), &QueuePopupMenu::doSetDir)
                ->setToolTip(tr("Set the destination folder for this queue."));
        addEntry(m_destMenu, QStringLiteral("DestClear"), tr("Clear"), &QueuePopupMenu::doClearDir)
                ->setStatusTip(tr("Clear the destination so that you will be prompted for it again."));
        // QMenu hides its actions' tooltips by default, and the setting is per menu, so each
        // submenu needs it as well as the main one.
        m_jobMenu->setToolTipsVisible(true);
        m_destMenu->setToolTipsVisible(true);
    }
    addSeparator();
    QAction *created = addEntry(this, QStringLiteral("NewQueue"), tr("New..."), nullptr);
    // Connected straight to the table, because a new queue can be made without one in m_queue.
    connect(created, &QAction::triggered, m_parent, &QueueTableView::doNew);
    addEntry(this, QStringLiteral("DupQueue"), tr("Duplicate"), &QueuePopupMenu::doDupe);
    addEntry(this, QStringLiteral("DelQueue"), tr("Delete"), &QueuePopupMenu::doDelete);
    addEntry(this, QStringLiteral("RenQueue"), tr("Rename"), &QueuePopupMenu::doRename);
    addEntry(this, QStringLiteral("Hotkey"), tr("Set shortcut..."), &QueuePopupMenu::doHotKey);
    setToolTipsVisible(true);
}

void QueuePopupMenu::updateMenu()
{
    const bool present = m_queue != nullptr;
    for (const char *key : {"Settings", "RenQueue", "DelQueue", "DupQueue", "Hotkey", "ProcessFolder", "Start", "NewQueue"}) {
        // First pass: without a queue only New... stays enabled. The steps below refine this.
        if (QAction *action = entry(QLatin1String(key)))
            action->setEnabled(present || QLatin1String(key) == QLatin1String("NewQueue"));
    }
    auto *batch = dynamic_cast<BatchQueue *>(m_queue);
    if (isBatch() && m_jobMenu && m_destMenu) {
        // A submenu opens only for a batch queue that asks for that setting; for others there is
        // nothing to set or clear.
        m_jobMenu->setEnabled(present && batch && batch->needsJobName());
        m_destMenu->setEnabled(present && batch && batch->needsDstDir());
    }
    if (present) {
        QAction *folder = entry(QStringLiteral("ProcessFolder"));
        // Asks for the keys held right now instead of those of the last event handled. The choice
        // is fixed here, so pressing Shift later, with the menu already open, changes nothing.
        const bool shift = QApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
        // Data and text change together, so the entry does what it says: with Shift held the data
        // is false and the text says "no subfolders".
        folder->setData(!shift);
        folder->setText(shift ? tr("Process a folder (no subfolders)...") : tr("Process a folder (include subfolders)..."));
        if (!isBatch()) {
            auto *print = dynamic_cast<PrintQueue *>(m_queue);
            QAction *start = entry(QStringLiteral("Start"));
            // A running queue offers to stop after the page being printed.
            const bool running = print && !print->paused() && print->totalCount() > 0;
            if (running) {
                start->setText(tr("Stop"));
                start->setStatusTip(tr("Stop printing after the page being printed; the rest stays queued"));
                // Once a stop has been asked for, the entry greys so that it is not asked for
                // twice.
                start->setEnabled(!print->stopped());
            } else {
                if (print && print->paused())
                    start->setText(tr("Print"));
                start->setStatusTip(QString());
                // Starting needs a paused queue that has a printer and is runnable; doStart() also
                // acts only on a paused queue here.
                start->setEnabled(print && print->printer() && print->paused() && print->isRunnable());
            }
        }
    }
    // What the program cannot do yet is greyed and says so.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        // This pass comes last so that nothing above can enable an entry the table does not offer.
        const bool offered = m_parent && m_parent->offers(it.key());
        if (!offered) {
            it.value()->setEnabled(false);
            it.value()->setToolTip(notAvailableText());
        } else if (it.value()->toolTip() == notAvailableText()) {
            // Only the "not available" text is cleared; tooltips set in initMenu(), such as that
            // of "DestSet", stay.
            it.value()->setToolTip(QString());
        }
    }
}

void QueuePopupMenu::doShow()
{
    if (m_parent)
        m_parent->openDialog(m_queue);
}

void QueuePopupMenu::doBatchSettings()
{
    doShow();
}

void QueuePopupMenu::doStart()
{
    if (!m_queue)
        return;
    if (isBatch()) {
        // A batch queue is run by the browser window, so without one, or without a top window,
        // nothing happens.
        BrowserWindow *browser = globals && globals->getTopWindow() ? browserWindow() : nullptr;
        if (auto *batch = dynamic_cast<BatchQueue *>(m_queue); browser && batch)
            browser->batchSelected(batch);
        return;
    }
    auto *print = dynamic_cast<PrintQueue *>(m_queue);
    // The same test as in updateMenu(), so a click on "Stop" stops and a click on "Print" prints.
    if (print && !print->paused() && print->totalCount() > 0) {
        print->stopAfterPage();
        // Sent after the stop request, so that listeners see the queue's new state.
        QueueNotifier::staticItemUpdated(print);
        return;
    }
    // If the dialog returns false the queue stays paused and nothing is printed.
    if (print && print->paused() && print->showPrintDialog(true)) {
        print->hitPrintButton();
        print->doPause();
    }
}

void QueuePopupMenu::doClear()
{
    if (!m_queue)
        return;
    // Batch and print queues are tried in turn, since doCancel() is called through the concrete
    // type.
    if (auto *batch = dynamic_cast<BatchQueue *>(m_queue))
        batch->doCancel();
    else if (auto *print = dynamic_cast<PrintQueue *>(m_queue))
        print->doCancel();
}

void QueuePopupMenu::doFolder()
{
    if (!m_queue)
        return;
    bool subfolders = true;
    // Called directly instead of by an action there is no sender, and subfolders are included.
    if (auto *action = qobject_cast<QAction *>(sender()))
        subfolders = action->data().toBool();
    QSettings *store = globals ? globals->appSettings() : nullptr;
    const QString lastPath = QStringLiteral("/Browser/lastselectedpath");
    const QString title = QStringLiteral("Lumora Pro");
    QString folder;
    auto *batch = dynamic_cast<BatchQueue *>(m_queue);
    // Print queues always ask for a folder. A batch queue asks only if it needs one, so when no
    // question is asked, batch is known to be non-null.
    const bool ask = !isBatch() || !batch || batch->needsSrcDir();
    if (ask) {
        const QString fallback = isBatch() && batch ? batch->srcDir().qstring()
                                                    : (globals ? globals->getDBHome().qstring() : QString());
        // The last folder picked wins; the queue's own source folder, or the database home for a
        // print queue, is used only when none is stored.
        const QString start = store ? store->value(lastPath, fallback).toString() : fallback;
        folder = Prompter::current()->askExistingFolder(tr("Select a source folder"), start, mainWindow());
        if (folder.isEmpty()) {
            Prompter::current()->tellInformation(title, tr("The batch was not started"));
            return;
        }
    } else {
        folder = batch->srcDir().qstring();
    }
    // Also catches a batch queue's preset source folder that no longer exists.
    if (!QDir(folder).exists()) {
        Prompter::current()->tellInformation(title, tr("The batch was not started"));
        return;
    }
    BrowserWindow *browser = browserWindow();
    if (!browser)
        return;
    // Bit value 1 asks for subfolders, 0 for the folder alone.
    const int flags = subfolders ? 1 : 0;
    if (isBatch())
        browser->sendFolderToBatchQueue(folder, batch, flags);
    else
        browser->sendFolderToPrintQueue(folder, m_queue, flags);
}

void QueuePopupMenu::doSetJob()
{
    if (!m_queue)
        return;
    QSettings *store = globals ? globals->appSettings() : nullptr;
    // "jobname" is offered until an answer has been stored, and also when there is no settings
    // store.
    const QString offered = store ? store->value(kJobNameKey, QStringLiteral("jobname")).toString() : QStringLiteral("jobname");
    const bool reset = store ? store->value(kResetKey, false).toBool() : false;
    const std::optional<BatchQueueing::JobNameAnswer> answer = BatchQueueing::askJobName(offered, reset);
    // No value means the prompt was cancelled: no sequence is reset and the remembered answer
    // stays.
    if (!answer) {
        qDebug().noquote() << QStringLiteral("Setting job name cancelled for ") + m_queue->name();
        return;
    }
    if (answer->reset)
        BatchQueueing::resetJobSequence(answer->name);
    if (store) {
        // Name and reset choice are stored together, so the next prompt opens with this answer.
        store->setValue(kJobNameKey, answer->name);
        store->setValue(kResetKey, answer->reset);
    }
}

void QueuePopupMenu::doClearJob()
{
    // The cast of a null m_queue gives null, so no separate test is needed.
    if (auto *batch = dynamic_cast<BatchQueue *>(m_queue))
        batch->setLastJobName(QString());
}

void QueuePopupMenu::doSetDir()
{
    auto *batch = dynamic_cast<BatchQueue *>(m_queue);
    if (!batch)
        return;
    const QString folder = Prompter::current()->askExistingFolder(tr("Select a destination"), batch->dstDir().qstring(),
                                                                  mainWindow());
    // An empty answer means the choice was cancelled, and the old destination is kept.
    if (!folder.isEmpty())
        batch->setLastDstDir(folder);
}

void QueuePopupMenu::doClearDir()
{
    if (auto *batch = dynamic_cast<BatchQueue *>(m_queue))
        batch->setLastDstDir(QString());
}

void QueuePopupMenu::doDupe()
{
    if (m_parent)
        m_parent->doDupe(m_queue);
}

void QueuePopupMenu::doRename()
{
    // Nothing is renamed yet: this points at the name column, the only one whose cells the model
    // lets the user edit.
    if (m_parent && m_queue)
        m_parent->startRename(m_queue, QueueTableView::NameColumn);
}

void QueuePopupMenu::doHotKey()
{
    MarletMainWindow *window = mainWindow();
    if (!m_queue || !window)
        return;
    HotkeyDialog dialog(window, "hotkey", true);
    // Cancelling the dialog leaves the present hot key as it is.
    if (dialog.exec() == QDialog::Accepted)
        window->setQueueHotkey(dialog.sequence(), m_queue, true);
}

void QueuePopupMenu::doDelete()
{
    if (!m_queue || !m_parent)
        return;
    const bool batch = isBatch();
    const QString title = QStringLiteral("Lumora Pro");
    // A batch queue also counts its active items: with none waiting and one active the result is
    // 1, and the deletion is refused.
    const int remaining = batch ? m_queue->totalCount() + m_queue->activeCount() : m_queue->totalCount();
    if (remaining != 0) {
        Prompter::current()->tellInformation(title, batch ? tr("The batch could not be deleted because it contains items.")
                                                          : tr("The print batch could not be deleted because it contains items."));
        return;
    }
    // A question, over the pane: the question icon and Yes/No with No the default, not the red
    // critical box of a failure.
    const std::optional<bool> confirmed = Prompter::current()->askQuestion(
            tr("Confirm delete"),
            batch ? tr("Are you sure you want to delete this batch?") : tr("Are you sure you want to delete this print batch?"),
            m_parent);
    // No answer at all counts as No.
    if (!confirmed.value_or(false))
        return;
    // Name, file and key are copied now because the queue can no longer be read once the deletion
    // is made.
    const QString name = m_queue->name();
    // The file the queue was read from, which a renamed or translated queue's name would miss.
    const QString file = batch ? static_cast<BatchQueue *>(m_queue)->queueFilePath()
                               : static_cast<PrintQueue *>(m_queue)->queueFilePath();
    const QKeySequence key = m_queue->m_hotkey;
    // Taken off while the queue still exists, as setQueueHotkey() is given its pointer.
    if (MarletMainWindow *window = mainWindow())
        window->setQueueHotkey(QKeySequence(), m_queue, false);
    // The deletion does its work as it is made: the queue is gone after this line.
    Queue *deleted = std::exchange(m_queue, nullptr);
    // m_queue is already null here, so a menu update set off by the deletion cannot reach a queue
    // that is going away.
    std::unique_ptr<MUndoCommand> deletion(m_parent->makeDeleteCommand(file));
    // Null means nothing was deleted, so the menu gets its queue back.
    if (!deletion) {
        m_queue = deleted;
        return;
    }
    // The wrapper owns the finished deletion, so one undo step covers both the queue and its key.
    Commander::the()->push(
            new DeleteQueueWithKeyCommand(tr("Delete batch '%1'").arg(name), batch, file, key, std::move(deletion)));
}

QueueUberPopupMenu::QueueUberPopupMenu(BrowserWindow *window, QWidget *parent) : UberPopupMenu(window, parent, nullptr)
{
    auto *view = qobject_cast<QueueTableView *>(parent);
    Q_ASSERT_X(view, "QueueUberPopupMenu", "parent is a QueueTableView");
    LumoraStyle::Style::instance()->applyTo(this);
    // Added before initMenu() runs, so that New... and its separator come first in the menu.
    m_new = addAction(tr("New..."));
    if (view)
        connect(m_new, &QAction::triggered, view, &QueueTableView::doNew);
    addSeparator();
    initMenu();
    setToolTipsVisible(true);
}

void QueueUberPopupMenu::updateMenu()
{
    auto *view = qobject_cast<QueueTableView *>(panel());
    const bool offered = view && view->offers(QStringLiteral("NewQueue"));
    // m_new is created in the constructor, so it needs no null test; a panel that is not a
    // QueueTableView greys it.
    m_new->setEnabled(offered);
    m_new->setToolTip(offered ? QString() : QueuePopupMenu::notAvailableText());
}
