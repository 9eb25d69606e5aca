/*
 * Answers the tools dock's questions by passing them on: libraries, ids and manifest forms come
 * from the plug-in manager, tool files, widgets and control changes from the hub. Callbacks of
 * routine plug-ins go through routinePlugin, which finds the record by name at each call. A name
 * without such a record makes those callbacks do nothing.
 */
#include "PluginToolHost.h"

#include "Plugin.h"
#include "PluginHubImpl.h"
#include "PluginLibrary.h"
#include "PluginManager.h"

QStringList PluginToolHost::identifiers() const
{
    QStringList identifiers;
    for (const PluginLibrary *library : m_manager.libs())
        identifiers << library->bundle()->identifier();
    return identifiers;
}

QStringList PluginToolHost::manifestForms(const QString &identifier) const
{
    const PluginLibrary *library = m_manager.libWithIdentifier(identifier);
    // An identifier without a library gives an empty list.
    return library ? library->bundle()->absoluteUiFiles() : QStringList();
}

QStringList PluginToolHost::toolFiles(const QString &identifier) const
{
    return PluginHubImpl::instance().toolFiles(identifier);
}

QList<QWidget *> PluginToolHost::toolWidgets(const QString &identifier) const
{
    return PluginHubImpl::instance().toolWidgets(identifier);
}

bool PluginToolHost::hasLibrary(const QString &pluginName) const
{
    return m_manager.lib(pluginName) != nullptr;
}

Plugin *PluginToolHost::routinePlugin(const QString &pluginName) const
{
    const PluginLibrary *library = m_manager.lib(pluginName);
    // A library that has a plugin5 object yields null even when it is loaded, so the callbacks
    // below pass it by. hasLibrary still answers true for it.
    return library && !library->plugin5() ? library->plugin() : nullptr;
}

void PluginToolHost::initOptions(const QString &pluginName, QWidget *root)
{
    if (Plugin *record = routinePlugin(pluginName))
        record->callOptionsInit(root);
}

int PluginToolHost::groupId(const QString &groupName) const
{
    return m_manager.groupId(groupName);
}

void PluginToolHost::settingWidgetCreated(QWidget *widget)
{
    PluginHubImpl::instance().settingWidgetCreated(widget);
}

void PluginToolHost::hotnessChanged(const QString &pluginName, OptionData &record)
{
    // C++ plug-ins follow the hot version through the hub's signals.
    if (Plugin *plugin = routinePlugin(pluginName))
        plugin->call(Plugin::HotnessChanged, record);
}

void PluginToolHost::doDependencies(const QString &pluginName, OptionData &record)
{
    if (Plugin *plugin = routinePlugin(pluginName))
        plugin->call(Plugin::DoDependencies, record);
}

std::optional<ToolPluginHost::Button> PluginToolHost::button(const QString &pluginName,
                                                             const QString &buttonName) const
{
    Plugin *plugin = routinePlugin(pluginName);
    const std::optional<Plugin::Button> found = plugin ? plugin->button(buttonName) : std::nullopt;
    // A button without a callback counts as not found, so a returned button can be called.
    if (!found || !found->callback)
        return std::nullopt;
    Button button;
    // The data is the plug-in's own block, not a copy, so it is good only as long as the plug-in's
    // record keeps it.
    button.data = plugin->block();
    button.dataSize = sizeof(MarletPluginData);
    // The cast only changes the type for the dock's interface; callButton casts back to
    // MOptionCallback before handing it to the plug-in.
    button.callback = reinterpret_cast<MPluginOptionCallback>(found->callback);
    button.settingsOption = found->option;
    return button;
}

void PluginToolHost::callButton(const QString &pluginName, const Button &button, void *data, OptionData &record)
{
    // The record is looked up again by name. The callback comes from the button given, but the
    // data from the separate argument, not from button.data.
    if (Plugin *plugin = routinePlugin(pluginName))
        plugin->callButton(reinterpret_cast<MOptionCallback>(button.callback), data, record);
}

void PluginToolHost::postControlChange(const QString &optionName, int groupId, const AssetPtr<SettingsAsset> &settings,
                                       OptionList *changes)
{
    PluginHubImpl::instance().postControlChange(optionName, groupId, settings, changes);
}

int PluginToolHost::pluginId(const QString &pluginName) const
{
    const PluginLibrary *library = m_manager.lib(pluginName);
    // 0 means that no library has this name.
    return library ? library->id() : 0;
}
