#pragma once

// The process's plug-in world for the hub's tests: the plug-in kit's fixture plug-in in a
// temporary "Plugins" folder, loaded by the manager with the hub's seams installed, the factory
// option table built with its option, and the main pipeline built with its filter last. Made
// once per process, before anything else builds the main pipeline, and kept: plug-ins are never
// unloaded.

#include "PluginBundles.h"

#include "AssetHub.h"
#include "BaseOptionList.h"
#include "ImagePipeline.h"
#include "OptionList.h"
#include "PluginHubImpl.h"
#include "PluginManager.h"
#include "Pipes.h"

#include <QFile>
#include <QTemporaryDir>

namespace plugintest {

struct PluginWorld
{
    QTemporaryDir home;
    PluginManager manager;
    QString bundle;
    int group = -1;

    // What the fixture noted, one line a call.
    QStringList calls() const
    {
        QFile file(bundle + QStringLiteral("/lib/calls.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

inline PluginWorld &world()
{
    static PluginWorld *const s_world = [] {
        // The data's completions reach the hub as notices, which only a made asset hub tells.
        AssetHub::instance();
        auto *made = new PluginWorld;
        const QString plugins = made->home.path() + QStringLiteral("/Plugins");
        QDir().mkpath(plugins);
        made->bundle = lumoratest::makeFixtureBundle(
                plugins, lumoratest::FixtureBundle(QStringLiteral("SdkFixture"), QStringLiteral("SdkFixture"),
                                                   QStringLiteral("com.example.sdkfixture"))
                                 .withLibrary(lumoratest::FixtureBundle::SdkFixture));
        PluginManager::setCurrent(&made->manager);
        // As the start-up does: option rows name a plug-in's group by its name.
        BaseOptionList::setPluginGroupLookup(
                [](const QString &name) { return PluginManager::current()->groupId(name); },
                [](int id) { return PluginManager::current()->groupName(id); });
        PluginHubImpl::installSeams(made->manager);
        made->manager.init({plugins});
        made->group = made->manager.groupId(QStringLiteral("SdkFixture"));
        OptionList::buildFactoryDefaults(false);
        Pipe::setPluginHook([](ImagePipeline &pipeline) { PluginManager::current()->initializePlugins(&pipeline); });
        Pipe::instance();
        return made;
    }();
    return *s_world;
}

} // namespace plugintest
