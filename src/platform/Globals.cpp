/*
 * Holds the process-wide state behind the globals pointer: the program's folders, the preferences,
 * the collaborators it owns, and the lists of windows and queues. The constructor takes the
 * settings store first, because the folder defaults and the profiler mode are read from it.
 * setupPaths then settles the user home, asking the user if need be, and derives the folders
 * beneath it. Most preference setters change the value in memory and write the same value to the
 * settings under a fixed key. Profile names, the date format, the browser file types and the top
 * window are guarded by locks, while the plain preference values are set without one.
 */
#include "Globals.h"

#include "FileUtils.h"
#include "MAssert.h"
#include "PluginHost.h"
#include "ProgramArguments.h"
#include "Prompter.h"
#include "RegisteredQueue.h"
#include "SettingsFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

// Null until a Globals object is assigned to it, so code that runs earlier in the start must not
// go through it.
Globals *globals = nullptr;

const char *const Globals::kOrganisationName = "Lumora";
const char *const Globals::kApplicationName = "Lumora Pro";
const char *const Globals::kDefaultDateFormat = "yyyy-MM-dd h:mm:ss a";

namespace {

const QString kUserFolderKey = QStringLiteral("/Preferences/General/UserFolder");
const QString kCatalogFolderKey = QStringLiteral("/Preferences/General/CatalogFolder");
// The user folder's key before it moved under General.
const QString kOldUserFolderKey = QStringLiteral("/Preferences/homedir");
// What the user-folder look-up answers when there is no stored folder.
const QString kNoPath = QStringLiteral("nopath");

// The hidden setting that opens the developer's camera profiler mode, and its key.
const QString kProfilerGateKey = QStringLiteral("NoRodiveraWishes");
constexpr int kProfilerGateValue = 731;

// A stored folder is taken without asking only when the program can write into it.
bool isUsableFolder(const QString &path)
{
    // A missing folder, a plain file and an empty path all fail here, and setupPaths then asks the
    // user instead of taking the stored value.
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// The folder that keeps a settings folder from being written: the folder itself when it is there
// and cannot be written, else the nearest folder above it that is there and cannot be written (a
// missing folder is made later in the start). Empty when nothing stands in the way.
QString readOnlyFolderOf(const QString &path)
{
    // Walks up until something exists. For /mnt/a/b where only /mnt is there and is read-only, it
    // steps through /mnt/a to /mnt and returns "/mnt". If /mnt is writable the result is empty,
    // since the missing levels can be made inside it.
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        // A root is its own parent. Without this stop the loop would never end when even the root
        // is missing, as with a drive that is not there.
        if (parent == info.absoluteFilePath())
            return QString();
        info = QFileInfo(parent);
    }
    // If the walk ends at a plain file the answer is empty too: only a folder counts as standing
    // in the way.
    return info.isDir() && !info.isWritable() ? info.absoluteFilePath() : QString();
}

void tellReadOnly(const QString &folder, const QString &settingsFolder)
{
    // The caller passes the blocking folder in absolute form, so the settings folder is made
    // absolute before the two are compared. Equal means the folder itself is read-only; otherwise
    // a folder above it is, and the text names both. The second text fills both places in a single
    // arg call, so a "%2" inside the first path is not taken for a placeholder.
    const QString text =
        folder == QFileInfo(settingsFolder).absoluteFilePath()
            ? QCoreApplication::translate("Globals", "The settings folder %1 is read-only. Lumora Pro keeps its catalog list, "
                                                     "settings and temporary catalog there, so it cannot start from it. "
                                                     "Choose another folder, or make this one writable.")
                  .arg(QDir::toNativeSeparators(folder))
            : QCoreApplication::translate("Globals", "The settings folder %1 cannot be made: the folder %2 is read-only. "
                                                     "Choose another folder, or make that one writable.")
                  .arg(QDir::toNativeSeparators(settingsFolder), QDir::toNativeSeparators(folder));
    qDebug().noquote() << text;
    Prompter::current()->tellWarning(QCoreApplication::translate("Globals", "Settings Folder Read-Only"), text);
}

// A folder as typed or chosen in the settings location dialog, in the form it is stored in: with
// forward slashes and without one trailing slash. An emptied field keeps the folder proposed, so
// that the user home never becomes the file-system root or the working folder.
QString folderFromAnswer(const QString &answer, const QString &proposed)
{
    // "/home/u/pics/" becomes "/home/u/pics", and "" gives back the proposed folder. The length
    // test keeps "/" whole; chopping it would leave an empty answer and silently bring the
    // proposal back.
    QString folder = QDir::fromNativeSeparators(answer);
    if (folder.length() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder.isEmpty() ? proposed : folder;
}

} // namespace

RegisteredQueue::~RegisteredQueue() = default;
PluginHost::~PluginHost() = default;

Globals::Globals()
    : Globals(settingsfile::open(QString::fromLatin1(kOrganisationName), QString::fromLatin1(kApplicationName)))
{
}

// The settings member is filled before the body runs, which the init calls rely on. The user home
// is only a candidate at this point: setupPaths checks it and derives the cache and defaults
// folders from it.
Globals::Globals(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings))
{
    initFolders();

    initLanguage();
    initProgramArguments();

    // A stored profilerMode counts only while the gate key holds the expected value; otherwise the
    // member keeps its initial value. It has to be read before setupPaths, which uses it to decide
    // whether to make the generated profiles folder.
    if (m_settings->value(kProfilerGateKey, 0).toInt() == kProfilerGateValue)
        m_profilerMode = m_settings->value(QStringLiteral("/Preferences/Devel/profilerMode"), false).toBool();
}

