/*
 * Connects routine plug-ins to the plug-in manager, to settings changes and to the main pipeline.
 * The installed callbacks give a library its record and then work through it; the other functions
 * pass over a library that has no record. Filters made from the records are placed stage by stage,
 * in an order set by their priorities.
 */
#include "PluginRoutines.h"

#include "ImagePipeline.h"
#include "MString.h"
#include "Plugin.h"
#include "PluginLibrary.h"
#include "PluginManager.h"
#include "PluginWrapperFilter.h"
#include "Settings.h"

#include <QDebug>
#include <QMultiMap>

#include <algorithm>
#include <memory>

namespace PluginRoutines {

void install()
{
    // makeRecord has to run for a library before the other three callbacks, which use
    // library.plugin() directly.
    PluginCInterface routines;
    routines.makeRecord = [](PluginLibrary &library) {
        library.setPlugin(Plugin::make(&library));
        return true;
    };
    routines.registerRecord = [](PluginLibrary &library, QString &name, QString &group) {
        library.plugin()->registerWithPlugin(name, group);
    };
    routines.storeId = [](PluginLibrary &library, int id) { library.plugin()->storeId(id); };
    routines.unregisterRecord = [](PluginLibrary &library) { library.plugin()->unregister(); };
    PluginManager::setCInterface(std::move(routines));
}

bool anyRoutinePlugin(const QList<PluginLibrary *> &libraries)
{
    return std::any_of(libraries.begin(), libraries.end(), [](const PluginLibrary *l) { return l->plugin() != nullptr; });
}

void relaySettingsChange(const QList<PluginLibrary *> &libraries, Settings *change, Settings *stored, bool before)
{
    if (!change || !stored)
        return;
    const int layerId = change->currentLayer();
    const SettingsLayer *changed = change->layerByID(layerId);
    const SettingsLayer *kept = stored->layerByID(layerId);
    const SettingsLayer *main = stored->mainLayer();
    if (!changed || !kept || !main)
        return;
    for (PluginLibrary *library : libraries) {
        Plugin *record = library->plugin();
        if (!record)
            continue;
        // Made anew for each record, so a name one callback writes does not carry over to the
        // next. data.name points at this local and is valid only during the call.
        MString name;
        OptionData data{};
        data.layer = layerId;
        data.changes = changed->options();
        data.layerOptions = kept->options();
        data.mainOptions = main->options();
        data.name = &name;
        record->call(before ? Plugin::AboutToChange : Plugin::SettingsChanged, data);
    }
}

} // namespace PluginRoutines

void PluginManager::addPluginFilters(ImagePipeline &pipeline)
{
    // Placed Last, which the pipeline puts before its monitor conversion.
    constexpr int kAfterTheLast = 650;
    for (auto stage = m_pipeStages.constBegin(); stage != m_pipeStages.constEnd(); ++stage) {
        // QMultiMap hands out the values of one key latest first, the order equal priorities take.
        QMultiMap<int, Plugin *> byPriority;
        for (PluginLibrary *library : std::as_const(m_libraries))
            if (Plugin *record = library->plugin()) {
                const QMap<int, int> priorities = record->stagePriorities();
                if (priorities.contains(stage.key()))
                    byPriority.insert(priorities.value(stage.key()), record);
            }
        // Each added filter becomes the anchor of the next, so higher priorities end up earlier.
        // With anchor X, A at 10 and B at 20, A goes before X and B before A: B, A, X. Equal
        // priorities end up in the order of m_libraries.
        QString anchor = stage.value();
        for (Plugin *record : std::as_const(byPriority)) {
            auto filter = std::make_unique<PluginWrapperFilter>(record, stage.key());
            // Read before the move, which leaves filter null.
            const QString name = filter->name();
            const bool added = stage.key() == kAfterTheLast
                                       ? pipeline.addPluginFilter(std::move(filter), ImagePipeline::Last, QString())
                                       : pipeline.addPluginFilter(std::move(filter), ImagePipeline::Before, anchor);
            // A filter that was not added cannot serve as an anchor, so the previous one stays.
            if (added)
                anchor = name;
        }
    }
}
