#include "FolderImportAsset.h"
#include "MError.h"

#include "AssetHub.h"
#include "AssetManager.h"
#include "BrowseTable.h"
#include "BrowseTableItem.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "DeportMaster.h"
#include "ExifAsset.h"
#include "FileReadAhead.h"
#include "FolderChain.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "ImportAssetScanner.h"
#include "ImportJobTable.h"
#include "ImportPreviewTable.h"
#include "MSqlQuery.h"
#include "MetaCountingAsset.h"
#include "MetaDataPathCache.h"
#include "MetaDataAsset.h"
#include "MetaDataTable.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "PreviewManager.h"
#include "Prompter.h"
#include "QueueItemNotices.h"
#include "Settings.h"
#include "TMMangler.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"
#include "WorkieHub.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>
#include <QMutexLocker>

#include <mutex>

namespace {

std::mutex s_passLock;
FolderImportAsset::MastersPass s_pass;

FolderImportAsset::MastersPass installedPass()
{
    std::lock_guard<std::mutex> lock(s_passLock);
    return s_pass;
}

QString tr(const char *text, int count = -1)
{
    return QCoreApplication::translate("FolderImportAsset", text, nullptr, count);
}

std::mutex s_endNoticeLock;
std::function<void(const FolderImportAsset::EndNotice &)> s_endNotice;

std::function<void(const FolderImportAsset::EndNotice &)> endNotice()
{
    std::lock_guard<std::mutex> lock(s_endNoticeLock);
    return s_endNotice;
}

// The end notice, delivered on the GUI thread; the job that sent it does not wait. What it tells
// (a report box, the folder shown) runs once the notice has returned.
class ImportEndNotice : public AssetNotification
{
public:
    explicit ImportEndNotice(FolderImportAsset::EndNotice notice) : m_notice(std::move(notice)) {}
    void run() override
    {
        if (auto notice = endNotice())
            AssetHub::afterNotice([notice = std::move(notice), told = m_notice] { notice(told); });
    }

private:
    FolderImportAsset::EndNotice m_notice;
};

// The report to the user, shown on the GUI thread once the notice has returned; the job that sent
// it does not wait.
class ImportReport : public AssetNotification
{
public:
    ImportReport(const QString &title, const QString &text) : m_title(title), m_text(text) {}
    void run() override
    {
        AssetHub::afterNotice([title = m_title, text = m_text] {
            // After a disk error the user is told that the program closes; a job that failed for
            // it would be a second box on the same fault.
            if (AssetHub::writesStopped()) {
                qDebug().noquote() << "Not shown after a disk error:" << text;
                return;
            }
            Prompter::current()->tellWarning(title, text);
        });
    }

private:
    QString m_title;
    QString m_text;
};

// A version of the batch: the live one when it is in memory (the pass just made it), else the
// catalogue's. A look-up through the asset manager asks the catalogue for the id's kind first.
BaseAssetPtr batchVersion(const DbID &id)
{
    if (VersionAllocator *versions = VersionAllocator::instance()) {
        if (BaseAssetPtr live = versions->findInMemory(id); !live.isNull())
            return live;
    }
    return BaseAssetPtr(AssetManager::instance().getAsset(id, "", false));
}

} // namespace

AssetPtr<ImageMasterAsset> FolderImportAsset::batchMaster(const DbID &id) const
{
    if (const auto kept = m_madeMasters.constFind(id.id()); kept != m_madeMasters.cend() && !kept->isNull())
        return *kept;
    return AssetPtr<ImageMasterAsset>(dynamic_cast<ImageMasterAsset *>(AssetManager::instance().getAsset(id, "", false).asset()));
}

void FolderImportAsset::setEndNotice(std::function<void(const EndNotice &)> notice)
{
    std::lock_guard<std::mutex> lock(s_endNoticeLock);
    s_endNotice = std::move(notice);
}

void FolderImportAsset::sendEndNotice()
{
    EndNotice notice;
    notice.source = m_settings.ImportPath;
    notice.imported = CatalogTables::instance().importMasterTable()->getProgress(m_jobUuid).first;
    notice.leftOutCount = m_leftOutCount;
    notice.leftOut = m_leftOut;
    const AssetPtr<ContainerAsset> last = m_container.isNull() ? destination() : m_container;
    if (!last.isNull())
        notice.destination = last->ID();
    notice.temporary = DbManager::indexOf(QUuid::fromString(m_settings.LibraryUuid)) == DbManager::tmpDb();
    notice.cancelled = isCancelled();
    AssetHub::instance()->send(new ImportEndNotice(std::move(notice)));
}

