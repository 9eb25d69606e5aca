// The copy output of a batch item: the original file of the master's principal version and the
// files that belong to it copied into the output's folder under the generated name, optionally
// the originals removed and the copy handed to the importer; and the version names of a copied
// sidecar brought in line with the copy's name.
//
// Nothing is lost on the way: a copy is written under a temporary name, synced and only then
// given its name (over an old destination only when overwriting, and never over the original
// itself), and an original is removed only after its complete copy is on the disk and, when the
// copy goes into a catalog, after the run's import job lists it. A copy is already where the user
// asked: the job takes it in place. A run has one job, which gathers its copies and runs once the
// run is over (endCopyRuns), so that a card of pictures is one import and one report; a run
// stopped part way leaves its job gathering, and the next start finishes it.

#include "BatchAsset.h"

#include "BatchItem.h"
#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "FileUtils.h"
#include "ImageMasterAsset.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "MUuid.h"
#include "PosixFileCalls.h"
#include "Prompter.h"
#include "ProxyVersionAsset.h"
#include "Settings.h"
#include "SidecarFiles.h"
#include "XMPNamespaces.h"
#include "XMPSidecarSplice.h"
#include "XMPToolkit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_copierMutex;
BatchAsset::FileCopier g_copier;

// A copy run into a catalog under way: its gathering job and the copies it lists (absolute
// paths), keyed by the import settings of the copy output (the catalog, its folder, keywords and
// presets), so that the items of one output share one job. g_runsMutex guards the map and the
// job rows' updates, which follow one another in the order of the copies.
struct CopyRun
{
    QUuid job;
    ImportSettings settings;
    QStringList copies;
};
std::mutex g_runsMutex;
QMap<QString, CopyRun> g_runs;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

BatchAsset::FileCopier currentCopier()
{
    std::lock_guard<std::mutex> lock(g_copierMutex);
    return g_copier ? g_copier : BatchAsset::FileCopier(marlet::copyComplete);
}

// Deletes an original (or a companion) that was copied; a failure is logged and kept.
void removeCopied(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        qDebug().noquote() << QStringLiteral("Copy batch: Problem deleting %1 : %2").arg(path, errnoText(errno));
}

// The item path of version k in the master-file schema's array.
QByteArray versionItemPath(int k)
{
    XQString path;
    SXMPUtils::ComposeArrayItemPath(kXMP_NS_MasterFile, "dmf:versions", k, &path);
    return path.toUtf8();
}

QString versionField(const SXMPMeta &meta, const QByteArray &item, const char *field)
{
    XQString value;
    if (!meta.GetStructField(kXMP_NS_MasterFile, item.constData(), kXMP_NS_MasterFileVersion, field, &value))
        return QString();
    return value;
}

// The deepest folder that holds every one of the folders.
QString commonFolder(const QStringList &folders)
{
    QStringList common = folders.value(0).split(u'/');
    for (const QString &folder : folders) {
        const QStringList parts = folder.split(u'/');
        qsizetype same = 0;
        while (same < common.size() && same < parts.size() && common.at(same) == parts.at(same))
            ++same;
        common = common.mid(0, same);
    }
    const QString joined = common.join(u'/');
    return joined.isEmpty() ? QStringLiteral("/") : joined;
}

// The run's copies as its job takes them: from their deepest common folder, by name when they are
// all in it, else each by its path from there through the folders below.
void placeCopies(CopyRun &run)
{
    QStringList folders;
    for (const QString &copy : std::as_const(run.copies))
        folders << QFileInfo(copy).absolutePath();
    folders.removeDuplicates();
    const QString top = commonFolder(folders);
    const QDir from(top);
    run.settings.ImportPath = top;
    run.settings.Recurse = folders.size() > 1;
    run.settings.SelectedFiles.clear();
    for (const QString &copy : std::as_const(run.copies))
        run.settings.SelectedFiles << from.relativeFilePath(copy);
}

