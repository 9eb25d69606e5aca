#pragma once

// Batch items run for real on a temporary catalog: a batch asset over the item's version goes
// through preparation and processing on the workers, reporting to a recorder of the test.

#include "BatchCatalogSupport.h"
#include "BatchTestSupport.h"

#include "BatchAsset.h"
#include "BatchItem.h"
#include "ColourTestSupport.h"
#include "Globals.h"
#include "Rename.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

namespace batchtest {

// What a batch asset told its controller, and what was on the disk when it said it.
class ReportRecorder : public BatchReports
{
public:
    void assetAlmostDone(const AssetPtr<BatchAsset> &) override
    {
        ++almostDone;
        if (onAlmostDone)
            onAlmostDone();
    }
    void assetDone(const AssetPtr<BatchAsset> &) override { ++done; }
    std::atomic<int> almostDone{0};
    std::atomic<int> done{0};
    std::function<void()> onAlmostDone;
};

class BatchRunTest : public BatchCatalogTest
{
protected:
    void SetUp() override
    {
        BatchCatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!globals->getRenamer())
            Rename::createForGlobals(*globals);
    }
    void TearDown() override
    {
        for (AssetPtr<BatchAsset> &asset : m_assets)
            releaseLast(asset);
        m_assets.clear();
        for (BatchItem *item : m_items)
            delete item;
        m_items.clear();
        BatchCatalogTest::TearDown();
    }

    BatchItem *newItem(const AssetPtr<VersionAsset> &version, const QString &destination)
    {
        auto *item = new BatchItem;
        item->m_versionId = version->getID();
        item->m_dstDir = MString(destination);
        item->m_queueName = MString(QStringLiteral("Test queue"));
        m_items << item;
        return item;
    }

    template<typename Output>
    Output *addOutput(BatchItem *item, const QString &rename, int format = OutputFormat::Jpeg)
    {
        auto *output = new Output;
        output->m_rename = MString(rename);
        output->m_fileFormat = format;
        item->m_outputs << output;
        return output;
    }

    // Runs the item's batch asset to its end as the controller would; the error on its list.
    int run(BatchItem *item, ReportRecorder &reports)
    {
        AssetPtr<BatchAsset> asset(new BatchAsset(item, BaseAssetPtr()));
        asset->setReports(&reports);
        m_assets << asset;
        return runStaged(asset);
    }
    AssetPtr<BatchAsset> lastAsset() const { return m_assets.isEmpty() ? AssetPtr<BatchAsset>() : m_assets.last(); }

    // Files of the folder, sorted, hidden ones included.
    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QList<AssetPtr<BatchAsset>> m_assets;
    QList<BatchItem *> m_items;
};

} // namespace batchtest
