// What the new-version command's construction and replay share: the assets in memory following a
// record's rows, and the default settings of a version made from defaults.

#include "NewVersionSteps.h"

#include "AssetManager.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "Defaults.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "ImageMasterAsset.h"
#include "MModulator.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "NewVersionCommand.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "VersionTableItem.h"

#include <QDateTime>
#include <QDebug>

namespace {

// The factory defaults, as a new main layer.
std::unique_ptr<Settings> factoryDefaults()
{
    auto settings = std::make_unique<Settings>(true);
    *settings->mainLayer()->options() = OptionList(false);
    settings->setCurrentLayer(0);
    return settings;
}

// The defaults file of the image, loaded; null when there is none or it does not load.
std::unique_ptr<Settings> defaultsFile(const AssetPtr<CameraReaderAsset> &reader)
{
    // A null reader, which defaultSettings passes on when the asset could not be loaded, ends here
    // with null, so the factory defaults are used.
    CameraReader *camera = reader.isNull() ? nullptr : reader->cameraReader();
    if (!camera)
        return nullptr;
    MString name;
    // A raw image asks for its camera's own name first and falls back to the general one only when
    // no such file exists. Any other image has the general name alone.
    if (camera->isRAW()) {
        name = defaultsName(reader, true);
        if (!defaultsExists(name))
            name = defaultsName(reader, false);
    } else {
        name = defaultsName(reader, false);
    }
    // The fallback name has not been tested yet, so existence is checked here for whichever name
    // was chosen.
    if (name.isEmpty() || !defaultsExists(name))
        return nullptr;
    auto loaded = std::make_unique<Settings>(true);
    // loadDefaults reports success as 0. The layer and its options are tested too, so a file that
    // loads without them counts as no defaults file.
    if (loadDefaults(loaded.get(), name) != 0 || !loaded->mainLayer() || !loaded->mainLayer()->options())
        return nullptr;
    return loaded;
}

} // namespace

namespace newversion {

// Starts from a copy of the old version's entry, so whatever is not set below, the user order
// among it, carries over. showInMemory adds this entry and withdrawFromMemory builds it again from
// the same record to remove it, so both must go on using this one function.
ContainerChildItem stackEntry(const NvRecord &record)
{
    ContainerChildItem entry = record.oldEntry;
    entry.setHid(record.stackHid);
    entry.setType(kContainerChild);
    entry.setIsStack(true);
    entry.setID(record.stackId);
    entry.setParentID(record.parentId);
    return entry;
}

void showInMemory(const NvRecord &record, const AssetPtr<ContainerAsset> &parent,
                  const AssetPtr<ImageMasterAsset> &master)
{
    master->appendVersion(record.newEntry.id());
    // Without a valid stack id the record made no stack: the new version goes straight into the
    // folder and no other entry moves.
    if (!record.stackId.isValid()) {
        parent->addChildrenRefs({record.newEntry}, true);
        return;
    }
    // The old version's entry leaves the folder before the stack's entry, which carries the same
    // user order, takes its place.
    parent->removeChildrenRefs({record.oldEntry}, true, true);
    parent->addChildrenRefs({stackEntry(record)}, true);
    AutoUser user;
    const AssetPtr<ContainerAsset> stack(AssetManager::instance().getAsset(record.stackId, ""));
    // waitBlock returns 0 on success. The master and the folder are already up to date here, so
    // giving up leaves only the stack's own children unset.
    if (stack.isNull() || stack->waitBlock(user) != 0 || !stack->valid()) {
        qDebug().noquote() << "NewVersionCommand: the new stack's asset could not be had";
        return;
    }
    // A stack asset kept from an earlier undo has an empty map; a fresh one read the rows.
    stack->addChildrenRefs({record.newEntry, record.movedEntry}, true);
}

// Undoes showInMemory for the same record, with the same split between a record with a stack and
// one without.
void withdrawFromMemory(const NvRecord &record, const AssetPtr<ContainerAsset> &parent,
                        const AssetPtr<ContainerAsset> &stack, const AssetPtr<ImageMasterAsset> &master)
{
    master->removeVersion(record.newEntry.id());
    if (!record.stackId.isValid()) {
        parent->removeChildrenRefs({record.newEntry}, true, true);
        return;
    }
    // The stack may be null when its asset is not at hand; the folder is put right all the same.
    if (!stack.isNull())
        stack->removeChildrenRefs({record.movedEntry, record.newEntry}, true, true);
    parent->removeChildrenRefs({stackEntry(record)}, true, true);
    parent->addChildrenRefs({record.oldEntry}, true);
}

std::unique_ptr<Settings> defaultSettings(const AssetPtr<ImageMasterAsset> &master, QString &date)
{
    AutoUser user;
    AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    // A reader that fails to load is replaced by a null one, and the EXIF asset below likewise, so
    // later steps need only a null test and a failed asset acts like an absent one.
    if (!reader.isNull() && (reader->waitBlock(user) != 0 || !reader->valid()))
        reader = AssetPtr<CameraReaderAsset>();
    AssetPtr<ExifAsset> exif = master->exifAsset();
    if (!exif.isNull() && (exif->waitBlock(user) != 0 || !exif->valid()))
        exif = AssetPtr<ExifAsset>();
    CameraReader *camera = reader.isNull() ? nullptr : reader->cameraReader();
    ExifList *exifList = exif.isNull() ? nullptr : exif->exifList();

    std::unique_ptr<Settings> settings = defaultsFile(reader);
    if (!settings)
        settings = factoryDefaults();
    // Both pointers point into settings, which keeps ownership until it is returned.
    SettingsLayer *main = settings->mainLayer();
    OptionList *options = main ? main->options() : nullptr;
    if (!options)
        return nullptr;

    bool found = false;
    // Without EXIF data found stays false, and the next line then passes 0. With a tag of 6 it
    // passes 6.
    const int orientation = exifList ? exifList->getInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, found) : 0;
    options->setInt(QStringLiteral("autorotate"), 0, MModulator::TIFFOrientationToAutoRotate(found ? orientation : 0));
    // Without a reader there is no camera white balance: the defaults' own stays.
    if (camera) {
        // All four options get the same temperature, and the four below the same tint, replacing
        // what the defaults file held.
        for (const char *name : {"kelvin", "okelvin", "ckelvin", "lkelvin"})
            options->setInt(QString::fromLatin1(name), 0, camera->temp());
        for (const char *name : {"tint", "otint", "ctint", "ltint"})
            options->setInt(QString::fromLatin1(name), 0, camera->tint());
    }
    if (exifList) {
        options->copyMetaData(exifList);
        // The lens hook is optional: when none is installed the options keep what copyMetaData
        // gave them.
        if (const auto &lens = SidecarImportHooks::installed().lensFromExif)
            lens(exifList, options);
    }

