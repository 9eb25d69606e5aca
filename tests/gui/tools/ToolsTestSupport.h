#pragma once

#include "GlobalsTestSupport.h"
#include "MetadataTestSupport.h"
#include "MString.h"
#include "PluginRecords.h"
#include "ToolPluginHost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>

#include <optional>

namespace toolstest {

// A plug-in host of the test's making: plug-ins with identifiers, manifest forms, tool files and
// tool widgets, loaded library names and option groups; it records what the dock tells it.
class FakeToolHost : public ToolPluginHost
{
public:
    struct Plugin
    {
        QString identifier;
        QStringList manifest;
        QStringList files;
        QList<QWidget *> widgets;
    };

    FakeToolHost() { ToolPluginHost::install(this); }
    ~FakeToolHost() override { ToolPluginHost::install(nullptr); }

    QStringList identifiers() const override
    {
        QStringList out;
        for (const Plugin &plugin : plugins)
            out << plugin.identifier;
        return out;
    }
    QStringList manifestForms(const QString &identifier) const override { return find(identifier).manifest; }
    QStringList toolFiles(const QString &identifier) const override { return find(identifier).files; }
    QList<QWidget *> toolWidgets(const QString &identifier) const override { return find(identifier).widgets; }
    bool hasLibrary(const QString &name) const override { return libraries.contains(name); }
    void initOptions(const QString &name, QWidget *root) override { initialised << qMakePair(name, root); }
    int groupId(const QString &groupName) const override { return groups.value(groupName, -1); }
    void settingWidgetCreated(QWidget *widget) override { created << widget; }
    // Keeps a copy of each hotness record, as a plug-in's callback would see it.
    void hotnessChanged(const QString &name, OptionData &record) override { hotness << qMakePair(name, record); }

    QList<Plugin> plugins;
    QSet<QString> libraries;
    QHash<QString, int> groups;
    QList<QPair<QString, QWidget *>> initialised;
    QList<QWidget *> created;
    QList<QPair<QString, OptionData>> hotness;

    // The dependency rules and tool buttons: each relayed change (option name and group), each
    // plug-in's do-dependencies call (plug-in and option name), the loaded libraries' ids and the
    // buttons they registered, keyed by plug-in and button name.
    void postControlChange(const QString &name, int group, const AssetPtr<SettingsAsset> &, OptionList *) override
    {
        relayed << qMakePair(name, group);
    }
    void doDependencies(const QString &plugin, OptionData &record) override
    {
        dependencyCalls << qMakePair(plugin, record.name ? record.name->qstring() : QString());
    }
    int pluginId(const QString &name) const override { return pluginIds.value(name, 0); }
    std::optional<Button> button(const QString &plugin, const QString &name) const override
    {
        const auto found = buttons.constFind(qMakePair(plugin, name));
        return found == buttons.constEnd() ? std::nullopt : std::optional<Button>(*found);
    }
    QList<QPair<QString, int>> relayed;
    QList<QPair<QString, QString>> dependencyCalls;
    QHash<QString, int> pluginIds;
    QHash<QPair<QString, QString>, Button> buttons;

private:
    Plugin find(const QString &identifier) const
    {
        for (const Plugin &plugin : plugins)
            if (plugin.identifier == identifier)
                return plugin;
        return {};
    }
};

// Globals on a temporary folder with a user home and a system home; no plug-in host installed.
class ToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_globals.emplace(m_dir.filePath(QStringLiteral("settings.ini")));
        QDir().mkpath(userHome());
        QDir().mkpath(systemHome() + QStringLiteral("/tools"));
        (*m_globals)->setFolders(MString(userHome()), MString(systemHome()));
    }
    QString userHome() const { return m_dir.filePath(QStringLiteral("user")); }
    QString systemHome() const { return m_dir.filePath(QStringLiteral("system")); }
    QString toolsPath() const { return QDir(systemHome() + QStringLiteral("/tools/")).absolutePath() + QLatin1Char('/'); }

    // Writes a file below the system home's tools folder; answers its absolute path.
    QString writeTool(const QString &relative, const QByteArray &content)
    {
        const QString path = toolsPath() + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(content), content.size());
        file.close();
        return path;
    }

    QTemporaryDir m_dir;
    // The metadata field table, which the program builds at start-up: the Keywords and Metadata
    // forms make the metadata panels, which read it.
    lumoratest::ExifTables m_exifTables;
    std::optional<lumoratest::ScopedGlobals> m_globals;
};

// A form file: a SettingsWidget root of the title holding the widgets, with the connections and
// further root properties given as Designer XML.
inline QByteArray formXml(const QString &title, const QString &widgets, const QString &connections = QString(),
                          const QString &rootProperties = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><class>root_form</class>"
               "<widget class=\"SettingsWidget\" name=\"root_form\"><property name=\"windowTitle\"><string>%1</string></property>%4"
               "<layout class=\"QVBoxLayout\">%2</layout></widget>"
               "<customwidgets><customwidget><class>SettingsWidget</class><extends>QWidget</extends><header>SettingsWidget.h</header></customwidget>"
               "<customwidget><class>CurvesWidget</class><extends>QWidget</extends><header>CurvesWidget.h</header></customwidget></customwidgets>"
               "<connections>%3</connections></ui>")
        .arg(title, widgets, connections, rootProperties)
        .toUtf8();
}

inline QString item(const QString &widget)
{
    return QStringLiteral("<item>%1</item>").arg(widget);
}

} // namespace toolstest
