// An image master's descriptive metadata rebuilt from the file side: other software's sidecar
// (IMG_0001.xmp beside IMG_0001.CR2), the XMP packet embedded in the file, and the file's EXIF,
// each filling only what the ones before it left open.

#include "ImageMasterAsset.h"

#include "AssetHub.h"
#include "AssetManager.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "ExifTable.h"
#include "MAssert.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SidecarFiles.h"
#include "VersionAsset.h"
#include "utils.h"
#include "XMPToolkit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// The result codes of the two operations, which differ for the same failures.
struct ReloadCodes
{
    const char *name;
    int noReaderAsset;
    int noReader;
    int noExifAsset;
    int exifFailed;
};
constexpr ReloadCodes kLoadCodes{"loadMetaData", 404, 404, 404, 417};
constexpr ReloadCodes kSyncCodes{"syncMetaData", 1023, 1004, 1023, 1024};
constexpr int kNotApplied = 400;

// Parses one XMP packet and imports its metadata into the options the list does not hold yet.
// A toolkit error is logged with the source's name and leaves the list as it was.
void importPacket(OptionList &options, const QByteArray &packet, const char *what, const QString &source)
{
    try {
        SXMPMeta meta;
        meta.ParseFromBuffer(packet.constData(), XMP_StringLen(packet.size()));
        options.importExternalMeta(meta, false, false);
    } catch (const XMP_Error &error) {
        qDebug().noquote() << QStringLiteral(" Error parsing %1: ").arg(QLatin1String(what))
                           << QString::fromUtf8(error.GetErrMsg());
        qDebug().noquote() << " Meta data not loaded from: " << source;
    }
}

// Gives the settings the collected list as their metadata layer 0, replacing one they had.
void installMetadataLayer(Settings &settings, std::unique_ptr<OptionList> options)
{
    delete settings.takeLayerByID(0);
    QMap<int, SettingsRegion *> noRegions;
    auto *layer = new SettingsLayer(options.release(), noRegions);
    layer->setLayerID(0);
    layer->setLayerPos(-1);
    settings.addLayer(layer);
    settings.setCurrentLayer(0);
}

// The option names whose stored values a reload deletes before it writes the collected ones:
// the metadata options the list does not hold, and always the three lists, which are replaced
// whole.
QString deletionList(const OptionList &collected)
{
    QStringList names;
    for (const char *const *name = OptionList::metadataNames; *name; ++name) {
        const QLatin1String option(*name);
        if (!collected.contains(option, 0) || option == QLatin1String("keywordlist")
            || option == QLatin1String("SupplementalCategory") || option == QLatin1String("Category"))
            names << u'"' + option + u'"';
    }
    return names.join(u',');
}

// The own metadata of a version's main layer; null (logged) when the version or its settings
// cannot be had.
void mergeVersionMetadata(OptionList &collected, const DbID &versionID, AutoUser &user)
{
    const BaseAssetPtr found = AssetManager::instance().getAsset(versionID, "", false);
    auto *version = dynamic_cast<VersionAsset *>(found.asset());
    if (!version || (!version->valid() && version->waitBlock(user) != 0)) {
        qDebug("syncMetaData - Couldn't validate version asset");
        return;
    }
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (!settings.isNull() && !settings->valid())
        settings->waitBlock(user);
    if (!settings.isNull()) {
        QMutexLocker<AssetMutex> lock(settings->assetMutex());
        const SettingsLayer *main = settings->settings()->mainLayer();
        if (main && main->options()) {
            collected.mergeMetaData(main->options());
            return;
        }
    }
    qDebug("Couldn't merge main layer meta data");
}

} // namespace

MetadataReloadApplier::Apply &MetadataReloadApplier::installed()
{
    static Apply apply;
    return apply;
}