// The collaborators are released by hand, ahead of the plug-in host's cleanup, rather than in the
// order the members happen to be declared. The host is only told to clean up here; the object
// itself goes with the other members after this body. Empty pointers are fine, as reset then calls
// no deleter.
Globals::~Globals()
{
    qDebug("delete globals");
    m_batchController.reset();
    m_renameFormats.reset();
    m_renamer.reset();
    m_modulator.reset();
    m_lensDB.reset();
    qDebug("delete mid globals");
    if (m_pluginHost)
        m_pluginHost->cleanup();
    qDebug("delete done globals");
    removeTranslators();
}

// Only fills members and writes nothing to the settings, so a first run that is cancelled later
// leaves no trace of these proposals.
void Globals::initFolders()
{
    // The defaults: the per-user application data folder (also when it does not exist yet; it is
    // only a proposal) and a catalog folder in the user's pictures folder, localised or not.
    QString dataFolder = macUserApplicationSupportPath();
    // An empty answer from the macOS look-up means falling back to Qt's generic data location,
    // which is ~/.local/share on a usual Linux desktop.
    if (dataFolder.isEmpty())
        dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString userFolder = QDir::fromNativeSeparators(dataFolder + QStringLiteral("/Lumora Pro"));
    const QString picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString catalogFolder = QDir::fromNativeSeparators(picturesFolder + QStringLiteral("/Lumora Pro Catalog"));

    m_userHome = m_settings->value(kUserFolderKey, userFolder).toString();
    if (m_userHome.qstring() == kNoPath) // the folder set-up's mark for "no folder yet"
        m_userHome = userFolder;
    m_dbHome = m_settings->value(kCatalogFolderKey, catalogFolder).toString();

    const QString resources = bundleResourcesPath();
    // Without bundle resources the path is relative, so it depends on the working folder.
    // setupPaths replaces it in a development build.
    m_systemHome = resources.isEmpty() ? QStringLiteral("../../../supportfiles") : resources + QStringLiteral("/supportfiles");
}

// Changes the stored value only. m_userHome and the folders derived from it stay as they are for
// this run, and the new folder is picked up when the settings are next read.
void Globals::setUserHome(const MString &path)
{
    m_settings->setValue(kUserFolderKey, path.qstring());
}