// Lists the copy in its run's job, the job made (gathering) by the run's first copy, together with
// the originals that will be removed for it (each followed by its copy). True once the row holds
// it; false, the run as it was, when the row could not be written.
bool recordCopy(const CopyOutputFormat &copy, const QString &destination, const QStringList &moved)
{
    ImportSettings base = copy.m_importSettings;
    base.PresetList = copy.m_presets;
    base.ImportPath.clear();
    base.SelectedFiles.clear();
    base.MovedFiles.clear();
    const QString key = base.toString();
    const QUuid catalog(copy.m_importSettings.LibraryUuid);
    ImportJobTable *jobs = CatalogTables::instance().importJobTable();
    if (!jobs)
        return false;

    std::lock_guard<std::mutex> lock(g_runsMutex);
    const auto found = g_runs.constFind(key);
    CopyRun run;
    if (found != g_runs.cend()) {
        run = *found;
    } else {
        run.settings = base;
        // Where it was copied and under the name it got, as the round trip's copies go in.
        run.settings.MoveCopy = ImportSettings::Reference;
        run.settings.Organize = 0;
        run.settings.RenameOn = false;
        run.settings.FolderFilter.clear();
    }
    run.copies << destination;
    run.settings.MovedFiles << moved;
    placeCopies(run);
    const MString data(run.settings.toString());
    if (!run.job.isNull()) {
        if (!jobs->updateJobData(ImportJobTable::ImportJob(run.job, catalog, ImportJobTable::Gathering, false, data), data))
            return false;
        // A row that went meanwhile (the job cancelled) listed nothing: a new job takes the run.
        if (jobs->job(run.job).uid().isNull())
            run.job = QUuid();
    }
    if (run.job.isNull()) {
        const QUuid uid = MUuid::createUuid();
        const ImportJobTable::ImportJob made =
                jobs->createJob(ImportJobTable::ImportJob(uid, catalog, ImportJobTable::Gathering, false, data), uid);
        if (made.uid().isNull())
            return false;
        run.job = uid;
    }
    g_runs.insert(key, run);
    return true;
}

// The end of a move a stopped run listed: the original goes when its copy is there, a regular
// file of the same size (the copy step gives a copy its name only once it is whole). False when
// the original stays: gone already, or its copy missing or short.
bool finishMove(const QString &original, const QString &copy)
{
    struct stat from;
    struct stat to;
    const QByteArray originalName = QFile::encodeName(original);
    if (::lstat(originalName.constData(), &from) != 0 || !S_ISREG(from.st_mode))
        return false;
    if (::stat(QFile::encodeName(copy).constData(), &to) != 0 || !S_ISREG(to.st_mode) || to.st_size != from.st_size) {
        qDebug().noquote() << QStringLiteral("A stopped copy run keeps %1: its copy %2 is not whole").arg(original, copy);
        return false;
    }
    if (::unlink(originalName.constData()) != 0) {
        qDebug().noquote() << QStringLiteral("A stopped copy run could not remove %1: %2").arg(original, errnoText(errno));
        return false;
    }
    return true;
}

// The reason of a copy that was not made, with the system's error when it gave one.
QString copyFailure(const QString &destination, int error)
{
    const QString reason = QStringLiteral("it could not be copied to %1").arg(destination);
    return error != 0 ? reason + QStringLiteral(" (") + errnoText(error) + u')' : reason;
}

} // namespace

void BatchAsset::endCopyRuns()
{
    QMap<QString, CopyRun> ended;
    {
        std::lock_guard<std::mutex> lock(g_runsMutex);
        ended.swap(g_runs);
    }
    ImportJobTable *jobs = CatalogTables::instance().importJobTable();
    if (!jobs)
        return;
    for (const CopyRun &run : std::as_const(ended)) {
        const ImportJobTable::ImportJob job = jobs->job(run.job);
        // Left gathering, the next start releases it (and says so).
        if (job.uid().isNull() || !jobs->releaseJob(job))
            qDebug().noquote() << QStringLiteral("Copy Queue: the import of %1 could not be started").arg(run.settings.ImportPath);
    }
}

BatchAsset::StoppedCopies BatchAsset::resumeStoppedCopyRuns()
{
    StoppedCopies found;
    ImportJobTable *jobs = CatalogTables::instance().importJobTable();
    if (!jobs)
        return found;
    // Before any copy runs, a gathering job is one of a run that was stopped.
    for (const ImportJobTable::ImportJob &job : jobs->jobs(ImportJobTable::Gathering)) {
        ImportSettings settings;
        // A job whose settings cannot be read runs all the same and fails with its own report.
        if (settings.fromString(job.data().qstring())) {
            for (qsizetype i = 0; i + 1 < settings.MovedFiles.size(); i += 2)
                found.originalsRemoved += finishMove(settings.MovedFiles.at(i), settings.MovedFiles.at(i + 1)) ? 1 : 0;
            found.pictures += int(settings.SelectedFiles.size());
            found.folders << QDir::toNativeSeparators(settings.ImportPath);
        }
        if (jobs->releaseJob(job))
            ++found.runs;
        else
            qDebug().noquote() << QStringLiteral("Copy Queue: the stopped run's import %1 could not be started").arg(job.uid().toString());
    }
    if (found.runs == 0)
        return found;
    found.folders.removeDuplicates();
    const QString text = QCoreApplication::translate("BatchAsset",
                                                     "A copy into the catalog was stopped before it ended. The %n "
                                                     "picture(s) it had copied into %1 are being imported; the pictures "
                                                     "it had not reached are still where they were.",
                                                     nullptr, found.pictures)
                                 .arg(found.folders.join(QStringLiteral(", ")));
    qDebug().noquote() << text;
    Prompter::current()->showTransientMessage(text, 12.0);
    return found;
}

