// The menu bar's commands that store default settings from the hot version, turn noise-chart
// shots into noise profile containers and set the automatic correction's parameters.

#include "MarletMenuBar.h"

#include "AssetManager.h"
#include "AutoNoiseProfileAsset.h"
#include "BrowserWindow.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "ClaravixAsset.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "Defaults.h"
#include "DeveloperCommandNeighbours.h"
#include "ExifAsset.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MarletMainWindow.h"
#include "NoiseProfileCallbacks.h"
#include "NoiseProfileContainer.h"
#include "OptionList.h"
#include "Prompter.h"
#include "SelectionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QDir>

#include <memory>
#include <mutex>

namespace {

// Waits for the asset; false when there is none or it did not become valid.
bool readyAsset(const BaseAssetPtr &asset, AutoUser &user)
{
    if (!asset)
        return false;
    if (!asset->valid())
        asset->waitBlock(user);
    return asset->valid();
}

// The factory defaults with the version's image-specific options (rotation, white balance as
// shot, lens data, dates, GPS): what the settings selection dialog compares the version with, so
// that a default never carries one image's own facts to others.
std::unique_ptr<Settings> defaultsImportSettings(const AssetPtr<VersionAsset> &version, AutoUser &user)
{
    auto settings = std::make_unique<Settings>(true);
    SettingsLayer *main = settings->mainLayer();
    delete main->options();
    main->setOptions(new OptionList(false));
    const AssetPtr<SettingsAsset> asset = version->settingsAsset();
    if (asset.isNull())
        return settings;
    MMutexLocker locker;
    if (asset->waitBlock(user, &locker) != 0)
        return settings;
    const SettingsLayer *current = asset->settings()->mainLayer();
    if (current && current->options())
        main->options()->copyImageSpecificData(current->options());
    return settings;
}

// Both default-settings commands: they differ in the file name (per camera or not) and in their
// texts.
void saveHotDefaults(MarletMenuBar *bar, bool perCamera)
{
    const char *slot = perCamera ? "saveCameraDefaultSettings()" : "saveDefaultSettings()";
    Commander *commander = Commander::the();
    const AssetPtr<VersionAsset> hot = commander->hotness();
    if (hot.isNull()) {
        // One key for both commands, so that silencing the box silences it for both.
        Prompter::current()->tellInformationBox(MarletMenuBar::tr("No Selection"),
                                                MarletMenuBar::tr("You must have an image selected."),
                                                QStringLiteral("saveDefaultSettingsNoSelection"), bar);
        commander->showMessage(MarletMenuBar::tr("No defaults were saved, because there is no image selected"), 5.0,
                               true);
        return;
    }
    AutoUser user;
    if (!readyAsset(BaseAssetPtr(hot), user)) {
        qDebug("%s - couldn't validate version asset", slot);
        return;
    }
    const AssetPtr<ImageMasterAsset> master = hot->imageMaster();
    const MString name = master.isNull() ? MString() : defaultsName(master->cameraReaderAsset(), perCamera);
    if (name.isEmpty()) {
        qDebug("%s - the image has no camera reader", slot);
        return;
    }
    const std::unique_ptr<Settings> importSettings = defaultsImportSettings(hot, user);

    const auto &makeDialog = CommanderNeighbours::installed().makeSettingsDialog;
    const std::unique_ptr<SettingsSelectionDialog> dialog = makeDialog ? makeDialog() : nullptr;
    if (!dialog) {
        qDebug("%s - the settings selection dialog is not available", slot);
        return;
    }
    dialog->setReferenceSettings(importSettings.get());
    if (!dialog->exec())
        return;
    const std::unique_ptr<Settings> chosen = dialog->copyEnabledSettings();
    if (saveDefaults(chosen.get(), name) != 0) {
        qDebug("%s wasn't successful", slot);
        commander->showMessage((perCamera ? MarletMenuBar::tr("Save camera default settings was unsuccessful for ")
                                          : MarletMenuBar::tr("Save default settings was unsuccessful for "))
                                   + name.qstring(),
                               5.0, true);
        return;
    }
    commander->showMessage(
        (perCamera ? MarletMenuBar::tr("Saved camera default settings ") : MarletMenuBar::tr("Saved default settings "))
            + name.qstring(),
        1.0, false);
}

// The folder of today's chart profiles: "Generated_" and the date as "Wed_Dec_16_2026".
QString chartProfilesFolder()
{
    const auto &today = DeveloperCommandNeighbours::installed().today;
    const QDate date = today ? today() : QDate::currentDate();
    return globals->generatedProfilesFolder() + QStringLiteral("/Generated_")
           + date.toString(Qt::TextDate).replace(QStringLiteral(" "), QStringLiteral("_")) + u'/';
}

// Builds the five levels of the chart shot's profile into the record, named after the camera's
// noise profile file; false (with a log line) when something is missing.
bool buildChartProfile(const DbID &id, NoiseProfileContainer &record)
{
    const AssetPtr<VersionAsset> version(
        dynamic_cast<VersionAsset *>(BaseAssetPtr(AssetManager::instance().getAsset(id, "")).asset()));
    if (version.isNull()) {
        qDebug().noquote() << QStringLiteral("No asset for id ") + QString::number(id.id());
        return false;
    }
    AutoUser user;
    const AssetPtr<ImageMasterAsset> master = readyAsset(BaseAssetPtr(version), user) ? version->imageMaster()
                                                                                        : AssetPtr<ImageMasterAsset>();
    if (!readyAsset(BaseAssetPtr(master), user)) {
        qDebug().noquote() << QStringLiteral("processQuietrixCharts() - no image for id ") + QString::number(id.id());
        return false;
    }
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    const AssetPtr<ExifAsset> exif = master->exifAsset();
    if (!readyAsset(BaseAssetPtr(reader), user) || !readyAsset(BaseAssetPtr(exif), user) || !reader->cameraReader()
        || !exif->exifList()) {
        qDebug().noquote() << QStringLiteral("processQuietrixCharts() - no camera reader for id ")
                                  + QString::number(id.id());
        return false;
    }
    {
        std::lock_guard<TMMutex> lock(reader->readerLock());
        reader->parseMakerAndSetupFromExif(exif->exifList());
        record.name = reader->cameraReader()->defaultQuietrixName().qstring();
    }
    if (record.name.isEmpty()) {
        qDebug().noquote() << QStringLiteral("processQuietrixCharts() - the camera of id ") + QString::number(id.id())
                                  + QStringLiteral(" has no noise profile name");
        return false;
    }
    for (int level = ImageMasterAsset::kNoiseProfileLevels - 1; level >= 0; --level) {
        const AssetPtr<AutoNoiseProfileAsset> profile(
            dynamic_cast<AutoNoiseProfileAsset *>(master->autoNoiseProfileAsset(level).asset()));
        if (profile.isNull())
            return false;
        profile->setIsChart(true);
        profile->setName(MString(record.name));
        profile->waitBlock(user);
        record.levels[level].clear();
        if (!profile->getProfile(record)) {
            qDebug().noquote() << QStringLiteral("processQuietrixCharts() - no profile of level %1 for ").arg(level)
                                      + record.name;
            return false;
        }
    }
    return true;
}

} // namespace

