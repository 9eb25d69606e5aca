// The clone and heal shape panel: the swap is one undoable change of a clone shape and nothing
// for a heal shape or another kind; the embedded shape panel shows the feather.

#include "ContextViewTestSupport.h"

#include "ShapeCloneContextView.h"
#include "ShapeContextView.h"

#include <QPushButton>

namespace {

using namespace contextviewtest;

using ShapeCloneContextViewTest = ContextViewTest;

TEST_F(ShapeCloneContextViewTest, SwapsACloneShapeButNotAHealShape)
{
    SettingsRegion *heal = polygonClone(1, 1);
    dynamic_cast<ICloneRegion *>(heal)->setCompositionMode(ICloneRegion::eHeal);
    hotWith({polygonClone(0, 0), heal, polygon(2, 2)});
    ShapeCloneContextView panel;
    auto *swap = control<QPushButton>(&panel, "btnSwapSource");

    panel.update(liveRegion(0));
    EXPECT_EQ(control<QSlider>(panel.shapeContext(), "sldrSize")->value(), live<CShapeRegion>(0)->getFeatherRadius());
    const QPoint place = live<CShapeRegion>(0)->getPos();
    const QPoint offset = live<PolygonCloneRegion>(0)->offset();
    swap->click();
    ASSERT_EQ(commands(), 1);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Swap clone source with destination."));
    EXPECT_EQ(live<CShapeRegion>(0)->getPos(), place + offset);
    EXPECT_EQ(live<PolygonCloneRegion>(0)->offset(), -offset);

    // The button stays enabled in heal mode, but a heal shape is not swapped; nor is a plain one.
    for (int position : {1, 2}) {
        SCOPED_TRACE(position);
        panel.update(liveRegion(position));
        EXPECT_TRUE(swap->isEnabled());
        swap->click();
        EXPECT_EQ(commands(), 1);
    }
}

} // namespace
