// A C++ plug-in for the plug-in manager's tests. One library serves every case: what it answers
// comes from "fixture.ini" beside the library in its bundle (name, group, priority, version,
// init), so a test builds bundles of differently named plug-ins by copying the library. Every
// call is appended to "calls.txt" in the same folder.

#include "Plugin_0.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <dlfcn.h>

namespace {

QString libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

class FixturePlugin : public Plugin_0
{
public:
    FixturePlugin() : m_folder(libraryFolder())
    {
        QSettings ini(m_folder + QStringLiteral("/fixture.ini"), QSettings::IniFormat);
        m_name = ini.value(QStringLiteral("name"), QStringLiteral("Fixture")).toString();
        m_group = ini.value(QStringLiteral("group"), m_name).toString();
        m_priority = ini.value(QStringLiteral("priority"), 0).toInt();
        m_version = ini.value(QStringLiteral("version"), 3).toInt();
        m_initResult = ini.value(QStringLiteral("init"), true).toBool();
    }

    int version() override { return m_version; }
    int priority() override { return m_priority; }
    QString name() override { return m_name; }
    QString group() override { return m_group; }
    bool init(PluginHub_0 *, int id, int groupId, const QString &bundlePath) override
    {
        note(QStringLiteral("init %1 %2 %3").arg(id).arg(groupId).arg(bundlePath));
        return m_initResult;
    }
    bool registerFilters() override
    {
        note(QStringLiteral("registerFilters"));
        return true;
    }
    bool registerOptions() override { return true; }
    bool finish() override
    {
        note(QStringLiteral("finish"));
        return true;
    }
    PluginDependency *createDependency(const QString &) override { return nullptr; }
    void toolWidgetCreated(QWidget *) override {}
    QList<QString> toolFiles() override { return {}; }
    QList<QWidget *> toolWidgets() override { return {}; }

private:
    void note(const QString &line)
    {
        QFile calls(m_folder + QStringLiteral("/calls.txt"));
        if (calls.open(QIODevice::Append | QIODevice::Text))
            calls.write((line + u'\n').toUtf8());
    }

    QString m_folder;
    QString m_name;
    QString m_group;
    int m_priority = 0;
    int m_version = 3;
    bool m_initResult = true;
};

} // namespace

extern "C" __attribute__((visibility("default"))) Plugin_0 *m5plugin()
{
    return new FixturePlugin();
}
