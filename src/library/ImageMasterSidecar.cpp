// The program's own sidecar of an image master (IMG_0001.CR2.xmp): every version's name and
// settings, written into whatever else the file holds, and the master's asset write that stores
// its row and, when allowed, its sidecar.

#include "ImageMasterAsset.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "Globals.h"
#include "MError.h"
#include "MModulator.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "Prompter.h"
#include "SettingsAsset.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "SidecarFiles.h"
#include "VersionAsset.h"
#include "XMPNamespaces.h"
#include "XMPSidecarSplice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

namespace {

constexpr char kSoftware[] = "marlet";
constexpr char kSoftwareVersion[] = "2008.1";
const QString kAllowCatalogSidecarsKey = QStringLiteral("/Preferences/General/DoAllowCatalogXMPCreation");

bool isOwnProperty(std::string_view uri, std::string_view)
{
    return uri == kXMP_NS_MasterFile;
}

// The folders whose sidecars the user has been told cannot be written, until one is written there
// again: every later change of every picture there fails the same way, and a box each time would
// bury the program.
QMutex s_toldFoldersLock;
QSet<QString> s_toldFolders;

QString folderOf(const QString &sidecar)
{
    return QDir::toNativeSeparators(QFileInfo(sidecar).absolutePath());
}

// The messages a user sees when the sidecar could not be written; neither waits for anyone. The
// status line names the file each time. The first failure in a folder also leaves a warning that
// stays until it is dismissed, naming the folder: from now on its sidecars fall behind the
// catalog, which a five-second line is easily missed telling.
void tellNotWritten(const QString &sidecar, const QString &error)
{
    qDebug().noquote() << error << sidecar;
    const QString name = sidecar.mid(sidecar.lastIndexOf(u'/') + 1);
    Prompter::current()->showTransientMessage(
        QCoreApplication::translate("ImageMasterAsset", "Unable to write XMP %1: %2").arg(name, error), 5.0);
    const QString folder = folderOf(sidecar);
    {
        QMutexLocker<QMutex> lock(&s_toldFoldersLock);
        if (s_toldFolders.contains(folder))
            return;
        s_toldFolders.insert(folder);
    }
    Prompter::current()->showDetailedWarning(
        QCoreApplication::translate("ImageMasterAsset", "XMP Sidecars Not Written"),
        QCoreApplication::translate("ImageMasterAsset",
                                    "The XMP sidecars in the folder %1 cannot be written: %2\n\nThe catalog keeps every "
                                    "change, but the sidecars in this folder stay as they were until the folder can "
                                    "be written again.")
            .arg(folder, error),
        QDir::toNativeSeparators(sidecar) + QStringLiteral(": ") + error);
}

// A sidecar written in a folder the user was told of: the next failure there is news again.
void forgetNotWritten(const QString &sidecar)
{
    QMutexLocker<QMutex> lock(&s_toldFoldersLock);
    if (!s_toldFolders.isEmpty())
        s_toldFolders.remove(folderOf(sidecar));
}

// The version's live asset with its settings loaded; empty when there is none.
AssetPtr<VersionAsset> loadedVersion(const DbID &id, AutoUser &user, AssetPtr<SettingsAsset> &settings)
{
    const BaseAssetPtr found = AssetManager::instance().getAsset(id, "", false);
    AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset *>(found.asset()));
    if (version.isNull())
        return version;
    user.use(BaseAssetPtr(version.get()));
    if (!version->valid())
        version->waitBlock(user);
    settings = version->settingsAsset();
    if (!settings.isNull() && !settings->valid())
        settings->waitBlock(user);
    return version;
}

// Exports the version's settings as the catalog's rows load them. A settings change's command
// makes them load again before it commits the rows and the master's mark, so settings found
// valid under their lock hold at least what a mark read before them counts; found not valid (a
// change committed since they were waited for), they are waited for again, not written as they
// were before the change. False when they cannot be loaded.
bool exportLoadedSettings(SettingsAsset &settings, AutoUser &user, SXMPMeta &meta, const QByteArray &settingsPath)
{
    for (;;) {
        {
            QMutexLocker<AssetMutex> settingsLock(settings.assetMutex());
            if (settings.valid()) {
                settings.settings()->exportXMP(meta, QString::fromUtf8(settingsPath + '/'),
                                               QString::fromLatin1(kXMP_NS_MasterFile));
                return true;
            }
        }
        if (settings.waitBlock(user) != 0)
            return false;
    }
}