void FolderImportAsset::setMastersPass(MastersPass pass)
{
    std::lock_guard<std::mutex> lock(s_passLock);
    s_pass = std::move(pass);
}

FolderImportAsset::FolderImportAsset(const QUuid &job) : IoAsset(BaseAssetPtr(), Asset::s_allocator), m_jobUuid(job)
{
    const ImportJobTable::ImportJob row = CatalogTables::instance().importJobTable()->job(job);
    if (row.uid().isNull()) {
        m_setupError = QStringLiteral("Couldn't find our job");
        return;
    }
    if (!m_settings.fromString(row.data().qstring()) || m_settings.ImportPath.isEmpty()) {
        // Nothing is touched: a partial text would copy files it should move, an empty source
        // would walk the working folder.
        m_settings = ImportSettings();
        m_setupError = QStringLiteral("The job's settings cannot be read whole");
        return;
    }
    const DbIndex db = DbManager::indexOf(row.db());
    PathAllocator *paths = PathAllocator::instance();
    if (db == 0 || !paths) {
        m_setupError = QStringLiteral("The job's catalog is not open");
        return;
    }
    m_sourcePath = paths->findAsset(MString(m_settings.ImportPath), db);
    if (m_sourcePath.isNull()) {
        m_setupError = QStringLiteral("No folder node for the source");
        return;
    }
    setPath(m_sourcePath->id());
    setDatabase(m_sourcePath->id().database());
}

FolderImportAsset::~FolderImportAsset()
{
    // The last use of a job may end on a worker thread while the progress panel cancels it: out of
    // the hub before the settings and counts its state readers use go.
    unregister();
}

bool FolderImportAsset::DBmkdirRecursive(const BaseAssetPtr &, const MString &path, bool, quint64 db, bool reference)
{
    return ::DBmkdirRecursive(path, db, reference);
}

void FolderImportAsset::queued()
{
    IoAsset::queued();
    WorkieHub::jobChanged(this);
}

bool FolderImportAsset::valid()
{
    return isComplete();
}

void FolderImportAsset::setCancel(bool cancel)
{
    if (!cancel)
        return;
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (!m_scanner.isNull())
        m_scanner->setCancel();
    m_cancelled.store(true, std::memory_order_release);
}

void FolderImportAsset::updateStatus()
{
    // The walk's worker and the job's own call this: one reading and telling at a time, so a
    // count read earlier is never told after a later one.
    std::lock_guard<std::mutex> progress(m_progressLock);
    const auto [completed, total] = CatalogTables::instance().importMasterTable()->getProgress(m_jobUuid);
    // The total first: a reader between the two stores sees no more completed than there are.
    m_totalJobs.store(total, std::memory_order_release);
    m_completed.store(completed, std::memory_order_release);
    WorkieHub::jobChanged(this);
}

QString FolderImportAsset::name() const
{
    const DbIndex target = DbManager::indexOf(QUuid::fromString(m_settings.LibraryUuid));
    return target != 0 && target == DbManager::tmpDb() ? tr("Scan") : tr("Import");
}

void FolderImportAsset::setCurrentMaster(const AssetPtr<ImageMasterAsset> &master)
{
    m_currentMaster = master;
}

void FolderImportAsset::queueChildItems(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children)
{
    for (auto &[queued, entries] : m_queuedChildren) {
        if (queued.get() == container.get()) {
            entries += children;
            return;
        }
    }
    m_queuedChildren.append({container, children});
}

void FolderImportAsset::addQueuedChildItems()
{
    // The pass wrote the entries' rows with their masters; the folders only learn of them here.
    for (auto &[container, entries] : m_queuedChildren) {
        if (!container->addChildrenRefs(entries, true))
            qDebug().noquote() << "FolderImportAsset could not show" << entries.size() << "entries in a folder";
    }
    m_queuedChildren.clear();
}

void FolderImportAsset::addCurrentAssetToQueue()
{
    addToQueue(m_currentMaster);
}

