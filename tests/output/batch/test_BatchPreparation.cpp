// Preparation of a batch item on a temporary catalog with a TIFF master: output folders and file
// names from one rename session, the item's file name, copies' job names, the relative
// destination, the mip level rendered from and the raw data as a dependant.

#include "BatchProcessingSupport.h"

#include "BatchAsset.h"
#include "BatchItem.h"
#include "BatchTestSupport.h"
#include "Globals.h"
#include "PipeSettings.h"
#include "Rename.h"
#include "TileStack.h"

#include <gtest/gtest.h>

namespace {

using namespace batchtest;

// Prepares for real, then ends without writing anything.
class PreparedOnly : public BatchAsset
{
public:
    using BatchAsset::BatchAsset;

protected:
    TMReturnStatus doProcessing() override { return finishItem(); }
};

class BatchPreparationTest : public BatchRunTest
{
protected:
    void SetUp() override
    {
        BatchRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_version = tiffVersion(QStringLiteral("shot.tif"), 120, 80);
        ASSERT_FALSE(m_version.isNull());
    }
    void TearDown() override
    {
        if (!m_asset.isNull())
            releaseLast(m_asset);
        delete m_item;
        BatchRunTest::TearDown();
    }

    OutputFormat *addOutput(OutputFormat *output, const QString &rename, const QString &subDir, int mipQuality = 0)
    {
        output->m_rename = MString(rename);
        output->m_subDir = MString(subDir);
        output->m_mipQuality = mipQuality;
        m_item->m_outputs << output;
        return output;
    }

    // Stages the item as the controller does and runs its batch asset to its end.
    int prepare()
    {
        m_asset = AssetPtr<BatchAsset>(new PreparedOnly(m_item, BaseAssetPtr()));
        m_asset->setReports(&m_reports);
        return runStaged(m_asset);
    }

    int sequence()
    {
        Rename *renamer = globals->getRenamer();
        renamer->sessionStart(true);
        const int value = renamer->hash().value(QStringLiteral("seq"));
        renamer->sessionEnd();
        return value;
    }

    class NoReports : public BatchReports
    {
    public:
        void assetAlmostDone(const AssetPtr<BatchAsset> &) override {}
        void assetDone(const AssetPtr<BatchAsset> &) override {}
    };

