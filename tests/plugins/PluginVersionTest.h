#pragma once

// Versions developed through the main pipeline with the fixture plug-in's filter in it: the
// plug-in world first, the catalog objects' tables rebuilt once with the plug-in's option, the
// versions' plug-in data the hub's own.

#include "PluginWorld.h"

#include "PluginVersionTestBase.h"
#include "TileRunTestSupport.h"
#include "PluginPipeFilter.h"
#include "VersionTestSupport.h"

#include <gtest/gtest.h>

namespace plugintest {

constexpr int kModeOption = 1;

// Versions developed through the main pipeline with the plug-in's filter in it.
class PluginVersionTest : public PluginVersionTestBase<PluginWorld, &world>
{
protected:
    void setMode(const AssetPtr<VersionAsset> &version, int mode)
    {
        const int group = world().group;
        librarytest::changeMainOptions(version, [&](OptionList &options) { options.setInt(kModeOption, group, mode, false); });
    }

    static PluginPipeFilter &fixtureFilter()
    {
        return *dynamic_cast<PluginPipeFilter *>(Pipe::instance().filter(QStringLiteral("SdkFixture")));
    }
};

// The settings snapshot of a version, given back at the end of the scope.
struct Snapshot
{
    explicit Snapshot(const AssetPtr<VersionAsset> &v) : version(v), settings(v->processingSettingsAcquire()) {}
    ~Snapshot() { version->processingSettingsRelease(settings); }
    AssetPtr<VersionAsset> version;
    ProcessingSettings *settings;
};

} // namespace plugintest
