// The pass of adding masters and versions: a folder import job's listed files, ten at a time (up
// to 64 when they are catalogued where they are and go fast), named, placed, made masters and
// given their first versions, each file's rows committed together with its row's new state.
//
// A pass first plans its files (their names, folders and, when they are copied or moved, their
// places in the library), records the places of all of them in one synced commit, then places
// all their files at once and catalogues them one after another: a job cut short at any moment
// finds each file either where it was or at its recorded place, and takes it up from there.

#include "FolderImportAsset.h"

#include "AssetManager.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "Database.h"
#include "DbManager.h"
#include "DurableFiles.h"
#include "ExifAsset.h"
#include "FileReadAhead.h"
#include "FileUtils.h"
#include "FolderChain.h"
#include "Globals.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "ImportAssetScanner.h"
#include "ImportPlacement.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "OptionList.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "Rename.h"
#include "Settings.h"
#include "SidecarFiles.h"
#include "SqlSavepoint.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace {

using Row = ImportMasterTable::ImportMaster;

std::mutex s_clockLock;
FolderImportAsset::Clock s_clock;
std::function<void()> s_placedNotice;

qint64 now()
{
    static QElapsedTimer steady = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    {
        std::lock_guard<std::mutex> lock(s_clockLock);
        if (s_clock)
            return s_clock();
    }
    return steady.elapsed();
}

QString passText(const char *text)
{
    return QCoreApplication::translate("FolderImportAsset", text);
}

// A folder template's result as folders below the destination: empty, "." and ".." parts
// dropped, the rest made safe as names.
QString folderFromTemplate(const QString &text)
{
    QStringList parts;
    for (const QString &part : text.split(u'/', Qt::SkipEmptyParts)) {
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            parts << part;
    }
    return MModulator::quoteForDirectoryName(MString(parts.join(u'/'))).qstring();
}

} // namespace

void FolderImportAsset::setClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(s_clockLock);
    s_clock = std::move(clock);
}

void FolderImportAsset::setPlacedNotice(std::function<void()> notice)
{
    std::lock_guard<std::mutex> lock(s_clockLock);
    s_placedNotice = std::move(notice);
}

// The state of one pass: its transaction on the job's catalog, its plans and the writes it has not
// handed over yet. Nothing of it survives the pass but what a flush committed and the places it
// recorded.
struct FolderImportAsset::Pass
{
    // One listed file on its way: where it goes and under which name.
    struct Plan
    {
        Row row;
        QFileInfo file;
        // The catalogue path of the image's place in the library (copies and moves), and the name
        // it was made from.
        QString destination;
        QString base;
        bool newName = false;
        // Its place was recorded by an earlier run, which may have put files there.
        bool resumed = false;
        // The library paths of its files that the pass has placed already.
        QSet<QString> placed;
        AssetPtr<ContainerAsset> container;
    };

    explicit Pass(FolderImportAsset &owner)
        : job(owner), deferredBefore(Database::deferredBegins()), transaction(owner.database(), true)
    {
        if (!job.m_settingsRows)
            job.m_settingsRows = SettingsRowsWriter::forCatalog(owner.database());
        // The pass's transactions leave the settings file to the writer beside them.
        if (settingsWriter())
            Database::setDeferredBegins(true);
    }
    ~Pass()
    {
        job.m_firstSets.clear();
        // A pass cut short undoes what it did not commit.
        undo();
        Database::setDeferredBegins(deferredBefore);
    }
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;

    FolderImportAsset &job;
    // Writes the new versions' settings on a connection of its own while the transaction goes
    // on (the job's, kept from pass to pass until it finishes); null when the catalog's files do
    // not use WAL.
    SettingsRowsWriter *settingsWriter() const { return job.m_settingsRows.get(); }
    const bool deferredBefore;
    MSqlTransaction transaction;
    // The open transaction writes the settings file itself (a file with its own sidecar, whose
    // versions' settings come from it): the writer beside it waits until it is committed.
    bool writesSettings = false;
    // The writer the open transaction leaves the settings file to; null when it writes it itself.
    SettingsRowsWriter *besideWriter() const { return writesSettings ? nullptr : settingsWriter(); }
    QElapsedTimer transactionAge;
    QList<Row> pendingUpdates;
    QList<ContainerChildItem> pendingChildren;
    // Masters whose versions go to the import's queue once their rows are committed.
    QList<AssetPtr<ImageMasterAsset>> pendingQueued;
    // New masters and their first versions' browse entries, kept for the batch once committed.
    QList<std::pair<AssetPtr<ImageMasterAsset>, QList<std::pair<DbID, RecordedMeta>>>> pendingMade;
    QList<Plan> plans;
    // The open transaction holds rows' new states.
    bool statesWritten = false;
    // The real paths of the library names handed to plans whose files are not there yet.
    QSet<QString> promised;
    QString lastFolder;
    qint64 fileStart = 0;
    int batchSize = -1;
    bool batchSizeFixed = false;
    AutoUser user;

