// The version's keyed children: exposure tables by layer position, region images by cache id.

#include "VersionTestSupport.h"

#include "CameraReader.h"
#include "ExposureLutAsset.h"
#include "FactoryTables.h"
#include "MessageCapture.h"
#include "OptionList.h"
#include "RegionImageAssets.h"
#include "RegionTestSupport.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace librarytest;
using lumoratest::MessageCapture;

namespace {

class PlainReader : public CameraReader
{
public:
    PlainReader() : CameraReader(MString("/nowhere/file.raw")) {}
};

class VersionKeyedChildren : public ::testing::Test
{
protected:
    void SetUp() override { MemoryManager::instance(); }

    AssetPtr<VersionAsset> newVersion()
    {
        return AssetPtr<VersionAsset>(new VersionAsset(AssetPtr<ImageMasterAsset>(), &assettest::lastingAllocator()));
    }
    // A layer at the position with exposure and contrast set.
    SettingsLayer &layerAt(int position, double exposure = 1.0)
    {
        auto *options = new OptionList(true);
        options->setDouble(46, 0, exposure, false);
        options->setInt(85, 0, 10, false);
        QMap<int, SettingsRegion *> none;
        m_layers.push_back(std::make_unique<SettingsLayer>(options, none));
        m_layers.back()->setLayerPos(position);
        return *m_layers.back();
    }

    FactoryTables m_tables;
    VersionChildDoubles m_children;
    PlainReader m_reader;
    std::vector<std::unique_ptr<SettingsLayer>> m_layers;
};

} // namespace

// An unchanged layer gets the kept table; a change of its exposure a new one, and the version
// lets the old one go.
TEST_F(VersionKeyedChildren, ExposureTableFollowsTheLayer)
{
    const AssetPtr<VersionAsset> version = newVersion();
    SettingsLayer &layer = layerAt(0);
    const AssetPtr<ExposureLutAsset> first = version->exposureLut(&layer, &m_reader, true);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->parent().asset(), version.asset());
    EXPECT_EQ(version->exposureLut(&layer, &m_reader, true).get(), first.get());
    EXPECT_EQ(version->childRefs(), 1);

    layer.options()->setDouble(46, 0, 2.0, false);
    const AssetPtr<ExposureLutAsset> second = version->exposureLut(&layer, &m_reader, true);
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->inputs().exposure, 2.0);
    EXPECT_EQ(first->refs(), 1) << "only the test holds the old table";
    EXPECT_EQ(version->childRefs(), 1);
    // Another raw flag is another table too.
    EXPECT_NE(version->exposureLut(&layer, &m_reader, false).get(), second.get());
}

TEST_F(VersionKeyedChildren, TwoPositionsTwoTables)
{
    const AssetPtr<VersionAsset> version = newVersion();
    const AssetPtr<ExposureLutAsset> a = version->exposureLut(&layerAt(0), &m_reader, false);
    const AssetPtr<ExposureLutAsset> b = version->exposureLut(&layerAt(3), &m_reader, false);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(version->childRefs(), 2);
}

TEST_F(VersionKeyedChildren, NullArgumentsMakeNothing)
{
    const AssetPtr<VersionAsset> version = newVersion();
    MessageCapture messages;
    EXPECT_TRUE(version->exposureLut(nullptr, &m_reader, true).isNull());
    EXPECT_TRUE(version->exposureLut(&layerAt(0), nullptr, true).isNull());
    EXPECT_TRUE(version->regionSourceImgAsset(nullptr).isNull());
    EXPECT_TRUE(version->regionAlphaImgAsset(nullptr).isNull());
    EXPECT_EQ(version->childRefs(), 0);
    EXPECT_TRUE(messages.lines().join('\n').contains(QStringLiteral("Layer cannot be NULL.")));
    EXPECT_TRUE(messages.lines().join('\n').contains(QStringLiteral("CameraReader cannot be NULL.")));
}

// The alpha image's first request makes the source image, which later requests get; a changed
// shape under the same cache id still gets the kept images.
TEST_F(VersionKeyedChildren, AlphaRequestMakesTheSource)
{
    const AssetPtr<VersionAsset> version = newVersion();
    RegionDouble region(QSize(40, 30), 4);
    const AssetPtr<CRegionAlphaImgAsset> alpha = version->regionAlphaImgAsset(&region);
    ASSERT_FALSE(alpha.isNull());
    EXPECT_EQ(version->childRefs(), 2);
    const AssetPtr<CRegionSourceImgAsset> source = version->regionSourceImgAsset(&region);
    ASSERT_FALSE(source.isNull());
    EXPECT_EQ(alpha->getSourceImage().asset(), source.asset());
    EXPECT_EQ(source->parent().asset(), version.asset());
    EXPECT_EQ(alpha->parent().asset(), version.asset());
    EXPECT_EQ(region.masksMade.load(), 1) << "only the source image draws the outline";

    region.outline = QSize(50, 30);
    EXPECT_EQ(version->regionAlphaImgAsset(&region).get(), alpha.get());
    EXPECT_EQ(version->regionSourceImgAsset(&region).get(), source.get());
    EXPECT_EQ(version->childRefs(), 2);
}

TEST_F(VersionKeyedChildren, TwoMipsTwoEntries)
{
    const AssetPtr<VersionAsset> version = newVersion();
    RegionDouble full(QSize(40, 30), 4, QStringLiteral("{77}"), 0);
    RegionDouble half(QSize(20, 15), 2, QStringLiteral("{77}"), 1);
    const AssetPtr<CRegionAlphaImgAsset> a = version->regionAlphaImgAsset(&full);
    const AssetPtr<CRegionAlphaImgAsset> b = version->regionAlphaImgAsset(&half);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a->getSourceImage().asset(), b->getSourceImage().asset());
    EXPECT_EQ(version->childRefs(), 4);
}

// Eight threads asking for one key get one asset, made once.
TEST_F(VersionKeyedChildren, ConcurrentRequestsMakeOne)
{
    const AssetPtr<VersionAsset> version = newVersion();
    RegionDouble region(QSize(40, 30), 4);
    SettingsLayer &layer = layerAt(2);
    std::vector<AssetPtr<CRegionAlphaImgAsset>> alphas(8);
    std::vector<AssetPtr<ExposureLutAsset>> tables(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < alphas.size(); ++i) {
        threads.emplace_back([&, i] {
            alphas[i] = version->regionAlphaImgAsset(&region);
            tables[i] = version->exposureLut(&layer, &m_reader, true);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < alphas.size(); ++i) {
        EXPECT_EQ(alphas[i].get(), alphas[0].get());
        EXPECT_EQ(tables[i].get(), tables[0].get());
    }
    EXPECT_EQ(region.masksMade.load(), 1);
    EXPECT_EQ(version->childRefs(), 3);
}

// Children nobody else holds go with the version's release pass; their entries stay empty and a
// new request makes new ones.
TEST_F(VersionKeyedChildren, ReleasedEntriesAreMadeAgain)
{
    const AssetPtr<VersionAsset> version = newVersion();
    RegionDouble region(QSize(40, 30), 4);
    {
        const AssetPtr<CRegionAlphaImgAsset> alpha = version->regionAlphaImgAsset(&region);
        const AssetPtr<ExposureLutAsset> table = version->exposureLut(&layerAt(0), &m_reader, true);
        EXPECT_EQ(version->childRefs(), 3);
    }
    version->purge();
    EXPECT_EQ(version->childRefs(), 0);
    EXPECT_FALSE(version->regionSourceImgAsset(&region).isNull());
    EXPECT_EQ(region.masksMade.load(), 2);
}
