#pragma once

#include <QStringList>

// What the globals object needs of the plug-in host, which lives in a higher layer and installs
// its implementation with Globals::setPluginHost before the folders are set up. The globals own
// it: startPlugins starts it, setLanguage asks it for locale files, the destructor cleans it up.
class PluginHost
{
public:
    virtual ~PluginHost();

    // Creates and initialises the plug-in manager (the folders are known by then).
    virtual void start() = 0;
    // The absolute paths of the locale files of every loaded plug-in.
    virtual QStringList localeFiles() const = 0;
    // Unregisters and cleans up the loaded plug-ins; the globals are going.
    virtual void cleanup() = 0;
    // Whether a plug-in that is not known to work with large tiles was loaded: the late start-up
    // then makes tiles 256 pixels square.
    virtual bool bustedPluginsPresent() const = 0;
};
