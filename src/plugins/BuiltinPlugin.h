#pragma once

#include "Plugin_0.h"

// The program's own plug-in, loaded as the pseudo bundle "##builtin##" before the bundles of the
// first plug-in folder that holds any. Its plug-in data: "histogram_<filter>", the histogram at
// the step of a main-pipeline filter, and "exiflist", the picture's metadata.
class BuiltinPlugin : public Plugin_0
{
public:
    static constexpr const char *kName = "MarletBuiltin";

    int priority() override { return 0; }
    QString name() override { return QString::fromLatin1(kName); }
    QString group() override { return QString::fromLatin1(kName); }
    bool init(PluginHub_0 *hub, int id, int groupId, const QString &bundlePath) override;
    bool registerFilters() override { return true; }
    bool registerOptions() override { return true; }
    bool finish() override { return true; }
    // A new data object, or null for a name it does not make (names are case-sensitive).
    PluginDependency *createDependency(const QString &name) override;
    void toolWidgetCreated(QWidget *) override {}
    QList<QString> toolFiles() override { return {}; }
    QList<QWidget *> toolWidgets() override { return {}; }

    PluginHub_0 *hub() const { return m_hub; }
    int id() const { return m_id; }
    int groupId() const { return m_groupId; }

private:
    PluginHub_0 *m_hub = nullptr;
    int m_id = 0;
    int m_groupId = 0;
};
