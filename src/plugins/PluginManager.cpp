/*
 * Turns folders of plug-in bundles into registered, started plug-ins and keeps the tables that
 * look-ups and the pipeline build use. init sends each bundle through loadEntry, which tries the
 * library in another process, opens it on a thread under a time limit, then names, numbers and
 * starts it; one that fails is taken out of the tables again. The hub, start settings, probe and C
 * interface must therefore be set before init. initializePlugins needs the loaded libraries, so it
 * comes after init, and cleanup comes last.
 */
#include "PluginManager.h"

#include "BuiltinPlugin.h"
#include "PluginLibrary.h"
#include "Plugin_0.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMultiMap>
#include <QProcess>

#include <chrono>
#include <memory>
#include <thread>

namespace {

PluginManager *s_current = nullptr;

PluginCInterface &cInterface()
{
    static PluginCInterface s_interface;
    return s_interface;
}

// How long a bundle's library may take to load and register before the start goes on without it.
constexpr int kStartLimitMs = 4000;

// Plug-ins whose object was made and which were refused afterwards: their code may run under a
// live object (its destructor, a timer it started), so their libraries are never unloaded.
QList<PluginLibrary *> &refusedButKept()
{
    static QList<PluginLibrary *> s_kept;
    return s_kept;
}

} // namespace

// loadEntry accepts a C++ plug-in only if the version it reports is in the first set, so only 3
// passes. The white list starts with the built-in plug-in, so loading that one does not turn on
// slow tiles.
PluginManager::PluginManager()
    : m_interfaceVersions{3}, m_sdkVersions{8}, m_whiteList{QString::fromLatin1(BuiltinPlugin::kName)}
{
}

PluginManager::~PluginManager()
{
    // Another manager may have become current meanwhile, and its pointer must stay.
    if (s_current == this)
        s_current = nullptr;
}

PluginManager *PluginManager::current()
{
    return s_current;
}

void PluginManager::setCurrent(PluginManager *manager)
{
    s_current = manager;
}

void PluginManager::setCInterface(PluginCInterface value)
{
    cInterface() = std::move(value);
}

bool PluginManager::hasCInterface()
{
    return bool(cInterface().makeRecord);
}

QStringList PluginManager::defaultFolders(const QString &userHome, const QString &programFolder,
                                          const QString &systemHome)
{
    // cleanPath folds the "..": a program folder /opt/app/bin gives /opt/app/lib/lumora/Plugins.
    return {userHome + QStringLiteral("/Plugins"),
            QDir::cleanPath(programFolder + QStringLiteral("/../lib/lumora/Plugins")),
            systemHome + QStringLiteral("/plugins")};
}

// The bundle left over from the last start must be taken first, since each load then enters its
// own bundle in the same record.
void PluginManager::init(const QStringList &folders)
{
    // Turned off here; told, as every turned-off bundle is, when the scan meets it.
    m_startRecord.takeBundleLeftLoading();
    for (const QString &folder : folders)
        loadPluginsInFolder(folder);
    initPipeStages();
}

// Name order, ignoring case, decides the ids and which of two plug-ins with one name wins. The
// built-in plug-in goes ahead of the first folder that has bundles; a folder with none returns
// before that.
void PluginManager::loadPluginsInFolder(const QString &folder)
{
    QStringList entries = QDir(folder).entryList({QStringLiteral("*.lmplugin")}, QDir::Dirs | QDir::NoDotAndDotDot,
                                                 QDir::Name | QDir::IgnoreCase);
    if (entries.isEmpty())
        return;
    if (!lib(QString::fromLatin1(BuiltinPlugin::kName)))
        entries.prepend(PluginLibrary::kBuiltinBundle);
    for (const QString &entry : entries)
        loadEntry(entry, folder);
}

