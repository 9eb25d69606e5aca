#pragma once

// The opening and the batch run the batch and print yardsticks share: files opened as versions
// of a temporary catalog, and the versions written by the program's batch controller into one
// folder, one output each, from the first item queued to the last retired.

#include "BenchVersion.h"

#include "AssetHub.h"
#include "BatchControllerAsset.h"
#include "BatchItem.h"
#include "BatchQueue.h"
#include "Rename.h"
#include "WorkieHub.h"

#include <QThread>

#include <chrono>

namespace benchbatch {

// The output folder made and writable, and the start-up of the yardsticks that run files
// through the whole program (benchcatalog::programStartUp) with the renamer the batch names
// files by: the shipped sRGB profile's path, or an empty one with the reason.
inline MString startUp(const QString &output, QString &error)
{
    if (!QDir().mkpath(output) || !QFileInfo(output).isWritable()) {
        error = QStringLiteral("cannot write into %1").arg(output);
        return MString();
    }
    const MString srgb = benchcatalog::programStartUp(error);
    if (!srgb.isEmpty() && !globals->getRenamer())
        Rename::createForGlobals(*globals);
    return srgb;
}

// Starts every file's master, then their readers and metadata, all at once, so that the files are
// read on the worker threads side by side while the versions are made one by one.
inline void startMasters(const QStringList &files, DbIndex catalog)
{
    const auto start = [](const BaseAssetPtr &asset) {
        if (asset)
            asset->waitRedispatch()->lock()->unlock();
    };
    QList<AssetPtr<ImageMasterAsset>> masters;
    for (const QString &file : files) {
        const QFileInfo info(QFileInfo(file).canonicalFilePath());
        const BaseAssetPtr folder = PathAllocator::instance()->findAsset(MString(info.absolutePath()), catalog);
        if (folder.isNull() || benchcatalog::waitFor(folder) != 0)
            break;
        masters << ImageMasterAllocator::instance()->findAsset(MString(info.fileName()), folder->id());
        start(BaseAssetPtr(masters.last().get()));
    }
    for (const AssetPtr<ImageMasterAsset> &master : std::as_const(masters)) {
        if (master.isNull() || benchcatalog::waitFor(BaseAssetPtr(master.get())) != 0 || !master->valid())
            continue;
        start(BaseAssetPtr(master->cameraReaderAsset().get()));
        start(BaseAssetPtr(master->exifAsset().get()));
    }
}

// The version of a file as the yardsticks make it; empty, with the reason, when it cannot be made.
inline AssetPtr<VersionAsset> versionOfFile(const QString &file, DbIndex catalog, QString &error)
{
    int turns = 0;
    return benchcatalog::versionOf(QFileInfo(QFileInfo(file).canonicalFilePath()), catalog, turns, error);
}

// A version of each file, in order; empty, with the reason, when one cannot be made.
inline QList<AssetPtr<VersionAsset>> versionsOf(const QStringList &files, DbIndex catalog, QString &error)
{
    startMasters(files, catalog);
    QList<AssetPtr<VersionAsset>> versions;
    for (const QString &file : files) {
        const AssetPtr<VersionAsset> version = versionOfFile(file, catalog, error);
        if (version.isNull())
            return {};
        versions << version;
    }
    return versions;
}

// The one output of every item: a file format (OutputFormat's), quality 90 for JPEGs, 300 dpi
// for TIFFs, in the profile given; scaled by the mode and size given (0: full size).
struct Output
{
    int fileFormat = OutputFormat::Jpeg;
    int scaleMode = 0;
    QSize size;
    MString profile;
};

// A batch run of one new batch queue and a batch controller of a flight: items are queued one by
// one (each version's one output into the folder), the controller running the first while later
// ones are queued, and then waited for to the end.
class Run
{
public:
    Run(const QString &folder, int flight, const Output &output)
        : m_controller(new BatchControllerAsset(flight)), m_queue(new BatchQueue(MString(QStringLiteral("Bench")))),
          m_folder(folder), m_output(output)
    {
        BatchControllerAsset *raw = m_controller.get();
        WorkieHub::setQueueWake([raw] { raw->queueChanged(); });
        globals->addBatchQueue(m_queue);
    }

    // Queues the version's item; the first starts the clock.
    void add(const AssetPtr<VersionAsset> &version)
    {
        if (m_items == 0)
            m_started = std::chrono::steady_clock::now();
        auto *item = new BatchItem;
        item->m_versionId = version->getID();
        item->m_dstDir = MString(m_folder);
        item->m_queueName = MString(QStringLiteral("Bench"));
        item->m_queue = m_queue;
        auto *file = new FileOutputFormat;
        // The input's name and its number, so that two inputs of one name stay two files.
        file->m_rename = MString(QStringLiteral("[oname]_%1").arg(m_items, 3, 10, QLatin1Char('0')));
        file->m_fileFormat = m_output.fileFormat;
        file->m_quality = 90;
        file->m_tiffDpi = 300;
        file->m_newScaleMode = m_output.scaleMode;
        file->m_size = m_output.size;
        file->m_outputProfilePath = m_output.profile;
        file->m_allowOverwrite = true;
        item->m_outputs << file;
        m_queue->queueItem(item);
        ++m_items;
        // The hub's events (the items' ends among them) are delivered between the versions made.
        QCoreApplication::sendPostedEvents(AssetHub::instance());
    }

    // Waits for every item queued to retire; the wall time in seconds from the first queued.
    double finish()
    {
        if (m_items == 0)
            m_started = std::chrono::steady_clock::now();
        m_controller->queueChanged();
        while (m_queue->totalCount() + m_queue->activeCount() != 0 || m_controller->isActive()) {
            QCoreApplication::sendPostedEvents(AssetHub::instance());
            QThread::msleep(2);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        WorkieHub::setQueueWake({});
        globals->removeBatchQueue(m_queue);
        return wall;
    }

private:
    AssetPtr<BatchControllerAsset> m_controller;
    BatchQueue *m_queue;
    QString m_folder;
    Output m_output;
    int m_items = 0;
    std::chrono::steady_clock::time_point m_started;
};

// Queues the versions into a new batch queue and runs them through a batch controller of that
// flight to the end; the wall time in seconds, from the first item queued to the last retired.
inline double run(const QList<AssetPtr<VersionAsset>> &versions, const QString &folder, int flight, const Output &output)
{
    Run batch(folder, flight, output);
    for (const AssetPtr<VersionAsset> &version : versions)
        batch.add(version);
    return batch.finish();
}

// Makes a version of each file and queues it as soon as it is made, so that the making of the
// yardstick's versions (which a batch of a running program's catalog does not pay) overlaps the
// first items instead of coming before them all; the wall time from the first item queued to the last retired,
// or a negative one with the reason when a version cannot be made (the items queued before it
// are run to the end first).
inline double runAsMade(const QStringList &files, DbIndex catalog, const QString &folder, int flight,
                        const Output &output, QString &error)
{
    startMasters(files, catalog);
    Run batch(folder, flight, output);
    for (const QString &file : files) {
        const AssetPtr<VersionAsset> version = versionOfFile(file, catalog, error);
        if (version.isNull()) {
            batch.finish();
            return -1.0;
        }
        batch.add(version);
    }
    return batch.finish();
}

} // namespace benchbatch
