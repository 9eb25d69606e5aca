// Image masters and their first versions at import: which files may become masters, the camera
// defaults a new version starts from, and the versions of a fresh master, from its own sidecar
// or from the camera defaults and the file's metadata.

#include "FolderImportAsset.h"

#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "Defaults.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "FileReadAhead.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "ImportAssetScanner.h"
#include "MModulator.h"
#include "MetaBrowseAppend.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "OptionList.h"
#include "OriginalThumbAsset.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PathLock.h"
#include "Settings.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "VersionAsset.h"
#include "XMPToolkit.h"
#include "utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kFirstVersionChild = 2;
constexpr int kStackChild = 4;
// The sides of an image the catalog takes.
constexpr int kLargestSide = 65535;

// Keeps what a version's settings would file in the metadata browser, to be filed with its batch.
class RecordingSink : public MetaBrowseSink
{
public:
    bool insert(const QString &path, const QString &type) override
    {
        entries.append({path, type});
        return true;
    }
    QList<std::pair<QString, QString>> entries;
};

// Imports the published metadata of an XMP packet into the options: what they hold stays,
// keywords are merged. False when the packet does not parse.
bool importPacket(const QByteArray &packet, OptionList *options, QString &error)
{
    try {
        SXMPMeta meta;
        meta.ParseFromBuffer(packet.constData(), XMP_StringLen(packet.size()));
        options->importExternalMeta(meta, false, true);
        return true;
    } catch (const XMP_Error &failure) {
        error = QString::number(failure.GetID()) + QStringLiteral(", ") + QString::fromUtf8(failure.GetErrMsg());
        return false;
    }
}

} // namespace

AssetPtr<ImageMasterAsset> FolderImportAsset::makeImageMaster(const QFileInfo &file, quint64 db, bool &ignored)
{
    if (!ImportAssetScanner::legalFile(file)) {
        ignored = true;
        return AssetPtr<ImageMasterAsset>();
    }
    DbManager *manager = DbManager::instance();
    PathAllocator *paths = PathAllocator::instance();
    ImageMasterAllocator *masters = ImageMasterAllocator::instance();
    if (!manager || !paths || !masters)
        return AssetPtr<ImageMasterAsset>();
    const MString folder = manager->compressFilesystemPath(db, MString(QDir::fromNativeSeparators(file.absolutePath())));
    const BaseAssetPtr node = paths->findAsset(folder, db);
    if (node.isNull())
        return AssetPtr<ImageMasterAsset>();
    return AssetPtr<ImageMasterAsset>(
        dynamic_cast<ImageMasterAsset *>(masters->findAsset(MString(file.fileName()), node->id()).asset()));
}

void FolderImportAsset::chooseDefaults(const AssetPtr<CameraReaderAsset> &reader)
{
    bool outOfDate = false;
    MString name;
    CameraReader *camera = reader->cameraReader();
    if (camera && camera->isRAW()) {
        name = defaultsName(reader, true);
        outOfDate = name != m_defaultsName;
        m_defaultsName = name;
        if (!defaultsExists(name))
            name = defaultsName(reader, false);
    } else {
        name = defaultsName(reader, false);
        outOfDate = name != m_defaultsName;
        m_defaultsName = name;
    }
    if (!outOfDate && m_defaults)
        return;
    ++m_defaultsLoads;
    if (!name.isEmpty() && defaultsExists(name)) {
        auto loaded = std::make_unique<Settings>(true);
        if (loadDefaults(loaded.get(), name) == 0 && loaded->mainLayer() && loaded->mainLayer()->options()) {
            qDebug().noquote() << "defaults: " + name.qstring();
            m_defaults = std::move(loaded);
            return;
        }
    }
    qDebug("defaults: program defaults");
    m_defaults = std::make_unique<Settings>(true);
    *m_defaults->mainLayer()->options() = OptionList(false);
    m_defaults->setCurrentLayer(0);
}

