#pragma once

#include "MLock.h"
#include "MString.h"
#include "StartupPreferences.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <atomic>
#include <mutex>

class BatchController;
class CEHandler;
class LensDB;
class MarletMainWindow;
class MModulator;
class MSplashScreen;
class QWidget;
class PluginHost;
class SoftProofingProfiles;
class KeywordManagerAccess;
class MetadataManagerAccess;
class ProgramArguments;
class QSettings;
class QTranslator;
class RegisteredQueue;
class Rename;
class RenameFormats;

// The one application-wide object: the start-up creates it, stores it in `globals` and deletes it
// at the end of the run. It holds the standard folders, the application settings, the interface
// language and the registries of queues; every subsystem reaches them through it. Everything
// here runs on the GUI thread, except the parts with locks of their own for readers on other
// threads: the browser file types (their mutex), the top-window state (the top-window lock), the
// monitor-profile preference (its mutex) and the date format. The modulator and the lens
// database, once handed over, are read by any thread.
//
// Objects of higher layers reach it through small interfaces they implement: the queues
// (RegisteredQueue), the plug-in host (PluginHost) and the import-job table's state look-up. The
// metadata value converter and the lens profile database are handed over with the functions that
// delete them, so this layer only names their classes.
class Globals
{
public:
    // The organisation under which the application settings are stored.
    static const char *const kOrganisationName;
    static const char *const kApplicationName;

    // The interface languages by index: 0 "en", 1 "de", 2 "fr", 3 "it", 4 "nl", 5 "ja". English
    // is the fall-back everywhere.
    static constexpr int kLanguageCount = 6;

    // The program's own settings: the user-scope preferences file of Lumora Pro, in the format
    // that writes it through the checked save (SettingsFile.h).
    Globals();
    // A settings store of the caller's choice (tools and tests); owned from here on.
    explicit Globals(std::unique_ptr<QSettings> settings);
    // Lets the plug-in host clean up and removes the installed translations; logs "delete
    // globals", "delete mid globals" and "delete done globals" on the way.
    virtual ~Globals();
    Globals(const Globals &) = delete;
    Globals &operator=(const Globals &) = delete;

    QSettings *appSettings() const { return m_settings.get(); }

    // --- Folders ---------------------------------------------------------------------------

    // The user's data folder (settings, caches, defaults, profiles).
    const MString &getUserHome() const { return m_userHome; }
    // The program's read-only support files ("defaults" and "locale" among them).
    const MString &getSystemHome() const { return m_systemHome; }
    // Where the default catalog is created.
    const MString &getDBHome() const { return m_dbHome; }
    // The built-in noise profiles (".mzp" containers) among the program's resources, or the
    // folder set in their place (with its closing "/").
    static MString getQuietrixHome();
    // Puts a folder in place of the built-in profiles (tools and tests); empty restores them.
    static void setQuietrixHome(const MString &folder);
    // User home + "/defaults/" and user home + "/cache"; set by setupPaths.
    const MString &getDefaultsPath() const { return m_defaultsPath; }
    const MString &getCacheHome() const { return m_cacheHome; }
    // The folder of the running program, stored by the start-up.
    const MString &getAppPath() const { return m_appPath; }
    void setAppPath(const MString &path) { m_appPath = path; }

    // Store the folder in "/Preferences/General/UserFolder" and "/Preferences/General/
    // CatalogFolder"; the folder fields themselves stay (the folder set-up sets them).
    void setUserHome(const MString &path);
    void setDBHome(const MString &path);

    // Sets the folder fields themselves, for tools and tests that run without the folder set-up;
    // the cache folder and the defaults path follow the user home.
    void setFolders(const MString &userHome, const MString &systemHome);

    // Settles the user home and the catalog folder. A stored user folder that exists and is
    // writable is taken as it is; otherwise (first run, a folder gone missing or made read-only)
    // the user is asked through the prompter, with the stored folders proposed. The older key
    // "/Preferences/homedir" moves to "/Preferences/General/UserFolder" on the way. Then the
    // defaults path and cache folder follow and "Generated Profiles" is made in profiler mode.
    // False when the user cancelled the question: then nothing was stored or created, and the
    // start-up ends.
    //
    // A file "marletdev" beside the program marks a development build: the support files are
    // then those of the build tree, the "supportfiles" folder beside the program.
    bool setupPaths();
    // Starts the plug-in host, which loads the plug-ins: after setupPaths, once the splash screen
    // shows, since a plug-in may take long to load (or end the process in its own code), and
    // not at all in a second copy that only hands its files to the first.
    void startPlugins();
    // Whether setupPaths found the "marletdev" marker: developer aids (the widget dumper) are
    // installed and the long texts that help developers (job settings as XMP) logged only then.
    bool isDevelopmentBuild() const { return m_developmentBuild; }

