/*
 * Fills the global list with the saved queues first and the internal ones after them.
 * registerInternalBatchQueue only stores a function; the queue behind it is fetched while
 * loadAllBatchQueues runs, so a function registered after that run does not bring its queue into
 * the list.
 */
#include "BatchQueueLoading.h"

#include "FileDownloadBatch.h"
#include "FileExportBatch.h"
#include "Globals.h"
#include "PreviewManager.h"
#include "Prompter.h"

#include <QDebug>
#include <QDir>

namespace {

// The list is made at the first call, so a registration from another file's static initialiser
// already finds it built.
QList<std::function<BatchQueue *()>> &registeredInternalQueues()
{
    static QList<std::function<BatchQueue *()>> queues;
    return queues;
}

} // namespace

void registerInternalBatchQueue(std::function<BatchQueue *()> instance)
{
    registeredInternalQueues().append(std::move(instance));
}

void loadAllBatchQueues()
{
    const QDir folder(globals->getUserHome().qstring() + QStringLiteral("/batches"));
    const QStringList files = folder.exists() ? folder.entryList({QStringLiteral("*.batch")}, QDir::Files,
                                                                 QDir::Name | QDir::IgnoreCase)
                                              : QStringList();
    for (const QString &file : files) {
        const QString path = folder.filePath(file);
        auto *queue = new BatchQueue(MString("default"));
        QString error;
        const bool read = BatchQueue::loadQueue(path, queue, &error);
        if (!read)
            qWarning().noquote() << "loadQueue failed" << error;
        // For a file that could not be read the message ends after its prefix, as the name the
        // queue still holds is not the file's.
        Prompter::current()->showTransientMessage(QStringLiteral("added batch: ") + (read ? queue->name() : QString()),
                                                  4.0);
        // A file that could not be read would list a queue named "default" whose save replaced
        // another queue's file; one without a name has no file to be saved to.
        if (!read || queue->name().isEmpty())
            delete queue;
        else
            globals->addBatchQueue(queue);
    }
    globals->addBatchQueue(PreviewManager::instance());
    globals->addBatchQueue(FileExportBatch::instance());
    globals->addBatchQueue(FileDownloadBatch::instance());
    for (const auto &instance : std::as_const(registeredInternalQueues()))
        globals->addBatchQueue(instance());
}