bool FolderImportAsset::fillFirstSettings(const AssetPtr<ImageMasterAsset> &master, Settings &settings)
{
    SettingsLayer *main = settings.mainLayer();
    if (!main || !main->options()) {
        qDebug("FolderImportAsset: No layer 0 in settings");
        return false;
    }
    OptionList *options = main->options();
    CameraReader *camera = master->cameraReaderAsset()->cameraReader();
    ExifList *exif = master->exifAsset()->exifList();
    options->setBool(QStringLiteral("hasSettings"), 0, false);
    bool found = false;
    const int orientation = exif->getInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, found);
    MModulator::setOrientationOptions(*options, found ? orientation : 0);
    for (const char *name : {"kelvin", "okelvin", "ckelvin", "lkelvin"})
        options->setInt(QString::fromLatin1(name), 0, camera->temp());
    for (const char *name : {"tint", "otint", "ctint", "ltint"})
        options->setInt(QString::fromLatin1(name), 0, camera->tint());
    options->copyMetaData(exif);
    const SidecarImportHooks &hooks = SidecarImportHooks::installed();
    if (hooks.lensFromExif)
        hooks.lensFromExif(exif, options);

    {
        const AssetPtr<PathAsset> node = master->pathAsset();
        PathLocker<false> lock(PathAsset::rwLock());
        const QFileInfo file(master->filePathName().qstring());
        QString sidecar = file.absolutePath() + u'/' + file.completeBaseName() + QStringLiteral(".xmp");
        if (!QFileInfo::exists(sidecar))
            sidecar = sidecar.left(sidecar.size() - 3) + QStringLiteral("XMP");
        QFile external(sidecar);
        if (external.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qDebug().noquote() << "\tParsing external XMP file " + sidecar;
            const QByteArray packet = external.readAll();
            QString error;
            if (!importPacket(packet, options, error)) {
                qDebug().noquote() << "Parse external XMP file:  XMP Error: " + error;
                qDebug("External information not read");
            }
        }
        if (!camera->xmpPacket().isEmpty()) {
            QString error;
            if (!importPacket(camera->xmpPacket(), options, error)) {
                qDebug().noquote() << "Problems parsing embedded XMP : " + error;
                qDebug().noquote() << "Metadata not loaded for " + sidecar;
            }
        }
        const QString legacy = file.absoluteFilePath() + QStringLiteral(".mib");
        if (QFileInfo::exists(legacy)) {
            OptionList loaded(true);
            if (marlet::loadMibFile(legacy, &loaded)) {
                qDebug().noquote() << "Parsing mib file" << legacy;
                options->mergeMetaData(&loaded);
            }
        }
    }

    const QString presetsParent = hooks.presetsParent ? hooks.presetsParent() : QString();
    for (const QString &preset : std::as_const(m_settings.PresetList)) {
        if (presetsParent.isEmpty())
            break;
        Settings loaded(false);
        if (marlet::loadSettings(presetsParent + u'/' + preset + QStringLiteral(".xmp"), &loaded))
            settings.update(&loaded, false);
    }
    // A preset may have replaced the main layer's list.
    main = settings.mainLayer();
    if (!main || !main->options()) {
        qDebug("FolderImportAsset: No layer 0 options");
        return false;
    }
    options = main->options();
    if (!m_settings.KeywordList.isEmpty()) {
        QString keywords = options->getString(QStringLiteral("keywordlist"), 0, found).qstring();
        if (!keywords.isEmpty())
            keywords += u',';
        options->setString(QStringLiteral("keywordlist"), 0, keywords + m_settings.KeywordList);
    }
    for (const char *name : {"label", "rating", "tag"}) {
        options->getInt(QString::fromLatin1(name), 0, found);
        if (!found)
            options->setInt(QString::fromLatin1(name), 0, 0);
    }
    return true;
}

