// The plain presets tree as the dialogs place it: it answers the preset of its current row, its
// controller's reload reaches its model, and its presets can be chosen but not edited.

#include "SimplePresetsView.h"

#include "CPresetsController.h"
#include "CPresetsDataModel.h"
#include "CPresetsItem.h"
#include "PresetsTestSupport.h"

#include <memory>

namespace {

using SimplePresetsViewTest = presetstest::PresetsHomeTest;

TEST_F(SimplePresetsViewTest, AnswersItsCurrentPresetAndFollowsReloads)
{
    makeFolder(QStringLiteral("A"));
    makeFile(QStringLiteral("A/a.xmp"), "a");
    makeFile(QStringLiteral("x.xmp"), "x");
    SimplePresetsView view;
    auto *model = new CPresetsDataModel(new CPresetsController(&view), &view);
    view.setModel(model);
    EXPECT_EQ(view.dataModel(), model);
    EXPECT_EQ(view.selectedItem(), nullptr);
    EXPECT_FALSE(view.inManageMode());

    const QModelIndex x = model->createModelIndex(model->controller()->findRelative(QStringLiteral("Presets/x")));
    view.setCurrentIndex(x);
    ASSERT_NE(view.selectedItem(), nullptr);
    EXPECT_EQ(view.selectedItem()->displayName(), QStringLiteral("x"));
    // Outside manage mode a preset is chosen, never renamed.
    EXPECT_FALSE(model->flags(x) & Qt::ItemIsEditable);

    // A file added meanwhile shows after the controller's reload.
    makeFile(QStringLiteral("y.xmp"), "y");
    model->controller()->reloadPresets();
    EXPECT_NE(model->controller()->findRelative(QStringLiteral("Presets/y")), nullptr);
    EXPECT_EQ(model->rowCount(), 3);
}

} // namespace
