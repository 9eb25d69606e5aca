#include "BatchQueueCommands.h"

#include "BatchQueue.h"
#include "FileUtils.h"
#include "Globals.h"
#include "Prompter.h"
#include "QueueNotifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

// The listed batch queues that the commands may touch: the internal ones are skipped.
QList<BatchQueue *> userQueues()
{
    QList<BatchQueue *> queues;
    for (RegisteredQueue *listed : std::as_const(globals->getBatchList())) {
        auto *queue = dynamic_cast<BatchQueue *>(listed);
        if (queue && !BatchQueue::isExcluded(queue))
            queues << queue;
    }
    return queues;
}

BatchQueue *queueOfFile(const QString &file)
{
    for (BatchQueue *queue : userQueues()) {
        if (queue->queueFilePath() == file)
            return queue;
    }
    return nullptr;
}

// The wanted name, else with "_1", "_2" ... appended: the first that no listed queue but the one
// skipped has, and whose file does not exist (a file no queue lists, say one a failed delete left,
// would otherwise be overwritten).
QString uniqueName(const QString &wanted, const BatchQueue *skipped = nullptr)
{
    const QList<BatchQueue *> queues = userQueues();
    const auto taken = [&](const QString &candidate) {
        for (const BatchQueue *queue : queues) {
            if (queue != skipped && queue->name() == candidate)
                return true;
        }
        const QString file = BatchQueue::buildFilename(candidate);
        return QFileInfo::exists(file) && !(skipped && skipped->queueFilePath() == file);
    };
    QString candidate = wanted;
    for (int counter = 1; taken(candidate); ++counter)
        candidate = wanted + u'_' + QString::number(counter);
    return candidate;
}

void tellNotSaved(const BatchQueue &queue)
{
    Prompter::current()->tellCritical(QCoreApplication::translate("BatchQueueCommands", "Lumora Pro"),
                                      QCoreApplication::translate("BatchQueueCommands", "The batch '%1' could not be saved to %2.")
                                          .arg(queue.name(), queue.queueFilePath()));
}

void listQueue(BatchQueue *queue)
{
    globals->addBatchQueue(queue);
    QueueNotifier::staticItemAdded(queue);
}

void dropQueue(BatchQueue *queue)
{
    QueueNotifier::staticItemRemoved(queue);
    globals->removeBatchQueue(queue);
    delete queue;
}

// Reads each file into a new queue and lists it; a file that cannot be read is skipped.
void listQueuesOfFiles(const QStringList &files)
{
    for (const QString &file : files) {
        auto *queue = new BatchQueue(MString("default"));
        QString error;
        if (BatchQueue::loadQueue(file, queue, &error)) {
            listQueue(queue);
        } else {
            qWarning().noquote() << "A restored queue file could not be read:" << error;
            delete queue;
        }
    }
}

// Gives the queue the name and saves it, then removes the file of its former name; a failed save
// puts the former name back and removes nothing.
bool renameQueue(BatchQueue *queue, const QString &name)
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

// --- New --------------------------------------------------------------------------------------

NewBatchQueueCommand::NewBatchQueueCommand(BatchQueue *queue)
{
    queue->setNamesQuietly(MString(uniqueName(queue->name())));
    m_done = queue->saveQueue();
    if (!m_done)
        tellNotSaved(*queue);
    listQueue(queue);
    m_files << queue->queueFilePath();
}

bool NewBatchQueueCommand::redo()
{
    if (std::exchange(m_firstRedo, false))
        return m_done;
    if (!marlet::removeFromTrash(m_files, m_trashFiles))
        return false;
    listQueuesOfFiles(m_files);
    return true;
}

bool NewBatchQueueCommand::undo()
{
    QStringList trashFiles;
    if (!marlet::moveToTrash(m_files, trashFiles))
        return false;
    m_trashFiles = trashFiles;
    if (BatchQueue *queue = queueOfFile(m_files.value(0)))
        dropQueue(queue);
    return true;
}

// --- Delete -----------------------------------------------------------------------------------

