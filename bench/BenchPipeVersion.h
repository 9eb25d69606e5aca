#pragma once

// A version for the benchmarks' stacks: it hands out the settings a benchmark fills in, under a
// camera name of its choice, and has nothing else (no reader, no stacks of its own).

#include "Asset.h"
#include "PipeVersion.h"
#include "Settings.h"
#include "TMWaitList.h"

#include <functional>
#include <utility>

namespace lumorabench {

class SettingsVersion : public Asset, public PipeVersion
{
public:
    explicit SettingsVersion(std::function<void(Settings &)> fill, MString camera = MString())
        : Asset(BaseAssetPtr(), Asset::s_allocator), m_fill(std::move(fill)), m_camera(std::move(camera))
    {
    }
    TMReturnStatus run() override
    {
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return true; }
    ProcessingSettings *processingSettingsAcquire() override
    {
        Settings settings;
        m_fill(settings);
        return new ProcessingSettings(&settings);
    }
    void processingSettingsRelease(ProcessingSettings *settings) override { delete settings; }
    MString cameraName() override { return m_camera; }
    BaseAssetPtr cameraReaderAsset() override { return {}; }
    QString versionName() override { return QStringLiteral("bench"); }
    AssetPtr<TileStack> tileStack(int, bool) override { return {}; }

private:
    std::function<void(Settings &)> m_fill;
    MString m_camera;
};

} // namespace lumorabench