void Globals::setDBHome(const MString &path)
{
    m_settings->setValue(kCatalogFolderKey, path.qstring());
}

// The opposite of setUserHome: changes the folders in memory and stores nothing. The derived
// folders are redone at once so that they never belong to the former user home.
void Globals::setFolders(const MString &userHome, const MString &systemHome)
{
    m_userHome = userHome;
    m_systemHome = systemHome;
    deriveUserFolders();
}

void Globals::deriveUserFolders()
{
    // Without a user home there are none: "/cache" would be a folder at the root.
    const bool none = m_userHome.isEmpty();
    // For "/home/u/x" these are "/home/u/x/cache" and "/home/u/x/defaults/". Only the second ends
    // in a slash, so code appending a file name must add one for the cache folder.
    m_cacheHome = none ? MString() : m_userHome + MString("/cache");
    m_defaultsPath = none ? MString() : m_userHome + MString("/defaults/");
}

// Returns false only when the user cancels the folder question, and by then nothing has been
// written to the settings. Every other way through ends with a settled user home and the folders
// derived from it.
bool Globals::setupPaths()
{
    // A path set in m_appPath wins over the folder of the running program.
    QString appPath = m_appPath;
    if (appPath.isEmpty() && QCoreApplication::instance())
        appPath = QCoreApplication::applicationDirPath();
    // A file or folder named marletdev beside the program marks a development build. The test for
    // an empty path comes first, as otherwise "/marletdev" at the file-system root would be looked
    // up.
    m_developmentBuild = !appPath.isEmpty() && QFileInfo::exists(appPath + QStringLiteral("/marletdev"));
    if (m_developmentBuild) {
        m_systemHome = QDir::cleanPath(appPath + QStringLiteral("/supportfiles"));
        qDebug("Using Debug userHome set to %s", m_userHome.local8Bit());
        qDebug("Using Debug systemHme set to %s", m_systemHome.local8Bit());
    }

    // The old key wins when both are there: with /a under the old key and /b under the new one,
    // stored is /a. Further down it is written to the new key and the old one is removed, so the
    // move happens once.
    const bool oldKey = m_settings->contains(kOldUserFolderKey);
    const QString stored = m_settings->value(oldKey ? kOldUserFolderKey : kUserFolderKey, kNoPath).toString();

    // Nothing is written before the user has answered: a cancelled first run leaves the
    // settings as they were.
    const bool ask = stored == kNoPath || !isUsableFolder(stored);
    if (ask) {
        qDebug("first run - setting up folders");
        // A stored folder that is there but read-only is said to be so before the question,
        // which otherwise reads as a first start.
        if (stored != kNoPath && QFileInfo(stored).isDir())
            tellReadOnly(QFileInfo(stored).absoluteFilePath(), stored);
        // A first start proposes the default worked out in initFolders. A stored folder that
        // failed the check is proposed again, so the user can put it right outside the program and
        // simply confirm it.
        SettingsLocation proposal{stored == kNoPath ? m_userHome.qstring() : stored, m_dbHome.qstring()};
        for (;;) {
            const std::optional<SettingsLocation> answer = Prompter::current()->askSettingsLocation(proposal);
            if (!answer)
                return false;
            // An emptied field falls back to the current proposal, which after a refused round is
            // the user's previous answer and not the first default.
            m_userHome = folderFromAnswer(answer->settingsFolder, proposal.settingsFolder);
            m_dbHome = folderFromAnswer(answer->catalogFolder, proposal.catalogFolder);
            // Only the settings folder is checked; the catalog folder is taken as answered.
            const QString readOnly = readOnlyFolderOf(m_userHome.qstring());
            if (readOnly.isEmpty())
                break;
            // Asked again with the answer: the start would end at its first write there.
            tellReadOnly(readOnly, m_userHome.qstring());
            proposal = SettingsLocation{m_userHome.qstring(), m_dbHome.qstring()};
        }
        // The catalog folder is stored only after the user was asked. Otherwise m_dbHome keeps
        // what initFolders read, and the settings are left alone.
        m_settings->setValue(kCatalogFolderKey, m_dbHome.qstring());
        qDebug().noquote() << QStringLiteral("Setting default catalog location to: ") + m_dbHome.qstring();
    } else {
        // Needed for the old key: initFolders reads only the new one, so m_userHome may still hold
        // the default here.
        m_userHome = stored;
    }
    if (oldKey)
        m_settings->remove(kOldUserFolderKey);
    // Written when the value was moved from the old key or was just answered. An ordinary start,
    // with a usable folder under the new key, writes nothing.
    if (oldKey || ask)
        m_settings->setValue(kUserFolderKey, m_userHome.qstring());

    // Has to come after the last change to m_userHome, or the cache and defaults folders would
    // point below the earlier candidate.
    deriveUserFolders();

    // Only this folder: the user home and the rest of its contents are made with the default
    // files, later in the start.
    if (m_profilerMode && !QFileInfo(generatedProfilesFolder()).isDir() && !QDir().mkdir(generatedProfilesFolder()))
        qDebug().noquote() << QStringLiteral("Could not create ") + generatedProfilesFolder();

    // Success even if the generated profiles folder could not be made. mkdir makes a single level,
    // so it fails while the user home itself is missing, and that is only logged.
    return true;
}