    bool begin()
    {
        if (transaction.query() != nullptr)
            return true;
        transactionAge.start();
        Database::setDeferredBegins(besideWriter() != nullptr);
        return transaction.transaction();
    }

    // Commits the open transaction after the settings its versions use: they are in before any
    // reader sees the versions.
    bool commit()
    {
        MSqlQuery *query = transaction.query();
        SettingsRowsWriter *const writer = settingsWriter();
        // A file's own sidecar that appeared after the pass looked for it leaves the settings file
        // held by this transaction, and the writer beside it waiting for that: this commit goes
        // first then.
        const bool heldHere = writer && query && query->writesTo("settingsDb");
        if (writer && !heldHere && !writer->sync()) {
            transaction.rollback();
            return false;
        }
        if (!transaction.commit()) {
            if (writer)
                writer->discard();
            return false;
        }
        writesSettings = false;
        if (writer && heldHere && !writer->sync())
            qDebug("FolderImportAsset: settings of new versions could not be written after their versions");
        if (writer)
            writer->kept();
        return true;
    }

    // Writes the pending rows' new states into the open transaction (begun if need be).
    bool writeStates()
    {
        if (pendingUpdates.isEmpty())
            return true;
        if (!begin() || !CatalogTables::instance().importMasterTable()->updateMaster(pendingUpdates))
            return false;
        pendingUpdates.clear();
        statesWritten = true;
        return true;
    }

    // The masters made and their first versions' entries, for the batch that files them: handed
    // over before their commit when the batch joins the transaction, which it ends with the job
    // if it fails.
    void handOverMade()
    {
        for (const auto &[master, versions] : std::as_const(pendingMade)) {
            job.m_madeMasters.insert(master->getID().id(), master);
            for (const auto &[version, entries] : versions)
                job.m_versionMeta.insert(version.id(), entries);
        }
        pendingMade.clear();
    }

    // Hands the pending work over in one commit: the rows' new states, and the child entries whose
    // rows it committed, for their folder to show.
    bool flush(bool beginAgain)
    {
        if (!writeStates())
            return false;
        if (transaction.query() != nullptr) {
            if (!commit())
                return false;
            if (statesWritten)
                ++job.m_passCommits;
        }
        statesWritten = false;
        if (!pendingChildren.isEmpty() && !job.m_container.isNull())
            job.queueChildItems(job.m_container, pendingChildren);
        for (const AssetPtr<ImageMasterAsset> &master : std::as_const(pendingQueued))
            job.addToQueue(master);
        handOverMade();
        pendingChildren.clear();
        pendingQueued.clear();
        return !beginAgain || begin();
    }

    // The file is left out of the import: its row goes, files moved for it go back and its
    // copies go.
    bool removeEntry(const Row &row, const QString &reason, const ImportPlacement &placement = ImportPlacement())
    {
        job.noteLeftOut(row.path().qstring(), reason);
        for (const QString &stranded : placement.takeBack()) {
            job.noteLeftOut(stranded, placement.moving
                                          ? passText("Moved into the library for an import that left it out; it could not be moved back.")
                                          : passText("Copied into the library for an import that left it out; it could not be removed."));
        }
        return begin() && CatalogTables::instance().importMasterTable()->removeMaster(row);
    }

    // Rolls the open transaction back, and the sets written for it go too; the transaction goes
    // first, since it may hold the settings file the writer deletes in.
    void undo()
    {
        try {
            if (transaction.query() != nullptr)
                transaction.rollback();
        } catch (const MError &) {
        }
        if (settingsWriter() && !settingsWriter()->discard())
            qDebug("FolderImportAsset: settings written for rolled-back versions stay until the next start");
    }

    std::optional<TMReturnStatus> fail(const char *why)
    {
        qDebug().noquote() << "FolderImportAsset:" << why;
        undo();
        return job.finish(1);
    }