namespace {

struct FileSide
{
    AssetPtr<CameraReaderAsset> readerAsset;
    CameraReader *reader = nullptr;
    AssetPtr<ExifAsset> exif;
};

// The start of every reload: the camera reader, and the EXIF read from the file again into a
// new row. The old row goes only once that worked; on a failure the master keeps its id and row.
// 0, or the code of the failure.
int openFileSide(ImageMasterAsset &master, const ReloadCodes &codes, AutoUser &user, FileSide &side)
{
    side.readerAsset = master.cameraReaderAsset();
    if (side.readerAsset.isNull()) {
        qDebug("ImageMasterAsset::%s() - no camera reader asset", codes.name);
        return codes.noReaderAsset;
    }
    // Valid assets are not waited for: the folder import calls this inside its transaction,
    // where no thread may block on an asset.
    if (const int error = side.readerAsset->valid() ? 0 : side.readerAsset->waitBlock(user); error != 0) {
        qDebug("ImageMasterAsset::%s() - couldn't validate camera reader asset", codes.name);
        return error;
    }
    side.reader = side.readerAsset->cameraReader();
    if (!side.reader) {
        qDebug("ImageMasterAsset::%s() - no camera reader", codes.name);
        return codes.noReader;
    }
    side.exif = master.exifAsset();
    if (side.exif.isNull()) {
        qDebug("ImageMasterAsset::%s() - no EXIF asset", codes.name);
        return codes.noExifAsset;
    }
    const DbID oldExif = master.getExifID();
    master.setExifID(DbID());
    if (!side.exif->runInline()) {
        master.setExifID(oldExif);
        qDebug("ImageMasterAsset::%s() - exif asset run inline failed", codes.name);
        return codes.exifFailed;
    }
    if (oldExif.isValid() && master.getExifID() != oldExif)
        CatalogTables::instance().exifTable()->removeExif(oldExif);
    return 0;
}

// The file side of one pass, each source filling what the ones before left open: other
// software's sidecar, the packet embedded in the file, the EXIF. The caller holds the path lock.
std::unique_ptr<OptionList> collectFileSide(ImageMasterAsset &master, const FileSide &side, const char *name)
{
    auto options = std::make_unique<OptionList>();
    const QString imagePath = master.filePathName().qstring();
    if (const QString sidecar = sidecars::existingStandardSidecar(imagePath); !sidecar.isEmpty()) {
        QByteArray bytes;
        QString error;
        if (sidecars::readSidecar(sidecar, bytes, error)) {
            qDebug().noquote() << QStringLiteral("%1() - Parsing external XMP file ").arg(QLatin1String(name))
                               << sidecar;
            importPacket(*options, bytes, "external XMP file", sidecar);
        }
    }
    QByteArray embedded;
    {
        std::lock_guard<TMMutex> readerLock(side.readerAsset->readerLock());
        embedded = side.reader->xmpPacket();
    }
    if (!embedded.isEmpty())
        importPacket(*options, embedded, "embedded XMP", imagePath);
    options->copyMetaData(side.exif->exifList());
    return options;
}

void setMissingSortFields(OptionList &options)
{
    for (const char *name : {"label", "rating", "tag"}) {
        if (!options.contains(QLatin1String(name), 0))
            options.setInt(QLatin1String(name), 0, 0);
    }
}

} // namespace

namespace {

// The entries of a list option's text ("a,b;c"), trimmed, without empty ones.
QStringList listEntries(const QString &text)
{
    QStringList entries;
    for (const QString &entry : text.split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty() && !entries.contains(trimmed))
            entries << trimmed;
    }
    return entries;
}

// A version's metadata change that takes in an outside sidecar: every field the sidecar gives, as
// a first import reads it (outside), replaces the held one, since the sidecar is the newer edit;
// the keyword and category lists keep what is held and gain what the sidecar adds.
std::unique_ptr<OptionList> outsideChange(const OptionList &outside, const OptionList *held)
{
    auto change = std::make_unique<OptionList>();
    for (const char *const *name = OptionList::metadataNames; *name; ++name) {
        const QString option = QLatin1String(*name);
        if (!outside.contains(option, 0))
            continue;
        change->copyOption(&outside, outside.idFromName(option, 0), 0);
    }
    for (const int id : {optionid::keywordlist, optionid::SupplementalCategory}) {
        if (!outside.contains(id, 0))
            continue;
        bool found = false;
        QStringList merged = held && held->contains(id, 0) ? listEntries(held->getString(id, 0, found).qstring()) : QStringList();
        for (const QString &entry : listEntries(outside.getString(id, 0, found).qstring()))
            if (!merged.contains(entry))
                merged << entry;
        change->setString(id, 0, merged.join(u','), false);
    }
    return change;
}

// Applies a version's change on the GUI thread, where settings change, once the notice has
// returned; the worker that sent it does not wait.
class OutsideSidecarChange : public AssetNotification
{
public:
    OutsideSidecarChange(AssetPtr<SettingsAsset> settings, std::shared_ptr<Settings> change)
        : m_settings(std::move(settings)), m_change(std::move(change))
    {
    }
    void run() override
    {
        AssetHub::afterNotice([settings = m_settings, change = m_change] {
            if (!settings->changeSettings(change.get()))
                qDebug() << "The outside sidecar's metadata reached no version of" << settings->getID();
        });
    }

private:
    AssetPtr<SettingsAsset> m_settings;
    std::shared_ptr<Settings> m_change;
};

} // namespace

