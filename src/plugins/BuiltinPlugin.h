#pragma once

#include "Plugin_0.h"

// The program's own plug-in, loaded as the pseudo bundle "##builtin##" before the bundles of the
// first plug-in folder that holds any. Its plug-in data (histogram, EXIF) comes with the hub.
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
    PluginDependency *createDependency(const QString &) override { return nullptr; }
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
