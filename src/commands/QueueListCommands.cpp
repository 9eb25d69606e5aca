/*
 * Carries out the undoable changes of a queue list, keeping the listed queue objects and their
 * files in step, while a QueueList object answers what differs between kinds. The constructors do
 * the work at once, so the first redo only reports its outcome and later calls act on the list
 * again. Commands remember names and file paths, not queue pointers, and look the queue up through
 * queueOfFile, because dropQueue deletes the object and a restore reads a new one. New and delete
 * move files through the trash and need the trash paths kept from the step before; rename and
 * duplicate write and remove files directly.
 */
#include "QueueListCommands.h"

#include "BatchQueue.h"
#include "FileUtils.h"
#include "Prompter.h"
#include "QueueNotifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

// Keeps the pointers without copying the texts, so they must outlive the object, as string
// literals do.
QueueList::QueueList(const char *context, const char *notSaved, const char *noun)
    : m_context(context), m_notSaved(notSaved), m_noun(noun)
{
}

// The result is a list of its own, so adding or dropping a queue does not disturb a loop over it.
// The pointers are not owned, and one is dead once dropQueue has deleted its queue.
QList<Queue *> QueueList::userQueues() const
{
    QList<Queue *> queues;
    for (RegisteredQueue *entry : listed()) {
        if (Queue *queue = userQueue(entry))
            queues << queue;
    }
    return queues;
}

// By default nothing holds a queue back. An override that returns false must also tell the user,
// since the commands then stop or skip the queue without a message.
bool QueueList::mayRemove(const Queue &) const { return true; }

QString QueueList::tr(const char *text) const { return QCoreApplication::translate(m_context, text); }

QString QueueList::notSavedText(const Queue &queue) const
{
    // Both values go into one arg call, so a queue name that itself contains "%2" is not filled in
    // by the file path.
    return tr(m_notSaved).arg(queue.name(), queueFilePath(queue));
}

// Named, so that these helpers meet no other command's own in one unity source.
namespace queuelist {
namespace {

// Compares the path text exactly and searches only the user's queues, so the file of a queue the
// commands may not touch gives null.
Queue *queueOfFile(const QueueList &list, const QString &file)
{
    for (Queue *queue : list.userQueues()) {
        if (list.queueFilePath(*queue) == file)
            return queue;
    }
    return nullptr;
}

// The wanted name, else with "_1", "_2" ... appended: the first that no listed queue but the one
// skipped has, and whose file does not exist (a file no queue lists, say one a failed delete left,
// would otherwise be overwritten, or read in place of a duplicate's copy).
QString uniqueName(const QueueList &list, const QString &wanted, const Queue *skipped = nullptr)
{
    const QList<Queue *> queues = list.userQueues();
    // A queue being renamed does not stand in its own way: neither its present name nor its
    // present file counts as taken.
    const QString skippedFile = skipped ? list.queueFilePath(*skipped) : QString();
    const auto taken = [&](const QString &candidate) {
        for (const Queue *queue : queues) {
            if (queue != skipped && queue->name() == candidate)
                return true;
        }
        const QString file = list.buildFilename(candidate);
        return QFileInfo::exists(file) && !(skipped && skippedFile == file);
    };
    QString candidate = wanted;
    // The number is always added to the wanted name, not to the last attempt: with "Web" and
    // "Web_1" taken, the result is "Web_2", not "Web_1_1".
    for (int counter = 1; taken(candidate); ++counter)
        candidate = wanted + u'_' + QString::number(counter);
    return candidate;
}

void tellNotSaved(const QueueList &list, const Queue &queue)
{
    Prompter::current()->tellCritical(list.tr("Lumora Pro"), list.notSavedText(queue));
}

// The queue is in the list before the notifier speaks, so a pane that looks it up finds it. From
// here on the list holds the pointer until dropQueue deletes it.
void listQueue(const QueueList &list, Queue *queue)
{
    list.add(queue);
    QueueNotifier::staticItemAdded(queue);
}

// The reverse order of listQueue: the panes hear of the removal while the queue still exists and
// is listed, and the delete comes last. The caller's pointer is dead afterwards.
void dropQueue(const QueueList &list, Queue *queue)
{
    QueueNotifier::staticItemRemoved(queue);
    list.remove(queue);
    delete queue;
}

// Reads each file into a new queue and lists it; a file that cannot be read is skipped.
void listQueuesOfFiles(const QueueList &list, const QStringList &files)
{
    for (const QString &file : files) {
        QString error;
        if (std::unique_ptr<Queue> queue = list.read(file, &error))
            listQueue(list, queue.release());
        else
            qWarning().noquote() << "A restored" << list.noun() << "file could not be read:" << error;
    }
}

// Gives the queue the name and saves it, then removes the file of its former name; a failed save
// puts the former name back and removes nothing.
bool renameQueue(const QueueList &list, Queue *queue, const QString &name)
{
    const QString formerName = queue->name();
    // Taken before the rename, because the path is asked for again afterwards and compared with
    // this one.
    const QString formerFile = list.queueFilePath(*queue);
    list.rename(*queue, name);
    if (!queue->saveQueue()) {
        list.rename(*queue, formerName);
        tellNotSaved(list, *queue);
        return false;
    }
    // When the path did not change, the former file is the one just saved, and removing it would
    // lose the queue.
    if (list.queueFilePath(*queue) != formerFile)
        QFile::remove(formerFile);
    QueueNotifier::staticItemUpdated(queue);
    return true;
}

} // namespace
} // namespace queuelist