std::optional<ContainerChildItem> FolderImportAsset::addFirstVersions(const AssetPtr<ImageMasterAsset> &master,
                                                                      const QFileInfo &source, const QFileInfo &target,
                                                                      bool newName, MSqlTransaction &transaction,
                                                                      QString &why)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("FolderImportAsset", text); };
    why = tr("No reader could open the image.");
    m_firstMeta.clear();
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    if (reader.isNull())
        return std::nullopt;
    reader->runInline();
    CameraReader *camera = reader->cameraReader();
    if (!camera)
        return std::nullopt;
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (exif.isNull())
        return std::nullopt;
    // The file's metadata and thumbnail, when its pass had them read on another thread.
    std::optional<FileReadAhead::Read> ahead;
    if (m_readAhead)
        ahead = m_readAhead->take(master->filePathName().qstring());
    if (ahead)
        ++m_readsTaken;
    try {
        if (ahead)
            exif->runInlineWith(std::move(ahead->exif));
        else
            exif->runInline();
    } catch (...) {
        transaction.commit();
        throw;
    }
    const QRect clip = camera->rawClipRect();
    if (!exif->exifList() || clip.width() < 1 || clip.height() < 1 || clip.width() > kLargestSide
        || clip.height() > kLargestSide) {
        qDebug("\tLoading EXIF failed");
        why = tr("The image has no EXIF data, or its size is not 1 to 65535 pixels a side.");
        return std::nullopt;
    }
    master->setImportKeywords(MString(m_settings.KeywordList));
    master->setPresetList(m_settings.PresetList);

    CatalogTables &tables = CatalogTables::instance();
    const DbIndex db = master->database();
    const QFileInfo sidecarSource = m_move && !m_reference ? QFileInfo(master->filePathName().qstring()) : source;
    const DbID listed = master->read(sidecarSource, m_container->ID(), newName ? target.fileName() : QString());
    master->clearImportKeywords();
    master->clearPresetList();

    why = tr("The catalog could not store the image's versions.");
    ContainerChildItem child;
    if (!listed.isValid()) {
        chooseDefaults(reader);
        Settings settings(m_defaults.get());
        if (!fillFirstSettings(master, settings))
            return std::nullopt;
        const DbID settingsID = tables.settingsTable()->addSettings(SettingsTableItem(), db);
        const DbID importSettingsID = tables.settingsTable()->addSettings(SettingsTableItem(), db);
        if (!settingsID.isValid() || !importSettingsID.isValid())
            return std::nullopt;
        // The import settings start as the settings: the rows are made once and written under
        // both ids.
        QMultiMap<int, NewSettingsItem> rows;
        settings.toSettingsItems(rows, settingsID, true, nullptr);
        if (!tables.newSettingsTable()->addOrUpdate(rows, db, true))
            return std::nullopt;
        for (NewSettingsItem &row : rows)
            row.setSettingsID(importSettingsID.id());
        if (!tables.newSettingsTable()->addOrUpdate(rows, db, true))
            return std::nullopt;
        bool found = false;
        QString date = settings.mainLayer()->options()->getString(QStringLiteral("Date"), 0, found).qstring();
        if (date.isEmpty())
            date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const DbID version = master->addVersion(settingsID, importSettingsID, target, settings, date);
        if (version.isValid()) {
            child.setID(version);
            child.setType(kFirstVersionChild);
            child.setMaster(master->getID());
            child.setName(master->fileName());
            // Written into the folder now, so the commit that marks the master made also lists
            // it: a master no folder lists would be lost to the user.
            ContainerItem folder;
            folder.setID(m_container->ID());
            if (!tables.containerTable()->addChildItem(folder, child, false))
                return std::nullopt;
            master->setMasterVersionHID(child.hid());
            // The version's settings are the ones just written: their browse entries are taken
            // from them rather than from a reload of the version's settings by the batch.
            if (const OptionList *options = settings.mainLayer() ? settings.mainLayer()->options() : nullptr) {
                RecordingSink recorded;
                if (VersionAsset::appendMetadataOf(*options, recorded))
                    m_firstMeta.append({version, recorded.entries});
            }
        }
    } else if (master->numVersions() == 1) {
        child.setHid(master->masterVersionHID());
        tables.containerTable()->getItemByHid(child);
    }

    if (BaseAssetPtr thumb = master->originalThumbAsset(); !thumb.isNull()) {
        if (auto *original = dynamic_cast<OriginalThumbAsset *>(thumb.asset()))
            original->runInlineWith(ahead ? ahead->thumbnail : QByteArray());
    }
    master->updateProperties();
    if (listed.isValid() && master->numVersions() > 1) {
        ContainerChildItem stack;
        stack.setID(listed);
        stack.setMaster(master->getID());
        stack.setType(kStackChild);
        stack.setIsStack(true);
        stack.setName(master->fileName());
        ContainerItem folder;
        folder.setID(m_container->ID());
        if (!tables.containerTable()->addChildItem(folder, stack, false))
            return std::nullopt;
        return stack;
    }
    return child;
}
