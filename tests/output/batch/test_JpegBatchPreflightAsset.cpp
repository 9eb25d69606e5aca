// The preflight of a batch item on a temporary catalog: none for copies or previews, the source step of a
// JPEG or TIFF decoded early (and nothing decoded when nobody wants it), one shared uncompressed
// raw data for versions of one raw image.

#include "BatchCatalogSupport.h"

#include "BatchAsset.h"
#include "BatchItem.h"
#include "BatchTestSupport.h"
#include "ImageMasterAsset.h"
#include "JpegBatchPreflightAsset.h"
#include "TestSupport.h"
#include "VersionAsset.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace batchtest;

class PreflightTest : public BatchCatalogTest
{
protected:
    void TearDown() override
    {
        for (BatchItem *item : m_items)
            delete item;
        BatchCatalogTest::TearDown();
    }

    // An item of the version with outputs of those types.
    BatchItem *itemOf(const AssetPtr<VersionAsset> &version, std::initializer_list<int> types)
    {
        auto *item = new BatchItem;
        item->m_versionId = version->getID();
        for (int type : types) {
            if (type == OutputFormat::Copy)
                item->m_outputs << new CopyOutputFormat;
            else
                item->m_outputs << new FileOutputFormat;
        }
        m_items << item;
        return item;
    }

    // The preflight the controller's task gets for the item, and the batch asset's proxy.
    BaseAssetPtr preflightOf(BatchItem *item, AssetPtr<ProxyVersionAsset> *proxy = nullptr)
    {
        AssetPtr<BatchAsset> asset(new BatchAsset(item, BaseAssetPtr()));
        BaseAssetPtr preflight;
        EXPECT_TRUE(onWorker([&] {
            preflight = asset->preflightAsset(nullptr);
            return true;
        }));
        if (proxy)
            *proxy = asset->proxyVersion();
        return preflight;
    }

    QList<BatchItem *> m_items;
};

TEST_F(PreflightTest, CopiesOnlyGetAProxyButNoPreflight)
{
    const AssetPtr<VersionAsset> version = jpegVersion(QStringLiteral("copy.jpg"), 40, 30);
    ASSERT_FALSE(version.isNull());
    AssetPtr<ProxyVersionAsset> proxy;
    EXPECT_TRUE(preflightOf(itemOf(version, {OutputFormat::Copy, OutputFormat::Copy}), &proxy).isNull());
    ASSERT_FALSE(proxy.isNull());
    EXPECT_EQ(proxy->getID(), version->getID());
    // A file output beside the copy wants the decoding.
    EXPECT_FALSE(preflightOf(itemOf(version, {OutputFormat::Copy, OutputFormat::File})).isNull());
}

// The preview queue's items are written by the version's own writer from the version's stacks:
// an item of previews (and copies) decodes nothing ahead, one with a rendered file beside them does.
TEST_F(PreflightTest, PreviewsOnlyDecodeNothingAhead)
{
    struct Case {
        const char *name;
        std::vector<int> fileFormats; // -1 for a copy
        bool preflight;
    };
    const Case cases[] = {
        {"a preview", {OutputFormat::Preview}, false},
        {"a preview and a copy", {OutputFormat::Preview, -1}, false},
        {"a preview and a JPEG", {OutputFormat::Preview, OutputFormat::Jpeg}, true},
        {"a TIFF", {OutputFormat::Tiff16}, true},
    };
    for (const char *file : {"preview.jpg", "preview.tif"}) {
        const QString name = QString::fromLatin1(file);
        const AssetPtr<VersionAsset> version =
            name.endsWith(QLatin1String(".jpg")) ? jpegVersion(name, 40, 30) : tiffVersion(name, 40, 30);
        ASSERT_FALSE(version.isNull());
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << file << ", " << c.name);
            BatchItem *item = itemOf(version, {});
            for (int format : c.fileFormats) {
                if (format < 0) {
                    item->m_outputs << new CopyOutputFormat;
                    continue;
                }
                auto *output = new FileOutputFormat;
                output->m_fileFormat = format;
                item->m_outputs << output;
            }
            EXPECT_EQ(!preflightOf(item).isNull(), c.preflight);
        }
    }
}

