// The settings selection panels: the group grid and the layer boxes fill at most three columns
// top to bottom, a group box steps through its three states by clicks, the tree's check mark
// steps only when the mark itself is clicked, and the layer boxes keep the controller's map.

#include "SettingsSelectionTestSupport.h"

#include "CSettingsGridWidget.h"
#include "CSettingsLayersWidget.h"
#include "CSettingsTreeModel.h"
#include "CSettingsTreeWidget.h"
#include "Screenshot.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QStyle>
#include <QTest>
#include <QTreeView>

using namespace settingsselectiontest;

namespace {

// A controller over a hand-made tree and layer list, so that a panel meets exactly the groups and
// rows a case needs.
class FixedTreeController : public CSettingsTreeController
{
public:
    // Groups named "Group 1" ... each with two settings; the first of group 1 starts checked.
    explicit FixedTreeController(int groups)
    {
        for (int g = 0; g < groups; ++g) {
            const QString name = QStringLiteral("Group %1").arg(g + 1);
            auto *group = new CSettingsItem(CSettingsInfo(0, 0, name, name, name));
            for (int s = 0; s < 2; ++s) {
                CSettingsInfo info(100 * g + s, 0, name + QString::number(s), name + QString::number(s), QString());
                info.setEnabled(g == 0 && s == 0);
                info.setDefaultEnabled(g == 0 && s == 0);
                group->addChild(new CSettingsItem(info));
            }
            m_root.addChild(group);
        }
    }
    CSettingsItem *getRootItem() override { return &m_root; }
    QStringList layerNames() override { return m_names; }

    CSettingsItem m_root;
    QStringList m_names;
};

std::pair<int, int> cellOf(QGridLayout *grid, QWidget *box)
{
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    const int at = grid->indexOf(box);
    if (at >= 0)
        grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    return {row, column};
}

QGridLayout *gridOf(QWidget *panel)
{
    return panel->findChild<QGridLayout *>(QStringLiteral("gridLayout"));
}

class SettingsPanels : public presetstest::PresetsHomeTest
{
};

// A check box takes a click on its mark or its text only, not on the space beside them.
void clickBox(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

QString shot(QWidget *widget, const QString &name)
{
    return lumoratest::saveScreenshotAtRatio(widget, name);
}

} // namespace

// Seven groups: three rows, column by column. A box steps unchecked, partly (the group's starting
// state), checked; a read-only grid's boxes are disabled.
TEST_F(SettingsPanels, GridOfGroups)
{
    FixedTreeController controller(7);
    CSettingsGridWidget grid(nullptr, &controller);
    ASSERT_EQ(grid.checkBoxes().size(), 7);
    const std::pair<int, int> cells[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(cellOf(gridOf(&grid), grid.checkBoxes().at(i)), cells[i]) << i;
    EXPECT_EQ(grid.checkBoxes().at(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(grid.checkBoxes().at(0)->text(), QStringLiteral("Group 1"));

    grid.resize(420, 90);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QCheckBox *second = grid.checkBoxes().at(1);
    CSettingsItem *group = controller.getRootItem()->child(1);
    // Nothing of group 2 starts checked, so partly checked takes everything.
    const Qt::CheckState steps[] = {Qt::Checked, Qt::Unchecked, Qt::Checked};
    for (const Qt::CheckState expected : steps) {
        clickBox(second);
        EXPECT_EQ(group->isEnabled(), expected);
        EXPECT_EQ(second->checkState(), expected);
    }
    QCheckBox *first = grid.checkBoxes().at(0);
    CSettingsItem *firstGroup = controller.getRootItem()->child(0);
    clickBox(first);
    EXPECT_EQ(firstGroup->isEnabled(), Qt::Checked);
    clickBox(first);
    EXPECT_EQ(firstGroup->isEnabled(), Qt::Unchecked);
    clickBox(first);
    EXPECT_EQ(firstGroup->isEnabled(), Qt::PartiallyChecked);
    EXPECT_TRUE(firstGroup->child(0)->settingsInfo()->isEnabled());
    EXPECT_FALSE(firstGroup->child(1)->settingsInfo()->isEnabled());
    EXPECT_FALSE(shot(&grid, QStringLiteral("SettingsGridWidget")).isEmpty());

    grid.isReadOnly(true);
    clickBox(first);
    EXPECT_EQ(firstGroup->isEnabled(), Qt::PartiallyChecked);
}

// The tree's mark steps unchecked, partly, checked, unchecked; a click on the text does nothing.
TEST_F(SettingsPanels, TreeMarkStepsOnlyOnTheMark)
{
    CSettingsTreeController controller;
    auto settings = mainOnly({{"fillamount", 10.0}});
    show(controller, settings.get(), nullptr);
    CSettingsTreeWidget tree(nullptr, &controller);
    tree.resize(460, 360);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QTreeView *view = tree.treeView();
    CSettingsItem *crop = findGroup(controller.getRootItem(), QObject::tr("Crop"));
    ASSERT_NE(crop, nullptr);
    const QModelIndex index = tree.model()->createModelIndex(crop);
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    ASSERT_FALSE(rect.isEmpty());
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int indicator = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
    const QPoint onMark(rect.left() + margin + indicator / 2, rect.center().y());
    const QPoint onText(rect.left() + margin + indicator + 40, rect.center().y());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onText);
    EXPECT_EQ(crop->isEnabled(), Qt::Unchecked);
    // Nothing in Crop starts checked: partly checked takes all of it, then off, then all again.
    const Qt::CheckState steps[] = {Qt::Checked, Qt::Unchecked, Qt::Checked};
    for (const Qt::CheckState expected : steps) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onMark);
        EXPECT_EQ(crop->isEnabled(), expected);
    }
    CSettingsItem *exposure = findSetting(controller.getRootItem(), QStringLiteral("fillamount"))->parent();
    view->expand(tree.model()->createModelIndex(exposure));
    EXPECT_FALSE(shot(&tree, QStringLiteral("SettingsTreeWidget")).isEmpty());
}

// Seven rows: three rows of boxes column by column; four: two rows; none: no boxes. Exclusive
// mode shows only a checked entry as checked and a click leaves one; rows of the map past the
// boxes are skipped.
TEST_F(SettingsPanels, LayerBoxes)
{
    FixedTreeController controller(1);
    CSettingsLayersWidget panel(nullptr, &controller);
    EXPECT_TRUE(panel.isHidden());
    EXPECT_TRUE(panel.checkBoxes().isEmpty());

    const struct
    {
        int names;
        QList<std::pair<int, int>> cells;
    } layouts[] = {
            {7, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}}},
            {3, {{0, 0}, {0, 1}, {0, 2}}},
            {4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
            {0, {}},
    };
    for (const auto &l : layouts) {
        SCOPED_TRACE(l.names);
        controller.m_names.clear();
        for (int i = 0; i < l.names; ++i)
            controller.m_names << QStringLiteral("Layer %1").arg(i + 1);
        controller.setupLayerPosCheckStateMap();
        panel.doShowLayers(true);
        ASSERT_EQ(panel.checkBoxes().size(), l.names);
        for (int i = 0; i < l.names; ++i)
            EXPECT_EQ(cellOf(gridOf(&panel), panel.checkBoxes().at(i)), l.cells.at(i)) << i;
    }