using namespace queuelist;

// --- New --------------------------------------------------------------------------------------

NewQueueCommand::NewQueueCommand(const QueueList &list, Queue *queue) : m_list(list)
{
    // The name is settled before the save and before the path is remembered, as undo later finds
    // the queue by that path.
    m_list.nameUnlisted(*queue, uniqueName(m_list, queue->name()));
    m_done = queue->saveQueue();
    if (!m_done)
        tellNotSaved(m_list, *queue);
    listQueue(m_list, queue);
    m_files << m_list.queueFilePath(*queue);
}

bool NewQueueCommand::redo()
{
    // The exchange returns the old flag and clears it, so this branch runs once. Later calls
    // depend on the trash paths that undo stored.
    if (std::exchange(m_firstRedo, false))
        return m_done;
    if (!marlet::removeFromTrash(m_files, m_trashFiles))
        return false;
    listQueuesOfFiles(m_list, m_files);
    return true;
}

bool NewQueueCommand::undo()
{
    Queue *queue = queueOfFile(m_list, m_files.value(0));
    // Asked before the file is touched, so a refusal changes nothing.
    if (queue && !m_list.mayRemove(*queue))
        return false;
    QStringList trashFiles;
    if (!marlet::moveToTrash(m_files, trashFiles))
        return false;
    // Replaced only after the move succeeded, and the queue is dropped only then, so a failed undo
    // leaves file, list and command as they were.
    m_trashFiles = trashFiles;
    if (queue)
        dropQueue(m_list, queue);
    return true;
}

// --- Delete -----------------------------------------------------------------------------------

DeleteQueueCommand::DeleteQueueCommand(const QueueList &list, const QStringList &files) : m_list(list)
{
    for (const QString &file : files) {
        if (QFileInfo::exists(file))
            m_files << file;
    }
    if (!trashFiles())
        Prompter::current()->tellCritical(m_list.tr("Lumora Pro"), QStringLiteral("Error Deleting Queue files"));
}

bool DeleteQueueCommand::trashFiles()
{
    // A queue that may not be removed now keeps its file and stays listed.
    QStringList files;
    for (const QString &file : std::as_const(m_files)) {
        const Queue *queue = queueOfFile(m_list, file);
        if (!queue || m_list.mayRemove(*queue))
            files << file;
    }
    QStringList trashFiles;
    const bool all = marlet::moveToTrash(files, trashFiles);
    QStringList trashed;
    QStringList trashedTo;
    // trashFiles is read in parallel with files, an empty or missing entry meaning that the file
    // stayed. For A, B and C with only B failing, A and C are dropped and kept with their trash
    // paths.
    for (int i = 0; i < files.size(); ++i) {
        if (trashFiles.value(i).isEmpty())
            continue;
        trashed << files.at(i);
        trashedTo << trashFiles.at(i);
        if (Queue *queue = queueOfFile(m_list, files.at(i)))
            dropQueue(m_list, queue);
    }
    // The two lists stay matched pair by pair, as undo hands both to removeFromTrash. A later redo
    // covers only the files kept here.
    m_files = trashed;
    m_trashFiles = trashedTo;
    return all;
}