// Writes the dates of a successful write into the catalog, in one transaction: the own sidecar's
// new date beside the outside sidecar's as last seen, so that the write is not taken for an
// outside edit and an outside edit not yet taken in is still seen.
bool storeSidecarDates(const DbID &master, const QList<DbID> &settingsIDs, const QString &imagePath,
                       const QDateTime &written)
{
    const MString date = MModulator::toSQLDate(written);
    MSqlTransaction transaction(master.database(), true);
    transaction.transaction();
    CatalogTables &tables = CatalogTables::instance();
    MasterFileTableItem file = tables.masterFileTable()->getItem(master);
    bool ok = file.id() == master;
    if (ok) {
        file.setXmpDate(MasterFileTable::withWrittenSidecar(file.xmpDate(), MString(imagePath), true, written));
        ok = tables.masterFileTable()->updateItem(file);
    }
    for (const DbID &id : settingsIDs) {
        if (!ok)
            break;
        SettingsTableItem row;
        row.setID(id);
        if (!tables.settingsTable()->getItem(row))
            continue;
        row.setModifiedDate(date);
        ok = tables.settingsTable()->updateSettings(row);
    }
    if (!ok) {
        transaction.rollback();
        return false;
    }
    return transaction.commit();
}

} // namespace

bool ImageMasterAsset::justWrite()
{
    std::lock_guard<std::mutex> sidecarLock(m_sidecarMutex);
    const QString imagePath = filePathName().qstring();
    if (imagePath.isEmpty()) {
        qDebug() << "ImageMasterAsset::justWrite: no file path for master" << getID();
        return false;
    }
    // Taken now, so that a settings change made while the file is written marks it again.
    const bool wasDirty = m_xmpDirty.exchange(false, std::memory_order_acq_rel);
    bool written = false;
    try {
        written = writeOwnSidecar(sidecars::ownSidecarPath(imagePath));
    } catch (const MError &) {
        qDebug("ImageMasterAsset::justWrite:  Unknown Error.");
    } catch (const std::exception &) {
        qDebug("ImageMasterAsset::justWrite:  Unknown Error.");
    }
    if (!written && wasDirty)
        m_xmpDirty.store(true, std::memory_order_release);
    return written;
}

