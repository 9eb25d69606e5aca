/*
 * Scans the source folder of an import job as a task that runs in slices, and adds the files it
 * accepts to the job as Listed rows. run() steps through m_state: 0 waits for the folder node, 1
 * opens the walk and reads what the catalog already holds, 2 lists one batch per run and requeues
 * itself while more may follow, 3 finishes. In state 2, walkBatch() passes each entry from the
 * FolderWalk through accept() and then unchanged(). The walk, the state and the counters live in
 * members, so they carry over from run to run. finish() marks the job, completes the problem list
 * and sets m_valid, which other threads read under the asset mutex.
 */
#include "ImportAssetScanner.h"

#include "CameraReaderFactory.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "FolderWalk.h"
#include "Globals.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PathLock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <mutex>

namespace {

// Guards the two notices below. It is held only to replace or copy them, never while one is
// called, so a notice may itself set a notice without a deadlock.
std::mutex s_listingLock;
std::function<void()> s_listingNotice;
std::function<void(ImportAssetScanner &)> s_resumedRunNotice;

// The extension as the scanner compares it: after the last ".", upper-cased; empty without one.
QString extensionOf(const QString &fileName)
{
    // "a.b.nef" gives "NEF"; a name ending in "." gives an empty text, just as one without a dot
    // does.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toUpper();
}

// The kinds of picture files cameras and editors write. One of them that no reader of the
// program takes is named to the user as left out; any other file (a companion, a document) is
// passed over in silence.
bool isPictureKind(const QString &extension)
{
    // Built once, at the first call. The entries are upper case and the lookup is exact, so the
    // extension must come from extensionOf().
    static const QSet<QString> kinds{
            QStringLiteral("3FR"), QStringLiteral("ARI"), QStringLiteral("ARW"), QStringLiteral("BAY"), QStringLiteral("CR2"),
            QStringLiteral("CR3"), QStringLiteral("CRW"), QStringLiteral("DCR"), QStringLiteral("DCS"), QStringLiteral("DNG"),
            QStringLiteral("ERF"), QStringLiteral("FFF"), QStringLiteral("HEIC"), QStringLiteral("HEIF"), QStringLiteral("IIQ"),
            QStringLiteral("JPEG"), QStringLiteral("JPG"), QStringLiteral("K25"), QStringLiteral("KDC"), QStringLiteral("MEF"),
            QStringLiteral("MOS"), QStringLiteral("MRW"), QStringLiteral("NEF"), QStringLiteral("NRW"), QStringLiteral("ORF"),
            QStringLiteral("PEF"), QStringLiteral("PNG"), QStringLiteral("RAF"), QStringLiteral("RAW"), QStringLiteral("RW2"),
            QStringLiteral("RWL"), QStringLiteral("SR2"), QStringLiteral("SRF"), QStringLiteral("SRW"), QStringLiteral("TIF"),
            QStringLiteral("TIFF"), QStringLiteral("X3F"),
    };
    return kinds.contains(extension);
}

// Why a file a camera writes beside its pictures is not imported, for the report: its videos,
// the small previews it keeps of them (and of some raws) and its voice notes. Empty for any other
// file, which is passed over in silence (a card's own folders hold files of the camera's alone).
QString companionReason(const QString &extension)
{
    static const QSet<QString> videos{
            QStringLiteral("3GP"), QStringLiteral("AVI"), QStringLiteral("M2TS"), QStringLiteral("M4V"),
            QStringLiteral("MKV"), QStringLiteral("MOV"), QStringLiteral("MP4"), QStringLiteral("MPG"),
            QStringLiteral("MTS"), QStringLiteral("MXF"), QStringLiteral("WMV"), QStringLiteral("CRM"),
    };
    if (videos.contains(extension))
        return QCoreApplication::translate("ImportAssetScanner", "A video (%1): the program imports still pictures only.")
                .arg(extension);
    if (extension == QLatin1String("THM"))
        return QCoreApplication::translate("ImportAssetScanner",
                                           "A camera's small preview (%1) of the video or raw file of its name: it is "
                                           "not a picture of its own and is not imported.")
                .arg(extension);
    if (extension == QLatin1String("WAV"))
        return QCoreApplication::translate("ImportAssetScanner", "A sound recording (%1): the program imports still pictures only.")
                .arg(extension);
    return QString();
}

} // namespace

// m_browse is fixed here: true when the settings' library is the temporary database. The test for
// 0 comes first, or a library whose index is 0 would match when there is no temporary database.
ImportAssetScanner::ImportAssetScanner(const QUuid &jobUuid, const DbID &pathId, const ImportSettings &settings,
                                       const BaseAssetPtr &parent)
    : IoAsset(parent, Asset::s_allocator), m_pathId(pathId), m_settings(settings), m_jobUuid(jobUuid),
      m_browse(DbManager::tmpDb() != 0 && DbManager::indexOf(QUuid::fromString(settings.LibraryUuid)) == DbManager::tmpDb())
{
}

