/*
 * Runs the live side of a batch queue: queueItem puts an item in the waiting list, makeActiveItem
 * moves it to the active list, and removeItem deletes it from whichever list holds it. The counts
 * and the paused, idle and complete answers are worked out from these two lists, the item flags
 * and a few fields, under one recursive lock, so the methods can call one another while holding
 * it. A run starts when an item enters an empty queue, and that is also when the completed count
 * and the cancelled mark are reset. Changes are announced through the hub and through a notice
 * posted to the GUI thread.
 */
#include "BatchQueue.h"

#include "Globals.h"
#include "MAssert.h"
#include "QueueNotifier.h"
#include "WorkieHub.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

using QueueLock = std::lock_guard<std::recursive_mutex>;

// A rename template ending in a token of the source file's extension names the written file's
// extension instead: the item's output is written in its own format.
void rewriteSourceExtension(MString &rename)
{
    // Each token begins with its own bracket, so no source token is a suffix of another and the
    // order of the rows does not matter.
    static const struct {
        const char *source;
        const char *written;
        const char *line;
    } kTokens[] = {
        {"[oext]", "[ext]", "magically hacked oext"},
        {"[>oext]", "[>ext]", "magically hacked >oext"},
        {"[<oext]", "[<ext]", "magically hacked <oext"},
    };
    QString text = rename.qstring();
    for (const auto &token : kTokens) {
        const QLatin1String source(token.source);
        if (text.endsWith(source, Qt::CaseInsensitive)) {
            // The match ignores case, so "shot[OEXT]" loses its last 6 characters and becomes
            // "shot[ext]". A token in the middle of the template is left alone.
            text.chop(source.size());
            text += QLatin1String(token.written);
            rename = text;
            qDebug("%s", token.line);
            return;
        }
    }
}

} // namespace

Queue::~Queue() = default;

BatchQueue::BatchQueue(const MString &name) : m_name(name)
{
    // One entry per language has to exist from the start, because setNamesQuietly overwrites
    // entries and adds none.
    for (int language = 0; language < Globals::kLanguageCount; ++language)
        m_names << QString();
}

BatchQueue::~BatchQueue()
{
    qDeleteAll(m_pendingItems);
    qDeleteAll(m_activeItems);
}

void BatchQueue::setName(const MString &name)
{
    setNamesQuietly(name);
    updateDialog();
}

void BatchQueue::setNamesQuietly(const MString &name)
{
    m_name = name;
    for (QString &entry : m_names)
        entry = name.qstring();
}

void BatchQueue::setLanguageNames(const QStringList &names, const MString &displayName)
{
    // The list is replaced whole, so its length becomes that of the list given, which need not be
    // the number of languages.
    m_names = names;
    m_name = displayName;
}

void BatchQueue::updateDialog()
{
    QueueNotifier::staticItemUpdated(this);
}

bool BatchQueue::isExcluded(const RegisteredQueue *queue)
{
    // The cast gives null both for a null pointer and for a queue of another kind, so either one
    // answers false.
    const auto *batch = dynamic_cast<const BatchQueue *>(queue);
    return batch && batch->isInternal();
}

bool BatchQueue::needsJobName() const
{
    // A plain substring test that ignores case, so the word is found whatever brackets or
    // modifiers surround it in a template.
    const auto namesJob = [](const QString &text) {
        return text.contains(QLatin1String("jobseq"), Qt::CaseInsensitive)
               || text.contains(QLatin1String("jobname"), Qt::CaseInsensitive);
    };
    if (namesJob(m_dstDir))
        return true;
    // Disabled outputs are examined too, although queueItem gives the item no copy of them.
    for (const OutputFormat *output : m_outputs) {
        if (namesJob(output->m_subDir) || namesJob(output->m_rename))
            return true;
        if (output->getType() != OutputFormat::Copy)
            continue;
        const auto *copy = static_cast<const CopyOutputFormat *>(output);
        const ImportSettings &import = copy->m_importSettings;
        if (copy->m_importAfterCopy && import.MoveCopy == 3 && import.Organize == 2 && namesJob(import.FolderTemplate))
            return true;
    }
    return false;
}

