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
#include "FirstSettings.h"
#include "IDTable.h"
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
    // Without a readable defaults file a version starts from the factory defaults as a defaults
    // file is completed with them. The whole factory list held every metadata field blank, which
    // the file's own values never replaced (the capture date, GPS version and copyright were lost
    // and the version dated by its import), and the options a main layer never takes from the
    // factory; its sets also held three blank list rows each and a base of about 50 rows more.
    qDebug("defaults: program defaults");
    auto factory = std::make_unique<Settings>(true);
    factory->mergeWithDefaults();
    factory->setCurrentLayer(0);
    m_defaults = std::move(factory);
}

bool FolderImportAsset::fillFirstSettings(const AssetPtr<ImageMasterAsset> &master, Settings &settings)
{
    const SidecarImportHooks &hooks = SidecarImportHooks::installed();
    const QString presetsParent = hooks.presetsParent ? hooks.presetsParent() : QString();
    const AssetPtr<PathAsset> node = master->pathAsset();
    PathLocker<false> lock(PathAsset::rwLock());
    return ::fillFirstSettings(settings, *master->cameraReaderAsset()->cameraReader(), *master->exifAsset()->exifList(),
                               master->filePathName().qstring(), m_settings.PresetList, m_settings.KeywordList,
                               presetsParent);
}

std::shared_ptr<const FirstSettingsBasis> FolderImportAsset::firstSettingsBasis()
{
    if (!m_defaults)
        return {};
    if (!m_basis || m_basis->defaults != m_defaults) {
        const SidecarImportHooks &hooks = SidecarImportHooks::installed();
        auto basis = std::make_shared<FirstSettingsBasis>();
        basis->defaultsKey = m_defaultsName;
        basis->defaults = m_defaults;
        basis->presets = m_settings.PresetList;
        basis->keywords = m_settings.KeywordList;
        basis->presetsParent = hooks.presetsParent ? hooks.presetsParent() : QString();
        m_basis = std::move(basis);
    }
    return m_basis;
}

std::shared_ptr<const NewSettingsTable::Base> FolderImportAsset::defaultsBase()
{
    if (!m_defaults)
        return {};
    if (m_defaultsBaseOf != m_defaults) {
        // The defaults as a version's whole rows: a version differs from them in a few options.
        Settings whole(m_defaults.get());
        QMultiMap<int, NewSettingsItem> rows;
        whole.toSettingsItems(rows, DbID(), true, nullptr);
        m_defaultsBase = NewSettingsTable::makeBase(rows);
        m_defaultsBaseOf = m_defaults;
    }
    return m_defaultsBase;
}

std::shared_ptr<const NewSettingsTable::Base> FolderImportAsset::baseFor(const QMultiMap<int, NewSettingsItem> &rows)
{
    const std::shared_ptr<const NewSettingsTable::Base> defaults = defaultsBase();
    if (!defaults)
        return {};
    const QString name = m_defaultsName.qstring();
    if (const auto found = m_firstBases.constFind(name); found != m_firstBases.cend())
        return *found;
    // The first version's rows of the layers the defaults have (a sidecar's own layers stay in
    // its sets): a version's set then holds what differs from the first one, where against the
    // defaults alone every version of the camera repeated the values its file and the import gave
    // (its lens profile, white balance). Whichever base a set names, it reads as the rows it was
    // given.
    QSet<int> layers;
    for (const NewSettingsItem &row : defaults->rows)
        layers.insert(row.layer());
    QMultiMap<int, NewSettingsItem> first = rows;
    for (auto it = first.begin(); it != first.end();) {
        if (!layers.contains(it->layer()))
            it = first.erase(it);
        else
            ++it;
    }
    std::shared_ptr<const NewSettingsTable::Base> base = NewSettingsTable::makeBase(first);
    // A first version without the defaults' layers (no main layer) leaves the defaults the base.
    if (base->rows.size() < defaults->rows.size() / 2)
        base = defaults;
    m_firstBases.insert(name, base);
    return base;
}

std::optional<ContainerChildItem> FolderImportAsset::addFirstVersions(const AssetPtr<ImageMasterAsset> &master,
                                                                      const QFileInfo &source, const QFileInfo &target,
                                                                      bool newName, MSqlTransaction &transaction,
                                                                      QString &why, FileRead *ahead,
                                                                      SettingsRowsWriter *beside)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("FolderImportAsset", text); };
    why = tr("No reader could open the image.");
    m_firstMeta.clear();
    m_firstSets.clear();
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    if (reader.isNull())
        return std::nullopt;
    // The file read ahead was read through a reader set up from the EXIF list the master takes
    // below: the master keeps it rather than opening and parsing the file again.
    if (ahead)
        reader->adoptSetUpReader(std::move(ahead->reader));
    reader->runInline();
    CameraReader *camera = reader->cameraReader();
    if (!camera)
        return std::nullopt;
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (exif.isNull())
        return std::nullopt;
    // The file's metadata, thumbnail and settings, when its pass had them read on another thread.
    if (ahead)
        ++m_readsTaken;
    try {
        if (ahead)
            exif->runInlineWith(std::move(ahead->exif));
        else
            exif->runInline();
    } catch (...) {
        // What the pass stored before this file stays, its versions' settings committed first.
        if (!beside || beside->sync()) {
            if (transaction.commit() && beside)
                beside->kept();
        }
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
        // Settings made ahead are taken only when they started from the defaults chosen now.
        std::optional<FirstSettingsMade> made;
        if (ahead && ahead->first && ahead->first->defaults == m_defaults) {
            made = std::move(ahead->first);
            ++m_settingsTaken;
        }
        std::unique_ptr<Settings> own;
        if (!made) {
            own = std::make_unique<Settings>(m_defaults.get());
            if (!fillFirstSettings(master, *own))
                return std::nullopt;
        }
        const Settings &settings = made ? *made->settings : *own;
        // The import settings start as the settings: the rows are made once and written under
        // both ids.
        QMultiMap<int, NewSettingsItem> rows;
        if (made)
            rows = std::move(made->rows);
        else
            own->toSettingsItems(rows, DbID(), true, nullptr);
        DbID settingsID;
        DbID importSettingsID;
        if (beside) {
            // The ids are the catalog's; their rows go to the writer beside this transaction once
            // the pass keeps the file.
            IDTable *ids = tables.idTable();
            settingsID = ids->addID(IDTable::SettingsType, db);
            importSettingsID = ids->addID(IDTable::SettingsType, db);
            if (!settingsID.isValid() || !importSettingsID.isValid())
                return std::nullopt;
            std::shared_ptr<const NewSettingsTable::Base> base = baseFor(rows);
            m_firstSets.append({{settingsID, importSettingsID}, std::move(rows), std::move(base)});
        } else {
            settingsID = tables.settingsTable()->addSettings(SettingsTableItem(), db);
            importSettingsID = tables.settingsTable()->addSettings(SettingsTableItem(), db);
            if (!settingsID.isValid() || !importSettingsID.isValid())
                return std::nullopt;
            const std::shared_ptr<const NewSettingsTable::Base> base = baseFor(rows);
            for (const DbID &id : {settingsID, importSettingsID}) {
                for (NewSettingsItem &row : rows)
                    row.setSettingsID(id.id());
                if (!tables.newSettingsTable()->addOrUpdate(rows, db, true, base.get()))
                    return std::nullopt;
            }
        }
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
            const auto browse = made ? std::move(made->browse) : firstSettingsBrowseEntries(settings);
            if (browse)
                m_firstMeta.append({version, *browse});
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