bool DeleteQueueCommand::redo()
{
    // A delete of which nothing reached the trash has nothing to undo.
    if (std::exchange(m_firstRedo, false))
        return !m_files.isEmpty();
    return trashFiles();
}

bool DeleteQueueCommand::undo()
{
    if (!marlet::removeFromTrash(m_files, m_trashFiles))
        return false;
    // The restored queues are new objects, placed wherever the kind's add puts them.
    listQueuesOfFiles(m_list, m_files);
    return true;
}

// --- Rename -----------------------------------------------------------------------------------

RenameQueueCommand::RenameQueueCommand(const QueueList &list, Queue *queue, const QString &wantedName)
    : m_list(list), m_oldName(queue->name()), m_newName(uniqueName(list, wantedName, queue))
{
    // The old name was saved in the initialiser list, since this call changes the queue's name.
    m_done = renameQueue(m_list, queue, m_newName);
}

bool RenameQueueCommand::redo()
{
    if (std::exchange(m_firstRedo, false))
        return m_done;
    // An undo of another command may have replaced the queue object, so it is found by the file
    // its old name gives. If none is listed, the redo fails and changes nothing.
    Queue *queue = queueOfFile(m_list, m_list.buildFilename(m_oldName));
    return queue && renameQueue(m_list, queue, m_newName);
}

bool RenameQueueCommand::undo()
{
    Queue *queue = queueOfFile(m_list, m_list.buildFilename(m_newName));
    return queue && renameQueue(m_list, queue, m_oldName);
}

// --- Duplicate --------------------------------------------------------------------------------

DuplicateQueueCommand::DuplicateQueueCommand(const QueueList &list, const QString &sourceFile)
    : m_list(list), m_sourceFile(sourceFile)
{
    QString error;
    // Read only to learn the source's name; this object is never listed and goes when the
    // constructor ends.
    const std::unique_ptr<Queue> source = m_list.read(sourceFile, &error);
    if (!source) {
        qWarning().noquote() << "The" << m_list.noun() << "to duplicate could not be read:" << error;
        return;
    }
    // "Web" becomes "Web copy", or "Web copy_1" if that is taken. The name is fixed here, and redo
    // and undo both rely on it.
    m_copyName = uniqueName(m_list, source->name() + m_list.tr(" copy"));
    m_done = makeCopy();
}

bool DuplicateQueueCommand::makeCopy()
{
    const QString copyFile = m_list.buildFilename(m_copyName);
    // QFile::copy does not overwrite: if a file of that name has appeared by the time of a redo,
    // the step fails and the file stays.
    if (!QFile::copy(m_sourceFile, copyFile)) {
        qWarning().noquote() << "The" << m_list.noun() << "file" << m_sourceFile << "could not be copied to"
                             << copyFile;
        return false;
    }
    QString error;
    std::unique_ptr<Queue> queue = m_list.read(copyFile, &error);
    if (!queue) {
        qWarning().noquote() << "The" << m_list.noun() << "copy could not be read:" << error;
        QFile::remove(copyFile);
        return false;
    }
    // The queue was read from a plain copy of the source's file, so name and hot key are replaced
    // before the save writes them out.
    m_list.nameUnlisted(*queue, m_copyName);
    queue->m_hotkey = QKeySequence();
    // The copy has no shortcut bound.
    queue->m_hotkeyId = -1;
    if (!queue->saveQueue())
        tellNotSaved(m_list, *queue);
    listQueue(m_list, queue.release());
    return true;
}

bool DuplicateQueueCommand::redo()
{
    if (std::exchange(m_firstRedo, false))
        return m_done;
    // The source must still be listed under its original path. The copy is made from its file as
    // it is now, not as it was the first time.
    return queueOfFile(m_list, m_sourceFile) && makeCopy();
}

bool DuplicateQueueCommand::undo()
{
    const QString copyFile = m_list.buildFilename(m_copyName);
    Queue *queue = queueOfFile(m_list, copyFile);
    if (!queue || !m_list.mayRemove(*queue))
        return false;
    // Removed outright rather than moved to the trash, because a redo makes the copy from the
    // source again.
    QFile::remove(copyFile);
    dropQueue(m_list, queue);
    return true;
}