void FolderImportAsset::addToQueue(const AssetPtr<ImageMasterAsset> &master)
{
    if (m_settings.QueueType == ImportSettings::NoQueueNoPreviews || master.isNull())
        return;
    AutoUser user;
    QList<DbID> versions;
    for (const DbID &id : master->versions()) {
        const BaseAssetPtr version(AssetManager::instance().getAsset(id, "", false));
        if (version.isNull()) {
            // Its row is gone: the version was removed (deleted, or an undo of its making) after
            // the master listed it. A removed version is not output; nothing else is lost.
            qDebug() << "FolderImportAsset: the version" << id << "was removed meanwhile; it is not queued";
            continue;
        }
        user.use(version);
        versions << id;
    }
    // One item a version: a version placed in several containers (the folder and "Opened Files")
    // is output once, through its place in the import's folder when it has one.
    // Else its first placement.
    QMap<DbID, std::pair<bool, HID>> chosen;
    for (const ContainerChildItem &entry : CatalogTables::instance().containerTable()->getCCIsByID(versions)) {
        const std::pair<bool, HID> candidate{entry.parentID().id() != m_settings.LibraryID, entry.hid()};
        const auto it = chosen.find(entry.id());
        if (it == chosen.end())
            chosen.insert(entry.id(), candidate);
        else if (candidate < it.value())
            it.value() = candidate;
    }
    QList<HID> items;
    for (const DbID &id : std::as_const(versions))
        if (const auto it = chosen.constFind(id); it != chosen.cend())
            items << it.value().second;
    if (m_settings.QueueType == ImportSettings::PrintQueue)
        NotifyPrintQueueItems(items, MString(m_settings.QueueName));
    else if (m_settings.QueueType == ImportSettings::BatchQueue)
        NotifyBatchQueueItems(items, MString(m_settings.QueueName));
    else
        qDebug() << "FolderImportAsset: no queue of type" << m_settings.QueueType;
}

bool FolderImportAsset::deportImageMaster(const AssetPtr<ImageMasterAsset> &master)
{
    return deportMaster(master);
}

void FolderImportAsset::noteLeftOut(const QString &path, const QString &reason)
{
    ++m_leftOutCount;
    if (m_leftOut.size() < kReportedFiles)
        m_leftOut.append({path, reason});
}

AssetPtr<ContainerAsset> FolderImportAsset::destination() const
{
    const DbIndex db = DbManager::indexOf(QUuid::fromString(m_settings.LibraryUuid));
    if (db == 0 || m_settings.LibraryID == 0)
        return AssetPtr<ContainerAsset>();
    const BaseAssetPtr found(AssetManager::instance().getAsset(DbID(db, m_settings.LibraryID), "", false));
    return AssetPtr<ContainerAsset>(dynamic_cast<ContainerAsset *>(found.asset()));
}

bool FolderImportAsset::mustWait(const BaseAssetPtr &asset, AutoUser &user, TMReturnStatus &status, int &error)
{
    assertWorker();
    user.use(asset);
    if (m_heldPass) {
        // No transaction outlives the run: the held pass commits before the run ends to wait,
        // and an asset that is there already needs no wait.
        if (asset->valid()) {
            error = 0;
            return false;
        }
        if (!settlePass()) {
            status = finish(1);
            return true;
        }
    }
    return mustWaitFor(asset, status, error);
}

TMReturnStatus FolderImportAsset::requeue()
{
    assertWorker();
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(0);
    return TMReturnStatus(TmTask::Requeue, list);
}

TMReturnStatus FolderImportAsset::finish(int error)
{
    // A pass held for a batch that failed is rolled back with it (before the writer beside it
    // goes): the next run takes its files again.
    m_heldPass.reset();
    // Reads made ahead for passes that will not come are waited for here, not by whoever holds
    // the job last.
    m_readAhead.reset();
    m_settingsRows.reset();
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        if (!m_scanner.isNull()) {
            if (error == 0 && m_scanner->valid())
                error = m_scanner->result();
            for (const ImportFileProblem &problem : m_scanner->problems())
                noteLeftOut(problem.path, problem.reason);
            // A walk still under way (the job failed) stops at its next entry.
            m_scanner->setCancel();
            m_scanner->removeDependent(this);
            m_scanner.clear();
        }
    }
    // The report goes out before the job counts as complete, so whoever sees it complete finds
    // the report on its way.
    if (error != 0)
        sendReport(error);
    else if (endNotice())
        sendEndNotice();
    else if (m_leftOutCount > 0)
        sendReport(error);
    m_phase = 8;
    m_result.store(error, std::memory_order_release);
    m_complete.store(true, std::memory_order_release);
    WorkieHub::jobChanged(this);
    m_batchUser.clear();
    m_queuedChildren.clear();
    m_madeMasters.clear();
    m_versionMeta.clear();
    assertWorker();
    touch();
    return complete(error);
}

