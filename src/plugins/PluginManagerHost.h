#pragma once

#include "PluginHost.h"
#include "PluginManager.h"

// The globals' plug-in host: starting it loads the plug-ins of the three plug-in folders of this
// run (the user home's, the install's, the system home's) through the program's one manager.
class PluginManagerHost : public PluginHost
{
public:
    PluginManagerHost();
    ~PluginManagerHost() override;

    void start() override;
    QStringList localeFiles() const override { return m_manager.localeFiles(); }
    void cleanup() override { m_manager.cleanup(); }
    bool bustedPluginsPresent() const override { return m_manager.bustedPluginsPresent(); }

    PluginManager &manager() { return m_manager; }

private:
    PluginManager m_manager;
};
