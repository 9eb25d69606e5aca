#pragma once

// A fixture for shape-region masks sampled from a version's feathered region images: a version
// of the tests' own, the layer's region images made and waited for as a worker would, and work
// run on a thread the scheduler counts as a worker (regions render their alpha on workers only).

#include "ShapeRegion.h"

#include "FactoryTables.h"
#include "MaskHarness.h"
#include "MemoryManager.h"
#include "RegionImageAssets.h"
#include "ResourceManager.h"
#include "TMMangler.h"
#include "TMTestSupport.h"
#include "TestSupport.h"
#include "VersionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace regiontest {

// The samples of a made image, row-major.
inline std::vector<uint32_t> samplesOf(CRegionAlphaImgAsset &image)
{
    std::vector<uint32_t> samples(size_t(image.width()) * size_t(image.height()));
    AutoUser user;
    for (BaseTileAsset *tile : image.tiles()) {
        user.use(tile);
        const MImage *pixels = tile->image();
        for (int y = 0; y < tile->height(); ++y)
            for (int x = 0; x < tile->width(); ++x)
                samples[size_t(tile->y() + y) * size_t(image.width()) + size_t(tile->x() + x)] =
                    image.bytesPerChannel() == 1 ? pixels->scanLine(y)[x] : pixels->scanLine16(y)[x];
    }
    return samples;
}

class ShapeRenderTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        if (!ResourceManager::io())
            lumoratest::keepForProcess(new ResourceManager(2, 2));
        MemoryManager::instance();
        pipetest::StackTest::SetUp();
    }

    static AssetPtr<VersionAsset> newVersion()
    {
        return AssetPtr<VersionAsset>(new VersionAsset(AssetPtr<ImageMasterAsset>(), &assettest::lastingAllocator()));
    }

    // The feathered images of the layer's shape regions, made and waited for as a worker would.
    static void prepare(VersionAsset &version, SettingsLayer &layer)
    {
        for (SettingsRegion *region : layer.regionsByPos()) {
            auto *shape = dynamic_cast<CShapeRegion *>(region);
            ASSERT_NE(shape, nullptr);
            const AssetPtr<CRegionAlphaImgAsset> image = version.regionAlphaImgAsset(shape);
            ASSERT_FALSE(image.isNull());
            if (image->cacheString() != shape->getCacheString())
                image->updateRegion(shape);
            ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(image.get())), 0);
        }
    }

    // Runs f as a pipeline task runs, on a thread the scheduler counts as a worker. Threads
    // running at once each give a resource of their own.
    static void onWorker(const std::function<void()> &f, TMResource *resource = nullptr)
    {
        static TMResource *const shared = lumoratest::keepForProcess(tmtest::manualResource());
        if (!resource)
            resource = shared;
        tmtest::TestTask task(resource, [&](tmtest::TestTask &self) {
            f();
            return self.complete();
        });
        task.start();
        TMMangler::instance().processTasks(resource, 0);
        ASSERT_EQ(task.runs, 1);
    }

    FactoryTables m_tables;
    librarytest::VersionChildDoubles m_children;
};

} // namespace regiontest