void FolderImportAsset::sendReport(int error)
{
    QString text;
    const QString source = m_settings.ImportPath.isEmpty() ? tr("(no folder)") : m_settings.ImportPath;
    if (error != 0)
        // One pass of arg: a "%1" in the folder's name stays as it is.
        text = tr("The import from %1 ended with error %2: %3")
                   .arg(source, QString::number(error),
                        error == 404 ? tr("the destination folder is not in the catalog.")
                        : error == 2 ? tr("the folder cannot be read.")
                                     : (m_setupError.isEmpty() ? tr("the catalog could not be read or written.")
                                                               : m_setupError + QLatin1Char('.')));
    if (m_leftOutCount > 0) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += tr("%n file(s) from %1 were not imported:", m_leftOutCount).arg(source);
        for (const ImportFileProblem &problem : std::as_const(m_leftOut))
            text += QStringLiteral("\n") + problem.path + QStringLiteral(": ") + problem.reason;
        if (m_leftOutCount > m_leftOut.size())
            text += QStringLiteral("\n") + tr("and %n more.", m_leftOutCount - int(m_leftOut.size()));
    }
    AssetHub::instance()->send(new ImportReport(tr("Import"), text));
}

std::optional<TMReturnStatus> FolderImportAsset::setUp(AutoUser &user)
{
    if (!m_setupError.isEmpty()) {
        qDebug().noquote() << "FolderImportAsset" << m_jobUuid.toString() << "-" << m_setupError;
        return finish(1);
    }
    if (globals && globals->isDevelopmentBuild())
        qDebug().noquote() << "Starting import with settings : " + m_settings.toString();
    else
        qDebug().noquote() << "Starting import of" << m_settings.ImportPath;
    if (m_settings.MoveCopy == ImportSettings::Reference)
        m_settings.Organize = 0;
    m_container = destination();
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = 0;
    if (!m_container.isNull() && mustWait(m_container, user, status, error))
        return status;
    if (m_container.isNull() || error != 0) {
        qDebug().noquote() << "Bad container id " << m_settings.LibraryID;
        return finish(404);
    }
    PathLocker<false> pathLock(PathAsset::rwLock());
    m_dbPathID = m_container->pathID();
    m_reference = m_settings.MoveCopy >= ImportSettings::Reference;
    m_inPlace = m_settings.MoveCopy == ImportSettings::Reference;
    m_move = m_settings.MoveCopy == ImportSettings::Move;
    m_recursive = m_settings.Recurse;
    if (m_settings.RenameOn && m_settings.MoveCopy < ImportSettings::Reference)
        m_fileRename = MString(m_settings.FileTemplate);
    if (m_settings.Organize == 2 && m_settings.MoveCopy != ImportSettings::Reference)
        m_folderRename = MString(m_settings.FolderTemplate);
    m_flat = m_settings.Organize == 1;

    const ImportJobTable::ImportJob row = CatalogTables::instance().importJobTable()->job(m_jobUuid);
    if (row.uid().isNull()) {
        qDebug().noquote() << "FolderImportAsset: the job row of" << m_jobUuid.toString() << "is gone";
        pathLock.unlock();
        return finish(1);
    }
    QMutexLocker<AssetMutex> locker(assetMutex());
    if (!isCancelled() && pathID().isValid() && row.state() == ImportJobTable::Created) {
        m_scanner = AssetPtr<ImportAssetScanner>(new ImportAssetScanner(m_jobUuid, pathID(), m_settings, BaseAssetPtr(this)));
        m_scanner->setBatchListener([this] { updateStatus(); });
        m_scanner->addDependent(this, 1);
        assertWorker();
        m_scanner->waitRedispatch()->lock()->unlock();
    }
    m_phase = 1;
    return std::nullopt;
}

std::optional<TMReturnStatus> FolderImportAsset::waitForDestination(AutoUser &user)
{
    M_ASSERT(database() != 0, "FolderImportAsset::run needs a database(database())");
    if (m_destPath.isNull() && m_dbPathID.isValid()) {
        if (PathAllocator *paths = PathAllocator::instance())
            m_destPath = paths->findAsset(m_dbPathID);
    }
    if (m_destPath.isNull()) {
        qDebug("FolderImportAsset::run() - no db path");
        return finish(1);
    }
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = 0;
    for (const BaseAssetPtr &folder : {BaseAssetPtr(m_destPath.get()), BaseAssetPtr(m_sourcePath.get())}) {
        if (folder.isNull())
            continue;
        if (mustWait(folder, user, status, error))
            return status;
        if (error != 0) {
            qDebug("FolderImportAsset::run() - a folder node did not load");
            return finish(1);
        }
    }
    if (m_container.isNull())
        m_container = destination();
    if (m_container.isNull()) {
        qDebug("FolderImportAsset::run() - no container");
        return finish(1);
    }
    if (mustWait(m_container, user, status, error))
        return status;
    if (error != 0) {
        qDebug("FolderImportAsset::run() - no container");
        return finish(1);
    }
    if (m_phase == 1)
        m_phase = 2;
    return std::nullopt;
}