    // Works out where the row's file goes and adds its plan (none when the entry was left out); a
    // status when the pass must end.
    std::optional<TMReturnStatus> plan(const Row &row);
    // Records the places of the plans that have none yet, durably, before any file moves.
    bool record();
    // Copies or moves the files of the plans whose places are new, all at once; those that cannot
    // be placed so are left to their entries, which ask about them.
    void placeAhead();
    // Starts reading the plans' files where they are now catalogued from (the file itself, or its
    // copy placed already) on other threads, for their entries to take, and after them the files
    // of the next pass (next: catalogued where they are), for it to take.
    void startReads(const QStringList &next);
    // Places the plan's files and catalogues them; a status when the pass must end.
    std::optional<TMReturnStatus> entry(Plan &plan);
    // The place of a set whose recorded name was taken meanwhile: a new free name, recorded.
    bool replan(Plan &plan);
    // The template names of the file: base and folderText set, true; false when the entry was
    // removed; a status in ended when the pass must end.
    bool rename(const Row &row, const QFileInfo &file, QString &base, QString &folderText,
                std::optional<TMReturnStatus> &ended);
    // The catalogue path of the file's destination, and whether its folder stands for a folder
    // of referenced files.
    QString destinationFile(const QFileInfo &file, const QString &targetName, const QString &folderText,
                            bool &referenceFolder);
    // The real folder of a catalogue folder of the destination catalog.
    QString realFolder(const QString &folder) const
    {
        return DbManager::instance()->expandFilesystemPath(job.m_destPath->id().database(), MString(folder)).qstring();
    }
    std::optional<TMReturnStatus> enterFolder(const QString &folder, bool referenceFolder, const QFileInfo &file);
    // Points the reference marks of the new folder and its parents at the real folders they
    // stand for, level by level, as long as they are marked but point nowhere yet.
    void pointReferences(const BaseAssetPtr &folder, const QFileInfo &file);
    // The pass's files are done: their states go into its transaction, which the batch after it
    // joins when it follows in this run (the pass is then held by the job), else is committed.
    static std::optional<TMReturnStatus> end(PassPtr pass);
};

void FolderImportAsset::PassDeleter::operator()(Pass *pass) const
{
    delete pass;
}

bool FolderImportAsset::settlePass()
{
    if (!m_heldPass)
        return true;
    const bool committed = m_heldPass->flush(false);
    if (!committed)
        qDebug("FolderImportAsset: a pass and the batch after it could not commit");
    m_heldPass.reset();
    return committed;
}

bool FolderImportAsset::Pass::rename(const Row &row, const QFileInfo &file, QString &base, QString &folderText,
                                     std::optional<TMReturnStatus> &ended)
{
    if (!flush(false)) {
        ended = fail("a pass could not commit");
        return false;
    }
    // The file is catalogued in the temporary catalog, where its metadata is read for the names.
    const DbIndex temporary = DbManager::tmpDb();
    const BaseAssetPtr temporaryFolder = PathAllocator::instance()->findAsset(
        DbManager::instance()->compressFilesystemPath(temporary, MString(file.absolutePath())), temporary);
    const bool catalogued = !temporaryFolder.isNull()
                            && ImageMasterAllocator::instance()->assetExists(MString(file.fileName()), temporaryFolder->id());
    bool ignored = false;
    const AssetPtr<ImageMasterAsset> master = makeImageMaster(file, temporary, ignored);
    if (master.isNull() || ignored) {
        removeEntry(row, passText("The file is not an image the program reads."));
        return false;
    }
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = 0;
    const AssetPtr<PathAsset> folder = master->pathAsset();
    if (!folder.isNull() && job.mustWait(BaseAssetPtr(folder.get()), user, status, error)) {
        ended = status;
        return false;
    }
    user.use(BaseAssetPtr(master.get()));
    // The EXIF is read by the file's reader.
    const AssetPtr<CameraReaderAsset> reader =
        error == 0 && master->runInline() == 0 ? master->cameraReaderAsset() : AssetPtr<CameraReaderAsset>();
    const AssetPtr<ExifAsset> exif =
        !reader.isNull() && reader->runInline() ? master->exifAsset() : AssetPtr<ExifAsset>();
    if (exif.isNull() || !exif->runInline() || !exif->exifList()) {
        qDebug("addMastersVersions() couldn't get meta data to do the renaming");
        removeEntry(row, passText("The file has no metadata to name it by."));
        return false;
    }
    Settings settings(true);
    const int sidecar = master->readLayerZeroSettings(file, &settings);
    {
        Settings metadata(false);
        master->loadMetaData(&metadata);
        SettingsLayer *main = settings.mainLayer();
        SettingsLayer *found = metadata.mainLayer();
        if (sidecar != 0)
            settings = metadata;
        else if (main && main->options() && found && found->options())
            main->options()->mergeMetaData(found->options());
    }
    const ProcessingSettings processing(&settings);
    Rename *renamer = globals ? globals->getRenamer() : nullptr;
    if (!renamer) {
        qDebug("addMastersVersions() has no renamer: the file keeps its name");
        return true;
    }
    renamer->sessionStart(false);
    renamer->setJobname(job.m_settings.JobName);
    // The files of one set share its numbers: the first to be named takes them, the others
    // repeat them and advance nothing.
    const QString set = file.absolutePath() + u'/' + file.completeBaseName();
    const auto named = job.m_setCounters.constFind(set);
    const bool repeats = named != job.m_setCounters.cend();
    if (repeats)
        renamer->repeatCounters(*named);
    if (!job.m_fileRename.isEmpty()) {
        const QString name = MModulator::quoteForFileName(
                                     MString(renamer->tokenize(master, &processing, false, nullptr, 0, std::nullopt,
                                                               job.m_fileRename.qstring(), std::nullopt)))
                                     .qstring();
        // A name the template left empty (or only "_" for a dot name) keeps the file's own. The
        // whole result is the name: its dots are no extension.
        if (!name.isEmpty() && name != QLatin1String("_"))
            base = name;
    }
    if (!job.m_folderRename.isEmpty())
        folderText = folderFromTemplate(renamer->tokenize(master, &processing, false, nullptr, 0, std::nullopt,
                                                          job.m_folderRename.qstring(), std::nullopt));
    if (!repeats)
        job.m_setCounters.insert(set, renamer->countersTaken());
    renamer->sessionEnd();
    // A master made only for the names does not stay in the temporary catalog.
    if (!catalogued) {
        MasterFileTable &files = *CatalogTables::instance().masterFileTable();
        files.setRemoveItem(files.getItem(master->getID()), 1);
    }
    return true;
}

