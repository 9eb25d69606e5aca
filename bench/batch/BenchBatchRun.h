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

// A version of each file, in order; empty, with the reason, when one cannot be made.
inline QList<AssetPtr<VersionAsset>> versionsOf(const QStringList &files, DbIndex catalog, QString &error)
{
    // The masters, then their readers and metadata, are started all at once, so that the files
    // are read on the worker threads side by side; the versions are then made one by one.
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
    QList<AssetPtr<VersionAsset>> versions;
    for (const QString &file : files) {
        int turns = 0;
        const AssetPtr<VersionAsset> version =
                benchcatalog::versionOf(QFileInfo(QFileInfo(file).canonicalFilePath()), catalog, turns, error);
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

// Queues the versions into a new batch queue and runs them through a batch controller of that
// flight to the end; the wall time in seconds, from the first item queued to the last retired.
inline double run(const QList<AssetPtr<VersionAsset>> &versions, const QString &folder, int flight, const Output &output)
{
    const AssetPtr<BatchControllerAsset> controller(new BatchControllerAsset(flight));
    BatchControllerAsset *raw = controller.get();
    WorkieHub::setQueueWake([raw] { raw->queueChanged(); });
    auto *queue = new BatchQueue(MString(QStringLiteral("Bench")));
    globals->addBatchQueue(queue);
    const auto started = std::chrono::steady_clock::now();
    queue->setPaused(true);
    for (int i = 0; i < versions.size(); ++i) {
        auto *item = new BatchItem;
        item->m_versionId = versions[i]->getID();
        item->m_dstDir = MString(folder);
        item->m_queueName = MString(QStringLiteral("Bench"));
        item->m_queue = queue;
        auto *file = new FileOutputFormat;
        // The input's name and its number, so that two inputs of one name stay two files.
        file->m_rename = MString(QStringLiteral("[oname]_%1").arg(i, 3, 10, QLatin1Char('0')));
        file->m_fileFormat = output.fileFormat;
        file->m_quality = 90;
        file->m_tiffDpi = 300;
        file->m_newScaleMode = output.scaleMode;
        file->m_size = output.size;
        file->m_outputProfilePath = output.profile;
        file->m_allowOverwrite = true;
        item->m_outputs << file;
        queue->queueItem(item);
    }
    queue->setPaused(false);
    controller->queueChanged();
    while (queue->totalCount() + queue->activeCount() != 0 || controller->isActive()) {
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        QThread::msleep(2);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    WorkieHub::setQueueWake({});
    globals->removeBatchQueue(queue);
    return wall;
}

} // namespace benchbatch