// Without a host this does nothing, so setPluginHost has to be called first for any plug-in to
// start.
void Globals::startPlugins()
{
    qDebug("Loading plugins");
    if (m_pluginHost)
        m_pluginHost->start();
}

// Put together from m_userHome at each call, so it follows a later setFolders. The folder need not
// exist.
QString Globals::generatedProfilesFolder() const
{
    return m_userHome.qstring() + QStringLiteral("/Generated Profiles");
}

QString Globals::userProfilesFolder() const
{
    return m_userHome.qstring() + QStringLiteral("/User Profiles");
}

namespace {

std::mutex s_quietrixHomeMutex;
QString s_quietrixHome; // guarded by s_quietrixHomeMutex; empty: the built-in profiles

} // namespace

MString Globals::getQuietrixHome()
{
    std::lock_guard<std::mutex> lock(s_quietrixHomeMutex);
    // The fallback is a Qt resource path, which Qt's file classes can open but plain C file calls
    // cannot. It ends in a slash, while a folder that was set is returned exactly as given.
    // Setting an empty folder brings the built-in profiles back.
    return MString(s_quietrixHome.isEmpty() ? QStringLiteral(":/profiles/quietrix/") : s_quietrixHome);
}

void Globals::setQuietrixHome(const MString &folder)
{
    std::lock_guard<std::mutex> lock(s_quietrixHomeMutex);
    s_quietrixHome = folder.qstring();
}

MString Globals::getDBTmpDataHome()
{
    return MString("__CATALOG_ROOT__/assets");
}

MString Globals::getHelpLocation() const
{
    return MString("/webhelp/") + nameForLanguage(m_language) + MString("/index.html");
}

// Adding a queue is also the moment when finished import queues are deleted, so a pointer to such
// a queue kept elsewhere may dangle after this call. The queue passed in must not be null, since a
// later call goes through the listed queues without checking.
void Globals::addBatchQueue(RegisteredQueue *queue)
{
    // Without the job state callback there is no telling whether a job is done, so nothing is
    // deleted.
    if (m_importJobState) {
        QList<RegisteredQueue *> finished;
        for (RegisteredQueue *listed : std::as_const(m_batchQueues)) {
            // The queue being added may already be listed; skipping it keeps it from being deleted
            // and then appended. The second test keeps a queue listed twice from being deleted
            // twice.
            if (listed == queue || finished.contains(listed))
                continue;
            const QUuid job = listed->importJobUid();
            // All four conditions must hold: the queue belongs to an import job, may be deleted,
            // is idle, and its job's state is 0. The state is asked last, only for queues that
            // pass the other tests.
            if (!job.isNull() && listed->canDeleteIfTemporary() && listed->isIdle() && m_importJobState(job) == 0)
                finished.append(listed);
        }
        // Deletion waits for a second loop because the first is still walking m_batchQueues.
        // removeAll drops every copy of the pointer before the object goes.
        for (RegisteredQueue *done : std::as_const(finished)) {
            m_batchQueues.removeAll(done);
            delete done;
        }
    }
    m_batchQueues.append(queue);
}

