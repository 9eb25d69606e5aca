#pragma once

// Versions developed through the main pipeline of a plug-in world (the process's loaded
// plug-ins): the world first, the catalog objects' tables rebuilt once with the plug-ins'
// options, the versions' plug-in data the hub's own.

#include "FactoryTables.h"
#include "PluginHubImpl.h"
#include "TestSupport.h"
#include "TileRunTestSupport.h"
#include "VersionTestSupport.h"

#include <gtest/gtest.h>

namespace plugintest {

// The catalog objects' tables are built once without plug-ins; versions of a plug-in world need
// the plug-ins' options, as at start-up. Rebuilt once per process, whichever test asks first.
inline bool tablesWithPluginOptions()
{
    static const bool s_withPlugins = [] {
        lumoratest::keepForProcess(new FactoryTables(false, &PluginHubImpl::registerPluginOptions));
        return true;
    }();
    return s_withPlugins;
}

// World is the process's plug-in world, made by worldOf on first use; it has a manager.
template<typename World, World &(*worldOf)()>
class PluginVersionTestBase : public librarytest::VersionTest
{
protected:
    void SetUp() override
    {
        worldOf();
        librarytest::VersionTest::SetUp();
        pipetest::ensureWorkers();
        // The version doubles stand in for the plug-in data too; these versions keep real data.
        PluginHubImpl::installSeams(worldOf().manager);
        ASSERT_TRUE(tablesWithPluginOptions());
    }
};

} // namespace plugintest