ImportAssetScanner::~ImportAssetScanner() = default;

// False until finish() has run; from then on problems() is complete.
bool ImportAssetScanner::valid()
{
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_valid;
}

QList<ImportFileProblem> ImportAssetScanner::problems()
{
    // The result is a copy made under the lock. While the scan runs it can be partial, and what
    // the walk itself could not read is added only in finish().
    QMutexLocker<AssetMutex> locker(assetMutex());
    return m_problems;
}

bool ImportAssetScanner::legalFile(const QFileInfo &info)
{
    if (info.isDir() || info.fileName().startsWith(QLatin1Char('.')))
        return false;
    const QString extension = extensionOf(info.fileName());
    // Refused before the readers are asked, so a reader that claims these extensions changes
    // nothing.
    if (extension == QLatin1String("XMP") || extension == QLatin1String("MIB"))
        return false;
    if (!CameraReaderFactory::supportedExtension(MString(info.fileName())))
        return false;
    // The user's file types narrow what the readers support: 0 takes all of it, 1 all but "JPG" (a
    // "JPEG" still passes), 2 only the listed extensions, any other mode nothing. Without globals
    // it is mode 0.
    switch (globals ? globals->getBrowserFileTypesMode() : 0) {
    case 0:
        return true;
    case 1:
        return extension != QLatin1String("JPG");
    case 2: {
        // The list can be read only under its own mutex. Its entries are matched with the dot and
        // in upper case, as ".NEF". globals cannot be null here, since null gives mode 0.
        QMutexLocker<QMutex> locker(globals->getBrowserFileTypesMutex());
        return globals->getBrowserFileTypes().contains(QLatin1Char('.') + extension, Qt::CaseSensitive);
    }
    default:
        return false;
    }
}

// Decides whether a file goes into the job and records why a refused one is worth telling.
// m_extensions is used without a lock; the asset mutex is taken only around m_problems, which
// other threads can read.
bool ImportAssetScanner::accept(const FolderEntry &entry)
{
    const QString extension = extensionOf(entry.fileName);
    bool acceptable = m_extensions.contains(extension);
    // Only the extension tells listed entries apart (the walk lists no folders and no hidden
    // names), so an extension once found acceptable spares the check for every later file.
    if (!acceptable) {
        // Counts the full checks. Only accepted extensions are remembered, so each file of a
        // refused one comes through here again and gets a problem entry of its own where one is
        // due.
        m_extensionChecks.fetch_add(1, std::memory_order_acq_rel);
        // A name that is not valid UTF-8 has an empty path, so its raw bytes are converted
        // instead; the checks need little more than its ending.
        const QFileInfo file(entry.isText ? entry.path : QString::fromLocal8Bit(entry.rawPath));
        if (legalFile(file)) {
            m_extensions << extension;
            acceptable = true;
        } else if (isPictureKind(extension) && !file.fileName().startsWith(QLatin1Char('.'))
                   && !CameraReaderFactory::supportedExtension(MString(file.fileName()))) {
            // A picture the program cannot read yet, not one the user's file types leave out.
            QMutexLocker<AssetMutex> locker(assetMutex());
            m_problems.append({entry.isText ? entry.path : FolderWalk::displayName(entry.rawPath),
                               QCoreApplication::translate("ImportAssetScanner",
                                                           "The program has no reader for %1 files yet.")
                                       .arg(extension)});
        } else if (!m_browse && !file.fileName().startsWith(QLatin1Char('.'))) {
            // What a copy from a card leaves behind is said, or the user finds the card's videos
            // gone with it wiped. A browse only shows a folder, and leaves everything where it is.
            const QString reason = companionReason(extension);
            if (!reason.isEmpty()) {
                QMutexLocker<AssetMutex> locker(assetMutex());
                m_problems.append({entry.isText ? entry.path : FolderWalk::displayName(entry.rawPath), reason});
            }
        }
    }
    // Tested after the extension, so that a badly named file the import would not take anyway does
    // not ask the user to rename it. It cannot be listed, as its row needs the path as text.
    if (acceptable && !entry.isText) {
        QMutexLocker<AssetMutex> locker(assetMutex());
        m_problems.append({FolderWalk::displayName(entry.rawPath),
                           QStringLiteral("The file name is not valid UTF-8 text; rename the file to import it.")});
        return false;
    }
    return acceptable;
}