void BatchAsset::setFileCopier(FileCopier copier)
{
    std::lock_guard<std::mutex> lock(g_copierMutex);
    g_copier = std::move(copier);
}

QList<QPair<QString, QString>> BatchAsset::companionFiles(const QString &original, const QString &destination)
{
    const QFileInfo source(original);
    const qsizetype dot = destination.lastIndexOf(u'.');
    const qsizetype slash = destination.lastIndexOf(u'/');
    const QString base = dot > slash ? destination.left(dot) : destination;
    const QString stem = source.absolutePath() + u'/' + source.completeBaseName();
    struct Candidate {
        QString from;
        QString to;
    };
    const QString xmpUpper = QStringLiteral(".XMP"), xmpLower = QStringLiteral(".xmp");
    const QList<Candidate> candidates = {
        {original + xmpUpper, destination + xmpUpper},
        {original + xmpLower, destination + xmpLower},
        {stem + xmpUpper, base + xmpUpper},
        {stem + xmpLower, base + xmpLower},
        {stem + QStringLiteral(".mib"), base + QStringLiteral(".mib")},
        {stem + QStringLiteral(".MIB"), base + QStringLiteral(".MIB")},
        {stem + QStringLiteral(".wav"), base + QStringLiteral(".wav")},
        {stem + QStringLiteral(".WAV"), base + QStringLiteral(".WAV")},
        {stem + QStringLiteral(".thm"), base + QStringLiteral(".thm")},
        {stem + QStringLiteral(".THM"), base + QStringLiteral(".THM")},
    };
    QList<QPair<QString, QString>> pairs;
    for (const Candidate &candidate : candidates) {
        if (!QFileInfo(candidate.from).isFile())
            continue;
        bool listed = false;
        for (const auto &pair : std::as_const(pairs))
            listed = listed || posixfile::sameFile(pair.first, candidate.from);
        if (!listed)
            pairs.append({candidate.from, candidate.to});
    }
    return pairs;
}

void BatchAsset::copyOutput(CopyOutputFormat &copy, const QString &original, const AssetPtr<ImageMasterAsset> &master)
{
    // Only the master's principal version copies, so two versions of one file make one copy.
    ContainerChildItem principal;
    principal.setHid(master->masterVersionHID());
    if (!principal.hid().isValid() || !CatalogTables::instance().containerTable()->getItemByHid(principal)
        || principal.id() != m_version->getID())
        return;

    QString folder = copy.m_subDir.qstring();
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    QString destination = folder + copy.m_rename.qstring();
    const QString destinationFolder = QFileInfo(destination).absolutePath();
    // Every copy that is not made fails the item (after its other outputs), so that the batch's
    // end names it instead of counting the item as copied.
    if (!mkdirRecursive(MString(destinationFolder))) {
        qDebug().noquote() << QStringLiteral("Check and create failed for ") + destinationFolder;
        outputNotMade(QStringLiteral("the folder %1 could not be made; nothing was copied").arg(destinationFolder));
        return;
    }
    if (!QFileInfo(original).isFile()) {
        qDebug().noquote() << QStringLiteral("Copy batch: Original file %1 doesn't exist!").arg(original);
        outputNotMade(QStringLiteral("the original file is not there; nothing was copied"));
        return;
    }
    const FileCopier copier = currentCopier();
    const bool overwrite = copy.m_allowOverwrite;
    MString placed;
    if (overwrite && posixfile::sameFile(original, destination)) {
        // The destination is the original itself: it is already where it should be, and is
        // neither replaced nor removed.
        qDebug().noquote() << QStringLiteral("Copy queue: %1 is its own destination; not copied").arg(original);
        return;
    }
    if (overwrite && QFileInfo::exists(destination))
        qDebug().noquote() << QStringLiteral("Copy queue overwriting file ") + destination;
    errno = 0;
    if (!copier(MString(original), MString(destination), overwrite, placed)) {
        const int error = errno;
        qDebug().noquote() << QStringLiteral("Copy batch: Error copying file (") + original + QStringLiteral(") to destination (")
                                  + destination + u')';
        outputNotMade(copyFailure(destination, error));
        return;
    }
    destination = placed.qstring();
    // The originals that go once their copies are complete (and listed), each before its copy.
    QStringList moved;
    if (copy.m_removeOriginal)
        moved << original << destination;

    for (const auto &[from, to] : companionFiles(original, destination)) {
        if (overwrite && posixfile::sameFile(from, to))
            continue;
        if (overwrite && QFileInfo::exists(to))
            qDebug().noquote() << QStringLiteral("Copy queue overwriting file ") + to;
        MString companion;
        errno = 0;
        if (!copier(MString(from), MString(to), overwrite, companion)) {
            const int error = errno;
            qDebug().noquote() << QStringLiteral("Copy batch: Error copying file (") + from + QStringLiteral(") to destination (") + to
                                      + u')';
            // The companion stays where it is; the copy went without it.
            outputNotMade(copyFailure(to, error));
            continue;
        }
        if (copy.m_removeOriginal)
            moved << from << companion.qstring();
    }

    if (QFileInfo(destination).fileName() != QFileInfo(original).fileName())
        CopyBatchRenameVersionsInXMP(destination);

    if (copy.m_importAfterCopy) {
        qDebug().noquote() << QStringLiteral("Importing ") + destination + QStringLiteral(" into catalog ")
                                      + copy.m_importSettings.LibraryUuid;
        // Listed first, removed after: a run stopped between the two leaves the original beside
        // a listed copy, which the next start removes; never a picture gone and not listed.
        if (!recordCopy(copy, destination, moved)) {
            qDebug().noquote() << QStringLiteral("Copy Queue: Problems importing after copying ") + destination
                                      + QStringLiteral(" error 1");
            outputNotMade(QStringLiteral("the copy %1 was made but could not be queued for import; the original stays").arg(destination));
            return;
        }
    }
    for (qsizetype i = 0; i + 1 < moved.size(); i += 2)
        removeCopied(moved.at(i));
}

