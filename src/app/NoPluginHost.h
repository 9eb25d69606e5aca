#pragma once

#include "PluginHost.h"

// The plug-in host of a program that loads no plug-ins yet: starting it finds none, so there
// are no broken ones and no locale files.
class NoPluginHost : public PluginHost
{
public:
    void start() override;
    QStringList localeFiles() const override { return {}; }
    void cleanup() override {}
    // Whether a plug-in that failed its checks was found; none are loaded.
    bool bustedPluginsPresent() const { return false; }
};