// Only empties the lists; the queues themselves are not deleted.
void Globals::earlyCleanup()
{
    m_batchQueues.clear();
    m_printQueues.clear();
}

// Takes ownership, and the object comes with the function that destroys it. The former modulator
// is destroyed with its own deleter on assignment, so passing the same pointer again would leave a
// deleted object behind. Null drops the current one and needs no deleter. The four setters below
// follow the same rules.
void Globals::setModulator(MModulator *modulator, ModulatorDeleter deleter)
{
    M_ASSERT(modulator == nullptr || deleter != nullptr, "a modulator comes with its deleter");
    m_modulator = std::unique_ptr<MModulator, ModulatorDeleter>(modulator, deleter);
}

void Globals::setRenamer(Rename *renamer, RenamerDeleter deleter)
{
    M_ASSERT(renamer == nullptr || deleter != nullptr, "a renamer comes with its deleter");
    m_renamer = std::unique_ptr<Rename, RenamerDeleter>(renamer, deleter);
}

void Globals::setBatchController(BatchController *controller, BatchControllerDeleter deleter)
{
    M_ASSERT(controller == nullptr || deleter != nullptr, "a batch controller comes with its deleter");
    m_batchController = std::unique_ptr<BatchController, BatchControllerDeleter>(controller, deleter);
}

void Globals::setRenameFormats(RenameFormats *formats, RenameFormatsDeleter deleter)
{
    M_ASSERT(formats == nullptr || deleter != nullptr, "the rename formats come with their deleter");
    m_renameFormats = std::unique_ptr<RenameFormats, RenameFormatsDeleter>(formats, deleter);
}

void Globals::setLensDB(LensDB *database, LensDBDeleter deleter)
{
    M_ASSERT(database == nullptr || deleter != nullptr, "a lens database comes with its deleter");
    m_lensDB = std::unique_ptr<LensDB, LensDBDeleter>(database, deleter);
}

MString Globals::dateFormat() const
{
    std::lock_guard<std::mutex> lock(m_dateFormatMutex);
    return MString(m_dateFormat);
}

void Globals::setDateFormat(const MString &format)
{
    {
        // The lock covers only the member and is released before the settings are written, so
        // readers of the date format do not wait for that write.
        std::lock_guard<std::mutex> lock(m_dateFormatMutex);
        m_dateFormat = format.qstring();
    }
    m_settings->setValue(QStringLiteral("/Preferences/Display/dateFormat"), format.qstring());
}

void Globals::setPluginHost(std::unique_ptr<PluginHost> host)
{
    m_pluginHost = std::move(host);
}

void Globals::initProgramArguments()
{
    // Without an application object the list is empty, but the ProgramArguments object is still
    // made, which programArguments counts on.
    const QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    m_programArguments = std::make_unique<ProgramArguments>(arguments);
}

// The pointer stays owned by this object and must not be deleted by the caller.
ProgramArguments *Globals::programArguments() const
{
    M_ASSERT(m_programArguments != nullptr, "the constructor parses the program arguments");
    return m_programArguments.get();
}