bool BatchAsset::CopyBatchRenameVersionsInXMP(const QString &copiedImage)
{
    QString sidecar = copiedImage + QStringLiteral(".xmp");
    if (!QFileInfo::exists(sidecar))
        sidecar = copiedImage + QStringLiteral(".XMP");
    if (!QFileInfo::exists(sidecar))
        return false;
    QByteArray bytes;
    QString error;
    if (!sidecars::readSidecar(sidecar, bytes, error) || bytes.isEmpty())
        return false;
    const QFileInfo copied(copiedImage);
    try {
        const std::string document = xmpsplice::normalisedDocument(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (document.empty())
            return false;
        SXMPMeta meta;
        meta.ParseFromBuffer(document.data(), XMP_StringLen(document.size()));
        XMP_Int32 count = 0;
        if (!meta.GetProperty_Int(kXMP_NS_MasterFile, "versionCount", &count))
            count = 0;
        // The stated count comes from outside: positions past the array's end hold nothing, so
        // the walk never goes further than the array (as the master's own sidecar reading does).
        count = std::min(count, meta.CountArrayItems(kXMP_NS_MasterFile, "dmf:versions"));
        bool renamed = false;
        for (int k = 1; k <= count; ++k) {
            const QByteArray item = versionItemPath(k);
            if (versionField(meta, item, "software") != QLatin1String("marlet")
                || versionField(meta, item, "softwareVersion") != QLatin1String("2008.1"))
                continue;
            Settings check(false);
            if (!check.importXMP(meta, QString::fromUtf8(item + "/dmfversion:settings/"), QString::fromLatin1(kXMP_NS_MasterFile))) {
                qDebug().noquote() << QStringLiteral("Could not read xmp settings ") + copied.absoluteFilePath();
                continue;
            }
            const QString name = k == 1 ? copied.fileName() : copied.completeBaseName() + QStringLiteral("_v%1").arg(k);
            meta.SetStructField(kXMP_NS_MasterFile, item.constData(), kXMP_NS_MasterFileVersion, "versionName",
                                name.toUtf8().constData());
            renamed = true;
        }
        if (!renamed)
            return false;
        // Only the versions array is written anew; every other byte of the sidecar stays.
        const std::string text = xmpsplice::sidecarText(document, meta, [](std::string_view uri, std::string_view local) {
            return uri == kXMP_NS_MasterFile && local == "versions";
        });
        if (!sidecars::commitSidecar(sidecar, QByteArray(text.data(), qsizetype(text.size())), error)) {
            qDebug().noquote() << QStringLiteral("CopyBatchRenameVersions: %1 was not written: %2").arg(sidecar, error);
            return false;
        }
        return true;
    } catch (const XMP_Error &e) {
        qDebug().noquote() << QStringLiteral("CopyBatchRenameVersions:  XMP Error: %1, %2").arg(e.GetID()).arg(QString::fromUtf8(e.GetErrMsg()));
    }
    return false;
}
