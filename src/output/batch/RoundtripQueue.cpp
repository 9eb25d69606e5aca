/*
 * Turns each queued version into an edit copy through one fixed file output, and keeps a job per
 * item beside the ordinary batch queue. queueItem records the job and then hands the item to the
 * base queue. On the way out, removeItem registers the written file for import, lets the job
 * controller complete the job, and leaves the rest to the base queue. The controller collects jobs
 * in groups and opens a group's files together once none of its jobs is still queued. The item has
 * to stay alive until the base removal, because the first two steps read its outputs.
 */
#include "RoundtripQueue.h"

#include "BatchQueueLoading.h"
#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "MUuid.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

namespace {

// Finished jobs still count toward the ten while their group exists: 23 items queued before any
// group completes make groups of 10, 10 and 3.
constexpr int kGroupSize = 10;

std::mutex s_queueLock;

} // namespace

// Entry n here and entry n of profiles() describe the same colour space, so the two lists must
// change together: 1 is sRGB and srgb.icm, 12 is Ekta Space PS 5 and EktaSpacePS5.icm, and 14 is
// the empty entry.
const QStringList &RoundtripQueue::profilesDisplay()
{
    static const QStringList names{
            QStringLiteral("Adobe RGB (1998)"), QStringLiteral("sRGB"),           QStringLiteral("Pro Photo RGB"),
            QStringLiteral("L-Star RGB"),       QStringLiteral("Apple RGB"),      QStringLiteral("CIERGB"),
            QStringLiteral("ColorMatch RGB"),   QStringLiteral("NTSC (1953)"),    QStringLiteral("PAL/SECAM"),
            QStringLiteral("SMPTE-C"),          QStringLiteral("WideGamut RGB"),  QStringLiteral("Bruce RGB"),
            QStringLiteral("Ekta Space PS 5"),  QStringLiteral("RIMM"),           QString(),
    };
    return names;
}

const QStringList &RoundtripQueue::profiles()
{
    // The files the colour layer ships under these names (working space 12 is EktaSpacePS5.icm).
    static const QStringList files{
            QStringLiteral("Adobe.icm"),      QStringLiteral("srgb.icm"),      QStringLiteral("ProPhotoRGB.icm"),
            QStringLiteral("LStar-RGB.icc"),  QStringLiteral("Apple.icm"),     QStringLiteral("CIE.icm"),
            QStringLiteral("ColorMatch.icm"), QStringLiteral("NTSC.icm"),      QStringLiteral("PAL.icm"),
            QStringLiteral("SMPTE-C.icm"),    QStringLiteral("WideGamut.icm"), QStringLiteral("bruce.icm"),
            QStringLiteral("EktaSpacePS5.icm"), QStringLiteral("rimm.icm"),    QString(),
    };
    return files;
}

RoundtripQueue *RoundtripQueue::instance()
{
    // Guards the creation only; callers use the returned queue after this lock is released.
    std::lock_guard<std::mutex> lock(s_queueLock);
    // Kept to the very end, as the other built-in queues are: a batch asset may still remove an
    // item while the program winds down.
    static RoundtripQueue *queue = new RoundtripQueue;
    return queue;
}

RoundtripQueue::RoundtripQueue()
    : BatchQueue(MString(QCoreApplication::translate("RoundtripQueue", "External Editor")))
{
    setNamesQuietly(MString(QCoreApplication::translate("RoundtripQueue", "External Editor")));
    m_dstDirMode = RelativeFolder;
    m_dstDir = MString();
    // setSettings looks for exactly this output: the first in the list and of type File. Anything
    // placed before it would stop the editor's settings from arriving.
    auto *output = new FileOutputFormat;
    output->m_enabled = true;
    output->m_fileFormat = OutputFormat::Tiff16;
    output->m_tiffDpi = 150;
    output->m_rename = MString(QStringLiteral("[vname]_edit[ext]"));
    // The name pattern gives the same name for every edit of a version, so this setting matters as
    // soon as a version is sent out twice.
    output->m_allowOverwrite = false;
    output->m_outputSharpOn = false;
    output->m_outputProfileName = MString(profilesDisplay().at(0));
    output->m_outputProfilePath = MString(profiles().at(0));
    outputs() << output;
}