void BatchQueue::initAskForJob()
{
    // Worked out afresh each time, so the flag also falls back to false once the last output that
    // asked is gone or changed.
    m_askForJob = false;
    for (const OutputFormat *output : std::as_const(m_outputs)) {
        if (output->m_askForJob) {
            m_askForJob = true;
            break;
        }
    }
}

void BatchQueue::queueItem(BatchItem *item)
{
    {
        // The inner block ends the lock before the hub is called below, so this method does not
        // itself hold the queue lock while the hub works.
        const QueueLock lock(m_mutex);
        for (const OutputFormat *output : std::as_const(m_outputs)) {
            // A disabled output is not to run, so the item gets no copy of it.
            if (!output->m_enabled)
                continue;
            const int type = output->getType();
            if (type != OutputFormat::File && type != OutputFormat::Gallery && type != OutputFormat::Copy
                && type != OutputFormat::Exif)
                continue;
            // The item gets its own clone, and the token rewrite below touches only that clone.
            // The queue's template keeps its source token and is saved as the user typed it.
            OutputFormat *copy = output->clone();
            if (type == OutputFormat::File || type == OutputFormat::Gallery)
                rewriteSourceExtension(copy->m_rename);
            item->m_outputs << copy;
        }
        // A queue that has drained starts a new run.
        if (totalCount() + activeCount() == 0) {
            // The test has to come before the item is appended; afterwards the sum would be at
            // least 1 and a new run would never be recognised.
            m_completedCount = 0;
            m_cancelled = false;
        }
        m_pendingItems << item;
        // The hold is cleared even when the queue itself is paused. The item still waits then,
        // because getNextRunable looks at the queue's own flag first.
        item->m_paused = false;
    }
    WorkieHub::wakeQueues();
    if (m_publishesQueueing)
        WorkieHub::jobChanged(this);
}

void BatchQueue::removeItem(BatchItem *item)
{
    {
        const QueueLock lock(m_mutex);
        // Only a pointer found in one of the lists is deleted; an item that is in neither is left
        // alone.
        if (m_pendingItems.removeOne(item)) {
            delete item;
        } else if (m_activeItems.removeOne(item)) {
            // Removing a waiting item shrinks totalJobs, while finishing an active one keeps it
            // steady. With 4 queued, dropping one that waits leaves 3, and finishing one then
            // gives 1 completed of 3.
            if (!item->m_cancelled)
                ++m_completedCount;
            delete item;
        }
    }
    WorkieHub::jobChanged(this);
    announceProgress();
}

void BatchQueue::announceProgress()
{
    // The pane's row shows the run's progress ("(2 of 4)") and the bare name once it is done.
    // Items finish on the batch controller's threads, the panes live on the GUI thread: the
    // notice goes there, and reaches the queue only while it is still listed.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !m_publishesQueueing)
        return;
    Queue *self = this;
    // A queued call returns at once, even on the GUI thread, and the lambda runs later from the
    // application's event loop.
    QMetaObject::invokeMethod(
            app,
            [self] {
                if (globals && globals->getBatchList().contains(static_cast<RegisteredQueue *>(self)))
                    QueueNotifier::staticItemUpdated(self);
            },
            Qt::QueuedConnection);
}

bool BatchQueue::makeActiveItem(BatchItem *item)
{
    const QueueLock lock(m_mutex);
    // Leaving one list and joining the other happen under a single lock, so other threads that
    // take the lock never see the item missing from both or counted twice.
    if (!m_pendingItems.removeOne(item))
        return false;
    m_activeItems << item;
    return true;
}

BatchItem *BatchQueue::getNextRunable()
{
    // The item stays in the waiting list, so two threads may be handed the same one;
    // makeActiveItem then decides which of them has it.
    const QueueLock lock(m_mutex);
    if (m_paused)
        return nullptr;
    for (BatchItem *item : std::as_const(m_pendingItems)) {
        if (!item->m_paused)
            return item;
    }
    return nullptr;
}

int BatchQueue::runableCount() const
{
    const QueueLock lock(m_mutex);
    if (m_paused)
        return 0;
    int count = 0;
    for (const BatchItem *item : m_pendingItems)
        count += item->m_paused ? 0 : 1;
    return count;
}

