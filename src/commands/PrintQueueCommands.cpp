#include "PrintQueueCommands.h"

#include "FilePrintBatch.h"
#include "FileUtils.h"
#include "Globals.h"
#include "PrintQueue.h"
#include "Prompter.h"
#include "QueueNotifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

// Named, so that these helpers never meet the batch queue commands' own in one unity source.
namespace printlist {
namespace {

QString tr(const char *text) { return QCoreApplication::translate("PrintQueueCommands", text); }

// The listed print queues that the commands may touch: the built-in "Print" queue is skipped.
QList<PrintQueue *> userQueues()
{
    QList<PrintQueue *> queues;
    for (RegisteredQueue *listed : std::as_const(globals->getPrintList())) {
        auto *queue = dynamic_cast<PrintQueue *>(listed);
        if (queue && !dynamic_cast<FilePrintBatch *>(queue))
            queues << queue;
    }
    return queues;
}

PrintQueue *queueOfFile(const QString &file)
{
    for (PrintQueue *queue : userQueues()) {
        if (queue->queueFilePath() == file)
            return queue;
    }
    return nullptr;
}

// The wanted name, else with "_1", "_2" ... appended: the first that no listed queue but the one
// skipped has, and whose file does not exist (a file no queue lists, say one a failed delete left,
// would otherwise be overwritten, or read in place of a duplicate's copy).
QString uniqueName(const QString &wanted, const PrintQueue *skipped = nullptr)
{
    const QList<PrintQueue *> queues = userQueues();
    const auto taken = [&](const QString &candidate) {
        for (const PrintQueue *queue : queues) {
            if (queue != skipped && queue->name() == candidate)
                return true;
        }
        const QString file = PrintQueue::buildFilename(candidate);
        return QFileInfo::exists(file) && !(skipped && skipped->queueFilePath() == file);
    };
    QString candidate = wanted;
    for (int counter = 1; taken(candidate); ++counter)
        candidate = wanted + u'_' + QString::number(counter);
    return candidate;
}

void tellNotSaved(const PrintQueue &queue)
{
    Prompter::current()->tellCritical(tr("Lumora Pro"), tr("The print batch '%1' could not be saved to %2.")
                                                                .arg(queue.name(), queue.queueFilePath()));
}

// A queue with active items has a page being drawn, whose task and the print controller point at
// the queue: it must not be deleted under them.
bool printing(const PrintQueue &queue) { return queue.activeCount() > 0; }

void tellPrinting(const PrintQueue &queue)
{
    Prompter::current()->tellCritical(tr("Lumora Pro"),
                                      tr("The print batch '%1' is printing a page; cancel it before removing it.")
                                          .arg(queue.name()));
}

// Lists the queue before the built-in "Print" queue, which stays last.
void listQueue(PrintQueue *queue)
{
    QList<RegisteredQueue *> &list = globals->getPrintList();
    qsizetype at = list.size();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (dynamic_cast<FilePrintBatch *>(list.at(i))) {
            at = i;
            break;
        }
    }
    list.insert(at, queue);
    QueueNotifier::staticItemAdded(queue);
}

void dropQueue(PrintQueue *queue)
{
    QueueNotifier::staticItemRemoved(queue);
    globals->removePrintQueue(queue);
    delete queue;
}

// Reads each file into a new queue and lists it; a file that cannot be read is skipped.
void listQueuesOfFiles(const QStringList &files)
{
    for (const QString &file : files) {
        auto *queue = new PrintQueue(MString("default"));
        if (PrintQueue::loadQueue(file, queue)) {
            listQueue(queue);
        } else {
            qWarning().noquote() << "A restored print queue file could not be read:" << file;
            delete queue;
        }
    }
}

// Gives the queue the name and saves it, then removes the file of its former name; a failed save
// puts the former name back and removes nothing.
bool renameQueue(PrintQueue *queue, const QString &name)
{
    const QString formerName = queue->name();
    const QString formerFile = queue->queueFilePath();
    queue->setName(MString(name));
    if (!queue->saveQueue()) {
        queue->setName(MString(formerName));
        tellNotSaved(*queue);
        return false;
    }
    if (queue->queueFilePath() != formerFile)
        QFile::remove(formerFile);
    QueueNotifier::staticItemUpdated(queue);
    return true;
}

} // namespace
} // namespace printlist

// --- New --------------------------------------------------------------------------------------

NewPrintQueueCommand::NewPrintQueueCommand(PrintQueue *queue)
{
    queue->setName(MString(printlist::uniqueName(queue->name())));
    m_done = queue->saveQueue();
    if (!m_done)
        printlist::tellNotSaved(*queue);
    printlist::listQueue(queue);
    m_files << queue->queueFilePath();
}

bool NewPrintQueueCommand::redo()
{
    if (std::exchange(m_firstRedo, false))
        return m_done;
    if (!marlet::removeFromTrash(m_files, m_trashFiles))
        return false;
    printlist::listQueuesOfFiles(m_files);
    return true;
}