// Inside the try, a refusal travels as a thrown QString. The unique_ptr owns the library until it
// is released to m_libraries or to the kept ones; on the other ways out it destroys the library,
// which unloads it.
void PluginManager::loadEntry(const QString &entry, const QString &folder)
{
    const bool builtin = entry == PluginLibrary::kBuiltinBundle;
    const QString path = builtin ? entry : QFileInfo(QDir(folder).filePath(entry)).absoluteFilePath();
    if (!builtin && m_startRecord.isDisabled(path)) {
        qDebug().noquote() << QStringLiteral("Plugin turned off since it stopped an earlier start: %1").arg(path);
        refuse(path, QStringLiteral("An earlier start of the program ended while this plug-in was starting, so it has "
                                    "been turned off. Install it again to try it once more."));
        return;
    }
    if (!builtin && m_progress)
        m_progress(path);
    // Cleared however the load ends, short of the process dying in the plug-in's code.
    const PluginStartRecord::Scope recorded(&m_startRecord, path);
    // Declared after the record's scope and so destroyed before it: code the library runs while
    // unloading is still covered by the record.
    auto library = std::make_unique<PluginLibrary>(path);
    QString name;
    bool registered = false;
    bool introducedGroup = false;
    try {
        const PluginCInterface &c = cInterface();
        auto opening = std::make_shared<Opening>();
        const auto leftBehind = [&] {
            refuse(path, QStringLiteral("The plug-in did not finish starting within %1 seconds, so it was not loaded this "
                                        "time.")
                                 .arg(kStartLimitMs / 1000));
            qDebug().noquote() << QStringLiteral("Plugin still starting after %1 ms, not loaded: %2").arg(kStartLimitMs).arg(path);
        };
        if (builtin) {
            opening->opened = library->open();
        } else if (!probedWithinLimit(*library)) {
            // Nothing of it was loaded here.
            leftBehind();
            return;
        } else if (!openWithinLimit(*library, opening)) {
            leftBehind();
            // Its code still runs on the loading thread, on the library and its record.
            refusedButKept().append(library.release());
            return;
        }
        // The loading thread has set done and writes no more, so opening is read without its lock
        // from here on.
        if (!opening->opened) {
            refuse(path, library->errorString());
            // Empty because the reason is already noted; the catch block logs and refuses only
            // when there is a text.
            throw QString();
        }
        library->makeObject();
        QString group;
        if (library->plugin() && c.registerRecord) {
            // An exception cannot cross threads, so the loading thread passed on its message to be
            // thrown here.
            if (!opening->registrationError.isEmpty())
                throw opening->registrationError;
            name = opening->name;
            group = opening->group;
        } else if (Plugin_0 *object = library->plugin5()) {
            name = object->name();
            group = object->group();
        } else {
            throw library->isLoaded() || library->errorString().isEmpty()
                    ? QStringLiteral("Plugin library contained no recognizable symbols.")
                    : library->errorString();
        }
        // Both duplicate checks come before the first insert, so a refused duplicate leaves the
        // earlier plug-in's entries alone.
        if (m_byName.contains(name))
            throw QStringLiteral("A plugin with the same name has already loaded.");
        const QString identifier = library->bundle()->identifier();
        if (m_byIdentifier.contains(identifier))
            throw QStringLiteral("Plugin identifier (%1) is already in use.").arg(identifier);

        m_byName.insert(name, library.get());
        m_byIdentifier.insert(identifier, library.get());
        m_byId.insert(m_nextId, library.get());
        // From here on a throw must undo the inserts. The id is set right after, because
        // unregister finds the id entry through it.
        registered = true;
        library->setId(m_nextId);
        // A group takes the id of the plug-in that introduced it: if plug-ins 1, 2 and 3 have
        // groups A, B and A, their group ids are 1, 2 and 1.
        if (m_groupIds.contains(group)) {
            library->setGroupId(m_groupIds.value(group));
        } else {
            m_groupNames.insert(m_nextId, group);
            m_groupIds.insert(group, m_nextId);
            introducedGroup = true;
            library->setGroupId(m_nextId);
        }
        if (library->plugin() && c.storeId)
            c.storeId(*library, m_nextId);

        // Starting the object waits until registration is done because its init is given the final
        // id and group id. The version comes first, so an object of another interface version is
        // not initialised.
        if (Plugin_0 *object = library->plugin5()) {
            const int version = object->version();
            if (!m_interfaceVersions.contains(version))
                throw QStringLiteral("Invalid plugin version number: %1. Plugin must be recompiled against the "
                                     "current SDK.")
                        .arg(version);
            if (!object->init(m_hub, library->id(), library->groupId(), library->bundlePath()))
                throw QStringLiteral("Plugin reported an initialization error.");
        }
        if (!m_whiteList.contains(name)) {
            qDebug().noquote() << QStringLiteral("Warning: slow tiles used because plugin is not white listed: ")
                                          + name;
            m_slowTiles = true;
        }
        m_libraries.append(library.release());
        // Counted up only on success: if the plug-in tried as 4 is refused, its entries go and the
        // next one is tried as 4.
        ++m_nextId;
    } catch (const QString &message) {
        if (!message.isEmpty()) {
            qDebug().noquote() << QStringLiteral("Error loading plugin: %1").arg(path);
            qDebug().noquote() << message;
            qDebug().noquote() << QString();
            if (!builtin)
                refuse(path, message);
        }
        if (registered)
            unregister(library.get(), introducedGroup, name);
        if (library->plugin5() && !builtin)
            refusedButKept().append(library.release());
    }
}

