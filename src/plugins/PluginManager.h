#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "PluginStartRecord.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class ImagePipeline;
class PluginHub_0;
class QSettings;
class PluginLibrary;
class Plugin_0;
class QWidget;

// The routine (C) plug-in interface as the manager needs it; the C interface installs it. Without
// it, or when makeRecord gives null, a library that exports "RegisterPlugin" but no "m5plugin" is
// refused as having no recognisable symbols.
struct PluginCInterface
{
    // The C record of a library that exports "RegisterPlugin", made before its name is read.
    std::function<bool(PluginLibrary &library)> makeRecord;
    // Registers the record with the plug-in and reads its name and group; throws the message.
    std::function<void(PluginLibrary &library, QString &name, QString &group)> registerRecord;
    // Stores the plug-in id in the record's data block.
    std::function<void(PluginLibrary &library, int id)> storeId;
    // Unregisters the record at shut-down.
    std::function<void(PluginLibrary &library)> unregisterRecord;
};

// A bundle the start-up did not load, and why, in words the user can act on.
struct PluginRefusal
{
    QString bundle; // the bundle folder's absolute path
    QString reason;
};

// Finds the plug-in bundles at start-up, loads their libraries, gives each a plug-in id and an
// option group, and keeps them for the life of the process: nothing is loaded or unloaded later.
// Lets C++ plug-ins register their filters while the main pipeline is built, answers group and
// plug-in look-ups, notes whether a plug-in outside the fast-tile white list was loaded, and
// installs plug-in archives into the user's plug-in folder. GUI thread only.
class PluginManager
{
public:
    PluginManager();
    ~PluginManager();
    PluginManager(const PluginManager &) = delete;
    PluginManager &operator=(const PluginManager &) = delete;

    // The manager of the running program (set by its host), or null.
    static PluginManager *current();
    static void setCurrent(PluginManager *manager);
    static void setCInterface(PluginCInterface cInterface);
    // Whether the C interface is installed (makes records).
    static bool hasCInterface();
    // The hub every C++ plug-in's init receives; null until the hub exists.
    void setHub(PluginHub_0 *hub) { m_hub = hub; }
    // Where the bundle being loaded is recorded (the program's settings), read at init: a bundle
    // the last start died loading is turned off. Null: nothing recorded.
    void setStartSettings(QSettings *settings) { m_startRecord = PluginStartRecord(settings); }
    PluginStartRecord &startRecord() { return m_startRecord; }
    // A program that loads the library it is given in a process of its own and ends: each
    // bundle's library is tried there first, within the start's limit. Loading a library runs
    // its initialisers while the process's library lock is held, so one whose initialisers
    // never end would stop every later load of the program, and not only its own; tried
    // elsewhere first, it is left out before that. Empty (the default): no trial.
    void setLoadProbe(const QString &program) { m_loadProbe = program; }
    // Called with each bundle's path before it loads, so that a slow one is seen loading.
    void setLoadProgress(std::function<void(const QString &bundlePath)> progress) { m_progress = std::move(progress); }
    // The bundles of this start that were refused or turned off, in the order met; the program
    // tells the user of them once.
    const QList<PluginRefusal> &refusals() const { return m_refusals; }

    // The folders scanned, in order: the user home's "Plugins", the install prefix's
    // lib/lumora/Plugins, the system home's "plugins".
    static QStringList defaultFolders(const QString &userHome, const QString &programFolder,
                                      const QString &systemHome);
    // Loads the plug-ins of every folder in order, then fills the pipe stage table. A plug-in of
    // an earlier folder wins over one of the same name in a later folder.
    void init(const QStringList &folders);
    void loadPluginsInFolder(const QString &folder);
    void initPipeStages();
    // Lets every C++ plug-in register its filters, lowest priority first; among equal
    // priorities the plug-in loaded later first. The pipeline is the one being built.
    void initializePlugins(ImagePipeline *pipeline = nullptr);
    // Places the C plug-ins' pipe routines by the pipe stage table, each as a wrapper filter:
    // before the stage's filter, higher priorities first (among equal ones the library loaded
    // first); stage 650 after the last filter that changes the picture (before the monitor
    // conversion), lower priorities first.
    void addPluginFilters(ImagePipeline &pipeline);
    // The main pipeline while initializePlugins runs (plug-ins add their filters to it), else null.
    ImagePipeline *pipelineBeingBuilt() const { return m_pipelineBeingBuilt; }
    // Unregisters routine plug-ins and empties the tables; no library is unloaded.
    void cleanup();