TEST_F(PreflightTest, NoVersionNoPreflight)
{
    const AssetPtr<VersionAsset> version = jpegVersion(QStringLiteral("gone.jpg"), 40, 30);
    ASSERT_FALSE(version.isNull());
    BatchItem *item = itemOf(version, {OutputFormat::File});
    item->m_versionId = DbID(version->getID().database(), 987654);
    AssetPtr<ProxyVersionAsset> proxy;
    EXPECT_TRUE(preflightOf(item, &proxy).isNull());
    EXPECT_TRUE(proxy.isNull());
}

// JPEG and TIFF masters decode their own source step; wanted, every source tile is decoded.
TEST_F(PreflightTest, RenderedFilesDecodeTheirSourceStep)
{
    struct Case {
        const char *name;
        const char *step;
    };
    for (const Case &c : {Case{"shot.jpg", "JpegSrc"}, Case{"shot.tif", "TiffSrc"}}) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const AssetPtr<VersionAsset> version =
            name.endsWith(QLatin1String(".jpg")) ? jpegVersion(name, 300, 200) : tiffVersion(name, 300, 200);
        ASSERT_FALSE(version.isNull());
        const AssetPtr<JpegBatchPreflightAsset> preflight(preflightOf(itemOf(version, {OutputFormat::File})));
        ASSERT_FALSE(preflight.isNull());
        EXPECT_EQ(assettest::waitOnThread(BaseAssetPtr(preflight.get())), 0);
        EXPECT_TRUE(preflight->valid());
        EXPECT_EQ(preflight->sourceStep(), VersionAsset::mainStep(c.step));
        EXPECT_EQ(preflight->sourceSize(), QSize(300, 200));
        EXPECT_GT(preflight->sourceTileCount(), 0);
        EXPECT_EQ(preflight->decodedSourceTiles(), preflight->sourceTileCount());
    }
}

// Run with nobody wanting it (priority 0), the preflight is valid without decoding.
TEST_F(PreflightTest, UnwantedItBecomesValidWithoutTheTile)
{
    const AssetPtr<VersionAsset> version = jpegVersion(QStringLiteral("unwanted.jpg"), 300, 200);
    ASSERT_FALSE(version.isNull());
    const AssetPtr<JpegBatchPreflightAsset> preflight(preflightOf(itemOf(version, {OutputFormat::File})));
    ASSERT_FALSE(preflight.isNull());
    ASSERT_EQ(preflight->priority(), 0);
    preflight->waitRedispatch()->lock()->unlock();
    ASSERT_TRUE(waitUntil([&] { return !preflight->isActive(); }));
    EXPECT_EQ(preflight->waitList()->error(), 0);
    EXPECT_TRUE(preflight->valid());
    EXPECT_GT(preflight->sourceTileCount(), 0);
    EXPECT_EQ(preflight->decodedSourceTiles(), 0);
}

// Versions of one raw image share the master's uncompressed raw data.
TEST_F(PreflightTest, VersionsOfOneRawShareOne)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    copyInto(lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"),
             QStringLiteral("chart.dng"));
    const AssetPtr<VersionAsset> first = versionOf(QStringLiteral("chart.dng"));
    const AssetPtr<VersionAsset> second = versionOf(QStringLiteral("chart.dng"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    ASSERT_NE(first->getID(), second->getID());
    const BaseAssetPtr one = preflightOf(itemOf(first, {OutputFormat::File}));
    const BaseAssetPtr other = preflightOf(itemOf(second, {OutputFormat::File}));
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(one, other);
    EXPECT_EQ(one, first->imageMaster()->unCompressedRawDataAsset());
    EXPECT_FALSE(is<JpegBatchPreflightAsset>(one));
}

} // namespace