// Fills m_catalogued with file name, file date and sidecar dates for unchanged(). Wherever the
// shortcut does not apply the map stays empty, and then no file counts as unchanged.
void ImportAssetScanner::readCatalogued()
{
    m_catalogued.clear();
    m_unchangedCount = 0;
    // An import that queues the masters it finds already (for an output, say) needs them listed.
    const bool queuesFound = m_settings.QueueType != ImportSettings::NoQueue && !m_settings.QueueOnlyNewFiles;
    // The map is keyed by file name alone, which is unique only within one folder, so a recursive
    // import cannot use it. Copies, moves and files picked by hand are listed in full, and the
    // query needs a valid path ID.
    if (m_settings.MoveCopy != ImportSettings::Reference || m_settings.Recurse || !m_settings.SelectedFiles.isEmpty()
        || queuesFound || !m_pathId.isValid())
        return;
    // The source folder's files that have a master with a live version: the pass would find each
    // of them in the catalog and take it as done.
    MSqlQuery query(m_pathId.database(), false);
    // A null remove flag counts as not removed. A master whose versions are all removed is not
    // returned, so its file is listed again.
    if (!query.run(QStringLiteral("SELECT F.filename, F.fileDate, F.xmpDate FROM MasterFile F WHERE F.pathID = ? AND "
                                  "ifnull(F.remove, 0) = 0 AND EXISTS (SELECT 1 FROM Version V WHERE V.masterID = F.id "
                                  "AND ifnull(V.remove, 0) = 0)"),
                   {qint64(m_pathId.id())})) {
        // Every file is listed, as before.
        qDebug().noquote() << "ImportAssetScanner reads every file of" << m_settings.ImportPath
                           << "again: the catalog's files could not be read";
        return;
    }
    while (query.next())
        m_catalogued.insert(query.value(0).toString(), {query.value(1).toString(), query.value(2).toString()});
}

// Expects an entry that accept() has let through, since it reads the dates by the text path.
bool ImportAssetScanner::unchanged(const FolderEntry &entry) const
{
    if (m_catalogued.isEmpty())
        return false;
    const auto found = m_catalogued.constFind(entry.fileName);
    if (found == m_catalogued.cend())
        return false;
    // Compared in the form the catalog stores them in.
    MasterFileTableItem now;
    now.setFileDate(MasterFileTable::readFileDate(MString(entry.path)));
    // Both dates must agree. The sidecars are looked at only when the file date matches; a picture
    // left alone whose sidecar was edited is therefore listed again.
    return now.fileDate().qstring() == found->first
           && MasterFileTable::changedSidecars(MString(found->second), MasterFileTable::readSidecarDates(MString(entry.path)))
                      == MasterFileTable::NoSidecarChange;
}

// Collects the paths of one run and returns whether another run is needed. Two limits apply:
// kBatchSize for the paths collected and kEntriesPerRun for the entries read, so a folder full of
// refused files cannot hold the worker for long.
bool ImportAssetScanner::walkBatch(QStringList &paths)
{
    int budget = kEntriesPerRun;
    FolderEntry entry;
    FolderWalk::Step step = FolderWalk::Step::File;
    while (paths.size() < kBatchSize && !m_cancel.load(std::memory_order_acquire)) {
        step = m_walk->next(entry, budget);
        if (step != FolderWalk::Step::File)
            break;
        if (!accept(entry))
            continue;
        // Unchanged files do not fill the batch, but they have used up budget like any other
        // entry.
        if (unchanged(entry))
            ++m_unchangedCount;
        else
            paths << entry.path;
    }
    // A cancelled walk reports that nothing more follows. run() still adds the paths collected so
    // far and then goes to state 3.
    if (m_cancel.load(std::memory_order_acquire))
        return false;
    // The step is still File when the batch filled up. Looking ahead lets a folder that holds
    // exactly kBatchSize files end now instead of being requeued for an empty run; the file found
    // stays parked for the next one. If the budget is gone, peek() says Paused and the walk counts
    // as unfinished.
    if (step == FolderWalk::Step::File)
        step = m_walk->peek(budget);
    return step != FolderWalk::Step::End;
}

// A run that has already copied the old notice can still call it after this returns, so whatever
// the old one captures must outlive that call. The same holds for setResumedRunNotice().
void ImportAssetScanner::setListingNotice(std::function<void()> notice)
{
    std::lock_guard<std::mutex> lock(s_listingLock);
    s_listingNotice = std::move(notice);
}

void ImportAssetScanner::setResumedRunNotice(std::function<void(ImportAssetScanner &scanner)> notice)
{
    std::lock_guard<std::mutex> lock(s_listingLock);
    s_resumedRunNotice = std::move(notice);
}