    PluginLibrary *lib(int id) const { return m_byId.value(id, nullptr); }
    PluginLibrary *lib(const QString &name) const { return m_byName.value(name, nullptr); }
    PluginLibrary *libWithIdentifier(const QString &identifier) const
    {
        return m_byIdentifier.value(identifier, nullptr);
    }
    const QList<PluginLibrary *> &libs() const { return m_libraries; }
    // A null string for an unknown id; -1 for an unknown name.
    QString groupName(int id) const { return m_groupNames.value(id); }
    int groupId(const QString &name) const { return m_groupIds.value(name, -1); }
    const QMap<int, QString> &pipeStages() const { return m_pipeStages; }
    // Whether the number is the version of the routine interface (7).
    static bool checkPluginVersion(int version) { return version == 7; }
    // Whether a plug-in outside the fast-tile white list was loaded: tiles are then 256 pixels.
    bool bustedPluginsPresent() const { return m_slowTiles; }
    // The locale files of every loaded plug-in, absolute.
    QStringList localeFiles() const;

    // Installs plug-in archives (".lmzplug") into the user's plug-in folder, asking the user
    // through the prompter; a failed archive shows its error and does not stop the others. The
    // window is the prompts' parent.
    void installPlugins(const QStringList &archives, QWidget *parent = nullptr);
    void installPlugin(const QString &archive, QWidget *parent = nullptr);
    // The user home whose "Plugins" archives are installed into.
    void setUserHome(const QString &userHome) { m_userHome = userHome; }
    QString userPluginFolder() const;
    // Restarts the program after an install when the user asks; the globals' restart unless set.
    void setRestarter(std::function<void()> restart) { m_restart = std::move(restart); }

private:
    void loadEntry(const QString &entry, const QString &folder);
    // What a bundle's loading thread found; shared with the thread, which may outlive the wait.
    struct Opening
    {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool opened = false;
        QString name;
        QString group;
        QString registrationError;
    };
    // Opens the library, and for a routine library makes and registers its record, on a thread
    // of its own while the GUI thread waits at most kStartLimitMs (painting the splash screen):
    // a plug-in that takes longer is left to its thread and not loaded. True when it finished.
    bool openWithinLimit(PluginLibrary &library, const std::shared_ptr<Opening> &opening);
    // Loads the bundle's library in the load probe's process: false when that took longer than
    // kStartLimitMs (the process is then ended). True when it ended in time however it ended
    // (the program's own loading then finds what is wrong and says so), and without a probe or
    // a library to try.
    bool probedWithinLimit(PluginLibrary &library);
    void refuse(const QString &bundlePath, const QString &reason);
    QString bundleOf(const Plugin_0 *object) const;
    void unregister(PluginLibrary *library, bool introducedGroup, const QString &name);

    QList<PluginLibrary *> m_libraries;
    QMap<int, PluginLibrary *> m_byId;
    QHash<QString, PluginLibrary *> m_byName;
    QHash<QString, PluginLibrary *> m_byIdentifier;
    QMap<int, QString> m_groupNames;
    QHash<QString, int> m_groupIds;
    QSet<int> m_interfaceVersions;
    QSet<int> m_sdkVersions;
    QSet<QString> m_whiteList;
    bool m_slowTiles = false;
    QMap<int, QString> m_pipeStages;
    int m_nextId = 1;
    PluginHub_0 *m_hub = nullptr;
    ImagePipeline *m_pipelineBeingBuilt = nullptr;
    QString m_userHome;
    std::function<void()> m_restart;
    PluginStartRecord m_startRecord;
    std::function<void(const QString &)> m_progress;
    QString m_loadProbe;
    QList<PluginRefusal> m_refusals;
};
