#include "Plugin.h"

#include "Globals.h"
#include "MString.h"
#include "PluginHandles.h"
#include "PluginHostFunctions.h"
#include "PluginLibrary.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QWidget>

#include <cstring>

namespace {

using namespace PluginHandles;

// The records whose blocks the host functions accept.
QMutex &recordsLock()
{
    static QMutex s_lock;
    return s_lock;
}

QHash<MHandle, Plugin *> &records()
{
    static QHash<MHandle, Plugin *> s_records;
    return s_records;
}

using GetVersion = int (*)();
using RegisterPlugin = int (*)(MarletPluginData *);
using BuildDefaults = int (*)(MarletPluginData *, MAddOptionFunctions *);
using UnregisterPlugin = int (*)(MarletPluginData *);

MString *home(bool user)
{
    // The plug-in reads a copy: the globals' own strings are not the plug-in's to change.
    const QString path = globals ? QString(user ? globals->getUserHome() : globals->getSystemHome()) : QString();
    return new MString(path);
}

} // namespace

Plugin::Plugin(PluginLibrary *library) : m_library(library)
{
    std::memset(&m_block, 0, sizeof m_block);
    m_block.id = handleOf(&m_block);
    m_block.version = MPLUGIN_INTERFACE_VERSION;
    m_block.size = int32_t(sizeof m_block);
    m_block.userHome = adoptString(home(true), false, false);
    m_block.systemHome = adoptString(home(false), false, false);
    m_block.group = newString();
    m_block.name = newString();
    fillHostFunctions(m_block);
}

Plugin *Plugin::make(PluginLibrary *library)
{
    auto *record = new Plugin(library);
    QMutexLocker locker(&recordsLock());
    records().insert(handleOf(record->block()), record);
    return record;
}

Plugin *Plugin::fromBlock(MHandle block)
{
    if (block == 0)
        return nullptr;
    QMutexLocker locker(&recordsLock());
    return records().value(block, nullptr);
}

void Plugin::retire()
{
    {
        QMutexLocker locker(&recordsLock());
        records().remove(handleOf(&m_block));
    }
    freeString(m_block.name);
    freeString(m_block.group);
    const std::lock_guard<std::mutex> locker(m_lock);
    m_buttons.clear();
    m_routines.clear();
    m_priorities.clear();
    m_needsToRun = nullptr;
    for (MOptionCallback &callback : m_callbacks)
        callback = nullptr;
    m_optionsInit = nullptr;
}

void Plugin::registerWithPlugin(QString &name, QString &group)
{
    auto registerPlugin = reinterpret_cast<RegisterPlugin>(m_library->resolve("RegisterPlugin"));
    if (!registerPlugin)
        throw QStringLiteral("Unable to resolve function: 'RegisterPlugin'");
    auto getVersion = reinterpret_cast<GetVersion>(m_library->resolve("getVersion"));
    if (!getVersion)
        throw QStringLiteral("Unable to resolve function: 'getVersion'");
    const int version = getVersion();
    if (version != MPLUGIN_INTERFACE_VERSION)
        throw QStringLiteral("Plugin SDK version mismatch: %1 (expected %2)").arg(version).arg(MPLUGIN_INTERFACE_VERSION);
    if (registerPlugin(&m_block) != 0)
        throw QStringLiteral("Error registering plugin (RegisterPluginPtr).");
    const MString *nameText = string(m_block.name);
    const MString *groupText = string(m_block.group);
    name = nameText ? nameText->qstring() : QString();
    group = groupText ? groupText->qstring() : QString();
    m_name = name;
}

void Plugin::storeId(int id)
{
    m_block.id = id;
}

void Plugin::buildDefaults()
{
    auto build = reinterpret_cast<BuildDefaults>(m_library->resolve("buildDefaults"));
    if (!build)
        throw QStringLiteral("No buildDefaults function");
    MAddOptionFunctions table = addOptionFunctions();
    CallScope scope;
    if (build(&m_block, &table) != 0)
        throw QStringLiteral("Build Defaults failed.");
}