// False means the thread is still running on the library, so the caller must give the library up
// without destroying it. The thread shares opening, which keeps the lock and the condition alive
// after the caller has left.
bool PluginManager::openWithinLimit(PluginLibrary &library, const std::shared_ptr<Opening> &opening)
{
    // A copy for the thread: it may outlive this call.
    const PluginCInterface c = cInterface();
    PluginLibrary *const raw = &library;
    std::thread([raw, opening, c] {
        const bool opened = raw->open();
        QString name;
        QString group;
        QString error;
        // A routine library gets its record and registers here, where its RegisterPlugin may take
        // its time; a C++ plug-in's object is made on the GUI thread afterwards.
        if (opened && c.makeRecord && !raw->resolve("m5plugin") && raw->resolve("RegisterPlugin")) {
            c.makeRecord(*raw);
            if (raw->plugin() && c.registerRecord) {
                try {
                    c.registerRecord(*raw, name, group);
                } catch (const QString &message) {
                    error = message;
                }
            }
        }
        // The plug-in's code ran without the lock, its results held in locals. They are published
        // together with done, so the waiting side sees none of them or all.
        const std::lock_guard<std::mutex> lock(opening->lock);
        opening->opened = opened;
        opening->name = name;
        opening->group = group;
        opening->registrationError = error;
        opening->done = true;
        opening->finished.notify_all();
    }).detach();

    QElapsedTimer clock;
    clock.start();
    std::unique_lock<std::mutex> lock(opening->lock);
    // The limit is tested once a round, so the wait can pass 4000 ms by one round: about 50 ms of
    // waiting plus the event handling.
    while (!opening->done && clock.elapsed() < kStartLimitMs) {
        opening->finished.wait_for(lock, std::chrono::milliseconds(50));
        if (!opening->done && m_progress) {
            // The splash screen keeps painting while a slow plug-in starts.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            lock.lock();
        }
    }
    return opening->done;
}