// Returns whether the new process was started. The outcome of closing the windows is not looked
// at, so a window that refuses to close does not stop the restart.
bool Globals::restartMarlet()
{
    // Only a widgets application has windows to close; under a plain QCoreApplication, or none,
    // the cast gives null and this step is skipped.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::closeAllWindows();
    QString program = m_restartProgram;
    if (program.isEmpty() && QCoreApplication::instance())
        program = QCoreApplication::applicationFilePath();
    // The program itself with an argument list: no shell reads the path.
    const bool started = !program.isEmpty() && QProcess::startDetached(program, {QStringLiteral("-restart")});
    if (!started)
        qDebug().noquote() << QStringLiteral("Could not start ") + program;
    return started;
}

MString *Globals::getTopWindowHash()
{
    MLocker lock(&m_topWindowLock, false);
    return nullptr;
}

// Null and windows already listed are ignored, so each window is in the list at most once.
void Globals::addWindow(QWidget *window)
{
    if (window && !m_windows.contains(window))
        m_windows.append(window);
}

void Globals::removeWindow(QWidget *window)
{
    m_windows.removeAll(window);
    // The top window is compared and cleared under one lock, so getTopWindow does not go on
    // handing out a window that was removed.
    MLocker lock(&m_topWindowLock, true);
    if (m_topWindow == window)
        m_topWindow = nullptr;
}

QWidget *Globals::getTopWindow()
{
    MLocker lock(&m_topWindowLock, false);
    return m_topWindow;
}

void Globals::setTopWindow(QWidget *window)
{
    MLocker lock(&m_topWindowLock, true);
    m_topWindow = window;
}

void Globals::setMultiView(bool on)
{
    m_preferences.multiView = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/multiView"), on);
}

void Globals::setLockZoom(bool on)
{
    m_preferences.lockZoom = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/lockZoom"), on);
}

void Globals::setMaintainZoomWhenSwitchingImages(bool on)
{
    m_preferences.maintainZoomWhenSwitchingImages = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/maintainZoomWhenSwitchingImages"), on);
}

