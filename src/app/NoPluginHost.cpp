/*
 * Starting this host only logs that no plug-ins are loaded.
 */
#include "NoPluginHost.h"

#include <QDebug>

void NoPluginHost::start()
{
    qDebug("Plug-in host: no plug-ins are loaded");
}
