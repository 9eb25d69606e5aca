/*
 * Sends images to batch and print queues, either the thumbnail view's selected visible versions at
 * once or a whole folder through an import job that carries the queue's name. A folder send runs
 * in a fixed order: the queue is settled and its questions are answered, the folder is registered
 * in the temporary catalog, and the job is made and put on top. Only then does a batch queue learn
 * its job's id, and a copy of it joins the batch list. Selections reach a print queue through two
 * functions that setPrintSending installs beforehand.
 */
#include "UberWindow.h"

#include "AssetManager.h"
#include "BatchQueue.h"
#include "BatchQueuePrompts.h"
#include "BatchQueueing.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "DbManager.h"
#include "DirectoryView.h"
#include "FavouriteFolder.h"
#include "FileUtils.h"
#include "FolderChain.h"
#include "Globals.h"
#include "ImportJobTable.h"
#include "ImportManager.h"
#include "ImportSettings.h"
#include "MUuid.h"
#include "PathAllocator.h"
#include "PathTable.h"
#include "PrintQueue.h"
#include "Prompter.h"
#include "SelectionList.h"

#include <QDebug>
#include <QDir>
#include <QSettings>

#include <memory>

namespace {

const QString kJobNameKey = QStringLiteral("/Dialogs/JobNamePrompt/jobName");
const QString kDestKey = QStringLiteral("/LastPrompt/destDirName");

// A local static is built at its first use, so setPrintSending may be called at any point of the
// start-up, whatever order the files' globals are made in.
UberWindow::PrintSending &printSending()
{
    static UberWindow::PrintSending sending;
    return sending;
}

QSettings *store()
{
    return globals ? globals->appSettings() : nullptr;
}

void refuse(const QString &text, const QString &key)
{
    Prompter::current()->tellInformationBox(UberWindow::tr("The batch items were not processed."), text, key,
                                            BatchQueueing::mainWindow());
}

// Blocks the calling thread until the asset has answered; the callers here take 0 as ready and
// anything else as a failure.
int waitFor(const BaseAssetPtr &asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

// The working queue of a folder sent: a copy of the user's queue read from its file (owned here
// until the batch list takes it), or the queue itself.
struct WorkingQueue
{
    // Points at the user's queue or into the copy below, so the code after the choice treats both
    // alike; null when the folder is only imported.
    BatchQueue *queue = nullptr;
    std::unique_ptr<BatchQueue> copy;
};

// The copy of the queue as it stands in its file, under a name of its own; none (told) when the
// file gives no queue.
std::unique_ptr<BatchQueue> tempCopyOf(const BatchQueue &queue)
{
    auto copy = std::make_unique<BatchQueue>(MString());
    QString error;
    // A load that reports success but leaves the queue without a name counts as a failure too; the
    // error text logged may then be empty.
    if (!BatchQueue::loadQueue(queue.queueFilePath(), copy.get(), &error) || copy->firstName().isEmpty()) {
        qDebug().noquote() << QStringLiteral("UberWindow: the queue %1 could not be read from %2: %3")
                                      .arg(queue.name(), queue.queueFilePath(), error);
        refuse(UberWindow::tr("Unable to load batch."), QStringLiteral("batchLoadFailed"));
        return nullptr;
    }
    // No pane knows the copy yet; it must not answer the queue's hot key either.
    copy->setNamesQuietly(MString(UberWindow::tempQueueName(queue.name())));
    copy->m_hotkey = QKeySequence();
    copy->m_hotkeyId = -1;
    copy->isTempQueue = true;
    // The copy is listed under a name of its own, so the user's name for the queue is kept beside
    // it: "Web" for a copy called "Web ^^^copy".
    copy->originalTempQueueName = MString(queue.name());
    return copy;
}

// Asks once what the queue needs for the items the import hands it later: the job name, the
// destination and the catalogue folders of its copy outputs. False (told) at the first refusal;
// what was set and stored before it stays.
bool settleQuestions(BatchQueue &queue)
{
    // The settings may be missing: the questions are still asked then, with built-in defaults, and
    // the answers are kept in the queue alone.
    QSettings *settings = store();
    if (queue.needsJobName() && queue.lastJobName().isEmpty()) {
        const QString offered = settings ? settings->value(kJobNameKey, QStringLiteral("jobname")).toString()
                                         : QStringLiteral("jobname");
        // No answer at all means the prompt was cancelled, which ends the send; an empty name is
        // an answer.
        const std::optional<BatchQueueing::JobNameAnswer> answer = BatchQueueing::askJobName(offered, false);
        if (!answer) {
            refuse(UberWindow::tr("Please enter a job name."), QStringLiteral("batchNoJobName"));
            return false;
        }
        // An empty name is taken as it is: the job tokens then expand to nothing.
        const QString name = answer->name.isNull() ? QStringLiteral("") : answer->name;
        if (answer->reset)
            BatchQueueing::resetJobSequence(name);
        queue.setLastJobName(name);
        if (settings)
            settings->setValue(kJobNameKey, name);
    }
    if (queue.dstDirMode() == BatchQueue::AskFolder && (queue.lastDstDir().isEmpty() || !queue.promptOnce())) {
        // The folder dialog opens at the first of these that is not empty: the queue's own
        // destination, the folder chosen last time, the database home.
        QString start = queue.dstDir().qstring();
        if (start.isEmpty() && settings)
            start = settings->value(kDestKey).toString();
        if (start.isEmpty() && globals)
            start = globals->getDBHome().qstring();
        const QString chosen = Prompter::current()->askExistingFolder(UberWindow::tr("Select a destination"), start,
                                                                      BatchQueueing::mainWindow());
        if (chosen.isEmpty()) {
            refuse(UberWindow::tr("Please choose a destination."), QStringLiteral("batchNoDestDir"));
            return false;
        }
        if (settings)
            settings->setValue(kDestKey, chosen);
        queue.setLastDstDir(chosen);
    }
    // The answers hold for every version the import hands over.
    queue.m_promptOnce = true;
    // Comes after the flag above is set, so the library prompt already sees a queue that asks only
    // once.
    if (!BatchQueuePrompts::promptForLibrary(queue, true)) {
        refuse(UberWindow::tr("Please choose a library."), QStringLiteral("batchNoLibrary"));
        return false;
    }
    return true;
}

} // namespace

void UberWindow::setPrintSending(PrintSending sending)
{
    printSending() = std::move(sending);
}

bool UberWindow::sendsSelectionToPrint()
{
    // Both functions have to be installed: printSelected calls them one after the other, and
    // calling an empty std::function throws.
    return printSending().settingsDialog && printSending().queueItems;
}

QList<HID> UberWindow::visibleSelection() const
{
    QList<HID> hids;
    if (SelectionList *selection = thumbSelection()) {
        for (const SelectionRecord &record : selection->selected())
            if (record.isVisible())
                hids << record.hid();
    }
    return hids;
}

void UberWindow::batchSelected(BatchQueue *queue)
{
    if (!queue || !thumbSelection())
        return;
    const int queued = BatchQueueing::staticQueueItems(visibleSelection(), queue, true);
    qDebug().noquote() << QStringLiteral("UberWindow::batchSelected() %1 items for ").arg(queued) + queue->name();
}

void UberWindow::printSelected(Queue *queue)
{
    // The cast gives null for a null queue as well as for a queue of another kind, so one test
    // covers both.
    auto *print = dynamic_cast<PrintQueue *>(queue);
    if (!print || !thumbSelection())
        return;
    if (!sendsSelectionToPrint()) {
        qDebug().noquote() << "UberWindow::printSelected() printing the selection is not available yet";
        return;
    }
    // The hids are read after the dialog: the selection may change while it shows.
    if (!printSending().settingsDialog(*print))
        return;
    const int queued = printSending().queueItems(visibleSelection(), *print);
    qDebug().noquote() << QStringLiteral("UberWindow::printSelected() %1 items for ").arg(queued) + print->name();
}

void UberWindow::folderSelected(Queue *favourite)
{
    auto *folder = dynamic_cast<FavouriteFolder *>(favourite);
    if (folder && m_dirView)
        m_dirView->setDir(folder->path());
}

QString UberWindow::tempQueueName(const QString &name)
{
    // With "Web ^^^copy" and "Web ^^^copy_1" already listed, "Web" gives "Web ^^^copy_2". Excluded
    // entries do not block a name, and without globals the first candidate is taken.
    const QString base = name + QStringLiteral(" ^^^copy");
    const auto taken = [](const QString &candidate) {
        if (!globals)
            return false;
        for (RegisteredQueue *listed : globals->getBatchList()) {
            if (BatchQueue::isExcluded(listed))
                continue;
            if (auto *queue = dynamic_cast<Queue *>(listed); queue && queue->name() == candidate)
                return true;
        }
        return false;
    };
    QString candidate = base;
    for (int n = 1; taken(candidate); ++n)
        candidate = base + u'_' + QString::number(n);
    return candidate;
}

quint64 UberWindow::registerTmpFolder(const QString &absolute)
{
    const DbIndex tmp = DbManager::tmpDb();
    const MString dataPath(Globals::getDBTmpDataHome().qstring() + makeTmpDBPath(MString(absolute)).qstring());
    // A failure is only logged here; the lookup of the data level below decides whether there is a
    // mirror to go on with.
    if (!DBmkdirRecursive(dataPath, tmp, true))
        qDebug().noquote() << "UberWindow: could not register " + absolute;
    PathTableItem folderRow;
    DbID folderPath;
    // If the row cannot be had, folderPath stays invalid and the mirror container is left with the
    // reference it has.
    if (CatalogTables::instance().pathTable()->getItemOrAdd(folderRow, tmp, MString(absolute)))
        folderPath = folderRow.getID();
    const BaseAssetPtr dataLevel = PathAllocator::instance()->findAsset(dataPath, tmp);
    if (!dataLevel || waitFor(dataLevel) != 0)
        return 0;
    const BaseAssetPtr found = AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", dataLevel->id());
    auto *container = dynamic_cast<ContainerAsset *>(found.operator->());
    if (!container || waitFor(found) != 0)
        return 0;
    if (folderPath.isValid()) {
        // The change is made on a copy of the item and written to the table first; the loaded
        // asset follows only when that succeeded, so the two do not drift apart.
        ContainerItem item = container->containerItem();
        item.setReferenceID(folderPath);
        if (CatalogTables::instance().containerInfoTable()->updateItem(item))
            container->setReferenceID(folderPath);
        else
            qDebug().noquote() << "UberWindow: could not point the mirror of " + absolute + " at its folder";
    }
    // Returned even when the container could not be pointed at its folder: 0 stands only for a
    // container that was not found or did not load.
    return container->ID().id();
}

QUuid UberWindow::startSendImport(const QString &absolute, const QString &queueName, int queueType, int flags)
{
    const DbIndex tmp = DbManager::tmpDb();
    ImportSettings job = ImportSettings::inPlace(absolute, DbManager::guidOf(tmp).toString());
    job.LibraryID = registerTmpFolder(absolute);
    job.Recurse = (flags & FolderRecursive) != 0;
    job.QueueOnlyNewFiles = (flags & FolderNewFilesOnly) != 0;
    // Import only wins over the queue the caller names: flags 0x5 import the folder with its
    // subfolders, with an empty queue name and the type that has neither queue nor previews.
    const bool importOnly = (flags & FolderImportOnly) != 0;
    job.QueueName = importOnly ? QString() : queueName;
    job.QueueType = importOnly ? ImportSettings::NoQueueNoPreviews : queueType;
    const ImportJobTable::ImportJob record(QUuid(job.LibraryUuid), true, MString(job.toString()));
    const ImportJobTable::ImportJob made = CatalogTables::instance().importJobTable()->createJob(record, MUuid::createUuid());
    if (made.uid().isNull()) {
        qDebug().noquote() << "UberWindow: no import job could be made for " + absolute;
        return QUuid();
    }
    // Done only once the table has given the job an id, since the import manager is told of the
    // job by that id.
    ImportManager::instance()->setTopJob(made.uid());
    return made.uid();
}

void UberWindow::sendFolderToBatchQueue(const QString &folder, BatchQueue *queue, int flags)
{
    const bool importOnly = (flags & FolderImportOnly) != 0;
    // A null queue is accepted for an import only, which neither copies a queue nor asks anything.
    if (!importOnly && !queue)
        return;
    WorkingQueue working;
    if (!importOnly) {
        if (flags & FolderUseQueueItself) {
            working.queue = queue;
        } else {
            working.copy = tempCopyOf(*queue);
            working.queue = working.copy.get();
            if (!working.queue)
                return;
        }
        // With FolderUseQueueItself the answers are written into the user's own queue, otherwise
        // into the copy alone. After a refusal the copy is destroyed on return, before any folder
        // is registered.
        if (!settleQuestions(*working.queue))
            return;
    }
    const QString absolute = QDir(folder).absolutePath();
    const QUuid job = startSendImport(absolute, working.queue ? working.queue->name() : QString(),
                                      ImportSettings::BatchQueue, flags);
    // Set even when the id is null, so that a failed send does not leave the job of an earlier one
    // to be reported.
    m_lastSendJob = job;
    // When no job was made, the copy is destroyed here and never reaches the batch list.
    if (!working.queue || job.isNull())
        return;
    // Set while the copy is still owned here, so the queue already carries its job's id when it
    // enters the batch list.
    working.queue->m_importJobId = job;
    // The import finds the copy by its name in the batch list, which owns it from now on.
    if (working.copy && globals)
        globals->addBatchQueue(working.copy.release());
}

void UberWindow::sendFolderToPrintQueue(const QString &folder, Queue *queue, int flags)
{
    const bool importOnly = (flags & FolderImportOnly) != 0;
    auto *print = dynamic_cast<PrintQueue *>(queue);
    // The dialog has to be accepted before anything is registered or imported; an import only
    // skips it and needs no print queue.
    if (!importOnly && (!print || !print->showPrintDialog(true)))
        return;
    m_lastSendJob = startSendImport(QDir(folder).absolutePath(), print ? print->name() : QString(),
                                    ImportSettings::PrintQueue, flags);
}
