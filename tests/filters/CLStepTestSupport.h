#pragma once

// The OpenCL steps' tile tests: filter tiles with the process's OpenCL manager on the machine's
// device (skipped without one), and the gate of the steps that run on the device for one layer.

#include "CLTestSupport.h"
#include "FilterTileTestSupport.h"
#include "PipeSettings.h"
#include "Settings.h"

#include <gtest/gtest.h>

namespace filtertest {

class OpenCLTileTest : public FilterTileTest
{
protected:
    void SetUp() override
    {
        CLManager *manager = cltest::processManager();
        if (!manager->useOpenCL_p() || manager->queueCount() == 0)
            GTEST_SKIP() << "no OpenCL device";
        FilterTileTest::SetUp();
    }

    // A raw file's pipe settings without a version.
    static PipeSettings rawPipe() { return PipeSettings(0, false, QSize(256, 256), 4, BaseAssetPtr(), MString("Canon"), nullptr); }

    // One layer runs on the device; the fixture's two layers send every tile to the host loop.
    void expectOneLayerGate(const PipeFilter &filter) const
    {
        const PipeSettings pipe = rawPipe();
        ProcessingSettings single(nullptr);
        single.addLayer(layer(0, 0));
        EXPECT_TRUE(filter.isOpenCL(single, pipe));
        EXPECT_EQ(filter.pixelFormat(single, pipe), StackTile::OpenCLImage);
        EXPECT_FALSE(filter.isOpenCL(*m_settings, pipe));
        EXPECT_EQ(filter.pixelFormat(*m_settings, pipe), StackTile::HostImage);
    }
};

} // namespace filtertest
