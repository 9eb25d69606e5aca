// The copy output of a batch item: the original file of the master's principal version and the
// files that belong to it copied into the output's folder under the generated name, optionally
// the originals removed and the copy handed to the importer; and the version names of a copied
// sidecar brought in line with the copy's name.
//
// Nothing is lost on the way: a copy is written under a temporary name, synced and only then
// given its name (over an old destination only when overwriting, and never over the original
// itself), and an original is removed only after its complete copy is on the disk.

#include "BatchAsset.h"

#include "BatchItem.h"
#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "FileUtils.h"
#include "ImageMasterAsset.h"
#include "ImportJobTable.h"
#include "MUuid.h"
#include "PosixFileCalls.h"
#include "ProxyVersionAsset.h"
#include "Settings.h"
#include "SidecarFiles.h"
#include "XMPNamespaces.h"
#include "XMPSidecarSplice.h"
#include "XMPToolkit.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_copierMutex;
BatchAsset::FileCopier g_copier;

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

// The reason of a copy that was not made, with the system's error when it gave one.
QString copyFailure(const QString &destination, int error)
{
    const QString reason = QStringLiteral("it could not be copied to %1").arg(destination);
    return error != 0 ? reason + QStringLiteral(" (") + errnoText(error) + u')' : reason;
}

} // namespace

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
    if (copy.m_removeOriginal)
        removeCopied(original);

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
            removeCopied(from);
    }

    if (QFileInfo(destination).fileName() != QFileInfo(original).fileName())
        CopyBatchRenameVersionsInXMP(destination);

    if (!copy.m_importAfterCopy)
        return;
    const QUuid catalog(copy.m_importSettings.LibraryUuid);
    const DbIndex index = catalog.isNull() ? DbIndex(0) : DbManager::indexOf(catalog);
    qDebug().noquote() << QStringLiteral("Importing ") + destination + QStringLiteral(" into db ") + QString::number(index);
    ImportSettings settings = copy.m_importSettings;
    settings.ImportPath = QFileInfo(destination).absolutePath();
    settings.FolderFilter.clear();
    settings.SelectedFiles = QStringList{QFileInfo(destination).fileName()};
    settings.PresetList = copy.m_presets;
    const ImportJobTable::ImportJob job(catalog, false, MString(settings.toString()));
    ImportJobTable *jobs = CatalogTables::instance().importJobTable();
    const QUuid uid = MUuid::createUuid();
    if (!jobs || jobs->createJob(job, uid).uid().isNull()) {
        qDebug().noquote() << QStringLiteral("Copy Queue: Problems importing after copying ") + destination
                                  + QStringLiteral(" error 1");
        outputNotMade(QStringLiteral("the copy %1 was made but could not be queued for import").arg(destination));
    }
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