int ImageMasterAsset::takeInOutsideSidecar()
{
    const QString imagePath = filePathName().qstring();
    const DbID id = getID();
    if (imagePath.isEmpty() || !id.isValid())
        return 1;
    // The dates before the read: an edit made while it runs is seen at the next look.
    const MString seen = MasterFileTable::readSidecarDates(MString(imagePath));
    OptionList outside;
    if (const QString sidecar = sidecars::existingStandardSidecar(imagePath); !sidecar.isEmpty()) {
        QByteArray bytes;
        QString error;
        // Unreadable now, it stays an edit not taken in, and is tried again at the next look.
        if (!sidecars::readSidecar(sidecar, bytes, error)) {
            qDebug().noquote() << "The outside sidecar" << sidecar << "cannot be read:" << error;
            return 2;
        }
        qDebug().noquote() << "Taking in the outside sidecar" << sidecar;
        // Read as a first import reads it; a damaged file gives nothing, and is not read again
        // until it changes.
        importPacket(outside, bytes, "external XMP file", sidecar);
    }
    for (const DbID &versionID : versions()) {
        AutoUser user;
        const BaseAssetPtr found = AssetManager::instance().getAsset(versionID, "", false);
        auto *version = dynamic_cast<VersionAsset *>(found.asset());
        if (!version || (!version->valid() && version->waitBlock(user) != 0))
            continue;
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        if (settings.isNull() || (!settings->valid() && settings->waitBlock(user) != 0))
            continue;
        std::unique_ptr<OptionList> options;
        {
            QMutexLocker<AssetMutex> lock(settings->assetMutex());
            const SettingsLayer *main = settings->settings()->mainLayer();
            options = outsideChange(outside, main ? main->options() : nullptr);
        }
        if (options->count() == 0)
            continue;
        auto change = std::make_shared<Settings>(false);
        QMap<int, SettingsRegion *> noRegions;
        auto *layer = new SettingsLayer(options.release(), noRegions);
        layer->setLayerID(0);
        layer->setLayerPos(-1);
        change->addLayer(layer);
        AssetHub::instance()->send(new OutsideSidecarChange(settings, std::move(change)));
    }
    MasterFileTable &files = *CatalogTables::instance().masterFileTable();
    MasterFileTableItem file = files.getItem(id);
    if (file.id() != id)
        return 3;
    const MasterFileTable::SidecarDates stored = MasterFileTable::splitSidecarDates(file.xmpDate());
    const MasterFileTable::SidecarDates now = MasterFileTable::splitSidecarDates(seen);
    file.setXmpDate(MasterFileTable::joinSidecarDates(stored.both ? stored.own : now.own, now.outside));
    return files.updateItem(file) ? 0 : 3;
}

int ImageMasterAsset::loadMetaData(Settings *settings)
{
    if (!settings)
        return reloadVersions(false);
    AutoUser user;
    FileSide side;
    if (const int error = openFileSide(*this, kLoadCodes, user, side); error != 0)
        return error;
    const AssetPtr<PathAsset> folder = pathAsset();
    if (!folder.isNull() && !folder->valid())
        folder->waitBlock(user);
    PathReadLocker pathRead(PathAsset::rwLock());
    std::unique_ptr<OptionList> options = collectFileSide(*this, side, kLoadCodes.name);
    setMissingSortFields(*options);
    installMetadataLayer(*settings, std::move(options));
    return 0;
}

int ImageMasterAsset::syncMetaData(bool)
{
    return reloadVersions(true);
}

int ImageMasterAsset::reloadVersions(bool sync)
{
    const ReloadCodes &codes = sync ? kSyncCodes : kLoadCodes;
    AutoUser user;
    FileSide side;
    if (const int error = openFileSide(*this, codes, user, side); error != 0)
        return error;
    const QString undoText = QCoreApplication::translate("ImageMasterAsset", "Reload Metadata");
    const QString mibPath = filePathName().qstring() + QStringLiteral(".mib");
    for (const DbID &versionID : versions()) {
        const AssetPtr<PathAsset> folder = pathAsset();
        if (!folder.isNull() && !folder->valid())
            folder->waitBlock(user);
        PathReadLocker pathRead(PathAsset::rwLock());
        std::unique_ptr<OptionList> options = collectFileSide(*this, side, codes.name);
        if (sync) {
            mergeVersionMetadata(*options, versionID, user);
            if (QFileInfo::exists(mibPath)) {
                OptionList legacy;
                if (marlet::loadMibFile(mibPath, &legacy)) {
                    qDebug().noquote() << "syncMetaData() - Parsing mib file" << mibPath;
                    options->mergeMetaData(&legacy);
                }
            }
        }
        setMissingSortFields(*options);
        const QString deletions = deletionList(*options);
        Settings change(false);
        installMetadataLayer(change, std::move(options));
        const MetadataReloadApplier::Apply &apply = MetadataReloadApplier::installed();
        if (!apply || !apply(versionID, change, undoText, deletions)) {
            qDebug() << "Adding BulkSettingsChangedCmd failed for " << versionID;
            qDebug("Error in %s()", codes.name);
            return kNotApplied;
        }
    }
    return 0;
}