RoundtripQueue::~RoundtripQueue() = default;

// The type test is what makes the static_cast below valid; with no outputs, or a first one of
// another type, the settings are ignored.
void RoundtripQueue::setSettings(const ExternalEditor::EditorSettings &settings)
{
    const std::lock_guard<std::recursive_mutex> lock(queueLock());
    if (outputs().isEmpty() || outputs().first()->getType() != OutputFormat::File)
        return;
    auto *output = static_cast<FileOutputFormat *>(outputs().first());
    const int space = settings.colorSpace();
    output->m_fileFormat = settings.format();
    output->m_tiffDpi = settings.dpi();
    // value() answers an empty string for an index outside the list, where at() requires a valid
    // one; a colour space of 20 therefore leaves both name and path empty.
    output->m_outputProfileName = MString(profilesDisplay().value(space));
    output->m_outputProfilePath = MString(profiles().value(space));
}

void RoundtripQueue::queueItem(BatchItem *item)
{
    // The job must exist before the base queue gets the item, which could otherwise be finished
    // and removed first; removeItem would then find no job to complete, and the job added
    // afterwards would hold its group open.
    m_jobs.addItem(item);
    BatchQueue::queueItem(item);
}

QString RoundtripQueue::writtenFile(const BatchItem *item)
{
    if (!item || item->m_outputs.isEmpty() || !item->m_outputs.first())
        return QString();
    return item->m_outputs.first()->m_lastFilename.qstring();
}

// The order matters: the import and the job both read the item, and the base call deletes it. The
// result of importFile is not used, so a copy that could not be registered is still opened in the
// editor.
void RoundtripQueue::removeItem(BatchItem *item)
{
    if (item && !item->m_outputs.isEmpty() && item->m_outputs.first()) {
        const QString file = writtenFile(item);
        qDebug().noquote() << QStringLiteral("removing item: ") + file;
        if (!file.isEmpty() && QFileInfo(file).isFile())
            importFile(item, file);
    }
    m_jobs.removeItem(item);
    BatchQueue::removeItem(item);
}

bool RoundtripQueue::importFile(const BatchItem *item, const QString &path)
{
    const QFileInfo file(path);
    ImportSettings settings;
    settings.MoveCopy = ImportSettings::Reference;
    settings.Organize = 0;
    settings.Recurse = false;
    settings.RenameOn = false;
    // The job goes to the catalog that holds the version, found through the database part of its
    // id.
    const QUuid catalog = DbManager::guidOf(item->m_versionId.database());
    if (catalog.isNull()) {
        // A job for no open catalog would be dropped unread at the next start.
        qDebug().noquote() << QStringLiteral("External editor: the catalog of %1 is not open; the edit copy is not imported").arg(path);
        return false;
    }
    settings.LibraryUuid = catalog.toString();
    settings.ImportPath = file.absolutePath();
    // The job takes this file only, by its exact name.
    settings.SelectedFiles = QStringList{file.fileName()};
    // This target stays unless the item is placed in the temporary database; only then is a
    // container looked up below.
    settings.LibraryID = 1;

    // The test for 0 keeps an item whose database is also 0 from matching when there is no
    // temporary database.
    const DbIndex tmp = DbManager::tmpDb();
    if (tmp != 0 && item->m_hid.database() == tmp) {
        ContainerTable *containers = CatalogTables::instance().containerTable();
        ContainerChildItem placement;
        placement.setHid(item->m_hid);
        // The lookup fills in the placement, whose parent is the folder that holds the item. That
        // parent is an id in the temporary database, so the folder's own entries are fetched next.
        if (!containers || !containers->getItemByHid(placement) || placement.parentID().isNull()) {
            qDebug("Couldn't get container child by hid");
            return false;
        }
        const QList<ContainerChildItem> holders = containers->getCCIsByID(placement.parentID());
        if (holders.isEmpty()) {
            // A folder that is placed nowhere (the top of a catalog) names no folder to import
            // into; the copy is still opened with its group.
            qDebug().noquote() << QStringLiteral("The folder of %1 has no entry of its own: the edit copy is not imported")
                                          .arg(path);
            return false;
        }
        // A folder with several entries is logged but not refused; the first entry decides the
        // target.
        if (holders.size() > 1)
            qDebug("Version in more that one container");
        const ContainerChildItem &first = holders.first();
        // A stack is not itself the target, so its parent is taken. An entry with id 40 under
        // parent 12 gives 12 when it is a stack and 40 otherwise.
        settings.LibraryID = first.isStack() ? first.parentID().id() : first.id().id();
    }

    const ImportJobTable::ImportJob job(catalog, false, MString(settings.toString()));
    ImportJobTable *table = CatalogTables::instance().importJobTable();
    // createJob reports failure through a null uid in the job it returns, so that is tested as
    // well as the missing table.
    if (!table || table->createJob(job, MUuid::createUuid()).uid().isNull()) {
        qDebug().noquote() << QStringLiteral("External editor: the edit copy %1 could not be registered for import").arg(path);
        return false;
    }
    return true;
}