QString FolderImportAsset::Pass::destinationFile(const QFileInfo &file, const QString &targetName,
                                                 const QString &folderText, bool &referenceFolder)
{
    PathLocker<false> lock(PathAsset::rwLock());
    const QString root = job.m_destPath->getPath().qstring();
    const bool temporary = job.m_destPath->id().database() == DbManager::tmpDb();
    const QString sourceStored = job.m_sourcePath.isNull() ? QString() : job.m_sourcePath->getPath().qstring();
    referenceFolder = false;
    QString relative;
    if (!folderText.isEmpty()) {
        relative = folderText;
    } else if (!temporary && sourceStored != QLatin1String("empty")) {
        if (!job.m_inPlace) {
            const QString real = DbManager::instance()->expandFilesystemPath(job.m_dbPathID.database(), MString(sourceStored)).qstring();
            relative = file.absolutePath().mid(real.lastIndexOf(u'/') + 1);
        } else {
            relative = makeTmpDBPath(MString(file.absolutePath())).qstring();
            referenceFolder = true;
        }
    } else if (temporary) {
        referenceFolder = true;
        if (job.m_settings.QueueType != ImportSettings::NoQueue)
            relative = file.absolutePath().remove(sourceStored, Qt::CaseSensitive);
    }
    QString path;
    if (job.m_flat) {
        path = root;
        const AssetPtr<ContainerAsset> destination = job.destination();
        if (!destination.isNull() && destination->valid() && destination->pathID().isValid()
            && destination->ID().id() == 1 && destination->pathName().qstring() == root)
            path += QStringLiteral("/Flat Import");
    } else if (!relative.isEmpty()) {
        const auto separator = [](QChar c) { return c == u'/' || c == u'\\'; };
        if ((!root.isEmpty() && separator(root.back())) || separator(relative.front()))
            path = root + relative;
        else
            path = root + u'/' + relative;
    } else {
        path = root;
    }
    if (path.isEmpty() || (path.back() != u'/' && path.back() != u'\\'))
        path += u'/';
    return path + targetName;
}

