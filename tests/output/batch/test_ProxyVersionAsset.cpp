// The proxy version on a temporary catalog with a TIFF master: a pushed change renders in the
// proxy only, the real version's pixels and stored rows stay; clearing renders the stored
// settings again; a push before the settings are loaded waits; nothing is ever stored.

#include "BatchCatalogSupport.h"

#include "MessageCapture.h"
#include "OptionList.h"
#include "OutputTestSupport.h"
#include "Settings.h"

#include <gtest/gtest.h>

namespace {

using namespace batchtest;

// The 16-bit lines of the stack's last step.
std::vector<std::vector<uint16_t>> render(const AssetPtr<TileStack> &stack)
{
    AssetPtr<outputtest::LineCapture> output(new outputtest::LineCapture);
    output->setImage(stack);
    output->set16Bit(true);
    EXPECT_EQ(assettest::waitOnThread(BaseAssetPtr(output.get())), 0);
    return output->lines;
}

// Sets the exposure of the proxy's main layer in memory, as presets merged by a batch do.
void setExposure(const AssetPtr<ProxyVersionAsset> &proxy, double exposure)
{
    const AssetPtr<SettingsAsset> settings = proxy->settingsAsset();
    AutoUser user;
    ASSERT_EQ(settings->waitBlock(user), 0);
    QMutexLocker<AssetMutex> lock(settings->assetMutex());
    SettingsLayer *main = settings->settings()->mainLayer();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->options(), nullptr);
    main->options()->setDouble(QStringLiteral("exposureval"), 0, exposure);
}

class ProxyVersionTest : public BatchCatalogTest
{
};

TEST_F(ProxyVersionTest, PushedChangesRenderInTheProxyOnly)
{
    const AssetPtr<VersionAsset> real = tiffVersion(QStringLiteral("shot.tif"), 96, 64);
    ASSERT_FALSE(real.isNull());
    const QString rowsBefore = storedRows(real);
    const std::vector<std::vector<uint16_t>> realBefore = render(real->tileStack(0));
    ASSERT_EQ(realBefore.size(), 64u);

    const AssetPtr<ProxyVersionAsset> proxy = proxyOf(real);
    ASSERT_EQ(assettest::waitOnThread(BaseAssetPtr(proxy.get())), 0);
    EXPECT_EQ(proxy->imageMaster().get(), real->imageMaster().get());
    EXPECT_NE(proxy->settingsAsset().get(), real->settingsAsset().get());
    EXPECT_NE(proxy->tileStack(0).get(), real->tileStack(0).get());
    EXPECT_EQ(render(proxy->tileStack(0)), realBefore);

    setExposure(proxy, 1.0);
    ASSERT_TRUE(onWorker([&] { return proxy->pushSettings(); }));
    const std::vector<std::vector<uint16_t>> brighter = render(proxy->tileStack(0));
    ASSERT_EQ(brighter.size(), realBefore.size());
    EXPECT_NE(brighter, realBefore);
    EXPECT_GT(brighter[32][3 * 48 + 1], realBefore[32][3 * 48 + 1]);

    // The real version renders and stores as before.
    EXPECT_EQ(render(real->tileStack(0)), realBefore);
    EXPECT_EQ(storedRows(real), rowsBefore);

    // Clearing goes back to the stored settings.
    ASSERT_TRUE(onWorker([&] { return proxy->clearSettingsAsset(); }));
    EXPECT_EQ(render(proxy->tileStack(0)), realBefore);
    EXPECT_EQ(storedRows(real), rowsBefore);
}

// A proxy made before any settings were loaded: the push waits for them once, then succeeds.
TEST_F(ProxyVersionTest, APushBeforeTheSettingsLoadWaitsOnce)
{
    const AssetPtr<VersionAsset> real = tiffVersion(QStringLiteral("early.tif"), 32, 24);
    ASSERT_FALSE(real.isNull());
    const AssetPtr<ProxyVersionAsset> proxy = proxyOf(real);
    int runs = 0;
    ASSERT_TRUE(onWorker([&] { return proxy->pushSettings(); }, &runs));
    // Twice when the push had to wait; the loading may rarely beat the first look.
    EXPECT_GE(runs, 1);
    EXPECT_LE(runs, 2);
    EXPECT_TRUE(proxy->settingsAsset()->valid());
}

// Neither the proxy nor its settings are ever stored, changed or not.
TEST_F(ProxyVersionTest, WriteStoresNothing)
{
    const AssetPtr<VersionAsset> real = tiffVersion(QStringLiteral("kept.tif"), 32, 24);
    ASSERT_FALSE(real.isNull());
    const QString rowsBefore = storedRows(real);
    const AssetPtr<ProxyVersionAsset> proxy = proxyOf(real);
    setExposure(proxy, 2.0);
    const AssetPtr<SettingsAsset> settings = proxy->settingsAsset();
    settings->setDirty(true);
    lumoratest::MessageCapture messages;
    EXPECT_FALSE(proxy->write(BaseAssetPtr()));
    EXPECT_FALSE(settings->write());
    EXPECT_FALSE(settings->writeToCatalog());
    EXPECT_TRUE(messages.contains(QStringLiteral("WHHHHOO called ProxyVersionAsset::write")));
    EXPECT_TRUE(messages.contains(QStringLiteral("WHHHHOO called proxysettingsasset::write")));
    EXPECT_EQ(storedRows(real), rowsBefore);
}

// A proxy's row and settings load on the catalog readers' workers: with every IO worker held (an
// import's batch, the other items' files), a batch item's proxy still loads at once.
TEST_F(ProxyVersionTest, LoadsWhileEveryIoWorkerIsBusy)
{
    const AssetPtr<VersionAsset> real = tiffVersion(QStringLiteral("busy.tif"), 32, 24);
    ASSERT_FALSE(real.isNull());
    const AssetPtr<ProxyVersionAsset> proxy = proxyOf(real);
    const AssetPtr<SettingsAsset> settings = proxy->settingsAsset();
    ASSERT_FALSE(proxy->valid());
    ASSERT_FALSE(settings->valid());

    IoWorkersHeld held;
    ASSERT_TRUE(held.allHeld());
    proxy->waitRedispatch()->lock()->unlock();
    settings->waitRedispatch()->lock()->unlock();
    EXPECT_TRUE(waitUntil([&] { return !settings->isActive() && !proxy->isActive(); }));
    EXPECT_TRUE(proxy->valid());
    EXPECT_TRUE(settings->valid());
    EXPECT_EQ(settings->waitList()->error(), 0);
    EXPECT_EQ(proxy->vti().getSettingsID(), real->vti().getSettingsID());
    held.open();
}

} // namespace