    // "Generated Profiles" and "User Profiles" in the user home.
    QString generatedProfilesFolder() const;
    QString userProfilesFolder() const;
    // The temporary catalog's root for file-system folders (a fixed text, not a folder).
    static MString getDBTmpDataHome();
    // The help page of the current language, relative to the help root the caller has.
    MString getHelpLocation() const;

    // --- Language --------------------------------------------------------------------------

    // The interface language, 0 to 5.
    int language() const { return m_language; }
    // Replaces the installed translations by those of the language and stores it in
    // "/Preferences/General/Language". The files "*_<code>.qm" are loaded from the system
    // home's "locale" folder, then (unless systemOnly) the user home's and the plug-ins'; a file
    // loaded later wins over an earlier one. A file that does not load is logged and skipped.
    void setLanguage(int index, bool systemOnly);
    // The code of a language; "en" for an index outside the table.
    static MString nameForLanguage(int index);
    // The index whose code equals the name's first two letters, ignoring case; 0 when none does.
    static int langIDforName(const QString &localeName);
    // The first of the user's interface languages (QLocale::system().uiLanguages()) that the
    // table has, else English.
    static int defaultLanguage();
    // The translators installed by the last setLanguage, in the order they were installed.
    const QList<QTranslator *> &installedTranslators() const { return m_translators; }

    // --- Queues ----------------------------------------------------------------------------
    //
    // The lists do not delete the queues they hold (the built-in queues are singletons, and the
    // panes and commands keep pointers to them): a queue taken out with a remover belongs to the
    // caller. Only addBatchQueue deletes queues, the finished temporary ones it drops.

    QList<RegisteredQueue *> &getBatchList() { return m_batchQueues; }
    QList<RegisteredQueue *> &getPrintList() { return m_printQueues; }
    QList<RegisteredQueue *> &getFolderList() { return m_folderQueues; }

    // Drops (and deletes) every finished temporary batch queue, then appends the queue. A queue
    // is finished and temporary when it belongs to an import job, may be deleted when temporary,
    // its job's state reads 0 and it is idle. Without a job-state look-up nothing is dropped.
    void addBatchQueue(RegisteredQueue *queue);
    void addPrintQueue(RegisteredQueue *queue) { m_printQueues.append(queue); }
    void addFolderQueue(RegisteredQueue *queue) { m_folderQueues.append(queue); }
    // Take the first occurrence out of its list without deleting it; false when it was not there.
    bool removeBatchQueue(RegisteredQueue *queue) { return m_batchQueues.removeOne(queue); }
    bool removePrintQueue(RegisteredQueue *queue) { return m_printQueues.removeOne(queue); }
    bool removeFolderQueue(RegisteredQueue *queue) { return m_folderQueues.removeOne(queue); }

    // The state of an import job by its identifier; the import-job table installs it.
    using ImportJobStateLookup = std::function<int(const QUuid &jobUid)>;
    void setImportJobStateLookup(ImportJobStateLookup lookup) { m_importJobState = std::move(lookup); }

    // Empties the batch and print queue registries before the windows go; the folder queues stay.
    void earlyCleanup();

    // --- Plug-ins, program, restart --------------------------------------------------------

    // The plug-in host that startPlugins starts and the destructor cleans up; owned.
    void setPluginHost(std::unique_ptr<PluginHost> host);
    PluginHost *pluginHost() const { return m_pluginHost.get(); }

    // Parses the process arguments (the constructor does it once).
    void initProgramArguments();
    ProgramArguments *programArguments() const;

    // Closes every top-level window and starts a second copy of the program with the single
    // argument "-restart", which waits for this one to end. False when it could not be started.
    bool restartMarlet();
    // The program restartMarlet starts; the running program's file unless a test sets another.
    void setRestartProgram(const QString &program) { m_restartProgram = program; }

    // --- Metadata -------------------------------------------------------------------------

    // The metadata value converter, never null once the start-up has handed it over
    // (MModulator::createForGlobals, right after the globals object is made). Owned: a new one
    // replaces the old, and the destructor deletes it first. The deleter comes from the layer
    // that made it.
    using ModulatorDeleter = void (*)(MModulator *);
    void setModulator(MModulator *modulator, ModulatorDeleter deleter);
    MModulator *modulator() const { return m_modulator.get(); }

