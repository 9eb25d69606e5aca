#include "PluginToolHost.h"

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

void PluginToolHost::initOptions(const QString &, QWidget *)
{
    // Only routine plug-ins register an options-init callback.
}

int PluginToolHost::groupId(const QString &groupName) const
{
    return m_manager.groupId(groupName);
}

void PluginToolHost::settingWidgetCreated(QWidget *widget)
{
    PluginHubImpl::instance().settingWidgetCreated(widget);
}

void PluginToolHost::hotnessChanged(const QString &, OptionData &)
{
    // C++ plug-ins follow the hot version through the hub's signals; routine plug-ins' callbacks
    // come with their interface.
}

void PluginToolHost::postControlChange(const QString &optionName, int groupId, const AssetPtr<SettingsAsset> &settings,
                                       OptionList *changes)
{
    PluginHubImpl::instance().postControlChange(optionName, groupId, settings, changes);
}

int PluginToolHost::pluginId(const QString &pluginName) const
{
    const PluginLibrary *library = m_manager.lib(pluginName);
    return library ? library->id() : 0;
}
