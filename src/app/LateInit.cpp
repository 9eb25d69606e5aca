#include "LateInit.h"

#include "AssetHub.h"
#include "CEHandler.h"
#include "CLManager.h"
#include "DefaultFiles.h"
#include "ExifList.h"
#include "Globals.h"
#include "ICCManager.h"
#include "ImageMasterAsset.h"
#include "PresetsHome.h"
#include "LensDB.h"
#include "MError.h"
#include "MImagePool.h"
#include "MemoryManager.h"
#include "NoiseEngineLibrary.h"
#include "OptionList.h"
#include "Prompter.h"
#include "Rename.h"
#include "RenameFormats.h"
#include "ResourceManager.h"
#include "SettingsRequestor.h"
#include "StartupSteps.h"
#include "TileSize.h"
#include "WorkingToMonitor.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>

#include <memory>

namespace {

constexpr unsigned int kTilePad = 4;
// The pool block taken and given back before the warm-up, so the pool is set up first.
constexpr std::size_t kWarmUpBlock = 6667;

void showMessage(const QString &text, int milliseconds)
{
    if (globals && globals->getCEHandler())
        globals->getCEHandler()->message(text, milliseconds);
}

} // namespace

unsigned int startupTileSize(bool brokenPlugins, bool openCL)
{
    return (brokenPlugins || !openCL) ? 256 : 512;
}

QString noiseLibraryPath(const QString &programFolder)
{
    const QString beside = programFolder + QStringLiteral("/libquietrix.so");
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(programFolder + QStringLiteral("/../lib/lumora/libquietrix.so"));
}

bool bindNoiseLibrary(const QString &path)
{
    // Kept for the rest of the run: the bound calls live as long as it.
    static std::unique_ptr<NoiseEngineLibrary> s_library;
    auto library = std::make_unique<NoiseEngineLibrary>();
    try {
        library->load(path);
    } catch (const MError &) {
        // Only a library that loads but lacks a call is worth a line; a missing one is normal.
        QLibrary probe(path);
        if (probe.load())
            qDebug("One or more the quietrix functions failed to resolve even though the library loaded");
        return false;
    }
    void *block = MImagePool::allocate(kWarmUpBlock);
    MImagePool::free(block);
    warmUpNoiseEngine(library->removeNoise2());
    s_library = std::move(library);
    NoiseEngineLibrary::install(s_library.get());
    return true;
}

void lateInit(Globals &owner, bool brokenPlugins)
{
    QSettings &settings = *owner.appSettings();
    StartupPreferences::Sources sources;
    sources.defaultBatchFlight = ResourceManager::defaultBatchItems();
    sources.maxBatchFlight = ResourceManager::maxBatchItems();
    sources.systemMonitorProfile = [] { return ICCManager::getDefaultMonitorProfileName(); };
    sources.systemHome = owner.getSystemHome();
    StartupPreferences &preferences = owner.preferences();
    preferences.read(settings, sources);
    owner.setBrowserFileTypes(preferences.browserFileTypes);
    owner.setBrowserFileTypesMode(preferences.browserFileTypesMode);
    settings.setValue(QStringLiteral("/Preferences/lastSelectedPrefRow"), 0);
    owner.setDateFormat(preferences.dateFormat);
    // A stored proofing profile that has gone is replaced, with proofing off, in the settings too.
    owner.setSoftProofingProfile(preferences.softProofingProfile);
    owner.setUseSoftProofing(preferences.useSoftProofing);

    // The compute resources live for the whole run, past the globals: workers may still hold them.
    static std::unique_ptr<ResourceManager> s_resources;
    s_resources = std::make_unique<ResourceManager>(preferences.maxCPU, preferences.maxIO);

    // The metadata field table, on the option table it extends.
    OptionList::buildFactoryDefaults(owner.profilerMode());
    startupStep("ExifList::buildFactoryDefaults");
    ExifList::buildFactoryDefaults();

    // The tile size is final before the image pool sizes its blocks from it.
    startupStep("TileSize::setSize");
    const unsigned int chosen = startupTileSize(brokenPlugins, true);
    TileSize::setSize(chosen, chosen, kTilePad);
    if (!CLManager::useOpenCL()) {
        const unsigned int size = startupTileSize(brokenPlugins, false);
        TileSize::setSize(size, size, kTilePad);
    }
    qDebug("tileSize: %u", chosen);

    // The memory manager first: the pool and the hub take their budgets from it.
    startupStep("MemoryManager::instance");
    MemoryManager::instance();
    MImagePool::instance();
    AssetHub::instance();
    startupStep("SettingsRequestor::instance");
    SettingsRequestor::instance();
    qDebug("Allocate Asset manager");

    qDebug("Globals: systemhome %s", owner.getSystemHome().local8Bit());
    qDebug("Globals: userhome %s", owner.getUserHome().local8Bit());
    createDefaultFiles();

    startupStep("NoiseEngineLibrary::load");
    if (bindNoiseLibrary(noiseLibraryPath(owner.getAppPath())))
        startupStep("NoiseEngineLibrary::install");

    startupStep("Rename::createForGlobals");
    Rename::createForGlobals(owner);
    RenameFormats::createForGlobals(owner)->load();

    startupStep("LensDB::createForGlobals");
    if (!LensDB::createForGlobals(owner)) {
        qDebug("\nlateInit() - Couldn't load profile database %s\n",
               (owner.getSystemHome() + MString("/Profiles/LensProfiles/")).local8Bit());
        showMessage(QObject::tr("Problems opening lens profiles"), 4000);
    }
    startupStep("SidecarImportHooks::lensFromExif");
    SidecarImportHooks::installed().lensFromExif = [](ExifList *exif, OptionList *options) {
        // A new version's options hold every option at its default: the guess replaces the
        // placeholders, never a lens the camera's defaults chose.
        if (LensDB *database = globals ? globals->lensDB() : nullptr)
            database->getSettingsFromEXIF(exif, options, options && LensDB::holdsNoLensChoice(*options));
    };
    startupStep("SidecarImportHooks::presetsParent");
    SidecarImportHooks::installed().presetsParent = [] { return QFileInfo(presetsHome()).path(); };

    startupStep("setMonitorProfile");
    // The system's profile is used without replacing the user's own choice in the settings.
    owner.setMonitorProfile(preferences.monitorProfile, !preferences.useSystemProfile);
    // A profile of the user's own that does not load (emptied, another kind of file) gave way to
    // sRGB on the screen without a word, start after start.
    if (!preferences.useSystemProfile && !preferences.monitorProfile.isEmpty()) {
        MString shown;
        ICCManager::instance()->getMonitorProfile(shown, 0);
        if (shown.qstring() != preferences.monitorProfile.qstring()) {
            const QString text =
                QObject::tr("The monitor profile %1 could not be read as an ICC profile: the display shows %2 instead. "
                            "Choose another monitor profile in Preferences > Color Management.")
                    .arg(QDir::toNativeSeparators(preferences.monitorProfile.qstring()),
                         shown.isEmpty() ? QObject::tr("no profile") : QFileInfo(shown.qstring()).fileName());
            qDebug().noquote() << text;
            Prompter::current()->tellWarning(QObject::tr("Monitor Profile Not Used"), text);
        }
    }
    startupStep("WorkingToMonitor::setWarnLevels");
    WorkingToMonitor::setWarnLevels(preferences.shadowWarn, preferences.highlightWarn);
}
