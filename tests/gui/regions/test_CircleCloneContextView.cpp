// The clone and heal circle panel: heal fits the circle into its limits and narrows the sliders,
// the mode becomes the default of new clone circles, swapping is undoable and refused in heal
// mode, and the panel does nothing for another kind.

#include "ContextViewTestSupport.h"

#include "CircleCloneContextView.h"
#include "CircleContextView.h"
#include "Globals.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>

namespace {

using namespace contextviewtest;

// Drives a clone circle panel with real widget events and checks the live region, the stored
// default mode and the undo stack. Each test puts circles in place with show() or hotWith(), which
// also hands the live region to the panel, then works the mode box, the swap button or the
// embedded circle panel and reads the outcome back through liveClone(). The panel is one object
// for the whole test, so each later fill has to replace the limits and values the earlier one
// left.
class CircleCloneContextViewTest : public ContextViewTest
{
protected:
    void show(int inner, int outer, ICloneRegion::eCompositionMode mode)
    {
        hotWith({circleCloneOf(0, 0, inner, outer, mode)});
        panel.update(liveRegion());
    }
    CircularCloneRegion *liveClone() const { return live<CircularCloneRegion>(); }
    QComboBox *mode() { return control<QComboBox>(&panel, "cmbCompMode"); }
    QPushButton *swap() { return control<QPushButton>(&panel, "btnSwapSource"); }
    static int storedMode()
    {
        // The fallback of -1 tells a missing key from a stored 0, which is the index of the clone
        // mode.
        return globals->appSettings()->value(QStringLiteral("regions/CircleClone/compositionMode"), -1).toInt();
    }

    CircleCloneContextView panel;
};

TEST_F(CircleCloneContextViewTest, HealFitsTheCircleIntoItsLimits)
{
    // Heal caps the inner radius at 50 and the feather, outer minus inner, at 75. 80/200 has a
    // feather of 120, so it becomes 50 and 50 + 75 = 125; 30/200 keeps its inner radius and ends
    // at 30 + 75 = 105. The last two rows, one exactly on the limits, stay unchanged.
    const struct {
        int inner, outer;
        int healedInner, healedOuter;
    } cases[] = {{80, 200, 50, 125}, {30, 200, 30, 105}, {50, 125, 50, 125}, {20, 40, 20, 40}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.inner * 1000 + row.outer);
        show(row.inner, row.outer, ICloneRegion::eDefaultComposition);
        // Cleared for each row, so that the value read at the end must come from this row's change
        // and not from the row before.
        globals->appSettings()->remove(QStringLiteral("regions/CircleClone/compositionMode"));
        const int before = commands();
        mode()->setCurrentIndex(1);
        EXPECT_EQ(commands(), before + 1);
        EXPECT_EQ(lastCommandText(), QStringLiteral("Change mode to Heal "));
        EXPECT_EQ(liveClone()->compositionMode(), ICloneRegion::eHeal);
        EXPECT_EQ(liveClone()->radius1(), row.healedInner);
        EXPECT_EQ(liveClone()->radius2(), row.healedOuter);
        EXPECT_EQ(storedMode(), 1);
    }

    // Back to clone: only the mode changes.
    show(50, 125, ICloneRegion::eHeal);
    mode()->setCurrentIndex(0);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Change mode to Clone "));
    EXPECT_EQ(liveClone()->compositionMode(), ICloneRegion::eDefaultComposition);
    EXPECT_EQ(liveClone()->radius1(), 50);
    EXPECT_EQ(liveClone()->radius2(), 125);
    EXPECT_EQ(storedMode(), 0);
}

TEST_F(CircleCloneContextViewTest, TheModeSetsTheSliderEndsAndTheSwapButton)
{
    CircleContextView *circle = panel.circleContext();
    auto *size = control<QSlider>(circle, "sldrSize");
    auto *feather = control<QSlider>(circle, "sldrFeather");
    // The size slider counts diameters, so heal's end of 100 is the inner radius limit of 50. The
    // 40/60 circle used here fits both modes, and its size must read 80 in each.
    const struct {
        ICloneRegion::eCompositionMode mode;
        int sizeEnd, featherEnd;
        bool swaps;
    } cases[] = {{ICloneRegion::eHeal, 100, 75, false}, {ICloneRegion::eDefaultComposition, 1000, 400, true}};
    for (const auto &row : cases) {
        SCOPED_TRACE(int(row.mode));
        show(40, 60, row.mode);
        EXPECT_EQ(mode()->currentIndex(), int(row.mode));
        EXPECT_EQ(size->maximum(), row.sizeEnd);
        EXPECT_EQ(feather->maximum(), row.featherEnd);
        EXPECT_EQ(swap()->isEnabled(), row.swaps);
        // The embedded circle panel shows the circle, and the filling posted nothing.
        EXPECT_EQ(size->value(), 80);
        EXPECT_EQ(commands(), 0);
    }
    // A typed size stops at the heal end.
    show(40, 60, ICloneRegion::eHeal);
    // 300 would give an inner radius of 150; held to 100 it gives 50.
    typeInto(control<QLineEdit>(circle, "txtSize"), QStringLiteral("300"));
    EXPECT_EQ(liveClone()->radius1(), 50);
}

TEST_F(CircleCloneContextViewTest, SwappingTwiceComesBackInTwoUndoSteps)
{
    show(40, 60, ICloneRegion::eDefaultComposition);
    const QPoint place = liveClone()->point();
    const QPoint offset = liveClone()->offset();
    swap()->click();
    EXPECT_EQ(lastCommandText(), QStringLiteral("Swap clone source with destination."));
    // A swap moves the circle to its source and turns the offset round, so a second one gives
    // (place + offset) - offset, the starting place.
    EXPECT_EQ(liveClone()->point(), place + offset);
    EXPECT_EQ(liveClone()->offset(), -offset);
    const QString swapped = packet();
    panel.update(liveRegion());
    swap()->click();
    EXPECT_EQ(liveClone()->point(), place);
    EXPECT_EQ(liveClone()->offset(), offset);
    EXPECT_EQ(commands(), 2);
    // Undoing the second swap must give the state after the first, not the original one, which
    // proves that the two steps were not folded together.
    expectUndoGives(swapped);

    // A heal circle has no source to swap.
    show(40, 60, ICloneRegion::eHeal);
    const int before = commands();
    // A disabled button ignores click(), so it is enabled by force here to reach the panel's own
    // refusal.
    swap()->setEnabled(true);
    swap()->click();
    EXPECT_EQ(commands(), before);
}

TEST_F(CircleCloneContextViewTest, AnotherKindLeavesThePanelsAsTheyWere)
{
    hotWith({circleCloneOf(0, 0, 40, 60, ICloneRegion::eDefaultComposition), circleOf(1, 1, 10, 30)});
    // The clone circle is shown first so that there is something to keep: the size must stay at
    // its 80 and not become 20, the diameter of the plain circle shown next.
    panel.update(liveRegion(0));
    panel.update(liveRegion(1));
    EXPECT_EQ(panel.layerPosition(), -1);
    EXPECT_EQ(control<QSlider>(panel.circleContext(), "sldrSize")->value(), 80);
    mode()->setCurrentIndex(1);
    swap()->click();
    EXPECT_EQ(commands(), 0);
}

} // namespace
