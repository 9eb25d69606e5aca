#include "ImportAssetScanner.h"

#include "CameraReaderFactory.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "FolderWalk.h"
#include "Globals.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PathLock.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// The extension as the scanner compares it: after the last ".", upper-cased; empty without one.
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toUpper();
}

} // namespace

ImportAssetScanner::ImportAssetScanner(const QUuid &jobUuid, const DbID &pathId, const ImportSettings &settings,
                                       const BaseAssetPtr &parent)
    : IoAsset(parent, Asset::s_allocator), m_pathId(pathId), m_settings(settings), m_jobUuid(jobUuid)
{
}

ImportAssetScanner::~ImportAssetScanner() = default;

bool ImportAssetScanner::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid;
}

QList<ImportFileProblem> ImportAssetScanner::problems()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_problems;
}

bool ImportAssetScanner::legalFile(const QFileInfo &info)
{
    if (info.isDir() || info.fileName().startsWith(QLatin1Char('.')))
        return false;
    const QString extension = extensionOf(info.fileName());
    if (extension == QLatin1String("XMP") || extension == QLatin1String("MIB"))
        return false;
    if (!CameraReaderFactory::supportedExtension(MString(info.fileName())))
        return false;
    switch (globals ? globals->getBrowserFileTypesMode() : 0) {
    case 0:
        return true;
    case 1:
        return extension != QLatin1String("JPG");
    case 2: {
        QMutexLocker<QMutex> locker(globals->getBrowserFileTypesMutex());
        return globals->getBrowserFileTypes().contains(QLatin1Char('.') + extension, Qt::CaseSensitive);
    }
    default:
        return false;
    }
}

bool ImportAssetScanner::accept(const FolderEntry &entry)
{
    const QString extension = extensionOf(entry.fileName);
    bool acceptable = m_extensions.contains(extension);
    // Only the extension tells listed entries apart (the walk lists no folders and no hidden
    // names), so an extension once found acceptable spares the check for every later file.
    if (!acceptable) {
        m_extensionChecks.fetch_add(1, std::memory_order_acq_rel);
        if (legalFile(QFileInfo(entry.isText ? entry.path : QString::fromLocal8Bit(entry.rawPath)))) {
            m_extensions << extension;
            acceptable = true;
        }
    }
    if (acceptable && !entry.isText) {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_problems.append({FolderWalk::displayName(entry.rawPath),
                           QStringLiteral("The file name is not valid UTF-8 text; rename the file to import it.")});
        return false;
    }
    return acceptable;
}

bool ImportAssetScanner::walkBatch(QStringList &paths)
{
    int budget = kEntriesPerRun;
    FolderEntry entry;
    FolderWalk::Step step = FolderWalk::Step::File;
    while (paths.size() < kBatchSize && !m_cancel.load(std::memory_order_acquire)) {
        step = m_walk->next(entry, budget);
        if (step != FolderWalk::Step::File)
            break;
        if (accept(entry))
            paths << entry.path;
    }
    if (m_cancel.load(std::memory_order_acquire))
        return false;
    if (step == FolderWalk::Step::File)
        step = m_walk->peek(budget);
    return step != FolderWalk::Step::End;
}

TMReturnStatus ImportAssetScanner::finish(int result)
{
    if (result != 1) {
        ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
        const ImportJobTable::ImportJob job = jobs.job(m_jobUuid);
        if (job.uid().isNull() || !jobs.updateJobState(job, ImportJobTable::Scanned)) {
            qDebug().noquote() << "ImportAssetScanner could not mark the job" << m_jobUuid.toString() << "scanned";
            result = 1;
        }
    }
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (m_walk)
            m_problems += m_walk->problems();
        m_walk.reset();
        m_valid = true;
    }
    m_result.store(result, std::memory_order_release);
    assertWorker();
    touch();
    return complete(result);
}

TMReturnStatus ImportAssetScanner::run()
{
    m_runs.fetch_add(1, std::memory_order_acq_rel);
    AutoUser user;
    if (m_state == 0) {
        if (m_pathAsset.isNull()) {
            if (PathAllocator *paths = PathAllocator::instance())
                m_pathAsset = paths->findAsset(m_pathId);
        }
        assertWorker();
        if (m_pathAsset.isNull()) {
            qDebug().noquote() << "ImportAssetScanner has no folder node for the source" << m_settings.ImportPath;
            return finish(1);
        }
        TMReturnStatus waiting(TmTask::Complete, nullptr);
        int error = 0;
        user.use(m_pathAsset);
        if (mustWaitFor(m_pathAsset, waiting, error))
            return waiting;
        if (error != 0) {
            qDebug().noquote() << "ImportAssetScanner could not load the folder node of" << m_settings.ImportPath;
            return finish(1);
        }
        m_extensions.clear();
        m_walk.reset();
        m_state = 1;
    }

    if (m_state == 1) {
        PathLocker<false> lock(PathAsset::rwLock());
        const QString folder =
            DbManager::instance()->expandFilesystemPath(m_pathId.database(), MString(m_settings.ImportPath)).qstring();
        m_walk = std::make_unique<FolderWalk>(folder, m_settings.FolderFilter, m_settings.Recurse, m_settings.SelectedFiles);
        const bool opened = m_walk->open();
        lock.unlock();
        if (!opened) {
            qDebug().noquote() << "ImportAssetScanner cannot read the source folder" << folder;
            m_state = 3;
            return finish(2);
        }
        m_state = 2;
    }

    if (m_state == 2) {
        QStringList paths;
        const bool more = walkBatch(paths);
        if (!paths.isEmpty()) {
            QList<ImportMasterTable::ImportMaster> rows;
            rows.reserve(paths.size());
            for (const QString &path : std::as_const(paths))
                rows.append(ImportMasterTable::ImportMaster(m_jobUuid, MString(path), 0, ImportMasterTable::Listed));
            if (!CatalogTables::instance().importMasterTable()->addMasters(rows)) {
                qDebug().noquote() << "ImportAssetScanner could not list a batch of" << rows.size() << "files of"
                                   << m_settings.ImportPath;
                m_state = 3;
                return finish(1);
            }
            if (m_batchListener)
                m_batchListener();
        }
        if (more) {
            assertWorker();
            TMWaitList *list = waitList();
            list->lock()->lock();
            list->setError(0);
            return TMReturnStatus(TmTask::Requeue, list);
        }
        m_state = 3;
    }

    if (m_state == 3)
        return finish(0);

    qDebug() << "ImportAssetScanner::run() - somehow we're in state " << m_state << "and we haven't returned yet";
    assertWorker();
    return complete(1);
}
