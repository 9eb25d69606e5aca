#pragma once

#include "ToolPluginHost.h"

class PluginManager;

// The tools dock's view of the loaded plug-ins, over the plug-in manager and the hub: the
// bundles' identifiers and forms, the C++ plug-ins' tool files and widgets, group ids, and the
// hub's relay of control changes and created widgets, and the routine (C) plug-ins' callbacks
// (options-init, hotness, dependencies, buttons) through their records.
class PluginToolHost : public ToolPluginHost
{
public:
    explicit PluginToolHost(PluginManager &manager) : m_manager(manager) {}

    QStringList identifiers() const override;
    QStringList manifestForms(const QString &identifier) const override;
    QStringList toolFiles(const QString &identifier) const override;
    QList<QWidget *> toolWidgets(const QString &identifier) const override;
    bool hasLibrary(const QString &pluginName) const override;
    void initOptions(const QString &pluginName, QWidget *root) override;
    int groupId(const QString &groupName) const override;
    void settingWidgetCreated(QWidget *widget) override;
    void hotnessChanged(const QString &pluginName, OptionData &record) override;
    void postControlChange(const QString &optionName, int groupId, const AssetPtr<SettingsAsset> &settings,
                           OptionList *changes) override;
    int pluginId(const QString &pluginName) const override;
    void doDependencies(const QString &pluginName, OptionData &record) override;
    std::optional<Button> button(const QString &pluginName, const QString &buttonName) const override;
    void callButton(const QString &pluginName, const Button &button, void *data, OptionData &record) override;

private:
    // The record of the plug-in's library, when it is a routine plug-in without a C++ object.
    class Plugin *routinePlugin(const QString &pluginName) const;

    PluginManager &m_manager;
};
