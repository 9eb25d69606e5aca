// The presets panel over a test catalogue's versions: choosing a preset in the tree or among the
// favourites applies it once to the browser's selection (one undo step each), manage mode applies
// nothing, a new hot version lets the same preset apply again; its screenshot in manage mode.

#include "BulkSettingsTestSupport.h"

#include "CPresetsController.h"
#include "CPresetsDataModel.h"
#include "CPresetsItem.h"
#include "CPresetsWidget.h"
#include "CustomWidgetFactory.h"
#include "DWidget.h"
#include "Screenshot.h"
#include "SelectionList.h"
#include "VersionAsset.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace bulktest;

namespace {

class CPresetsWidgetTest : public BulkSettingsTest
{
public:
    void SetUp() override
    {
        BulkSettingsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_presets = CPresetsController::presetsHome();
        QDir(m_presets).removeRecursively();
        globals->appSettings()->remove(QStringLiteral("Presets"));
        CommanderNeighbours::installed().thumbnailSelection = [this] { return &m_selection; };
        m_a = madeVersion(QStringLiteral("a.jpg"));
        m_b = madeVersion(QStringLiteral("b.jpg"));
        ASSERT_FALSE(m_a.isNull());
        ASSERT_FALSE(m_b.isNull());
        m_selection.beginChange();
        m_selection.addItem(SelectionRecord(HID(m_a->id().database(), 1), DbID(m_a->id().database(), 7), m_a->id()));
        m_selection.endChange();
        Commander::the()->setHotness(m_a);
        // The presets as the user saved them: two, one of them a favourite, and a folder.
        {
            CPresetsController maker(nullptr);
            for (const char *name : {"Warm", "Cool"}) {
                auto *settings = new Settings(true);
                settings->mainLayer()->options()->setInt(QStringLiteral("kelvin"), 0, name[0] == 'W' ? 6100 : 4200);
                const QString text = QString::fromLatin1(name);
                CPresetsItem *item = maker.addSettings(settings, &text);
                ASSERT_NE(item, nullptr);
                if (text == QStringLiteral("Warm"))
                    maker.setItemShowsInMenu(item, true);
            }
            ASSERT_TRUE(QDir().mkpath(m_presets + QStringLiteral("/Portraits")));
        }
        Commander::the()->clear();
        m_panel = std::make_unique<CPresetsWidget>();
        m_panel->resize(240, 260);
        m_panel->show();
    }
    void TearDown() override
    {
        m_panel.reset();
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        CommanderNeighbours::installed().thumbnailSelection = nullptr;
        QDir(m_presets).removeRecursively();
        BulkSettingsTest::TearDown();
    }
    QModelIndex row(const QString &name) const
    {
        QAbstractItemModel *model = m_panel->treeView()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data().toString() == name)
                return model->index(r, 0);
        ADD_FAILURE() << "no row " << name.toStdString();
        return QModelIndex();
    }
    void click(const QString &name)
    {
        QTreeView *tree = m_panel->treeView();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(row(name)).center());
    }
    // The undo steps made since the panel was shown.
    static QStringList steps()
    {
        QStringList texts;
        for (int i = 0; i < Commander::the()->count(); ++i)
            texts << Commander::the()->text(i);
        return texts;
    }

    QString m_presets;
    SelectionList m_selection;
    AssetPtr<VersionAsset> m_a, m_b;
    std::unique_ptr<CPresetsWidget> m_panel;
};

TEST_F(CPresetsWidgetTest, AFavouriteAppliesOnceAndSelectsItsRow)
{
    QComboBox *favourites = m_panel->favourites();
    ASSERT_EQ(favourites->count(), 2);
    EXPECT_EQ(favourites->itemText(0), QStringLiteral("My Favorites"));
    EXPECT_EQ(favourites->itemText(1), QStringLiteral("Warm"));
    favourites->setCurrentIndex(1);
    EXPECT_EQ(steps(), QStringList{QStringLiteral("Apply Preset: Warm")});
    EXPECT_EQ(m_panel->selectedItem()->displayName(), QStringLiteral("Warm"));
    EXPECT_TRUE(m_panel->treeView()->selectionModel()->isRowSelected(row(QStringLiteral("Warm")).row(), QModelIndex()));
    // "My Favorites" is no preset.
    favourites->setCurrentIndex(0);
    EXPECT_EQ(steps().size(), 1);
}