// Ends the scan with 0 for a completed listing, 2 for a source folder that could not be opened and
// 1 for a failure. With 0 and 2 the job is marked Scanned; with 1 it keeps its state.
TMReturnStatus ImportAssetScanner::finish(int result)
{
    if (result != 1) {
        ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
        const ImportJobTable::ImportJob job = jobs.job(m_jobUuid);
        // If the job is not found or cannot be marked, the scan itself becomes a failure.
        if (job.uid().isNull() || !jobs.updateJobState(job, ImportJobTable::Scanned)) {
            qDebug().noquote() << "ImportAssetScanner could not mark the job" << m_jobUuid.toString() << "scanned";
            result = 1;
        }
    }
    {
        QMutexLocker<AssetMutex> locker(assetMutex());
        // There is no walk when state 0 failed. Its problems must be taken over before the reset
        // destroys them.
        if (m_walk)
            m_problems += m_walk->problems();
        m_walk.reset();
        // Set in the same locked block as the problems, so that whoever sees valid() return true
        // also gets the full list.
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
    // Runs again from the top after each wait, because m_state moves on only once the node is
    // loaded. A node found earlier is kept in m_pathAsset and not looked up twice.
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
        // True means the node is not ready: the status it filled in goes back to the task system.
        // An error is reported through the last argument instead.
        if (mustWaitFor(m_pathAsset, waiting, error))
            return waiting;
        if (error != 0) {
            qDebug().noquote() << "ImportAssetScanner could not load the folder node of" << m_settings.ImportPath;
            return finish(1);
        }
        // Forgotten at the start, so that each extension is judged by the file types set at the
        // time of this scan.
        m_extensions.clear();
        m_walk.reset();
        m_state = 1;
    }

    // The states are separate ifs, not a switch, so a small folder can pass from 0 to 3 within a
    // single run.
    if (m_state == 1) {
        PathLocker<false> lock(PathAsset::rwLock());
        const QString folder =
            DbManager::instance()->expandFilesystemPath(m_pathId.database(), MString(m_settings.ImportPath)).qstring();
        m_walk = std::make_unique<FolderWalk>(folder, m_settings.FolderFilter, m_settings.Recurse, m_settings.SelectedFiles);
        const bool opened = m_walk->open();
        // The path lock covers only expanding and opening the folder. The catalog query and the
        // walk can take long and run without it.
        lock.unlock();
        if (!opened) {
            qDebug().noquote() << "ImportAssetScanner cannot read the source folder" << folder;
            m_state = 3;
            // The job is still marked Scanned, with no files listed.
            return finish(2);
        }
        // Must come before state 2, where unchanged() relies on the map.
        readCatalogued();
        m_state = 2;
    }

    if (m_state == 2) {
        // Set only once a batch has been requeued, so the first batch gives no notice. The notice
        // is copied under the lock and called after its release.
        if (m_walkRequeued) {
            std::function<void(ImportAssetScanner &)> notice;
            {
                std::lock_guard<std::mutex> lock(s_listingLock);
                notice = s_resumedRunNotice;
            }
            if (notice)
                notice(*this);
        }
        QStringList paths;
        const bool more = walkBatch(paths);
        // A run can end with no paths, when everything it read was refused or unchanged. It then
        // adds no rows and calls no listener, but may still requeue.
        if (!paths.isEmpty()) {
            std::function<void()> notice;
            {
                std::lock_guard<std::mutex> lock(s_listingLock);
                notice = s_listingNotice;
            }
            if (notice)
                notice();
            // The batch goes to the table in one call, each row tied to the job and in the state
            // Listed.
            QList<ImportMasterTable::ImportMaster> rows;
            rows.reserve(paths.size());
            for (const QString &path : std::as_const(paths))
                rows.append(ImportMasterTable::ImportMaster(m_jobUuid, MString(path), 0, ImportMasterTable::Listed));
            if (!CatalogTables::instance().importMasterTable()->addMasters(rows)) {
                qDebug().noquote() << "ImportAssetScanner could not list a batch of" << rows.size() << "files of"
                                   << m_settings.ImportPath;
                m_state = 3;
                // Ends with 1, so a job with a batch missing is not marked Scanned.
                return finish(1);
            }
            // Called only after addMasters() succeeded, so the listener can count on the rows of
            // this batch.
            if (m_batchListener)
                m_batchListener();
        }
        if (more) {
            m_walkRequeued = true;
            assertWorker();
            TMWaitList *list = waitList();
            // The wait list's lock is taken here and not released in this function: the list is
            // handed back locked, together with the Requeue status.
            list->lock()->lock();
            list->setError(0);
            return TMReturnStatus(TmTask::Requeue, list);
        }
        m_state = 3;
    }

    if (m_state == 3) {
        if (m_unchangedCount > 0)
            qDebug().noquote() << "ImportAssetScanner:" << m_unchangedCount << "files of" << m_settings.ImportPath
                               << "are in the catalog as they are, not read again";
        return finish(0);
    }

    // Reached only with a state outside 0 to 3. It does not go through finish(), so the job is not
    // marked and m_valid is not set.
    qDebug() << "ImportAssetScanner::run() - somehow we're in state " << m_state << "and we haven't returned yet";
    assertWorker();
    return complete(1);
}
