// The one region manager: made by the top tool bar through the program's maker, owned by it, the
// access point of the regions, and reached by a region's deletion through RegionServices.

#include "TopToolBarTestSupport.h"

#include "AssetHub.h"
#include "CRegionManager.h"
#include "CircularSettingsRegion.h"
#include "Globals.h"
#include "MUndoCommand.h"
#include "OptionList.h"
#include "RegionItemServices.h"
#include "RegionServices.h"
#include "Settings.h"
#include "SettingsAsset.h"

#include <QCoreApplication>

namespace {

class RegionManagerAccessTest : public toolbartest::ToolBarCatalogTest
{
protected:
    void SetUp() override
    {
        // The program installs the maker before the main window makes its tool bars.
        TopToolBar::neighbours().makeRegionManager = &RegionItemServices::makeRegionManager;
        m_previous = RegionServices::install(RegionItemServices::table());
        ToolBarCatalogTest::SetUp();
        AssetHub::instance();
    }
    void TearDown() override
    {
        ToolBarCatalogTest::TearDown();
        RegionServices::install(m_previous);
    }

private:
    RegionServices m_previous;
};

TEST_F(RegionManagerAccessTest, TheTopToolBarOwnsTheOneManagerThatDeletionsReach)
{
    ASSERT_NE(bar(), nullptr);
    auto *manager = qobject_cast<CRegionManager *>(bar()->regionManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->parent(), bar());
    EXPECT_EQ(bar()->findChildren<CRegionManager *>().size(), 1);
    EXPECT_EQ(RegionItemServices::regionManager(), manager);

    // A version whose layer 3 at position 1 holds circle 5, made hot.
    const QList<AssetPtr<VersionAsset>> made = versions(1);
    ASSERT_EQ(made.size(), 1);
    const AssetPtr<SettingsAsset> settings = made[0]->settingsAsset();
    {
        AutoUser user;
        ASSERT_EQ(settings->waitBlock(user), 0);
        Settings change(false);
        auto *layer = new SettingsLayer;
        layer->setLayerID(3);
        layer->setLayerPos(1);
        layer->setCurrentRegion(-1);
        layer->setOptions(new OptionList(true));
        auto *circle = new CircularSettingsRegion;
        circle->setRegionID(5);
        circle->setRegionPos(0);
        layer->addRegion(circle);
        change.addLayer(layer);
        settings->changeSettings(&change);
    }
    Commander::the()->setHotness(made[0]);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(manager->layerCount(), 2);

    // What a shape edit that leaves too few points asks for.
    RegionServices::current().postRegionDeletion(3, 5);
    EXPECT_EQ(settings->settings()->layerByID(3)->numRegions(), 1) << "the deletion is queued";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(settings->settings()->layerByID(3)->numRegions(), 0);
    const MUndoCommand *command = Commander::the()->command(Commander::the()->index() - 1);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("Delete Region: Circular0"));

    // The manager goes with the bar's window, and the access point with it.
    Commander::the()->setHotness(AssetPtr<VersionAsset>());
    Commander::the()->clear();
    delete m_window;
    m_window = nullptr;
    delete globals->getCEHandler();
    globals->setCEHandler(nullptr);
    EXPECT_EQ(RegionItemServices::regionManager(), nullptr);
}

} // namespace
