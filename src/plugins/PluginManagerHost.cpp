#include "PluginManagerHost.h"

#include "Globals.h"

#include <QCoreApplication>

PluginManagerHost::PluginManagerHost()
{
    PluginManager::setCurrent(&m_manager);
}

PluginManagerHost::~PluginManagerHost()
{
    if (PluginManager::current() == &m_manager)
        PluginManager::setCurrent(nullptr);
}

void PluginManagerHost::start()
{
    const QString userHome = globals ? globals->getUserHome().qstring() : QString();
    const QString systemHome = globals ? globals->getSystemHome().qstring() : QString();
    m_manager.setUserHome(userHome);
    // A plug-in that ends the process while it loads is turned off by the next start.
    if (globals)
        m_manager.setStartSettings(globals->appSettings());
    m_manager.init(PluginManager::defaultFolders(userHome, QCoreApplication::applicationDirPath(), systemHome));
}