bool NewPrintQueueCommand::undo()
{
    PrintQueue *queue = printlist::queueOfFile(m_files.value(0));
    if (queue && printlist::printing(*queue)) {
        printlist::tellPrinting(*queue);
        return false;
    }
    QStringList trashFiles;
    if (!marlet::moveToTrash(m_files, trashFiles))
        return false;
    m_trashFiles = trashFiles;
    if (queue)
        printlist::dropQueue(queue);
    return true;
}

// --- Delete -----------------------------------------------------------------------------------

DeletePrintQueueCommand::DeletePrintQueueCommand(const QStringList &files)
{
    for (const QString &file : files) {
        if (QFileInfo::exists(file))
            m_files << file;
    }
    if (!trashFiles())
        Prompter::current()->tellCritical(printlist::tr("Lumora Pro"), QStringLiteral("Error Deleting Queue files"));
}

bool DeletePrintQueueCommand::trashFiles()
{
    // A queue that is printing keeps its file and stays listed.
    QStringList files;
    for (const QString &file : std::as_const(m_files)) {
        if (const PrintQueue *queue = printlist::queueOfFile(file); queue && printlist::printing(*queue))
            printlist::tellPrinting(*queue);
        else
            files << file;
    }
    QStringList trashFiles;
    const bool all = marlet::moveToTrash(files, trashFiles);
    QStringList trashed;
    QStringList trashedTo;
    for (int i = 0; i < files.size(); ++i) {
        if (trashFiles.value(i).isEmpty())
            continue;
        trashed << files.at(i);
        trashedTo << trashFiles.at(i);
        if (PrintQueue *queue = printlist::queueOfFile(files.at(i)))
            printlist::dropQueue(queue);
    }
    m_files = trashed;
    m_trashFiles = trashedTo;
    return all;
}

bool DeletePrintQueueCommand::redo()
{
    // A delete of which nothing reached the trash has nothing to undo.
    if (std::exchange(m_firstRedo, false))
        return !m_files.isEmpty();
    return trashFiles();
}

bool DeletePrintQueueCommand::undo()
{
    if (!marlet::removeFromTrash(m_files, m_trashFiles))
        return false;
    printlist::listQueuesOfFiles(m_files);
    return true;
}

// --- Rename -----------------------------------------------------------------------------------

RenamePrintQueueCommand::RenamePrintQueueCommand(PrintQueue *queue, const QString &wantedName)
    : m_oldName(queue->name()), m_newName(printlist::uniqueName(wantedName, queue))
{
    m_done = printlist::renameQueue(queue, m_newName);
}

bool RenamePrintQueueCommand::redo()
{
    if (std::exchange(m_firstRedo, false))
        return m_done;
    PrintQueue *queue = printlist::queueOfFile(PrintQueue::buildFilename(m_oldName));
    return queue && printlist::renameQueue(queue, m_newName);
}

bool RenamePrintQueueCommand::undo()
{
    PrintQueue *queue = printlist::queueOfFile(PrintQueue::buildFilename(m_newName));
    return queue && printlist::renameQueue(queue, m_oldName);
}

// --- Duplicate --------------------------------------------------------------------------------

DuplicatePrintQueueCommand::DuplicatePrintQueueCommand(const QString &sourceFile) : m_sourceFile(sourceFile)
{
    PrintQueue source(MString("default"));
    if (!PrintQueue::loadQueue(sourceFile, &source)) {
        qWarning().noquote() << "The print queue to duplicate could not be read:" << sourceFile;
        return;
    }
    m_copyName = printlist::uniqueName(source.name() + printlist::tr(" copy"));
    m_done = makeCopy();
}

bool DuplicatePrintQueueCommand::makeCopy()
{
    const QString copyFile = PrintQueue::buildFilename(m_copyName);
    if (!QFile::copy(m_sourceFile, copyFile)) {
        qWarning().noquote() << "The print queue file" << m_sourceFile << "could not be copied to" << copyFile;
        return false;
    }
    auto *queue = new PrintQueue(MString("default"));
    if (!PrintQueue::loadQueue(copyFile, queue)) {
        qWarning().noquote() << "The print queue copy could not be read:" << copyFile;
        QFile::remove(copyFile);
        delete queue;
        return false;
    }
    queue->setName(MString(m_copyName));
    queue->m_hotkey = QKeySequence();
    // The copy has no shortcut bound.
    queue->m_hotkeyId = -1;
    if (!queue->saveQueue())
        printlist::tellNotSaved(*queue);
    printlist::listQueue(queue);
    return true;
}

bool DuplicatePrintQueueCommand::redo()
{
    if (std::exchange(m_firstRedo, false))
        return m_done;
    return printlist::queueOfFile(m_sourceFile) && makeCopy();
}

bool DuplicatePrintQueueCommand::undo()
{
    const QString copyFile = PrintQueue::buildFilename(m_copyName);
    PrintQueue *queue = printlist::queueOfFile(copyFile);
    if (!queue)
        return false;
    if (printlist::printing(*queue)) {
        printlist::tellPrinting(*queue);
        return false;
    }
    QFile::remove(copyFile);
    printlist::dropQueue(queue);
    return true;
}
