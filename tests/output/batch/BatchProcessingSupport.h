#pragma once

// Batch items run for real on a temporary catalog: a batch asset over the item's version goes
// through preparation and processing on the workers, reporting to a recorder of the test.

#include "BatchCatalogSupport.h"
#include "BatchTestSupport.h"

#include "BatchAsset.h"
#include "BatchItem.h"
#include "ColourTestSupport.h"
#include "Globals.h"
#include "OptionList.h"
#include "Rename.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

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

// Writes a preset file whose main layer holds the options the filler sets.
inline void writeSettingsPreset(const QString &path, const std::function<void(OptionList &)> &fill)
{
    Settings settings(false);
    auto *list = new OptionList();
    fill(*list);
    auto *layer = new SettingsLayer();
    layer->setLayerID(0);
    layer->setLayerPos(0);
    layer->setOptions(list);
    settings.addLayer(layer);
    SXMPMeta meta;
    XQString prefix;
    ASSERT_TRUE(SXMPMeta::GetNamespacePrefix(kXMP_NS_TopLevel, &prefix));
    ASSERT_TRUE(settings.exportXMP(meta, QString(prefix) + QStringLiteral("settings/"), QString::fromLatin1(kXMP_NS_TopLevel)));
    XQString text;
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = QString(text).toUtf8();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// An edit of the version's main layer, its exposure, left waiting for the settings writer's
// pause as a photographer's edit is.
inline void editExposure(const AssetPtr<VersionAsset> &version, double exposure)
{
    auto *options = new OptionList(true);
    options->setDouble(QStringLiteral("exposureval"), 0, exposure);
    auto *layer = new SettingsLayer;
    layer->setLayerID(0);
    layer->setLayerPos(0);
    layer->setOptions(options);
    Settings change(false);
    change.addLayer(layer);
    version->settingsAsset()->changeSettings(&change);
}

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
