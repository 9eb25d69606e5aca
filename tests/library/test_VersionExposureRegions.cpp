// The version's keyed children: exposure tables by layer position, region images by cache id.

#include "VersionTestSupport.h"

#include "CameraReader.h"
#include "ExposureLutAsset.h"
#include "FactoryTables.h"
#include "MImage.h"
#include "MessageCapture.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "RegionImageAssets.h"
#include "RegionTestSupport.h"
#include "ResourceManager.h"
#include "TestSupport.h"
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
        options->setDouble(optionid::exposureval, 0, exposure, false);
        options->setInt(optionid::cont, 0, 10, false);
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

    layer.options()->setDouble(optionid::exposureval, 0, 2.0, false);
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

namespace {

// A version whose picture size the test sets, as the master's row has it or not yet.
class SizedVersion : public VersionAsset
{
public:
    SizedVersion() : VersionAsset(AssetPtr<ImageMasterAsset>(), &assettest::lastingAllocator()) {}
    QSize masterFullSize() override { return size; }
    QSize size;
};

// The alpha image's sample at a place of the picture; -1 where the image does not reach.
int alphaAt(CRegionAlphaImgAsset &image, QPoint place)
{
    const QPoint at = place - image.origin();
    for (BaseTileAsset *tile : image.tiles()) {
        if (!QRect(tile->x(), tile->y(), tile->width(), tile->height()).contains(at))
            continue;
        AutoUser user;
        user.use(tile);
        return tile->image()->scanLine16(at.y() - tile->y())[at.x() - tile->x()];
    }
    return -1;
}

} // namespace

// A square far larger than the picture covers all of it once the picture's size is known, also
// when its images were first asked for before it was (they are made again for the size); a
// square of 800 px over the 512-px picture covers it either way.
TEST_F(VersionKeyedChildren, AShapeFarLargerThanThePictureCoversItOnceItsSizeIsKnown)
{
    // The images run on the scheduler's workers.
    if (!ResourceManager::io())
        lumoratest::keepForProcess(new ResourceManager(2, 2));
    for (const int side : {800, 12000}) {
        SCOPED_TRACE(side);
        const AssetPtr<SizedVersion> version(new SizedVersion);
        RegionDouble region(QSize(side, side), 10, QStringLiteral("{%1}").arg(side));
        region.at = QPoint(256 - side / 2 - region.margin15(), 256 - side / 2 - region.margin15());
        const AssetPtr<CRegionAlphaImgAsset> early = version->regionAlphaImgAsset(&region);
        ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(early.get())), 0);
        version->size = QSize(512, 512);
        const AssetPtr<CRegionAlphaImgAsset> alpha = version->regionAlphaImgAsset(&region);
        ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(alpha.get())), 0);
        EXPECT_EQ(alpha->picture(), QSize(512, 512));
        EXPECT_EQ(version->regionSourceImgAsset(&region).get(), alpha->getSourceImage().asset());
        for (const QPoint place : {QPoint(0, 0), QPoint(256, 256), QPoint(511, 511), QPoint(0, 511)})
            EXPECT_EQ(alphaAt(*alpha.get(), place), 65535) << place.x() << ", " << place.y();
        // Asked again for the same size, it is the same image.
        EXPECT_EQ(version->regionAlphaImgAsset(&region).get(), alpha.get());
    }
}