void FolderImportAsset::failMaster(int index, const char *why)
{
    ImportMasterTable::ImportMaster row = m_pendingMasters.takeAt(index);
    qDebug().noquote() << "FolderImportAsset:" << row.path().qstring() << why;
    noteLeftOut(row.path().qstring(), tr("The image could not be read into the catalog."));
    row.setState(ImportMasterTable::Finished);
    m_doneMasters.append(row);
}

std::optional<TMReturnStatus> FolderImportAsset::loadBatch()
{
    if (m_batchIndex == -1) {
        ImportMasterTable &rows = *CatalogTables::instance().importMasterTable();
        // Rows whose metadata was filed by a batch cut short before its second commit only need
        // marking done: filing them again would associate their versions twice.
        QList<ImportMasterTable::ImportMaster> filed = rows.getMasters(m_jobUuid, ImportMasterTable::MetadataFiled, kBatchLimit);
        if (!filed.isEmpty()) {
            for (ImportMasterTable::ImportMaster &row : filed)
                row.setState(ImportMasterTable::Finished);
            if (!rows.updateMaster(filed)) {
                qDebug("FolderImportAsset: the rows of an earlier batch could not be marked done");
                return finish(1);
            }
            updateStatus();
        }
        m_pendingMasters = rows.getMasters(m_jobUuid, ImportMasterTable::MasterCreated, kBatchLimit);
        if (m_pendingMasters.isEmpty()) {
            if (!settlePass())
                return finish(1);
            addQueuedChildItems();
            bool walking = false;
            {
                QMutexLocker<AssetMutex> locker(assetMutex());
                walking = !m_scanner.isNull() && !m_scanner->valid();
            }
            // The pass looked for listed rows before this; the walk may have listed its last ones
            // and ended since. A walk seen over has its rows committed, so they are read after
            // its state: rows still listed go through another pass rather than being left behind.
            if (walking || !rows.getMasters(m_jobUuid, ImportMasterTable::Listed, 1).isEmpty()) {
                m_phase = 2;
                return requeue();
            }
            return finish(0);
        }
        m_batchIndex = 0;
        m_doneMasters.clear();
        m_waited.clear();
    }
    // Masters, their EXIF and their versions loaded and kept for the batch; a run that must wait
    // starts the pass again, finding the ones it has in memory.
    TMReturnStatus status(TmTask::Complete, nullptr);
    for (int i = m_batchIndex; i < m_pendingMasters.size();) {
        const AssetPtr<ImageMasterAsset> master = batchMaster(DbID(database(), m_pendingMasters[i].id()));
        if (master.isNull()) {
            failMaster(i, "has no master");
            continue;
        }
        int error = 0;
        if (m_waited.contains(master.asset()) && !master->valid()) {
            failMaster(i, "did not load");
            continue;
        }
        if (mustWait(master, m_batchUser, status, error)) {
            m_waited.insert(master.asset());
            return status;
        }
        const AssetPtr<ExifAsset> exif = error == 0 ? master->exifAsset() : AssetPtr<ExifAsset>();
        if (error == 0 && !exif.isNull() && m_waited.contains(exif.asset()) && !exif->valid())
            error = 1;
        if (error == 0 && !exif.isNull() && mustWait(exif, m_batchUser, status, error)) {
            m_waited.insert(exif.asset());
            return status;
        }
        if (error != 0 || exif.isNull()) {
            failMaster(i, "did not load");
            continue;
        }
        for (const DbID &id : master->versions()) {
            // A version whose browse entries the pass recorded is filed from them: its asset is
            // not needed.
            if (m_versionMeta.contains(id.id()))
                continue;
            const BaseAssetPtr version = batchVersion(id);
            if (version.isNull()) {
                // Removed after the master listed it (its row is gone): nothing to wait for.
                qDebug() << "FolderImportAsset: the version" << id << "was removed meanwhile";
                continue;
            }
            // A version whose run ended without making it valid is not waited for again.
            if (m_waited.contains(version.asset()) && !version->valid()) {
                qDebug() << "FolderImportAsset: the version" << id << "did not load";
                continue;
            }
            if (mustWait(version, m_batchUser, status, error)) {
                m_waited.insert(version.asset());
                return status;
            }
        }
        ++i;
    }
    return std::nullopt;
}