void Plugin::unregister()
{
    if (auto unregisterPlugin = reinterpret_cast<UnregisterPlugin>(m_library->resolve("unRegisterPlugin"))) {
        CallScope scope;
        unregisterPlugin(&m_block);
    }
    freeString(m_block.name);
    freeString(m_block.group);
    const std::lock_guard<std::mutex> locker(m_lock);
    m_buttons.clear();
}

void Plugin::registerPipeRoutine(MPipeRoutine routine, int stage, int priority)
{
    const std::lock_guard<std::mutex> locker(m_lock);
    if (!routine) {
        m_routines.remove(stage);
        m_priorities.remove(stage);
        return;
    }
    m_routines.insert(stage, routine);
    m_priorities.insert(stage, priority);
}

void Plugin::setNeedsToRun(MNeedsToRunRoutine routine)
{
    const std::lock_guard<std::mutex> locker(m_lock);
    m_needsToRun = routine;
}

void Plugin::setCallback(Callback kind, MOptionCallback callback)
{
    const std::lock_guard<std::mutex> locker(m_lock);
    m_callbacks[kind] = callback;
}

void Plugin::setOptionsInit(MOptionsInitCallback callback)
{
    const std::lock_guard<std::mutex> locker(m_lock);
    m_optionsInit = callback;
}

bool Plugin::registerButton(const QString &name, const Button &button)
{
    const std::lock_guard<std::mutex> locker(m_lock);
    if (m_buttons.contains(name))
        return false;
    m_buttons.insert(name, button);
    return true;
}

std::optional<Plugin::Button> Plugin::button(const QString &name) const
{
    const std::lock_guard<std::mutex> locker(m_lock);
    const auto found = m_buttons.constFind(name);
    if (found == m_buttons.constEnd())
        return std::nullopt;
    return *found;
}

QMap<int, int> Plugin::stagePriorities() const
{
    const std::lock_guard<std::mutex> locker(m_lock);
    return m_priorities;
}

void Plugin::call(Callback kind, OptionData &record)
{
    MOptionCallback callback = nullptr;
    {
        const std::lock_guard<std::mutex> locker(m_lock);
        callback = m_callbacks[kind];
    }
    if (!callback)
        return;
    CallScope scope;
    scope.add(record);
    callback(&m_block, &record);
}

void Plugin::callOptionsInit(QWidget *form)
{
    MOptionsInitCallback callback = nullptr;
    {
        const std::lock_guard<std::mutex> locker(m_lock);
        callback = m_optionsInit;
    }
    if (!callback)
        return;
    CallScope scope;
    scope.add(form);
    callback(&m_block, handleOf(form));
}

void Plugin::callButton(MOptionCallback callback, void *blockCopy, OptionData &record)
{
    if (!callback)
        return;
    CallScope scope;
    scope.add(record);
    callback(static_cast<MarletPluginData *>(blockCopy), &record);
}

QString Plugin::name() const
{
    return m_name;
}

void *Plugin::dataBlock() const
{
    return const_cast<MarletPluginData *>(&m_block);
}

MPluginQueryRoutine Plugin::queryRoutine() const
{
    const std::lock_guard<std::mutex> locker(m_lock);
    // The same call with the block typed as void *.
    return reinterpret_cast<MPluginQueryRoutine>(m_needsToRun);
}

MPluginPipeRoutine Plugin::pipeRoutine(int stage) const
{
    const std::lock_guard<std::mutex> locker(m_lock);
    return reinterpret_cast<MPluginPipeRoutine>(m_routines.value(stage, nullptr));
}

int Plugin::runRoutine(MPluginPipeRoutine routine, MPluginPipeData &record) const
{
    CallScope scope;
    scope.add(record);
    return routine(dataBlock(), &record);
}

int Plugin::askNeedsToRun(MPluginQueryRoutine routine, MPluginPipeData &record, int &wants) const
{
    CallScope scope;
    scope.add(record);
    return routine(dataBlock(), &record, &wants);
}