// --- jobs ---------------------------------------------------------------------------------------

void RoundtripQueue::JobController::addItem(BatchItem *item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the newest group is ever filled; an older group never grows again, even when it holds
    // fewer than ten.
    if (m_groups.isEmpty() || m_groups.last().size() >= kGroupSize)
        m_groups.append(QList<Job>());
    m_groups.last().append(Job(item));
}

void RoundtripQueue::JobController::removeItem(BatchItem *item)
{
    // Held to the end, through the opener's call as well. The mutex is not recursive, so an opener
    // must not call back into this controller.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_groups.isEmpty()) {
        qDebug("RoundtripQueue::JobController: Trying to remove an item from empty lists!");
        return;
    }
    // Only a queued job stands for the item: a finished one's item is gone, and a new item may
    // have been given its address.
    for (int group = 0; group < m_groups.size(); ++group) {
        QList<Job> &jobs = m_groups[group];
        for (Job &job : jobs) {
            if (job.item() != item || job.state() != Job::Queued)
                continue;
            // Read while the item still exists; from here on the group works with the path stored
            // in the job.
            const QString file = writtenFile(item);
            if (!item->m_outputs.isEmpty() && item->m_outputs.first()) {
                job.setState(Job::Done);
                job.setOutputPath(file);
            } else {
                job.setState(Job::Failed);
            }
            // One queued job keeps the whole group waiting. With two jobs done and one failed, the
            // removal of the last of the three opens the two files.
            for (const Job &other : std::as_const(jobs)) {
                if (other.state() == Job::Queued)
                    return;
            }
            QStringList files;
            for (const Job &done : std::as_const(jobs)) {
                // Each file is tested again now, since earlier copies of the group may have been
                // moved or deleted while the others were rendered.
                if (done.state() == Job::Done && !done.outputPath().isEmpty() && QFileInfo(done.outputPath()).isFile())
                    files << done.outputPath();
            }
            // This ends the life of the list that jobs refers to, so the paths were gathered
            // before it, and the loops are left without touching jobs again.
            m_groups.removeAt(group);
            if (!files.isEmpty()) {
                if (m_opener)
                    m_opener(files);
                else
                    ExternalEditor::instance()->open(files);
            }
            return;
        }
    }
    qDebug("RoundtripQueue::JobController: the item has no queued job");
}

// An empty function brings the external editor back as the opener.
void RoundtripQueue::JobController::setOpener(Opener opener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opener = std::move(opener);
}

// The caller gets a copy and can read it without the lock. The item pointers of finished jobs in
// it may no longer be valid and must not be followed.
QList<QList<RoundtripQueue::Job>> RoundtripQueue::JobController::groups() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_groups;
}
