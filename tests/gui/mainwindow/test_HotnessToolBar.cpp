// The hotness tool bar's interest in the hot version, its settings and its master, and the
// callbacks it makes at each change of the hot version.

#include "TopToolBarTestSupport.h"

#include "HotnessToolBar.h"
#include "ImageMasterAsset.h"
#include "SettingsAsset.h"

using toolbartest::ToolBarCatalogTest;

namespace {

// Records the callbacks the base makes.
class RecordingBar : public HotnessToolBar
{
public:
    RecordingBar() : HotnessToolBar(nullptr) {}
    TMRequestor *requestor() { return this; }

    QStringList calls;

protected:
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override
    {
        calls << QStringLiteral("settings %1 %2 %3")
                     .arg(version->getID().id())
                     .arg(change == settings->settings() ? QStringLiteral("whole") : QStringLiteral("part"))
                     .arg(before);
    }
    void assetChanged(const BaseAssetPtr &asset) override
    {
        calls << QStringLiteral("asset %1").arg(asset.asset()->getID().id());
    }
};

class HotnessToolBarTest : public ToolBarCatalogTest
{
protected:
    // The registration numbers of the bar with the version, its settings and its master; 0 where
    // it is not registered.
    QList<quint64> registrations(RecordingBar &bar, const AssetPtr<VersionAsset> &version)
    {
        return {version->requestorRegistration(bar.requestor()),
                version->settingsAsset()->requestorRegistration(bar.requestor()),
                version->imageMaster()->requestorRegistration(bar.requestor())};
    }
};

} // namespace

TEST_F(HotnessToolBarTest, FollowsTheHotVersionItsSettingsAndItsMaster)
{
    const QList<AssetPtr<VersionAsset>> made = versions(2);
    ASSERT_EQ(made.size(), 2);
    const AssetPtr<VersionAsset> &first = made[0];
    const QString id = QString::number(first->getID().id());
    const QString master = QString::number(first->imageMaster()->getID().id());
    auto bar = std::make_unique<RecordingBar>();
    EXPECT_EQ(registrations(*bar, first), (QList<quint64>{0, 0, 0}));

    // The first change has nothing to withdraw: both callbacks, the whole settings, after.
    Commander::the()->setHotness(first);
    EXPECT_EQ(bar->calls, (QStringList{"settings " + id + " whole 0", "asset " + master}));
    const QList<quint64> once = registrations(*bar, first);
    for (quint64 number : once)
        EXPECT_GT(number, 0u);

    // The same version again: withdrawn and registered anew, both callbacks again.
    bar->calls.clear();
    Commander::the()->setHotness(first);
    EXPECT_EQ(bar->calls, (QStringList{"settings " + id + " whole 0", "asset " + master}));
    const QList<quint64> twice = registrations(*bar, first);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(twice[i], once[i]) << i;

    // No version: everything withdrawn, no callback.
    bar->calls.clear();
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    EXPECT_TRUE(bar->calls.isEmpty());
    EXPECT_EQ(registrations(*bar, first), (QList<quint64>{0, 0, 0}));

    // Another version, then the bar goes: it withdraws what it held.
    Commander::the()->setHotness(made[1]);
    EXPECT_GT(made[1]->requestorRegistration(bar->requestor()), 0u);
    TMRequestor *gone = bar->requestor();
    bar.reset();
    EXPECT_EQ(made[1]->requestorRegistration(gone), 0u);
    EXPECT_EQ(made[1]->settingsAsset()->requestorRegistration(gone), 0u);
    EXPECT_EQ(made[1]->imageMaster()->requestorRegistration(gone), 0u);
}