    // Read after the metadata copy and the lens hook, so that a "Date" option set by either
    // counts. An empty text is treated like a missing one.
    const QString stated = options->getString(QStringLiteral("Date"), 0, found).qstring();
    date = found && !stated.isEmpty() ? stated : MModulator::toSQLDate(QDateTime::currentDateTimeUtc()).qstring();
    return settings;
}

bool duplicateSettingsSets(const DbID &source, DbIndex db, DbID &settings, DbID &importSettings)
{
    // With an invalid source nothing is written and both output ids stay as the caller passed
    // them.
    if (!source.isValid())
        return false;
    NewSettingsTable &rows = *CatalogTables::instance().newSettingsTable();
    SettingsTable &sets = *CatalogTables::instance().settingsTable();
    // Two separate calls give the version two independent copies of the source's rows, one for its
    // current settings and one for its import settings.
    settings = rows.duplicateSettings(source, DbID());
    importSettings = rows.duplicateSettings(source, DbID());
    // Only the current set is added to the settings table, and only once both copies exist. A
    // false from here on leaves rows already written, so the caller has to roll its transaction
    // back.
    if (!settings.isValid() || !importSettings.isValid() || !sets.addSettings(settings, db))
        return false;
    // The new set was last changed when its source was.
    SettingsTableItem from;
    from.setID(source);
    SettingsTableItem made;
    made.setID(settings);
    // A source without a row in the settings table is no error: the new set is then updated
    // without a date taken from it.
    if (sets.getItem(from))
        made.setModifiedDate(from.modifedDate());
    return sets.updateSettings(made);
}

// Changes only the row object in memory; storing it is left to the caller. When the set cannot be
// read, the row is left untouched.
bool takeMarks(const DbID &settings, VersionTableItem &row)
{
    QMultiMap<int, NewSettingsItem> items;
    Settings read(false);
    if (!CatalogTables::instance().newSettingsTable()->getItems(items, settings, -1)
        || !read.fromSettingsItems(items, settings, true, true) || !read.mainLayer())
        return false;
    const OptionList *options = read.mainLayer()->options();
    const auto option = [options](const char *name) {
        bool found = false;
        // Null options give 0 for every mark, as a missing option does.
        const int value = options ? options->getInt(QLatin1String(name), 0, found) : 0;
        return found ? value : 0;
    };
    // All three marks are written each time: a set holding only a rating of 3 gives 3, 0 and 0,
    // whatever the row held before.
    row.setRating(option("rating"));
    row.setLabel(option("label"));
    row.setTag(option("tag"));
    return true;
}

} // namespace newversion