void MarletMenuBar::saveDefaultSettings()
{
    saveHotDefaults(this, false);
}

void MarletMenuBar::saveCameraDefaultSettings()
{
    saveHotDefaults(this, true);
}

void MarletMenuBar::processQuietrixCharts()
{
    if (!globals)
        return;
    const QString folder = chartProfilesFolder();
    if (!QDir(folder).exists() && !QDir::root().mkpath(QDir(folder).absolutePath()))
        qDebug().noquote() << QStringLiteral("processQuietrixCharts() - could not create ") + folder;
    auto *browser = dynamic_cast<BrowserWindow *>(globals->getTopWindow());
    const SelectionList *selection = browser ? browser->thumbSelection() : nullptr;
    const QList<DbID> ids = selection ? selection->visibleDbIDs() : QList<DbID>();
    NoiseProfileContainer record;
    for (const DbID &id : ids) {
        if (!buildChartProfile(id, record))
            continue;
        const QString name = record.name;
        Commander::the()->showMessage(tr("Saving profile %1").arg(name), 1.0, false);
        if (!saveQuietrixProfiles(MString(folder + name), record))
            Commander::the()->showMessage(tr("The profile %1 was not saved").arg(name), 5.0, true);
    }
}

void MarletMenuBar::configureClaravix()
{
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    if (hot.isNull())
        return;
    const auto &configure = DeveloperCommandNeighbours::installed().configureClaravix;
    if (!configure) {
        qDebug("configureClaravix() - the correction settings dialog is not available");
        return;
    }
    const std::optional<ClaravixVariables> variables = configure(globals ? globals->getMainWindow() : nullptr);
    if (!variables)
        return;
    const AssetPtr<ClaravixAsset> correction(dynamic_cast<ClaravixAsset *>(hot->claravix().asset()));
    if (correction.isNull())
        qDebug("configureClaravix() - the version has no correction asset");
    else
        correction->setClaravixVariables(*variables);
    // The tint type is the dialog's index (0 Max, 1 Std, 2 Min), kept as such: the correction
    // step tells all three apart.
    auto *change = new Settings(true);
    change->mainLayer()->options()->setInt(QStringLiteral("cvxtintmeta"), 0, variables->tintType);
    const QString text = QStringLiteral("Configure Claravix");
    // Every accepted dialog is a step of its own: folded into an open step of the same option,
    // a second configuration would vanish into the first one's undo entry.
    if (const AssetPtr<SettingsAsset> settings = hot->settingsAsset(); !settings.isNull())
        settings->closeCurrentHistory();
    Commander::the()->push(new SettingsChangedCmd({hot->getID()}, change, text, {}));
    Commander::the()->showMessage(text, 1.0, false);
}

DeveloperCommandNeighbours &DeveloperCommandNeighbours::installed()
{
    static DeveloperCommandNeighbours neighbours;
    return neighbours;
}