std::optional<TMReturnStatus> FolderImportAsset::gatherMetadata()
{
    m_newVersions.clear();
    m_metaHash.clear();
    for (ImportMasterTable::ImportMaster &row : m_pendingMasters) {
        const AssetPtr<ImageMasterAsset> master = batchMaster(DbID(database(), row.id()));
        m_madeMasters.remove(row.id());
        if (master.isNull())
            continue; // let go meanwhile: its row is done at the next load of the batch
        if (!master->exifAsset()->appendEXIF(m_metaHash)) {
            qDebug().noquote() << "Append EXIF failed for " + master->filePathName().qstring();
            qDebug("  the EXIF for this image won't show up in the Browse View");
        }
        for (const DbID &id : master->versions()) {
            const auto recorded = m_versionMeta.constFind(id.id());
            if (recorded != m_versionMeta.cend()) {
                MetaVersionSink sink(m_metaHash, {BrowseTableItem(id, DbID(), MString(), false, false, false)});
                for (const auto &[path, type] : *recorded)
                    sink.insert(path, type);
                m_versionMeta.erase(recorded);
                m_newVersions << id;
                continue;
            }
            // One filed from its own metadata reads it through assets that may wait for other
            // threads: the held pass commits first.
            if (!settlePass())
                return finish(1);
            const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset *>(batchVersion(id).asset()));
            if (version.isNull()) {
                // Removed since the master listed it: a removed version is not filed in the
                // browse table, which is what the removal asks.
                qDebug() << "FolderImportAsset: the version" << id << "was removed meanwhile; its metadata is not filed";
                continue;
            }
            if (!version->appendMetadata(m_metaHash)) {
                qDebug().noquote() << "Append Metadata failed for " + master->filePathName().qstring();
                qDebug("  the metadata for this image won't show up in the Browse View");
            }
            m_newVersions << id;
        }
        // Done with the commit that files its metadata: the mark of a metadata filed but not yet
        // done (still read from a batch an older run cut short) cost a commit of its own a batch.
        row.setState(ImportMasterTable::Finished);
        m_doneMasters.append(row);
    }
    m_pendingMasters.clear();
    m_waited.clear();
    m_batchUser.clear();
    m_metaPaths = m_metaHash.keys();
    m_metaPaths.sort();
    m_metaCursor = 0;
    m_phase = 5;
    return std::nullopt;
}

std::optional<TMReturnStatus> FolderImportAsset::makeMetadataNodes(AutoUser &user)
{
    MetaDataTable &table = *CatalogTables::instance().metaDataTable();
    TMReturnStatus status(TmTask::Complete, nullptr);
    // The nodes there already, read together: a batch files its versions under some fifty paths,
    // most of them known after the first batches. A path not among them is looked for again
    // before it is made.
    QHash<QString, DbID> known;
    if (m_metaCursor < m_metaPaths.size()
        && !table.getIDsForPaths(m_metaPaths.mid(m_metaCursor), database(), known)) {
        qDebug("FolderImportAsset: the metadata nodes of a batch could not be read");
        return finish(1);
    }
    for (; m_metaCursor < m_metaPaths.size(); ++m_metaCursor) {
        const QString &path = m_metaPaths[m_metaCursor];
        const MetaVersionList &entry = m_metaHash[path];
        bool made = true;
        if (!known.contains(path) && table.getIDForPath(MString(path), database()).isNull()) {
            // A node's asset may read its row at once: the row is made after the pass's commit,
            // so that no asset stands for a row a failed commit would take back.
            if (!settlePass())
                return finish(1);
            // From the root down: each missing level is made under the one above.
            DbID parent;
            QString prefix;
            for (const QString &part : path.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                prefix += (prefix.isEmpty() ? QString() : QStringLiteral(";")) + part;
                DbID id = table.getIDForPath(MString(prefix), database());
                if (id.isNull()) {
                    MetaTableItem node = entry.m_parent;
                    node.setID(DbID());
                    node.setParent(parent);
                    node.setPath(MString(prefix));
                    if (!table.addItem(node, database())) {
                        qDebug().noquote() << "Problem adding path" << prefix << "in importer";
                        made = false;
                        break;
                    }
                    id = node.getID();
                }
                parent = id;
            }
        }
        if (!made)
            continue;
        const AssetPtr<MetaDataAsset> node(AssetManager::instance().getAsset(MString(path), "metadata", DbID(database(), 0)));
        if (node.isNull()) {
            qDebug().noquote() << "FolderImportAsset: no metadata node asset for" << path;
            return finish(1);
        }
        int error = 0;
        if (mustWait(node, user, status, error))
            return status;
        const AssetPtr<MetaDataAsset> parent = node->parentNode();
        if (error != 0 || parent.isNull()) {
            qDebug().noquote() << "FolderImportAsset: mda->parent() is NULL, mda: " << node->id();
            return finish(1);
        }
        if (mustWait(parent, user, status, error))
            return status;
    }
    m_phase = 6;
    return std::nullopt;
}