void FolderImportAsset::Pass::pointReferences(const BaseAssetPtr &folder, const QFileInfo &file)
{
    const DbIndex db = job.m_destPath->id().database();
    const MString real = DbManager::instance()->compressFilesystemPath(db, MString(file.absolutePath()));
    const BaseAssetPtr own = PathAllocator::instance()->findAsset(real, db);
    ContainerInfoTable &containers = *CatalogTables::instance().containerInfoTable();
    PathLocker<false> lock(PathAsset::rwLock());
    AssetPtr<PathAsset> destinationLevel(dynamic_cast<PathAsset *>(folder.asset()));
    AssetPtr<PathAsset> fileLevel(dynamic_cast<PathAsset *>(own.asset()));
    while (!destinationLevel.isNull() && !fileLevel.isNull() && fileLevel->valid()) {
        ContainerItem item;
        item.setPathID(destinationLevel->id());
        if (!containers.getForLibPath(item, db) || item.referenceID().id() != 1)
            break;
        item.setReferenceID(fileLevel->id());
        if (!containers.updateRefereceID(item))
            break;
        const BaseAssetPtr found(AssetManager::instance().getAsset(item.getID(), "", false));
        if (auto *container = dynamic_cast<ContainerAsset *>(found.asset()))
            container->setReferenceID(fileLevel->id());
        destinationLevel = destinationLevel->parentNode();
        fileLevel = fileLevel->parentNode();
    }
}

std::optional<TMReturnStatus> FolderImportAsset::Pass::enterFolder(const QString &folder, bool referenceFolder,
                                                                    const QFileInfo &file)
{
    if (!flush(false))
        return fail("a pass could not commit");
    const DbIndex db = job.m_destPath->id().database();
    if (!::DBmkdirRecursive(MString(folder), db, referenceFolder))
        qDebug().noquote() << "FolderImportAsset: the folder chain of" << folder << "could not be made";
    const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(folder), db);
    fileStart = now();
    TMReturnStatus status(TmTask::Complete, nullptr);
    int error = 0;
    if (!node.isNull() && job.mustWait(node, user, status, error))
        return status;
    if (referenceFolder && !node.isNull() && error == 0)
        pointReferences(node, file);
    const AssetPtr<ContainerAsset> container =
        node.isNull() || error != 0
            ? AssetPtr<ContainerAsset>()
            : AssetPtr<ContainerAsset>(AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", node->id()));
    if (container.isNull()) {
        qDebug("FolderImportAsset::run() - unable to get container");
        return job.finish(1);
    }
    job.m_container = container;
    lastFolder = folder;
    if (job.mustWait(BaseAssetPtr(container.get()), user, status, error))
        return status;
    if (error != 0) {
        qDebug("FolderImportAsset::run() - unable to get container");
        return job.finish(1);
    }
    if (!begin())
        return fail("a pass could not begin its transaction");
    return std::nullopt;
}

std::optional<TMReturnStatus> FolderImportAsset::Pass::plan(const Row &row)
{
    Plan plan;
    plan.row = row;
    plan.file = QFileInfo(row.path().qstring());
    const QFileInfo &file = plan.file;
    const bool templated = !job.m_fileRename.isEmpty() || !job.m_folderRename.isEmpty();
    QString base = file.completeBaseName();
    QString folder;
    bool referenceFolder = false;
    if (!job.m_reference && !row.placed().isEmpty()) {
        // Named before: the names are not made again, which would take new counter values.
        plan.resumed = true;
        plan.destination = row.placed();
        base = QFileInfo(plan.destination).completeBaseName();
        folder = QFileInfo(plan.destination).path();
        referenceFolder = job.m_destPath->id().database() == DbManager::tmpDb();
    } else {
        QString folderText;
        if (templated) {
            std::optional<TMReturnStatus> ended;
            if (!rename(row, file, base, folderText, ended))
                return ended;
            if (!begin())
                return fail("a pass could not begin its transaction");
        }
        folder = QFileInfo(destinationFile(file, file.fileName(), folderText, referenceFolder)).path();
    }
    if (folder != lastFolder) {
        if (auto ended = enterFolder(folder, referenceFolder, file))
            return ended;
    }
    plan.container = job.m_container;
    plan.base = base;
    if (!job.m_reference && !plan.resumed) {
        const QString real = realFolder(folder);
        const QString name = ImportPlacement::libraryName(file, real, base, promised);
        promised.insert(real + u'/' + name);
        plan.destination = folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + name;
        plan.row.setPlaced(plan.destination);
    }
    plan.newName = templated || (!job.m_reference && QFileInfo(plan.destination).fileName() != file.fileName());
    plans << plan;
    return std::nullopt;
}

bool FolderImportAsset::Pass::record()
{
    QList<Row> fresh;
    for (const Plan &plan : std::as_const(plans)) {
        if (!plan.resumed && !plan.row.placed().isEmpty())
            fresh << plan.row;
    }
    if (fresh.isEmpty())
        return true;
    return flush(false) && CatalogTables::instance().importMasterTable()->recordPlaced(fresh);
}