bool Globals::overrideLockZoom()
{
    // queryKeyboardModifiers asks the system for the keys held right now, while mouseButtons gives
    // the state known from the events received so far.
    return overridesLockZoom(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

bool Globals::overridesLockZoom(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    // The modifiers must match exactly: Alt+Ctrl with a button held overrides the lock,
    // Alt+Ctrl+Shift does not, nor does Alt+Ctrl without a button. On macOS, Qt's ControlModifier
    // is by default the Command key.
    return modifiers == (Qt::AltModifier | Qt::ControlModifier) && buttons != Qt::NoButton;
}

void Globals::setBrowserFileTypes(const QStringList &types)
{
    QMutexLocker lock(&m_browserFileTypesMutex);
    m_browserFileTypes = types;
}

// The profile is returned by value under the lock, so the caller's copy is unaffected by a later
// change. The same mutex guards the soft-proofing, JPEG and TIFF profiles.
MString Globals::monitorProfile() const
{
    QMutexLocker lock(&m_monitorProfileMutex);
    return m_monitorProfile;
}

void Globals::setMonitorProfile(const MString &profile, bool store)
{
    {
        QMutexLocker lock(&m_monitorProfileMutex);
        m_monitorProfile = profile;
    }
    // With store false the profile holds for this run only, and the one kept in the settings
    // stays.
    if (store)
        m_settings->setValue(QStringLiteral("/Preferences/Display/monitorProfile"), profile.qstring());
}

void Globals::sethrON(int on)
{
    // Any non-zero value counts as on, and it is stored as a bool rather than as the number
    // passed.
    m_preferences.hrON = on != 0;
    if (m_settings)
        m_settings->setValue(QStringLiteral("/Preferences/Devel/hrON"), m_preferences.hrON);
}

// --- The cropping, performance and developer preferences --------------------------------------

namespace {

// Lets the setters below work without a settings store: the value then lives in memory only.
void storePreference(QSettings *settings, const QString &key, const QVariant &value)
{
    if (settings)
        settings->setValue(key, value);
}

} // namespace

// The value is kept and stored as given, without a range check; the same goes for the cropping and
// performance setters that follow.
void Globals::setCropOpacity(float percent)
{
    m_preferences.cropOpacity = percent;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Cropping/CropOpacity"), percent);
}

void Globals::setCropGridSize(int sections)
{
    m_preferences.cropGridSize = sections;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Cropping/cropGridSize"), sections);
}

void Globals::setCropFrameOn(int when)
{
    m_preferences.cropFrameOn = when;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Cropping/cropFrameOn"), when);
}

void Globals::setCropGridOn(int when)
{
    m_preferences.cropGridOn = when;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Cropping/cropGridOn"), when);
}

void Globals::setCropShowSize(int when)
{
    m_preferences.cropShowSize = when;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Cropping/cropShowSize"), when);
}

void Globals::setBatchFlight(int items)
{
    m_preferences.batchFlight = items;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Devel/batchFlight"), items);
}

void Globals::setMaxCPU(int threads)
{
    m_preferences.maxCPU = threads;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Devel/maxCPU"), threads);
}

void Globals::setMaxIO(int threads)
{
    m_preferences.maxIO = threads;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Devel/maxIO"), threads);
}

void Globals::setResourceUsage(int usage)
{
    m_preferences.resourceUsage = usage;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Devel/resourceUsage"), usage);
}

// Reads the settings at each call, so a change of the gate key counts at once. A missing key reads
// as 0 and means no.
bool Globals::developerMode() const
{
    return m_settings && m_settings->value(kProfilerGateKey, 0).toInt() == kProfilerGateValue;
}

void Globals::setProfilerModePreference(bool on)
{
    // Outside developer mode the call is silently dropped, in memory and in the settings alike.
    if (!developerMode())
        return;
    // setupPaths makes the generated profiles folder only if the mode was on when it ran, so
    // switching it on later does not create that folder.
    m_profilerMode = on;
    storePreference(m_settings.get(), QStringLiteral("/Preferences/Devel/profilerMode"), on);
}

MString Globals::softProofingProfile() const
{
    QMutexLocker lock(&m_monitorProfileMutex);
    return m_softProofingProfile;
}

void Globals::setSoftProofingProfile(const MString &profile)
{
    {
        QMutexLocker lock(&m_monitorProfileMutex);
        m_softProofingProfile = profile;
    }
    m_settings->setValue(QStringLiteral("/Preferences/Display/softProofingProfile"), profile.qstring());
}

void Globals::setUseSoftProofing(bool on)
{
    m_useSoftProofing = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/useSoftProofing"), on);
}

// --- The preferences pages' values ------------------------------------------------------
void Globals::setClickSize(int size)
{
    m_preferences.clickSize = size;
    // Several keys are spelled differently from their setters, like this one. Values already
    // stored are found only under the exact spelling, so renaming a key would lose the user's
    // choice.
    m_settings->setValue(QStringLiteral("/Preferences/General/clicktoolsize"), size);
}

void Globals::setAllowHover(bool on)
{
    m_preferences.allowHover = on;
    m_settings->setValue(QStringLiteral("/Preferences/General/allowHover"), on);
}

void Globals::setHoverTime(int milliseconds)
{
    m_preferences.hoverTime = milliseconds;
    m_settings->setValue(QStringLiteral("/Preferences/General/hovertime"), milliseconds);
}

void Globals::setDoAllowCatalogXMPCreation(bool on)
{
    m_preferences.allowCatalogXMPCreation = on;
    m_settings->setValue(QStringLiteral("/Preferences/General/DoAllowCatalogXMPCreation"), on);
}

void Globals::setDoCheckForUpdatesOnStartup(bool on)
{
    m_preferences.checkForUpdatesOnStartup = on;
    m_settings->setValue(QStringLiteral("/Preferences/General/DoCheckForUpdatesOnStartup"), on);
}

void Globals::setImageBackground(const quint32 &argb)
{
    m_preferences.imageBackground = argb;
    m_settings->setValue(QStringLiteral("/Preferences/Display/imageBackground"), argb);
}

void Globals::setShadowWarn(int level)
{
    m_preferences.shadowWarn = level;
    m_settings->setValue(QStringLiteral("/Preferences/Display/shadowWarn"), level);
}

void Globals::setHilightWarn(int level)
{
    m_preferences.highlightWarn = level;
    m_settings->setValue(QStringLiteral("/Preferences/Display/highlightWarn"), level);
}

void Globals::setMaxMultiviewImages(int count)
{
    // Kept between 2 and 6: 1 becomes 2, 9 becomes 6, and 4 stays. The limited value is the one
    // stored, so memory and settings agree.
    m_preferences.maxMultiviewImages = std::clamp(count, 2, 6);
    m_settings->setValue(QStringLiteral("/Preferences/Display/maxMultiviewImages"), m_preferences.maxMultiviewImages);
}

void Globals::setExifToolIptcDataSet(const MString &name)
{
    m_preferences.exifToolIptcDataSet = name;
    m_settings->setValue(QStringLiteral("/Preferences/Display/exifToolIptcDataSet"), name.qstring());
}

void Globals::setMetadataViewerUpdatesOnMouseOver(bool on)
{
    m_preferences.metadataViewerUpdatesOnMouseOver = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/metadataViewerUpdatesOnMouseOver"), on);
}

void Globals::setMagRound(bool on)
{
    m_preferences.magRound = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/magRound"), on);
}

void Globals::setAltRowColor(bool on)
{
    m_preferences.altRowColor = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/altRowColor"), on);
}

void Globals::setSmallUI(bool on)
{
    m_preferences.smallUI = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/smallUI"), on);
}

void Globals::setDoImageViewZoomAnimation(bool on)
{
    m_preferences.doImageViewZoomAnimation = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/doImageViewZoomAnimation"), on);
}

void Globals::setDoOnlyShowHighQualityPreviews(bool on)
{
    m_preferences.doOnlyShowHighQualityPreviews = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/doOnlyShowHighQualityPreviews"), on);
}

void Globals::setUseSystemProfile(bool on)
{
    m_preferences.useSystemProfile = on;
    m_settings->setValue(QStringLiteral("/Preferences/Display/useSystemProfile"), on);
}

// Unlike most preferences, this one and the TIFF profile are read under the profile mutex, so code
// reading m_preferences directly would bypass the lock.
MString Globals::defaultJPEGProfile() const
{
    QMutexLocker lock(&m_monitorProfileMutex);
    return m_preferences.defaultJPEGProfile;
}

MString Globals::defaultTIFFProfile() const
{
    QMutexLocker lock(&m_monitorProfileMutex);
    return m_preferences.defaultTIFFProfile;
}

void Globals::setDefaultJPEGProfile(const MString &profile)
{
    {
        QMutexLocker lock(&m_monitorProfileMutex);
        m_preferences.defaultJPEGProfile = profile;
    }
    m_settings->setValue(QStringLiteral("/Preferences/General/defaultJPEGProfile"), profile.qstring());
}

void Globals::setDefaultTIFFProfile(const MString &profile)
{
    {
        QMutexLocker lock(&m_monitorProfileMutex);
        m_preferences.defaultTIFFProfile = profile;
    }
    m_settings->setValue(QStringLiteral("/Preferences/General/defaultTIFFProfile"), profile.qstring());
}

void Globals::storeMakeImportPreviews(bool make)
{
    // The choice goes to three places: through setMakeImportPreviews, into the preferences, and
    // into the settings. A change here has to keep them in step.
    setMakeImportPreviews(make);
    m_preferences.makeImportPreviews = make;
    m_settings->setValue(QStringLiteral("/Preferences/Cache/makeImportPreviews"), make);
}