std::optional<TMReturnStatus> FolderImportAsset::commitBatch()
{
    CatalogTables &tables = CatalogTables::instance();
    ImportMasterTable &rows = *tables.importMasterTable();
    const bool previews = m_settings.QueueType == ImportSettings::NoQueue && globals && globals->makeImportPreviews();
    // The passes committed the child entries' rows: their folders may show them whatever the
    // batch's own commit answers.
    addQueuedChildItems();
    QList<std::pair<AssetPtr<MetaDataAsset>, QList<BrowseTableItem>>> filed;
    QList<AssetPtr<MetaDataAsset>> nodes;
    QList<BrowseTable::NodeRows> nodeRows;
    {
        // The preview queue's rows commit before the versions they name: until the versions are
        // committed too, the preview queue keeps what it takes of them unqueued (catalog readers
        // read beside this transaction and would find no version).
        std::optional<PreviewManager::QueueingHold> queueingHold;
        if (previews)
            queueingHold.emplace(PreviewManager::instance());
        MSqlTransaction transaction(database(), true);
        if (!transaction.transaction()) {
            qDebug("FolderImportAsset: the batch's transaction could not begin");
            return finish(1);
        }
        // Read inside the transaction: the nodes the rows go under are there until its commit.
        QHash<QString, DbID> ids;
        if (!tables.metaDataTable()->getIDsForPaths(m_metaPaths, database(), ids)) {
            qDebug("FolderImportAsset: the batch's metadata nodes could not be read");
            return finish(1);
        }
        for (const QString &path : std::as_const(m_metaPaths)) {
            MetaVersionList &entry = m_metaHash[path];
            const DbID id = ids.value(path);
            if (id.isNull()) {
                // The node went under the batch (bad catalogue data): the job stops here, the
                // batch rolled back, and the next start takes it again.
                qDebug().noquote() << "FolderImportAsset: Why isn't this meta data asset good" << path;
                return finish(1);
            }
            const AssetPtr<MetaDataAsset> node(AssetManager::instance().getAsset(MString(path), "metadata", DbID(database(), 0)));
            if (node.isNull()) {
                qDebug().noquote() << "FolderImportAsset: no metadata node asset for" << path;
                return finish(1);
            }
            nodes.append(node);
            nodeRows.append({id, &entry.m_items});
        }
        // All the nodes' rows at once, a few statements for the batch.
        if (!nodeRows.isEmpty() && !tables.browseTable()->addVersions(nodeRows)) {
            qDebug("FolderImportAsset: the versions could not be filed under their metadata nodes");
            return finish(1);
        }
        for (qsizetype i = 0; i < nodes.size(); ++i)
            filed.append({nodes.at(i), *nodeRows.at(i).second});
        // The preview queue's rows (in the root database) are committed before the rows are
        // done, so that a crash between the two leaves the rows to be taken again rather than
        // versions without previews. The preview makers read no version before it is
        // committed: the queueing hold above keeps them from the rows until then.
        if (!rows.updateMaster(m_doneMasters)
            || (previews && !tables.importPreviewTable()->addVersions(m_newVersions, database() == DbManager::tmpDb()))
            || !transaction.commit() || !settlePass()) {
            qDebug("FolderImportAsset: the batch could not be committed");
            return finish(1);
        }
    }
    {
        // What the batch announces goes to the GUI thread as one event. A notice for each node
        // and each of its ancestors woke the GUI thread and took its lock of the posted events
        // once a notice, and the import's thread, preempted by the woken GUI thread or waiting
        // for that lock, lost time there between its passes while previews were made beside it.
        AssetHub::Gathering gathering;
        // The held pass's child entries, queued by its commit.
        addQueuedChildItems();
        // The metadata browser's counts take the versions in now that their rows can be read,
        // under the nodes that may have been made for them too: a key looked up before its node
        // existed is known as having none until the path cache hears of the node.
        QSet<QString> paths;
        for (const QString &path : std::as_const(m_metaPaths)) {
            for (qsizetype at = path.indexOf(u';'); at >= 0; at = path.indexOf(u';', at + 1))
                paths.insert(path.left(at));
            paths.insert(path);
        }
        for (const QString &path : std::as_const(paths))
            MetaDataPathCache::metaIdAdded(path, database());
        MetaCountingAsset::countNew(m_newVersions);
        // Only what committed is announced: a view reading the nodes or the folders now finds the
        // rows.
        for (const auto &[node, items] : std::as_const(filed)) {
            if (node->valid())
                node->notifyVersionsAdded(items);
        }
        if (previews) {
            if (PreviewManager *manager = PreviewManager::instance())
                manager->doPreviewAdded();
        }
        m_doneMasters.clear();
        if (m_mastersAdded)
            updateStatus();
    }
    m_phase = 2;
    m_newVersions.clear();
    m_metaHash.clear();
    m_metaPaths.clear();
    return requeue();
}