DeleteBatchQueueCommand::DeleteBatchQueueCommand(const QStringList &files)
{
    for (const QString &file : files) {
        if (QFileInfo::exists(file))
            m_files << file;
    }
    if (!trashFiles())
        Prompter::current()->tellCritical(QCoreApplication::translate("BatchQueueCommands", "Lumora Pro"),
                                          QStringLiteral("Error Deleting Queue files"));
}

bool DeleteBatchQueueCommand::trashFiles()
{
    QStringList trashFiles;
    const bool all = marlet::moveToTrash(m_files, trashFiles);
    QStringList trashed;
    QStringList trashedTo;
    for (int i = 0; i < m_files.size(); ++i) {
        if (trashFiles.value(i).isEmpty())
            continue;
        trashed << m_files.at(i);
        trashedTo << trashFiles.at(i);
        if (BatchQueue *queue = queueOfFile(m_files.at(i)))
            dropQueue(queue);
    }
    m_files = trashed;
    m_trashFiles = trashedTo;
    return all;
}

bool DeleteBatchQueueCommand::redo()
{
    // A delete of which nothing reached the trash has nothing to undo.
    if (std::exchange(m_firstRedo, false))
        return !m_files.isEmpty();
    return trashFiles();
}

bool DeleteBatchQueueCommand::undo()
{
    if (!marlet::removeFromTrash(m_files, m_trashFiles))
        return false;
    listQueuesOfFiles(m_files);
    return true;
}

// --- Rename -----------------------------------------------------------------------------------

RenameBatchQueueCommand::RenameBatchQueueCommand(BatchQueue *queue, const QString &wantedName)
    : m_oldName(queue->name()), m_newName(uniqueName(wantedName, queue))
{
    m_done = renameQueue(queue, m_newName);
}

bool RenameBatchQueueCommand::redo()
{
    if (std::exchange(m_firstRedo, false))
        return m_done;
    BatchQueue *queue = queueOfFile(BatchQueue::buildFilename(m_oldName));
    return queue && renameQueue(queue, m_newName);
}

bool RenameBatchQueueCommand::undo()
{
    BatchQueue *queue = queueOfFile(BatchQueue::buildFilename(m_newName));
    return queue && renameQueue(queue, m_oldName);
}

// --- Duplicate --------------------------------------------------------------------------------

DuplicateBatchQueueCommand::DuplicateBatchQueueCommand(const QString &sourceFile) : m_sourceFile(sourceFile)
{
    BatchQueue source(MString("default"));
    QString error;
    if (!BatchQueue::loadQueue(sourceFile, &source, &error)) {
        qWarning().noquote() << "The queue to duplicate could not be read:" << error;
        return;
    }
    m_copyName = uniqueName(source.name() + QCoreApplication::translate("BatchQueueCommands", " copy"));
    m_done = makeCopy();
}

bool DuplicateBatchQueueCommand::makeCopy()
{
    const QString copyFile = BatchQueue::buildFilename(m_copyName);
    if (!QFile::copy(m_sourceFile, copyFile)) {
        qWarning().noquote() << "The queue file" << m_sourceFile << "could not be copied to" << copyFile;
        return false;
    }
    auto *queue = new BatchQueue(MString("default"));
    QString error;
    if (!BatchQueue::loadQueue(copyFile, queue, &error)) {
        qWarning().noquote() << "The queue copy could not be read:" << error;
        delete queue;
        return false;
    }
    queue->setNamesQuietly(MString(m_copyName));
    queue->m_hotkey = QKeySequence();
    // The copy has no shortcut bound.
    queue->m_hotkeyId = -1;
    if (!queue->saveQueue())
        tellNotSaved(*queue);
    listQueue(queue);
    return true;
}

bool DuplicateBatchQueueCommand::redo()
{
    if (std::exchange(m_firstRedo, false))
        return m_done;
    return queueOfFile(m_sourceFile) && makeCopy();
}

bool DuplicateBatchQueueCommand::undo()
{
    const QString copyFile = BatchQueue::buildFilename(m_copyName);
    BatchQueue *queue = queueOfFile(copyFile);
    if (!queue)
        return false;
    QFile::remove(copyFile);
    dropQueue(queue);
    return true;
}