    // The lens profile database, loaded once at start-up from the system home's lens profile
    // folder (LensDB::createForGlobals) and only read afterwards, by any thread. Null when the
    // folder has no "profile.txt": the features that use it then find no lenses. Owned like the
    // modulator: a new one replaces the old, and the deleter comes from the layer that made it.
    using LensDBDeleter = void (*)(LensDB *);
    void setLensDB(LensDB *database, LensDBDeleter deleter);
    LensDB *lensDB() const { return m_lensDB.get(); }

    // The renamer (rename templates and their counters), made by Rename::createForGlobals once the
    // default files are in the user home; null before. Owned like the modulator, and deleted
    // before it, since its last act writes the counters.
    using RenamerDeleter = void (*)(Rename *);
    void setRenamer(Rename *renamer, RenamerDeleter deleter);
    Rename *getRenamer() const { return m_renamer.get(); }
    // The named rename formats, made by RenameFormats::createForGlobals after the renamer; null
    // before. Owned like the renamer; deleted without saving.
    using RenameFormatsDeleter = void (*)(RenameFormats *);
    void setRenameFormats(RenameFormats *formats, RenameFormatsDeleter deleter);
    RenameFormats *getRenameFormats() const { return m_renameFormats.get(); }
    // The batch controller object made with the main window; null before. Owned like the renamer.
    using BatchControllerDeleter = void (*)(BatchController *);
    void setBatchController(BatchController *controller, BatchControllerDeleter deleter);
    BatchController *getBatchController() const { return m_batchController.get(); }

    // The date-time pattern, in the notation of QDateTime::toString, with which dates are shown;
    // kDefaultDateFormat until it is set. Any thread may read it.
    static const char *const kDefaultDateFormat;
    MString dateFormat() const;
    // Stores the pattern and writes it to "/Preferences/Display/dateFormat".
    void setDateFormat(const MString &format);

    // --- Windows ---------------------------------------------------------------------------
    //
    // The window layers register here and everything below reaches them by these pointers. The
    // classes are only named: their layers sit above this one. GUI thread, except the top window,
    // which other threads read under the top-window lock.

    // The main window from its construction to its destruction; else null.
    MarletMainWindow *getMainWindow() const { return m_mainWindow; }
    void setMainWindow(MarletMainWindow *window) { m_mainWindow = window; }
    // The custom-event handler; not owned (it lives for the rest of the run).
    CEHandler *getCEHandler() const { return m_ceHandler; }
    void setCEHandler(CEHandler *handler) { m_ceHandler = handler; }
    // The splash screen while it exists.
    MSplashScreen *splashScreen() const { return m_splashScreen; }
    void setSplashScreen(MSplashScreen *splash) { m_splashScreen = splash; }

    // The layout windows, in the order they were opened; not owned.
    const QList<QWidget *> &getWindows() const { return m_windows; }
    // Appends the window unless it is listed already.
    void addWindow(QWidget *window);
    // Takes the window out of the list; when it was the top window, there is none afterwards.
    void removeWindow(QWidget *window);
    // The layout window the user works in, or null; taken under the top-window lock.
    QWidget *getTopWindow();
    void setTopWindow(QWidget *window);

    // --- Start-up preferences --------------------------------------------------------------