int BatchQueue::pausedCount() const
{
    // Held across both counts so that they describe the same moment. With 5 waiting and 2 of them
    // held this gives 2; with the whole queue paused runableCount is 0, so it gives 5.
    const QueueLock lock(m_mutex);
    return totalCount() - runableCount();
}

int BatchQueue::totalCount() const
{
    const QueueLock lock(m_mutex);
    return int(m_pendingItems.size());
}

int BatchQueue::activeCount() const
{
    const QueueLock lock(m_mutex);
    return int(m_activeItems.size());
}

int BatchQueue::completedCount() const
{
    const QueueLock lock(m_mutex);
    return m_completedCount;
}

int BatchQueue::totalJobs() const
{
    const QueueLock lock(m_mutex);
    return m_completedCount + totalCount() + activeCount();
}

bool BatchQueue::isPaused() const
{
    const QueueLock lock(m_mutex);
    return m_paused;
}

void BatchQueue::setPaused(bool paused)
{
    const QueueLock lock(m_mutex);
    m_paused = paused;
    // This overwrites holds set on single items: resuming the queue also releases an item that was
    // held before the queue was paused.
    for (BatchItem *item : std::as_const(m_pendingItems))
        item->m_paused = paused;
}

bool BatchQueue::isIdle() const
{
    const QueueLock lock(m_mutex);
    // Held items do not count, so a paused queue with nothing active is idle while isComplete
    // still answers false.
    return runableCount() + activeCount() == 0;
}

void BatchQueue::doCancel()
{
    // The queue pane's command that empties a queue calls this directly: it takes the lock too.
    const QueueLock lock(m_mutex);
    // removeItem changes the list, so the loop takes the first item anew each time instead of
    // iterating. An override of removeItem that kept the item would make it endless, which the
    // assertion catches.
    while (!m_pendingItems.isEmpty()) {
        BatchItem *first = m_pendingItems.first();
        removeItem(first);
        M_ASSERT(m_pendingItems.isEmpty() || m_pendingItems.first() != first, "removeItem kept a waiting item");
    }
    // Active items stay listed until removeItem is called for them; the mark keeps them out of the
    // completed count.
    for (BatchItem *item : std::as_const(m_activeItems))
        item->m_cancelled = true;
}

void BatchQueue::cancel()
{
    const QueueLock lock(m_mutex);
    doCancel();
    // With the pause lifted, items queued later can run. The cancelled mark lasts until an item is
    // queued while both lists are empty.
    m_paused = false;
    m_cancelled = true;
}

bool BatchQueue::isComplete() const
{
    const QueueLock lock(m_mutex);
    return totalCount() + activeCount() == 0;
}

bool BatchQueue::isCancelled() const
{
    const QueueLock lock(m_mutex);
    return m_cancelled;
}

QDebug operator<<(QDebug debug, const BatchQueue &queue)
{
    {
        // The saver puts the caller's spacing and quoting back at the end of this block, before
        // the outputs are printed.
        const QDebugStateSaver saver(debug);
        debug.nospace().noquote();
        debug << "Batch Queue " << queue.name() << "\n"
              << "Src Dir " << queue.srcDir().qstring() << " mode " << queue.m_srcDirMode << "\n"
              << "Dest Dir " << queue.dstDir().qstring() << "\n"
              << "Dest Dir Mode " << queue.dstDirMode() << "\n"
              << "Filter " << queue.filterString() << "\n"
              << "Settings Mode " << queue.m_settingsMode << " " << queue.m_settingsFile.qstring() << "\n"
              << "isTempQueue " << queue.isTempQueue << "\n";
    }
    for (const OutputFormat *output : queue.outputs()) {
        switch (output->getType()) {
        case OutputFormat::File:
        // A gallery output is also a file output, so both kinds are printed with the file
        // operator.
        case OutputFormat::Gallery: debug << *static_cast<const FileOutputFormat *>(output); break;
        case OutputFormat::Copy: debug << *static_cast<const CopyOutputFormat *>(output); break;
        case OutputFormat::Exif: debug << *static_cast<const ExifOutputFormat *>(output); break;
        default: debug << *output; break;
        }
    }
    return debug;
}
