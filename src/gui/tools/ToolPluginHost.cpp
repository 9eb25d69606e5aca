/*
 * Keeps the installed host in one unowned pointer, which a host clears when it is destroyed while
 * installed.
 */
#include "ToolPluginHost.h"

namespace {
ToolPluginHost *s_host = nullptr;
}

ToolPluginHost::~ToolPluginHost()
{
    if (s_host == this)
        s_host = nullptr;
}

ToolPluginHost *ToolPluginHost::instance()
{
    return s_host;
}

void ToolPluginHost::install(ToolPluginHost *host)
{
    s_host = host;
}
