#include "BuiltinPlugin.h"

#include "BuiltinPluginData.h"
#include "ImagePipeline.h"
#include "Pipes.h"

bool BuiltinPlugin::init(PluginHub_0 *hub, int id, int groupId, const QString &)
{
    m_hub = hub;
    m_id = id;
    m_groupId = groupId;
    return true;
}

PluginDependency *BuiltinPlugin::createDependency(const QString &name)
{
    static const QString kHistogram = QStringLiteral("histogram_");
    if (name.startsWith(kHistogram)) {
        const QString filter = name.mid(kHistogram.size());
        return !filter.isEmpty() && Pipe::instance().hasFilter(filter) ? new HistogramDataImpl(filter) : nullptr;
    }
    if (name == QLatin1String("exiflist"))
        return new ExifDataImpl;
    return nullptr;
}