// A click applies the preset it moves to; a folder, or the row already selected, applies nothing.
// A favourite's row shows in the combo box; another leaves it as it was.
TEST_F(CPresetsWidgetTest, ClicksApplyWhereTheSelectionMoves)
{
    click(QStringLiteral("Cool"));
    EXPECT_EQ(m_panel->favourites()->currentIndex(), 0);
    EXPECT_EQ(m_panel->treeView()->selectionModel()->selectedRows().size(), 1);
    click(QStringLiteral("Cool"));
    click(QStringLiteral("Portraits"));
    click(QStringLiteral("Warm"));
    EXPECT_EQ(steps(), (QStringList{QStringLiteral("Apply Preset: Cool"), QStringLiteral("Apply Preset: Warm")}));
    EXPECT_EQ(m_panel->favourites()->currentIndex(), 1);
}

TEST_F(CPresetsWidgetTest, ManageModeAppliesNothing)
{
    QPushButton *manage = m_panel->findChild<QPushButton *>(QStringLiteral("btnManage"));
    manage->click();
    EXPECT_EQ(manage->text(), QStringLiteral("Done"));
    EXPECT_FALSE(m_panel->treeView()->header()->isHidden());
    EXPECT_FALSE(m_panel->treeView()->isColumnHidden(1));
    for (const char *name : {"btnAddFolder", "btnDelete", "btnView"})
        EXPECT_TRUE(m_panel->findChild<QPushButton *>(QLatin1String(name))->isVisible()) << name;
    click(QStringLiteral("Cool"));
    m_panel->favourites()->setCurrentIndex(1);
    EXPECT_EQ(m_panel->selectedItem()->displayName(), QStringLiteral("Warm"));
    EXPECT_EQ(steps(), QStringList());
    EXPECT_FALSE(lumoratest::saveScreenshotAtRatio(m_panel.get(), QStringLiteral("PresetsPanelManage")).isEmpty());
    manage->click();
    EXPECT_EQ(manage->text(), QStringLiteral("Manage"));
    EXPECT_TRUE(m_panel->treeView()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(m_panel->favourites()->currentIndex(), 0);
}

// A new hot version clears the choice, so the same preset applies again, to the new selection.
TEST_F(CPresetsWidgetTest, AHotChangeDeselects)
{
    click(QStringLiteral("Warm"));
    EXPECT_EQ(m_panel->favourites()->currentIndex(), 1);
    Commander::the()->setHotness(m_b);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_panel->treeView()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(m_panel->favourites()->currentIndex(), 0);
    click(QStringLiteral("Warm"));
    EXPECT_EQ(steps(), (QStringList{QStringLiteral("Apply Preset: Warm"), QStringLiteral("Apply Preset: Warm")}));
}

// The form loader makes the panel by its class name; the tool box's dock panel takes its header
// once.
TEST_F(CPresetsWidgetTest, MadeByTheFormLoaderAndGivenItsPanelHeader)
{
    ASSERT_TRUE(CustomWidgetFactory::hasMaker(QStringLiteral("CPresetsWidget")));
    CustomWidgetFactory loader;
    std::unique_ptr<QWidget> made(loader.createWidget(QStringLiteral("CPresetsWidget")));
    auto *panel = qobject_cast<CPresetsWidget *>(made.get());
    ASSERT_NE(panel, nullptr);
    DWidget dock(nullptr, "Presets");
    panel->addedToDWidget(&dock);
    EXPECT_EQ(panel->titleWidget()->parentWidget() != nullptr, true);
    panel->addedToDWidget(&dock);
    made.reset();
}

} // namespace