void FolderImportAsset::Pass::placeAhead()
{
    if (job.m_reference)
        return;
    QList<marlet::DurableTransfer> transfers;
    QList<Plan *> owners;
    for (Plan &plan : plans) {
        if (plan.resumed)
            continue;
        for (const auto &[source, destination] : ImportPlacement::members(plan.file, realFolder(plan.destination))) {
            transfers.append({source, destination});
            owners << &plan;
        }
    }
    marlet::transferDurably(transfers, job.m_move);
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        if (transfers[i].done)
            owners[i]->placed.insert(transfers[i].destination);
    }
}

void FolderImportAsset::Pass::startReads(const QStringList &next)
{
    QStringList paths;
    for (const Plan &plan : std::as_const(plans)) {
        if (job.m_reference) {
            paths << plan.file.absoluteFilePath();
            continue;
        }
        const QString placed = realFolder(plan.destination);
        if (plan.placed.contains(placed))
            paths << placed;
    }
    paths << next;
    if (job.m_readAhead)
        job.m_readAhead->keepOnly(paths);
    // A lone file not read ahead already is read by its assets: nothing would run beside it.
    if (paths.size() < 2)
        return;
    if (!job.m_readAhead)
        job.m_readAhead = std::make_unique<FileReadAhead>();
    job.m_readAhead->add(paths, job.firstSettingsBasis());
}

bool FolderImportAsset::Pass::replan(Plan &plan)
{
    const QString folder = QFileInfo(plan.destination).path();
    const QString real = realFolder(folder);
    const QString name = ImportPlacement::libraryName(plan.file, real, plan.base, promised);
    promised.insert(real + u'/' + name);
    plan.destination = folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + name;
    plan.row.setPlaced(plan.destination);
    plan.resumed = false;
    plan.placed.clear();
    return flush(false) && CatalogTables::instance().importMasterTable()->recordPlaced({plan.row});
}