    // Filled by the late start-up; defaults before it.
    const StartupPreferences &preferences() const { return m_preferences; }
    StartupPreferences &preferences() { return m_preferences; }
    int batchFlight() const { return m_preferences.batchFlight; }
    bool magRound() const { return m_preferences.magRound; }
    bool smallUI() const { return m_preferences.smallUI; }
    // Whether a collapsed side panel opens when the pointer rests on it, and after how many
    // milliseconds ("/Preferences/General/allowHover", "hovertime").
    bool allowHover() const { return m_preferences.allowHover; }
    int hoverTime() const { return m_preferences.hoverTime; }
    bool lockZoom() const { return m_preferences.lockZoom; }
    bool doImageViewZoomAnimation() const { return m_preferences.doImageViewZoomAnimation; }
    // The image viewer's display preferences.
    bool multiView() const { return m_preferences.multiView; }
    // Stores the flag and writes it to "/Preferences/Display/multiView".
    void setMultiView(bool on);
    int maxMultiviewImages() const { return m_preferences.maxMultiviewImages; }
    bool maintainZoomWhenSwitchingImages() const { return m_preferences.maintainZoomWhenSwitchingImages; }
    quint32 imageBackground() const { return m_preferences.imageBackground; }
    bool doOnlyShowHighQualityPreviews() const { return m_preferences.doOnlyShowHighQualityPreviews; }
    // The crop overlay's painting: the shading's opacity in percent, the grid's sections, and
    // when the grid, the frame and the labels show (0 always, 1 never, 2 while dragging).
    float cropOpacity() const { return m_preferences.cropOpacity; }
    int cropGridOn() const { return m_preferences.cropGridOn; }
    int cropGridSize() const { return m_preferences.cropGridSize; }
    int cropFrameOn() const { return m_preferences.cropFrameOn; }
    int cropShowSize() const { return m_preferences.cropShowSize; }
    // Whether the shown images pan and zoom together now: the lock-zoom preference, unless the
    // gesture under way overrides it (overrideLockZoom).
    bool doLockZoom() const { return lockZoom() && !overrideLockZoom(); }
    // Whether the user holds exactly Alt and Control with a mouse button down, which frees the
    // gesture from lock zoom. Reads the live keyboard, so it holds for a gesture begun elsewhere.
    static bool overrideLockZoom();
    static bool overridesLockZoom(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // The main window's zoom toggles: each stores the flag and writes it to
    // "/Preferences/Display/lockZoom" and "/Preferences/Display/maintainZoomWhenSwitchingImages".
    void setLockZoom(bool on);
    void setMaintainZoomWhenSwitchingImages(bool on);

    // --- Shared state for other threads ----------------------------------------------------

    // Guards the top-window state; readers on other threads take it for reading.
    MLock *getTopWindowLock() { return &m_topWindowLock; }
    // There is no top-window hash to give: null, after waiting for any writer of the top-window
    // state to finish.
    MString *getTopWindowHash();

    // The browser's file-type filter; readers on other threads hold the mutex while they read.
    QMutex *getBrowserFileTypesMutex() { return &m_browserFileTypesMutex; }
    const QStringList &getBrowserFileTypes() const { return m_browserFileTypes; }
    void setBrowserFileTypes(const QStringList &types);
    int getBrowserFileTypesMode() const { return m_browserFileTypesMode; }
    void setBrowserFileTypesMode(int mode) { m_browserFileTypesMode = mode; }
    // Whether imports queue preview building for their new versions ("/Preferences/Cache/
    // makeImportPreviews", read at start-up).
    bool makeImportPreviews() const { return m_makeImportPreviews.load(std::memory_order_relaxed); }
    void setMakeImportPreviews(bool make) { m_makeImportPreviews.store(make, std::memory_order_relaxed); }

    // --- Flags -----------------------------------------------------------------------------

    // Camera profiler mode: adds the profiler's options to the factory option table, which asks
    // once while it is built. Read from "/Preferences/Devel/profilerMode" only when the hidden
    // setting "NoRodiveraWishes" holds 731; the developer preferences switch it.
    bool profilerMode() const { return m_profilerMode; }
    void setProfilerMode(bool on) { m_profilerMode = on; }

    // How the last run ended and what the start-up is to reset.
    bool crashed() const { return m_crashed; }
    void setCrashed(bool on) { m_crashed = on; }
    bool nukeDB() const { return m_nukeDB; }
    void setNukeDB(bool on) { m_nukeDB = on; }
    bool nukeCacheDB() const { return m_nukeCacheDB; }
    void setNukeCacheDB(bool on) { m_nukeCacheDB = on; }
    bool cachePurged() const { return m_cachePurged; }
    void setCachePurged(bool on) { m_cachePurged = on; }
    // True until the start-up is done.
    bool startingUp() const { return m_startingUp; }
    void setStartingUp(bool on) { m_startingUp = on; }

    // Raw development switches, all on by default.
    bool blackSub() const { return m_blackSub; }
    void setBlackSub(bool on) { m_blackSub = on; }
    bool inputScale() const { return m_inputScale; }
    void setInputScale(bool on) { m_inputScale = on; }
    bool applyGains() const { return m_applyGains; }
    void setApplyGains(bool on) { m_applyGains = on; }
    // Highlight recovery on raw data, 0 or 1: on at every start whatever is stored; the setter
    // also writes it to "/Preferences/Devel/hrON" as a bool.
    int hrON() const { return m_preferences.hrON ? 1 : 0; }
    void sethrON(int on);
    // Image buffers are planar.
    bool planer() const { return m_planar; }

    // --- The cropping, performance and developer preferences ------------------------------

    // Each crop overlay setter keeps the value, which the overlay's next paint takes, and writes
    // it to its key of "/Preferences/Cropping" ("CropOpacity" as a float, the others as ints).
    void setCropOpacity(float percent);
    void setCropGridSize(int sections);
    void setCropFrameOn(int when);
    void setCropGridOn(int when);
    void setCropShowSize(int when);
    // The worker threads wanted for the scheduler's CPU and IO resources, 0 for the machine's
    // default; the resource manager reads them once, at start.
    int maxCPU() const { return m_preferences.maxCPU; }
    int maxIO() const { return m_preferences.maxIO; }
    // Each keeps the count and writes it under "/Preferences/Devel/" ("batchFlight", "maxCPU",
    // "maxIO"); the batch controller takes a new flight at its next run.
    void setBatchFlight(int items);
    void setMaxCPU(int threads);
    void setMaxIO(int threads);
    // The developer page's resource usage, 0 "Normal" or 1 "Ludicrous"; the setter writes
    // "/Preferences/Devel/resourceUsage".
    int resourceUsage() const { return m_preferences.resourceUsage; }
    void setResourceUsage(int usage);
    // The developer page's profiler switch: only in developer mode ("NoRodiveraWishes" holds 731)
    // does it change the mode and write "/Preferences/Devel/profilerMode"; otherwise it does
    // nothing. setProfilerMode above sets the mode of this run alone, whatever the setting.
    void setProfilerModePreference(bool on);
    bool developerMode() const;

    // The monitor-profile preference, a profile name or path, empty when none is set; read from
    // any thread. The setter also writes "/Preferences/Display/monitorProfile" unless store is
    // false: the system's profile is used without replacing the user's own choice.
    MString monitorProfile() const;
    void setMonitorProfile(const MString &profile, bool store = true);

    // Soft proofing, read by the pipeline's workers; each setter also writes its preference.
    MString softProofingProfile() const;
    void setSoftProofingProfile(const MString &profile);
    bool useSoftProofing() const { return m_useSoftProofing.load(std::memory_order_relaxed); }
    void setUseSoftProofing(bool on);
    // The soft-proofing profile list, null until src/app installs it after the main window; not
    // owned. GUI thread only.
    SoftProofingProfiles *softProofingDataController() const { return m_softProofingProfiles; }
    void setSoftProofingDataController(SoftProofingProfiles *profiles) { m_softProofingProfiles = profiles; }
    // The keyword manager, null until src/app installs it after the main window; not owned. GUI
    // thread only.
    KeywordManagerAccess *keywordManager() const { return m_keywordManager; }
    void setKeywordManager(KeywordManagerAccess *manager) { m_keywordManager = manager; }
    // The metadata manager, null until src/app installs it before the main window; not owned. GUI
    // thread only.
    MetadataManagerAccess *metadataManager() const { return m_metadataManager; }
    void setMetadataManager(MetadataManagerAccess *manager) { m_metadataManager = manager; }

    // --- The preferences pages' values ------------------------------------------------------
    //
    // Each setter keeps the value in the start-up preferences, where the program reads it, and
    // writes its key at once. GUI thread.

    // The click tools' sample size, 0 Large to 2 Small ("/Preferences/General/clicktoolsize").
    int clickSize() const { return m_preferences.clickSize; }
    void setClickSize(int size);
    void setAllowHover(bool on);
    // Milliseconds ("/Preferences/General/hovertime").
    void setHoverTime(int milliseconds);
    bool DoAllowCatalogXMPCreation() const { return m_preferences.allowCatalogXMPCreation; }
    void setDoAllowCatalogXMPCreation(bool on);
    bool DoCheckForUpdatesOnStartup() const { return m_preferences.checkForUpdatesOnStartup; }
    void setDoCheckForUpdatesOnStartup(bool on);
    // An opaque or translucent ARGB colour ("/Preferences/Display/imageBackground", unsigned).
    void setImageBackground(const quint32 &argb);
    int shadowWarn() const { return m_preferences.shadowWarn; }
    void setShadowWarn(int level);
    int hilightWarn() const { return m_preferences.highlightWarn; }
    void setHilightWarn(int level);
    // Held to 2 to 6.
    void setMaxMultiviewImages(int count);
    MString exifToolIptcDataSet() const { return m_preferences.exifToolIptcDataSet; }
    void setExifToolIptcDataSet(const MString &name);
    bool metadataViewerUpdatesOnMouseOver() const { return m_preferences.metadataViewerUpdatesOnMouseOver; }
    void setMetadataViewerUpdatesOnMouseOver(bool on);
    void setMagRound(bool on);
    bool altRowColor() const { return m_preferences.altRowColor; }
    void setAltRowColor(bool on);
    void setSmallUI(bool on);
    void setDoImageViewZoomAnimation(bool on);
    void setDoOnlyShowHighQualityPreviews(bool on);
    bool useSystemProfile() const { return m_preferences.useSystemProfile; }
    void setUseSystemProfile(bool on);
    // The profiles of JPEG and TIFF files that carry none: a Profiles name ("srgb.icm") or a full
    // path ("/Preferences/General/defaultJPEGProfile", "defaultTIFFProfile"). Readers on any
    // thread ask; the monitor-profile mutex guards them.
    MString defaultJPEGProfile() const;
    void setDefaultJPEGProfile(const MString &profile);
    MString defaultTIFFProfile() const;
    void setDefaultTIFFProfile(const MString &profile);
    // Keeps the flag and writes "/Preferences/Cache/makeImportPreviews".
    void storeMakeImportPreviews(bool make);

private:
    void initFolders();
    // The cache folder and the defaults path, which follow the user home.
    void deriveUserFolders();
    // The stored language, else the user's; a stored index outside the table reads English.
    void initLanguage();
    void removeTranslators();

    std::unique_ptr<QSettings> m_settings;
    MString m_userHome;
    MString m_systemHome;
    MString m_dbHome;
    MString m_defaultsPath;
    MString m_cacheHome;
    MString m_appPath;

    int m_language = 0;
    QList<QTranslator *> m_translators; // owned, installed in the application

    MLock m_topWindowLock;
    QWidget *m_topWindow = nullptr; // guarded by m_topWindowLock
    QList<QWidget *> m_windows;
    MarletMainWindow *m_mainWindow = nullptr;
    CEHandler *m_ceHandler = nullptr;
    MSplashScreen *m_splashScreen = nullptr;
    StartupPreferences m_preferences;
    QList<RegisteredQueue *> m_batchQueues;
    QList<RegisteredQueue *> m_printQueues;
    QList<RegisteredQueue *> m_folderQueues;
    ImportJobStateLookup m_importJobState;

    std::unique_ptr<PluginHost> m_pluginHost;
    std::unique_ptr<MModulator, ModulatorDeleter> m_modulator{nullptr, nullptr};
    std::unique_ptr<LensDB, LensDBDeleter> m_lensDB{nullptr, nullptr};
    std::unique_ptr<Rename, RenamerDeleter> m_renamer{nullptr, nullptr};
    std::unique_ptr<BatchController, BatchControllerDeleter> m_batchController{nullptr, nullptr};
    std::unique_ptr<RenameFormats, RenameFormatsDeleter> m_renameFormats{nullptr, nullptr};
    std::unique_ptr<ProgramArguments> m_programArguments;
    QString m_restartProgram;

    QMutex m_browserFileTypesMutex;
    QStringList m_browserFileTypes;
    int m_browserFileTypesMode = 0;
    std::atomic<bool> m_makeImportPreviews{true};

    mutable std::mutex m_dateFormatMutex; // the pattern is read by worker threads
    QString m_dateFormat = QString::fromLatin1(kDefaultDateFormat);

    mutable QMutex m_monitorProfileMutex; // also guards the soft-proofing profile
    MString m_monitorProfile;
    MString m_softProofingProfile;
    std::atomic<bool> m_useSoftProofing{false};
    SoftProofingProfiles *m_softProofingProfiles = nullptr;
    KeywordManagerAccess *m_keywordManager = nullptr;
    MetadataManagerAccess *m_metadataManager = nullptr;

    bool m_profilerMode = false;
    bool m_developmentBuild = false;
    bool m_crashed = false;
    bool m_nukeDB = false;
    bool m_nukeCacheDB = false;
    bool m_cachePurged = false;
    bool m_startingUp = true;
    bool m_blackSub = true;
    bool m_inputScale = true;
    bool m_applyGains = true;
    bool m_planar = true;
};

// The process-wide globals object; null before the start-up creates it and after it is deleted.
extern Globals *globals;
