#include "BuiltinPlugin.h"

bool BuiltinPlugin::init(PluginHub_0 *hub, int id, int groupId, const QString &)
{
    m_hub = hub;
    m_id = id;
    m_groupId = groupId;
    return true;
}