bool ImageMasterAsset::writeOwnSidecar(const QString &sidecar)
{
    QByteArray bytes;
    QString error;
    if (QFileInfo::exists(sidecar) && !sidecars::readSidecar(sidecar, bytes, error)) {
        tellNotWritten(sidecar, error);
        return false;
    }
    const QList<DbID> versionIDs = versions();
    QList<DbID> settingsIDs;
    std::string text;
    try {
        const std::string old =
            xmpsplice::normalisedDocument(std::string_view(bytes.constData(), size_t(bytes.size())));
        SXMPMeta meta;
        if (!old.empty())
            meta.ParseFromBuffer(old.data(), XMP_StringLen(old.size()));
        meta.SetProperty(kXMP_NS_MasterFile, "dmf:versionCount", QString::number(versionIDs.size()));
        for (int k = 1; k <= versionIDs.size(); ++k) {
            XMP_Index items = 0;
            try {
                items = meta.CountArrayItems(kXMP_NS_MasterFile, "dmf:versions");
            } catch (const XMP_Error &) {
                items = 0;
            }
            if (items < k)
                meta.AppendArrayItem(kXMP_NS_MasterFile, "dmf:versions", kXMP_PropArrayIsOrdered, "",
                                     kXMP_PropValueIsStruct);
            XQString item;
            SXMPUtils::ComposeArrayItemPath(kXMP_NS_MasterFile, "dmf:versions", k, &item);
            const QByteArray itemPath = item.toUtf8();
            const char *const itemName = itemPath.constData();
            meta.SetStructField(kXMP_NS_MasterFile, itemName, kXMP_NS_MasterFileVersion, "software", kSoftware);
            meta.SetStructField(kXMP_NS_MasterFile, itemName, kXMP_NS_MasterFileVersion, "softwareVersion",
                                kSoftwareVersion);
            const QByteArray settingsPath = itemPath + "/dmfversion:settings";
            XMP_OptionBits form = 0;
            if (meta.GetProperty(kXMP_NS_MasterFile, settingsPath.constData(), nullptr, &form)
                && !XMP_PropIsStruct(form))
                meta.DeleteProperty(kXMP_NS_MasterFile, settingsPath.constData());

            AutoUser user;
            AssetPtr<SettingsAsset> settings;
            const AssetPtr<VersionAsset> version = loadedVersion(versionIDs.at(k - 1), user, settings);
            if (version.isNull())
                continue;
            meta.SetStructField(kXMP_NS_MasterFile, itemName, kXMP_NS_MasterFileVersion, "versionName",
                                version->getName().qstring());
            settingsIDs << version->getSettingsID();
            if (settings.isNull())
                continue;
            if (!exportLoadedSettings(*settings.get(), user, meta, settingsPath)) {
                tellNotWritten(sidecar, QCoreApplication::translate("ImageMasterAsset", "the settings of version %1 "
                                                                                      "cannot be read")
                                            .arg(version->getName().qstring()));
                return false;
            }
        }
        // Entries past the count are of versions that went (an undone New Version): they go too,
        // or the next read would bring them back.
        for (;;) {
            XMP_Index items = 0;
            try {
                items = meta.CountArrayItems(kXMP_NS_MasterFile, "dmf:versions");
            } catch (const XMP_Error &) {
                items = 0;
            }
            if (items <= XMP_Index(versionIDs.size()))
                break;
            meta.DeleteArrayItem(kXMP_NS_MasterFile, "dmf:versions", items);
        }
        text = xmpsplice::sidecarText(old, meta, isOwnProperty);
    } catch (const XMP_Error &xmpError) {
        // The sidecar stays as it is; the master stays dirty, so the write is tried again later.
        sidecars::tellRefusedOnce(sidecar, QString::fromUtf8(xmpError.GetErrMsg()));
        return false;
    }
    if (!sidecars::commitSidecar(sidecar, QByteArray(text.data(), qsizetype(text.size())), error)) {
        tellNotWritten(sidecar, error);
        return false;
    }
    forgetNotWritten(sidecar);
    if (storeSidecarDates(getID(), settingsIDs, filePathName().qstring(), QFileInfo(sidecar).lastModified().toUTC()))
        return true;
    qDebug("ImageMasterAsset::justWrite:  Unknown Error.");
    return false;
}

bool ImageMasterAsset::recordSidecarWrite(const QString &sidecar)
{
    const QString imagePath = filePathName().qstring();
    const DbID id = getID();
    if (imagePath.isEmpty() || !id.isValid())
        return false;
    const QFileInfo written(sidecar);
    // The standard writer writes the own file for a rendered file beside its raw.
    const bool own = written.absoluteFilePath() == QFileInfo(sidecars::ownSidecarPath(imagePath)).absoluteFilePath();
    MasterFileTable &files = *CatalogTables::instance().masterFileTable();
    MasterFileTableItem file = files.getItem(id);
    if (file.id() != id)
        return false;
    file.setXmpDate(MasterFileTable::withWrittenSidecar(file.xmpDate(), MString(imagePath), own,
                                                        written.lastModified().toUTC()));
    return files.updateItem(file);
}

bool ImageMasterAsset::write(const BaseAssetPtr &asset)
{
    if (getDirty()) {
        bool stored = true;
        try {
            if (getID().isValid())
                stored = update(false);
            if (stored && xmpDirty() && (database() == 1 || allowCatalogSidecars()))
                stored = justWrite();
        } catch (const MError &) {
            stored = false;
        }
        if (!stored) {
            qDebug("ImageMasterAsset::write() unhandled exception");
            return false;
        }
    }
    return IoAsset::write(asset);
}

bool ImageMasterAsset::allowCatalogSidecars()
{
    const QSettings *settings = globals ? globals->appSettings() : nullptr;
    // Unset, the preference is on: its page shows it ticked, and the commands queue sidecars on
    // that default (StartupPreferences).
    return settings && settings->value(kAllowCatalogSidecarsKey, true).toBool();
}