    AssetPtr<VersionAsset> m_version;
    BatchItem *m_item = new BatchItem;
    AssetPtr<BatchAsset> m_asset;
    NoReports m_reports;
};

TEST_F(BatchPreparationTest, NamesFoldersAndTheMipLevel)
{
    m_item->m_versionId = m_version->getID();
    m_item->m_dstDir = MString(pathOf(QStringLiteral("out")));
    m_item->m_jobName = MString(QStringLiteral("Wedding"));
    OutputFormat *copy = addOutput(new CopyOutputFormat, QString(), QStringLiteral("originals"));
    OutputFormat *web = addOutput(new FileOutputFormat, QStringLiteral("[oname]_[4seq][oext]"), QStringLiteral("web"), 1);
    OutputFormat *print = addOutput(new FileOutputFormat, QStringLiteral("p[4seq]"), QString(), 1);
    const int before = sequence();

    ASSERT_EQ(prepare(), 0);
    EXPECT_EQ(m_asset->state(), BatchAsset::Done);
    EXPECT_EQ(m_item->m_dstDir.qstring(), pathOf(QStringLiteral("out/")));
    EXPECT_EQ(copy->m_subDir.qstring(), pathOf(QStringLiteral("out/originals/")));
    EXPECT_EQ(web->m_subDir.qstring(), pathOf(QStringLiteral("out/web/")));
    EXPECT_EQ(print->m_subDir.qstring(), pathOf(QStringLiteral("out/")));
    // A copy keeps the original's name; rendered files get their format's extension. The item's
    // file name is the first output's, a copy's here.
    EXPECT_EQ(copy->m_rename.qstring(), QStringLiteral("shot.tif"));
    EXPECT_EQ(m_item->m_fileName, copy->m_rename);
    const QString number = QStringLiteral("%1").arg(before, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(web->m_rename.qstring(), QStringLiteral("shot_") + number + QStringLiteral(".jpg"));
    // One session for the item: both names share the number, and the counter moved once.
    EXPECT_EQ(print->m_rename.qstring(), QStringLiteral("p") + number + QStringLiteral(".jpg"));
    EXPECT_EQ(sequence(), before + 1);
    EXPECT_EQ(static_cast<CopyOutputFormat *>(copy)->m_importSettings.JobName, QStringLiteral("Wedding"));

    // Both rendered outputs allow mip 1.
    ASSERT_FALSE(m_asset->tileStack().isNull());
    EXPECT_EQ(m_asset->tileStack()->pipeSettings().mip(), 1);
    EXPECT_EQ(m_asset->tileStack()->version().asset(), m_asset->proxyVersion().get());
    // The raw data is computed ahead of the item, as its dependency.
    ASSERT_FALSE(m_asset->rawData().isNull());
    EXPECT_EQ(m_asset->dependencyCount(), 1);
    const BaseAssetPtr rawData = m_asset->rawData();
    EXPECT_EQ(rawData->dependantCount(), 1);
    releaseLast(m_asset);
    EXPECT_EQ(rawData->dependantCount(), 0);
}

// Relative to the image's own folder: the folder, the expanded destination, each output's
// sub-folder. An output at full quality renders from mip 0.
TEST_F(BatchPreparationTest, RelativeDestination)
{
    m_item->m_versionId = m_version->getID();
    m_item->m_relativeDst = true;
    m_item->m_dstDir = MString(QStringLiteral("exports"));
    OutputFormat *first = addOutput(new FileOutputFormat, QString(), QStringLiteral("small"), 1);
    OutputFormat *second = addOutput(new FileOutputFormat, QString(), QString(), 0);

    ASSERT_EQ(prepare(), 0);
    EXPECT_EQ(m_item->m_dstDir.qstring(), folder() + QStringLiteral("/exports/"));
    EXPECT_EQ(first->m_subDir.qstring(), folder() + QStringLiteral("/exports/small/"));
    EXPECT_EQ(second->m_subDir.qstring(), folder() + QStringLiteral("/exports/"));
    EXPECT_TRUE(first->m_rename.qstring().endsWith(QLatin1String(".jpg"))) << first->m_rename.qstring().toStdString();
    EXPECT_EQ(m_asset->tileStack()->pipeSettings().mip(), 0);
}

// Before its first pixel an item of a preview waits for its proxy's row and settings, the
// master's reader and metadata, and the real version's row and settings, which the version's
// writer reads: all are asked for at once, so that they queue side by side instead of one after
// the other's wake-up. With every IO worker held, the real version's settings (which the writer
// alone asked for before) load on the catalog readers, and the item ends once they are let go.
TEST_F(BatchPreparationTest, AsksForEverythingItWaitsForAtOnce)
{
    m_item->m_versionId = m_version->getID();
    auto *preview = new FileOutputFormat;
    preview->m_fileFormat = OutputFormat::Preview;
    addOutput(preview, QString(), QString());
    const BaseAssetPtr realSettings(m_version->settingsAsset().get());
    ASSERT_FALSE(realSettings.isNull());
    ASSERT_FALSE(realSettings->valid());

    m_asset = AssetPtr<BatchAsset>(new PreparedOnly(m_item, BaseAssetPtr()));
    m_asset->setReports(&m_reports);
    // Staged first: the preflight waits for the master on the IO resource.
    ASSERT_TRUE(onWorker([&] {
        m_asset->preflightAsset(nullptr);
        return true;
    }));
    IoWorkersHeld held;
    ASSERT_TRUE(held.allHeld());
    AssetRequestor requestor;
    requestor.setBasePriority(BatchControllerAsset::kBasePriority);
    requestor.addAsset(BaseAssetPtr(m_asset.get()), 0);
    requestor.startAsset(BaseAssetPtr(m_asset.get()));
    EXPECT_TRUE(waitUntil([&] { return realSettings->valid(); }));

    held.open();
    EXPECT_TRUE(waitUntil([&] { return !m_asset->isActive(); }));
    EXPECT_EQ(m_asset->waitList()->error(), 0);
    EXPECT_EQ(m_asset->state(), BatchAsset::Done);
    requestor.removeAsset(BaseAssetPtr(m_asset.get()));
}

// An item of previews alone (a browse's) renders nothing of its proxy and names no file: the
// real version's writer does both. It never loads its proxy's settings, which were a load of
// every settings row of the version beside the real version's own, nor makes a stack of the
// proxy, and its output keeps the template's text as its name. An item with another output
// beside the preview still loads them and renders from the proxy, and one whose preview names
// presets loads them, the settings the presets are merged into.
TEST_F(BatchPreparationTest, AnItemOfPreviewsAloneLeavesItsProxySettingsUnloaded)
{
    struct Case {
        const char *name;
        bool withJpeg;
        bool withPresets;
    };
    const Case cases[] = {{"previews alone", false, false},
                          {"a preview and a JPEG", true, false},
                          {"a preview with presets", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delete m_item;
        m_item = new BatchItem;
        m_item->m_versionId = m_version->getID();
        m_item->m_dstDir = MString(pathOf(QStringLiteral("out")));
        auto *preview = new FileOutputFormat;
        preview->m_fileFormat = OutputFormat::Preview;
        if (c.withPresets)
            preview->m_presets = {QStringLiteral("Warm")};
        addOutput(preview, QStringLiteral("preview"), QString());
        OutputFormat *jpeg = c.withJpeg ? addOutput(new FileOutputFormat, QStringLiteral("[oname]"), QString()) : nullptr;

        ASSERT_EQ(prepare(), 0);
        EXPECT_EQ(m_asset->state(), BatchAsset::Done);
        const AssetPtr<ProxyVersionAsset> proxy = m_asset->proxyVersion();
        ASSERT_FALSE(proxy.isNull());
        const BaseAssetPtr proxySettings(proxy->settingsAsset().get());
        ASSERT_FALSE(proxySettings.isNull());
        EXPECT_EQ(proxySettings->valid(), c.withJpeg || c.withPresets);
        EXPECT_EQ(m_asset->tileStack().isNull(), !c.withJpeg);
        EXPECT_EQ(preview->m_rename.qstring(), QStringLiteral("preview"));
        if (jpeg) {
            EXPECT_EQ(jpeg->m_rename.qstring(), QStringLiteral("shot.jpg"));
        }
        releaseLast(m_asset);
        m_asset.clear();
    }
}

} // namespace
