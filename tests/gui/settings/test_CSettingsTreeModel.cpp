// The tree model over a controller's tree: Qt's model tester through check modes and rebuilds,
// the shown names, the check-state column and the read-only flags.

#include "SettingsSelectionTestSupport.h"

#include "CSettingsTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace settingsselectiontest;

namespace {

// The model takes the controller's address when it is built, so the controller has to be declared
// first. Members are destroyed in reverse order, which makes the model go before the controller it
// reads from.
class SettingsTreeModelTest : public presetstest::PresetsHomeTest
{
protected:
    CSettingsTreeController controller;
    CSettingsTreeModel model{&controller};
};

// Finds the index of an item in the wanted column by stepping sideways from the one the model
// creates, so row and parent stay the same.
QModelIndex indexOf(CSettingsTreeModel &model, CSettingsItem *item, int column = 0)
{
    const QModelIndex first = model.createModelIndex(item);
    return first.sibling(first.row(), column);
}

} // namespace

TEST_F(SettingsTreeModelTest, HoldsUpThroughCheckModesAndRebuilds)
{
    controller.setModel(&model);
    // The tester is attached while the tree is still empty, so it follows the first fill and the
    // later rebuild. In fatal mode the first inconsistency ends the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());

    auto first = mainOnly({{"fillamount", 10.0}});
    show(controller, first.get(), nullptr);
    ASSERT_GT(model.rowCount(), 0);
    controller.enableAll();
    model.dataChanged(controller.getRootItem(), controller.getRootItem());
    controller.enableNone();
    // The item form of dataChanged() also has to accept null for both ends.
    model.dataChanged(nullptr, nullptr);
    auto second = mainOnly({{"exposureval", 1.0}});
    second->addLayer(layer(1, 1, {{"fillamount", 3.0}}));
    show(controller, second.get(), nullptr);
    controller.resetEnabled();

    // Items are looked up after the second show(), because pointers and indexes from the first
    // tree do not outlast the rebuild.
    CSettingsItem *fill = findSetting(controller.getRootItem(), QStringLiteral("exposureval"));
    const QModelIndex group = indexOf(model, fill->parent());
    const QModelIndex setting = indexOf(model, fill);
    EXPECT_FALSE(model.parent(group).isValid());
    EXPECT_EQ(model.parent(setting), group);
    // Children hang from column 0, so an index in the value column has no rows.
    EXPECT_EQ(model.rowCount(setting.sibling(setting.row(), 1)), 0);
    EXPECT_EQ(model.data(group, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    EXPECT_EQ(model.data(setting, Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // A click's setData changes the state and repaints the item's range.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Both spies start here, so the signals of the rebuilds above are not counted. setData() and
    // the item call after it may give one signal of each kind between them.
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    EXPECT_TRUE(model.setData(setting, int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_EQ(model.data(setting, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    model.dataChanged(fill, fill);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_FALSE(model.setData(setting, int(Qt::Checked), Qt::EditRole));
    // Only the check-state role in column 0 is accepted; the two refused calls must leave the item
    // unchecked.
    EXPECT_FALSE(model.setData(setting.sibling(setting.row(), 1), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(fill->isEnabled(), Qt::Unchecked);
    // The model goes before the controller, so the controller's pointer to it is cleared first.
    controller.setModel(nullptr);
}

TEST_F(SettingsTreeModelTest, NamesColumnsAndFlags)
{
    auto settings = mainOnly({{"fillamount", 10.0}});
    show(controller, settings.get(), nullptr);
    CSettingsItem *fill = findSetting(controller.getRootItem(), QStringLiteral("fillamount"));
    // A display name with a doubled ampersand (a menu text) shows one.
    CSettingsInfo named(*fill->settingsInfo());
    *fill->settingsInfo() = CSettingsInfo(named.id(), named.owner(), named.name(), QStringLiteral("Fill && Light"),
                                          named.description());
    // The index is taken after the name was replaced in place; the item itself stays the same.
    const QModelIndex index = indexOf(model, fill);
    EXPECT_EQ(model.data(index).toString(), QStringLiteral("Fill & Light"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Setting"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));

    const Qt::ItemFlags editable = Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate | Qt::ItemIsSelectable;
    EXPECT_EQ(model.flags(index), editable);
    // The value column can be selected but has no check box. In read-only mode both columns keep
    // nothing but the enabled flag.
    EXPECT_EQ(model.flags(index.sibling(index.row(), 1)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    controller.isReadOnly(true);
    EXPECT_EQ(model.flags(index), Qt::ItemIsEnabled);
    EXPECT_EQ(model.flags(index.sibling(index.row(), 1)), Qt::ItemIsEnabled);
    // Read-only is for the views: a direct call still changes the state.
    EXPECT_TRUE(model.setData(index, int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_EQ(fill->isEnabled(), Qt::Unchecked);

    controller.doHideValuesColumn(true);
    // With the value column hidden the name column remains, and its heading is unchanged.
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Setting"));
}