    // Non-exclusive: a click changes its own row only; the same count keeps the boxes.
    controller.m_names = {QStringLiteral("Sky"), QStringLiteral("Face"), QStringLiteral("Trees")};
    controller.setupLayerPosCheckStateMap();
    const QList<QCheckBox *> boxes = panel.checkBoxes();
    panel.resize(400, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    clickBox(panel.checkBoxes().at(1));
    const QMap<int, Qt::CheckState> one{{0, Qt::Unchecked}, {1, Qt::Checked}, {2, Qt::Unchecked}};
    EXPECT_EQ(controller.layerPosToCheckStateMap(), one);
    controller.layerPosToCheckStateMap()[2] = Qt::Checked;
    panel.dataChanged(nullptr, nullptr);
    EXPECT_EQ(panel.checkBoxes(), boxes);
    EXPECT_EQ(boxes.at(2)->checkState(), Qt::Checked);
    EXPECT_FALSE(shot(&panel, QStringLiteral("SettingsLayersWidget")).isEmpty());

    // Exclusive, as for copy sets.
    CSettingsLayersWidget copySet(nullptr, &controller);
    controller.m_names = {QStringLiteral("Heal/Clone"), QStringLiteral("All"), QStringLiteral("Current"), QStringLiteral("None")};
    controller.setupLayerPosCheckStateMap();
    controller.layerPosToCheckStateMap()[0] = Qt::PartiallyChecked;
    controller.layerPosToCheckStateMap()[3] = Qt::Checked;
    copySet.areCheckBoxesExclusive(true);
    copySet.doShowLayers(true);
    copySet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&copySet));
    EXPECT_FALSE(copySet.checkBoxes().at(0)->isChecked());
    EXPECT_TRUE(copySet.checkBoxes().at(3)->isChecked());
    clickBox(copySet.checkBoxes().at(2));
    const QMap<int, Qt::CheckState> current{{0, Qt::Unchecked}, {1, Qt::Unchecked}, {2, Qt::Checked}, {3, Qt::Unchecked}};
    EXPECT_EQ(controller.layerPosToCheckStateMap(), current);
    EXPECT_FALSE(copySet.checkBoxes().at(3)->isChecked());

    // The list grew before the map was set up again: the rows past the boxes are left out.
    controller.layerPosToCheckStateMap()[7] = Qt::Checked;
    copySet.dataChanged(nullptr, nullptr);
    copySet.checkBoxClicked(7);
    EXPECT_EQ(copySet.checkBoxes().size(), 4);
}