std::optional<TMReturnStatus> FolderImportAsset::Pass::entry(Plan &plan)
{
    Row &row = plan.row;
    const QFileInfo &file = plan.file;
    fileStart = now();
    if (plan.container.get() != job.m_container.get()) {
        // The pending child entries are the folder's before this one.
        if (!flush(false))
            return fail("a pass could not commit");
        job.m_container = plan.container;
    }
    bool newName = plan.newName;
    QString targetPath = file.absoluteFilePath();
    ImportPlacement placement;
    if (!job.m_reference) {
        // Files the pass could not place with the others, and those an earlier run was placing,
        // are placed here, outside a transaction that has been open long.
        if (transaction.query() != nullptr && transactionAge.elapsed() > kSlowFileMilliseconds && !flush(false))
            return fail("a pass could not commit");
        bool flushed = true;
        for (int attempt = 0;; ++attempt) {
            const QString target = realFolder(plan.destination);
            // The user is never asked while the catalog's writer is held.
            placement = ImportPlacement::place(file, target, job.m_move, plan.resumed, plan.placed,
                                               [&] { flushed = flush(false) && flushed; });
            if (!placement.taken || attempt == 2)
                break;
            if (!replan(plan))
                return fail("the place of a file could not be recorded");
        }
        if (!flushed)
            return fail("a pass could not commit");
        if (placement.taken) {
            placement.removed = true;
            placement.reason = passText("No free name could be found for the file in the library.");
        }
        if (placement.removed) {
            removeEntry(row, placement.reason, placement);
            return std::nullopt;
        }
        targetPath = placement.target;
        newName = newName || QFileInfo(targetPath).fileName() != file.fileName();
    }
    // A file with its own sidecar may take its versions' settings from it, written by this
    // thread: its transaction holds the settings file from its start, after the writer beside it
    // committed what it had.
    if (settingsWriter() && !writesSettings) {
        const QString sidecarOf = job.m_move && !job.m_reference ? targetPath : file.absoluteFilePath();
        if (QFileInfo::exists(sidecars::ownSidecarPath(sidecarOf))) {
            if (!flush(false))
                return fail("a pass could not commit");
            writesSettings = true;
        }
    }
    if (!begin())
        return fail("a pass could not begin its transaction");

    bool ignored = false;
    const DbIndex db = job.m_destPath->id().database();
    AssetPtr<ImageMasterAsset> master = makeImageMaster(QFileInfo(targetPath), db, ignored);
    job.m_currentMaster = master;
    if (master.isNull() || ignored) {
        removeEntry(row, passText("The file is not an image the program reads."), placement);
        return std::nullopt;
    }
    const AssetPtr<PathAsset> node = master->pathAsset();
    if (node.isNull() || !node->valid()) {
        if (!flush(false))
            return fail("a pass could not commit");
        TMReturnStatus status(TmTask::Complete, nullptr);
        int error = 0;
        if (!node.isNull() && job.mustWait(BaseAssetPtr(node.get()), user, status, error))
            return status;
        if (!begin())
            return fail("a pass could not begin its transaction");
    }
    // The file's read made on another thread, taken before its rows are written: the facts they
    // record are the read's only while the file and its sidecars are as they were read.
    std::optional<FileRead> ahead;
    if (job.m_readAhead)
        ahead = job.m_readAhead->take(master->filePathName().qstring());
    // A file whose first versions cannot be made leaves no trace in the catalog.
    auto savepoint = std::make_unique<SqlSavepoint>(db, QStringLiteral("import_entry"));
    if (ahead)
        master->runInlineWith(ahead->facts);
    else
        master->runInline();
    const int stale = master->valid() && !master->isFresh() ? master->staleParts() : 0;
    if (stale != 0 && (stale & (ImageMasterAsset::FileChanged | ImageMasterAsset::OwnSidecarChanged)) == 0) {
        // Only other software's sidecar changed: its edit is taken into the versions the catalog
        // has, which stay as they are otherwise. The take-in waits for their settings, so no
        // transaction is held meanwhile.
        savepoint->end(true);
        savepoint.reset();
        if (!flush(false))
            return fail("a pass could not commit");
        if (const int error = master->takeInOutsideSidecar(); error != 0)
            qDebug().noquote() << "The outside sidecar of" << targetPath << "was not taken in, error" << error;
        if (!begin())
            return fail("a pass could not begin its transaction");
        savepoint = std::make_unique<SqlSavepoint>(db, QStringLiteral("import_entry"));
    } else if (stale != 0) {
        qDebug().noquote() << "**** Found an old file in the import" << targetPath;
        savepoint->end(true);
        savepoint.reset();
        if (!flush(false))
            return fail("a pass could not commit");
        job.deportImageMaster(master);
        master = makeImageMaster(QFileInfo(targetPath), db, ignored);
        job.m_currentMaster = master;
        if (master.isNull() || ignored || !begin()) {
            removeEntry(row, passText("The file is not an image the program reads."), placement);
            return std::nullopt;
        }
        savepoint = std::make_unique<SqlSavepoint>(db, QStringLiteral("import_entry"));
        master->runInline();
    }
    if (!master->valid()) {
        savepoint->end(false);
        removeEntry(row, passText("The image could not be read into the catalog."), placement);
        return std::nullopt;
    }
    if (!master->isFresh()) {
        savepoint->end(true);
        row.setId(master->getID().id());
        row.setState(ImportMasterTable::Finished);
        if (job.m_settings.QueueType != ImportSettings::NoQueue && !job.m_settings.QueueOnlyNewFiles)
            pendingQueued << master;
        pendingUpdates << row;
        return std::nullopt;
    }

    if (job.m_reference)
        master->setIsRef(true);
    master->setFresh(false);
    QString why;
    const std::optional<ContainerChildItem> child =
        job.addFirstVersions(master, file, QFileInfo(targetPath), newName, transaction, why, ahead ? &*ahead : nullptr,
                             besideWriter());
    if (!child) {
        // The master goes with its entry: its rows are undone and the live master lets its file
        // go, so a later import makes it anew.
        savepoint->end(false);
        master->dissociate();
        job.m_currentMaster.clear();
        removeEntry(row, why, placement);
        return std::nullopt;
    }
    if (!savepoint->end(true))
        return fail("the rows of a new master could not be kept");
    for (SettingsRowsWriter::Set &set : job.m_firstSets)
        besideWriter()->add(std::move(set));
    job.m_firstSets.clear();
    row.setId(master->getID().id());
    row.setState(ImportMasterTable::MasterCreated);
    if (job.m_settings.QueueType != ImportSettings::NoQueue)
        pendingQueued << master;
    pendingMade.append({master, job.m_firstMeta});
    job.m_firstMeta.clear();
    pendingUpdates << row;
    if (child->hid().isValid())
        pendingChildren << *child;

    if (!batchSizeFixed) {
        ++batchSize;
        if (now() - fileStart > kSlowFileMilliseconds)
            batchSizeFixed = true;
    }
    if (batchSizeFixed && pendingChildren.size() >= std::max(batchSize, 1)) {
        if (!flush(true))
            return fail("a pass could not commit");
    }
    return std::nullopt;
}