std::optional<TMReturnStatus> FolderImportAsset::waitForScanner(AutoUser &user, AssetPtr<ImportAssetScanner> &scanner)
{
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        scanner = m_scanner;
    }
    if (scanner.isNull())
        return std::nullopt;
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = 0;
    if (mustWait(BaseAssetPtr(scanner.get()), user, status, error))
        return status;
    return std::nullopt;
}

std::optional<TMReturnStatus> FolderImportAsset::passOverEmptyList(AutoUser &user)
{
    // A cancel is the pass's to carry out: it waits for the walk's last batch before the job ends.
    if (isCancelled())
        return std::nullopt;
    ImportMasterTable &rows = *CatalogTables::instance().importMasterTable();
    // Rows an earlier run took on (a job taken up again) go through the pass and batches as
    // they did, which keep the progress counts.
    for (const ImportMasterTable::State state :
         {ImportMasterTable::Listed, ImportMasterTable::MasterCreated, ImportMasterTable::MetadataFiled}) {
        if (!rows.getMasters(m_jobUuid, state, 1).isEmpty())
            return std::nullopt;
    }
    AssetPtr<ImportAssetScanner> scanner;
    if (std::optional<TMReturnStatus> waiting = waitForScanner(user, scanner))
        return waiting;
    if (!scanner.isNull()) {
        // A walk seen over has committed its rows; one that failed is the pass's to report.
        if (!scanner->valid() || !rows.getMasters(m_jobUuid, ImportMasterTable::Listed, 1).isEmpty())
            return std::nullopt;
    }
    // The batch finds nothing made and ends the job.
    m_phase = 4;
    m_batchIndex = -1;
    return std::nullopt;
}

TMReturnStatus FolderImportAsset::run()
{
    // A catalog write that throws (a disk that filled, which the user is told of) ends the job
    // here, on the thread of its transaction: a pass held for the batch is rolled back, so its
    // catalog's writer is free again. Ended by the thread instead, it held the writer for good and
    // every reader of the catalog, the GUI thread among them, waited for it.
    try {
        return runPhases();
    } catch (const MError &error) {
        qDebug().noquote() << "FolderImportAsset: the job stopped:" << error.errorMessage();
        return finish(1);
    }
}

TMReturnStatus FolderImportAsset::runPhases()
{
    assertWorker();
    if (m_phase == 8) {
        touch();
        return complete(0);
    }
    // The destination folder, the source folder, the container and the metadata nodes, for this
    // run.
    AutoUser user;
    if (m_phase == 0) {
        if (auto ended = setUp(user))
            return *ended;
    }
    if (auto ended = waitForDestination(user))
        return *ended;
    if (m_phase == 2) {
        if (auto ended = passOverEmptyList(user))
            return *ended;
    }
    if (m_phase == 2) {
        // Once a job: a line a pass was some 1,000 lines for a folder of 10,000 files.
        if (!m_passLogged) {
            qDebug("Adding master versions");
            m_passLogged = true;
        }
        const MastersPass pass = installedPass();
        if (!pass) {
            qDebug("FolderImportAsset: no pass adds masters and versions");
            return finish(1);
        }
        if (auto ended = pass(*this))
            return *ended;
        m_phase = 4;
        m_batchIndex = -1;
    }
    if (m_phase == 4) {
        if (auto ended = loadBatch())
            return *ended;
        if (auto ended = gatherMetadata())
            return *ended;
        m_batchIndex = -1;
    }
    if (m_phase == 5) {
        if (auto ended = makeMetadataNodes(user))
            return *ended;
    }
    if (m_phase == 6)
        return *commitBatch();
    M_ASSERT(!m_heldPass, "A pass held for the batch outlived the run");
    touch();
    return complete(0);
}