bool PluginManager::probedWithinLimit(PluginLibrary &library)
{
    if (m_loadProbe.isEmpty())
        return true;
    const QString file = library.libraryFile();
    if (file.isEmpty())
        return true;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.start(m_loadProbe, {file});
    // A probe that does not start says nothing about the plug-in, so loading goes on without the
    // trial.
    if (!probe.waitForStarted(kStartLimitMs)) {
        qDebug().noquote() << QStringLiteral("Plugin load probe did not start (%1): %2").arg(probe.errorString(), m_loadProbe);
        return true;
    }
    // Starting the probe, the trial and the later open each have their own 4000 ms, so one bundle
    // can take about 12 seconds and still load.
    QElapsedTimer clock;
    clock.start();
    // The state is tested first because waitForFinished also returns false for a process that has
    // already ended, which the event handling below may have noticed.
    while (probe.state() != QProcess::NotRunning && !probe.waitForFinished(50)) {
        if (clock.elapsed() >= kStartLimitMs) {
            probe.kill();
            probe.waitForFinished(5000);
            return false;
        }
        // The splash screen keeps painting while a slow library loads.
        if (m_progress)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        qDebug().noquote() << QStringLiteral("Plugin library failed its trial load (%1 %2): %3")
                                      .arg(probe.exitStatus() == QProcess::NormalExit ? QStringLiteral("exit") : QStringLiteral("signal"))
                                      .arg(probe.exitCode())
                                      .arg(file);
    return true;
}

void PluginManager::refuse(const QString &bundlePath, const QString &reason)
{
    m_refusals.append({bundlePath, reason.trimmed()});
}

// Undoes loadEntry's inserts, removing an entry only while it points to this library. A group it
// introduced can go whole, since no later plug-in has joined it yet.
void PluginManager::unregister(PluginLibrary *library, bool introducedGroup, const QString &name)
{
    if (m_byName.value(name) == library)
        m_byName.remove(name);
    const QString identifier = library->bundle()->identifier();
    if (m_byIdentifier.value(identifier) == library)
        m_byIdentifier.remove(identifier);
    if (m_byId.value(library->id()) == library)
        m_byId.remove(library->id());
    if (introducedGroup) {
        // Needs the name still held in m_groupNames, so it must come before that entry is removed.
        m_groupIds.remove(m_groupNames.value(library->groupId()));
        m_groupNames.remove(library->groupId());
    }
}

// The stage numbers are the plug-ins' own and never change; each places its plug-ins before a step
// of the main pipeline, which must be one of its steps or the plug-ins are never added. Stage 35
// (after the noise reduction, on the data still as read) goes before the lens distortion; stages
// 200 and 225 (after the white balance, before the camera colours become the working space's, at
// whose start 14-bit data is scaled to 16 bits) both go before that conversion, 200's first.
void PluginManager::initPipeStages()
{
    // Stages may share a filter, as 450 and 500 do; the stage number is the key, so neither
    // replaces the other.
    static const struct {
        int stage;
        const char *filter;
    } kStages[] = {
        {30, "Quietrix"},          {35, "SpatialDistortion"}, {40, "Positive Vignette"},
        {50, "Exposure"},          {100, "FillLight"},        {150, "WhiteBalance"},
        {200, "CameraRgbToWorkingspace_Raw"}, {225, "CameraRgbToWorkingspace_Raw"}, {250, "RgbToLab"},
        {300, "Sharpen"},          {350, "LabToRgb"},         {450, "SelectiveColor"},
        {500, "SelectiveColor"},   {510, "Color"},            {550, "Curves"},
        {600, "Negative Vignette"}, {610, "Negative Vignette"}, {650, "End"},
    };
    for (const auto &row : kStages)
        m_pipeStages.insert(row.stage, QString::fromLatin1(row.filter));
}

// If A, B and C were loaded in that order with priorities 10, 5 and 10, they run as B, C, A.
// Libraries without a C++ object are skipped.
void PluginManager::initializePlugins(ImagePipeline *pipeline)
{
    // QMultiMap hands out the values of one key latest first, the order equal priorities take.
    QMultiMap<int, Plugin_0 *> byPriority;
    for (PluginLibrary *library : m_libraries)
        if (Plugin_0 *object = library->plugin5())
            byPriority.insert(object->priority(), object);
    m_pipelineBeingBuilt = pipeline;
    for (Plugin_0 *object : std::as_const(byPriority)) {
        qDebug().noquote() << QStringLiteral("Registering Lumora plugin... ") + object->name();
        // Registering runs plug-in code too, so a plug-in that ends the process here is recorded
        // just like one that does so while loading.
        const PluginStartRecord::Scope recorded(&m_startRecord, bundleOf(object));
        object->registerFilters();
        object->finish();
    }
    m_pipelineBeingBuilt = nullptr;
}

QString PluginManager::bundleOf(const Plugin_0 *object) const
{
    for (const PluginLibrary *library : m_libraries)
        if (library->plugin5() == object)
            return library->bundlePath();
    return {};
}

// Only the stage table is emptied here. The library list and the name, id and group look-ups keep
// answering, and C++ objects get no call.
void PluginManager::cleanup()
{
    const PluginCInterface &c = cInterface();
    for (PluginLibrary *library : std::as_const(m_libraries))
        if (library->plugin() && c.unregisterRecord)
            c.unregisterRecord(*library);
    m_pipeStages.clear();
}

QStringList PluginManager::localeFiles() const
{
    QStringList files;
    for (const PluginLibrary *library : m_libraries)
        if (library->bundlePath() != PluginLibrary::kBuiltinBundle)
            files += library->bundle()->absoluteLocaleFiles();
    return files;
}