std::optional<TMReturnStatus> FolderImportAsset::Pass::end(PassPtr pass)
{
    FolderImportAsset &job = pass->job;
    if (!pass->writeStates())
        return pass->fail("a pass could not write its files' states");
    job.m_currentMaster.clear();
    job.setMastersAdded();
    // Read inside the transaction, which holds the states just written.
    ImportMasterTable &rows = *CatalogTables::instance().importMasterTable();
    if (!rows.getMasters(job.m_jobUuid, ImportMasterTable::MasterCreated, 1).isEmpty()
        || rows.getMasters(job.m_jobUuid, ImportMasterTable::Listed, 1).isEmpty()) {
        pass->handOverMade();
        job.m_heldPass = std::move(pass);
        return std::nullopt;
    }
    if (!pass->flush(false))
        return pass->fail("a pass could not commit");
    return job.requeue();
}

std::optional<TMReturnStatus> FolderImportAsset::addMastersVersions()
{
    assertWorker();
    if (isCancelled()) {
        // A walk told to stop may still be listing the batch it had read: the job ends after it,
        // so that the cancel's drop of the job's entries finds that batch's rows too.
        AssetPtr<ImportAssetScanner> scanner;
        {
            QMutexLocker<AssetMutex> locker(assetMutex());
            scanner = m_scanner;
        }
        if (!scanner.isNull()) {
            // What a held pass did goes as a cancel's does, not committed by the wait.
            m_heldPass.reset();
            AutoUser user;
            TMReturnStatus status(TmTask::Complete, nullptr);
            int error = 0;
            if (mustWait(BaseAssetPtr(scanner.get()), user, status, error))
                return status;
        }
        return finish(0);
    }
    PassPtr pass(new Pass(*this));
    const qint64 started = now();
    const int limit = m_reference ? m_passFiles : kPassLimit;
    ImportMasterTable &rows = *CatalogTables::instance().importMasterTable();
    // Files catalogued where they are can be read before their pass: the next pass's are listed
    // too, for their reads to run while this pass stores.
    QStringList next;
    const auto listed = [&] {
        QList<Row> found = rows.getMasters(m_jobUuid, ImportMasterTable::Listed, m_reference ? 2 * limit : limit);
        next.clear();
        for (qsizetype i = limit; i < found.size(); ++i)
            next << QFileInfo(found.at(i).path().qstring()).absoluteFilePath();
        if (found.size() > limit)
            found.resize(limit);
        return found;
    };
    QList<Row> entries = listed();
    if (entries.isEmpty()) {
        AssetPtr<ImportAssetScanner> scanner;
        if (std::optional<TMReturnStatus> waiting = waitForScanner(pass->user, scanner))
            return waiting;
        if (!scanner.isNull()) {
            entries = listed();
            if (entries.isEmpty() && !scanner->valid()) {
                qDebug("FolderImportAsset::run() - scanner isn't valid");
                return finish(1);
            }
        }
    }
    if (m_destPath.isNull() || (!entries.isEmpty() && !pass->begin()))
        return pass->fail("a pass could not begin its transaction");
    for (const Row &row : std::as_const(entries)) {
        if (auto ended = pass->plan(row)) {
            // Names handed out (and counters used) stay theirs when the pass comes back.
            if (!pass->record())
                qDebug("FolderImportAsset: the places of a pass cut short could not be recorded");
            return ended;
        }
    }
    if (!pass->record())
        return pass->fail("the places of a pass's files could not be recorded");
    pass->placeAhead();
    std::function<void()> placedNotice;
    {
        std::lock_guard<std::mutex> lock(s_clockLock);
        placedNotice = s_placedNotice;
    }
    if (placedNotice && !pass->plans.isEmpty())
        placedNotice();
    pass->startReads(next);
    for (Pass::Plan &plan : pass->plans) {
        if (auto ended = pass->entry(plan))
            return ended;
    }
    if (m_reference)
        sizeNextPass(entries.size(), now() - started);
    return Pass::end(std::move(pass));
}

void FolderImportAsset::sizeNextPass(qsizetype files, qint64 milliseconds)
{
    if (files < 1)
        return;
    const qint64 fitting = milliseconds > 0 ? files * kPassMilliseconds / milliseconds : kLargestPass;
    m_passFiles = int(std::clamp<qint64>(fitting, kPassLimit, kLargestPass));
}

void installFolderImportJobMaker()
{
    FolderImportAsset::setMastersPass(&FolderImportAsset::addMastersVersionsPass);
    // Jobs the manager drops put back what they placed and did not catalogue.
    installImportPlacementReturn();
    ImportManager::setJobMaker([](const QUuid &job) -> Asset * { return new FolderImportAsset(job); });
}
