// The circle panel: what it shows, size and feather stored on release with the radii as defaults
// of new circles, typed values held to the sliders' ends, and no blending for clone circles.

#include "ContextViewTestSupport.h"

#include "CircleContextView.h"
#include "Globals.h"

#include <QComboBox>
#include <QLabel>
#include <QSettings>

namespace {

using namespace contextviewtest;

// Works the circle panel as a user would, by slider drags, typed text and the blend box, and
// compares the live circle, the stored defaults and the number of commands. SetUp() shows a circle
// with radii 50 and 70, so a test starts from a size of 100 and a feather of 20. Tests that need
// another start replace the layers with hotWith() and then update the panel, in that order, since
// the panel is given the live region.
class CircleContextViewTest : public ContextViewTest
{
protected:
    void SetUp() override
    {
        ContextViewTest::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be checked here before the fixture is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        hotWith({circleOf(0, 0, 50, 70)});
        panel.update(liveRegion());
        size = control<QSlider>(&panel, "sldrSize");
        feather = control<QSlider>(&panel, "sldrFeather");
    }
    std::pair<int, int> radii() const
    {
        // The cast result is used unchecked: call this only while a circle is in the default
        // place.
        auto *circle = live<CircularSettingsRegion>();
        return {circle->radius1(), circle->radius2()};
    }
    static int stored(const QString &key) { return globals->appSettings()->value(key, -1).toInt(); }

    CircleContextView panel;
    // Both sliders belong to the panel and are only borrowed here.
    QSlider *size = nullptr;
    QSlider *feather = nullptr;
};

TEST_F(CircleContextViewTest, ShowsTheDiameterAndTheFeather)
{
    // The size is twice the inner radius, 2 * 50, and the feather is the distance between the
    // radii, 70 - 50.
    EXPECT_EQ(size->value(), 100);
    EXPECT_EQ(control<QLineEdit>(&panel, "txtSize")->text(), QStringLiteral("100"));
    EXPECT_EQ(feather->value(), 20);
    EXPECT_EQ(control<QLineEdit>(&panel, "txtFeather")->text(), QStringLiteral("20"));
    EXPECT_EQ(commands(), 0);
}

TEST_F(CircleContextViewTest, AReleasedSliderStoresTheRadiiAndTheirDefaults)
{
    const QString group = QStringLiteral("regions/") + QLatin1String(live<CircularSettingsRegion>()->regionText());
    // The drag itself stores nothing; the field follows it.
    dragTo(size, 60, false);
    EXPECT_EQ(control<QLineEdit>(&panel, "txtSize")->text(), QStringLiteral("60"));
    EXPECT_EQ(commands(), 0);
    // Letting go of the slider is what commits the drag.
    size->setSliderDown(false);
    ASSERT_EQ(commands(), 1);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Resize Circle"));
    // A size of 60 gives an inner radius of 30; the feather of 20 is kept, so the outer radius
    // follows to 50.
    EXPECT_EQ(radii(), std::make_pair(30, 50));
    EXPECT_EQ(stored(group + QStringLiteral("/rad1")), 30);
    EXPECT_EQ(stored(group + QStringLiteral("/rad2")), 50);

    // Starts again from 50/70, so that a feather of 10 gives 50 + 10 = 60 and only the outer
    // radius moves.
    hotWith({circleOf(0, 0, 50, 70)});
    panel.update(liveRegion());
    dragTo(feather, 10);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Resize Feather"));
    EXPECT_EQ(radii(), std::make_pair(50, 60));
    EXPECT_EQ(stored(group + QStringLiteral("/rad2")), 60);
}

TEST_F(CircleContextViewTest, TypedValuesStopAtTheSlidersEnds)
{
    // The size slider runs from 5 to 1000 (inner radii 2 to 500), the feather's from 2 to 400;
    // text that is no number is refused and changes nothing.
    const struct {
        const char *field;
        const char *typed;
        std::pair<int, int> radii;
        int changes;
    } cases[] = {
            {"txtSize", "1500", {500, 520}, 1},
            {"txtSize", "3", {2, 22}, 1},
            {"txtSize", "-500", {2, 22}, 1},
            {"txtSize", "0", {2, 22}, 1},
            {"txtSize", "abc", {50, 70}, 0},
            {"txtFeather", "900", {50, 450}, 1},
            {"txtFeather", "30", {50, 80}, 1},
            {"txtFeather", "-40", {50, 52}, 1},
            {"txtFeather", "2000000000", {50, 450}, 1},
            {"txtFeather", "x1", {50, 70}, 0},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(std::string(row.field) + " " + row.typed);
        hotWith({circleOf(0, 0, 50, 70)});
        panel.update(liveRegion());
        const int before = commands();
        typeInto(control<QLineEdit>(&panel, row.field), QString::fromLatin1(row.typed));
        // One typed value is one change.
        EXPECT_EQ(commands(), before + row.changes);
        EXPECT_EQ(radii(), row.radii);
    }
}

TEST_F(CircleContextViewTest, AnEditWhoseRegionWentOrChangedKindDoesNothing)
{
    // The replacement is a function so that each row builds its own layer record when it runs.
    const struct {
        const char *what;
        std::function<SettingsLayer *()> replacement;
    } cases[] = {
            {"gone", [] { return layerRecord(1, 1); }},
            {"now a brush", [] {
                 SettingsLayer *layer = layerRecord(1, 1);
                 layer->addRegion(brush(7, 0));
                 return layer;
             }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        hotWith({circleOf(0, 0, 50, 70)});
        panel.update(liveRegion());
        // The layer's regions replaced by the record's: the circle's place is empty or a brush's.
        Settings *change = changeOf({row.replacement()}, 1);
        change->layerByID(1)->addDeleteRegion(0);
        apply(change);
        // Confirms the setup: without this, a circle still in place would make the edits below
        // legitimate.
        ASSERT_EQ(live<CircularSettingsRegion>(), nullptr);
        // The panel is deliberately not updated after the replacement, so its controls still refer
        // to the old circle. A slider release, a typed value and a blend choice each have to
        // notice that on their own.
        dragTo(size, 30);
        typeInto(control<QLineEdit>(&panel, "txtFeather"), QStringLiteral("12"));
        control<QComboBox>(&panel, "comboBlend")->setCurrentIndex(1);
        EXPECT_EQ(commands(), 0);
    }
}

TEST_F(CircleContextViewTest, CloneCirclesShowNoBlending)
{
    auto *label = control<QLabel>(&panel, "lblBlend");
    auto *combo = control<QComboBox>(&panel, "comboBlend");
    // isVisible() is true only when the parents are shown too, so without this the checks for the
    // plain circle would fail.
    panel.show();
    hotWith({circleCloneOf(0, 0, 40, 60, ICloneRegion::eDefaultComposition), circleOf(1, 1, 10, 20)});
    // Returning to position 0 checks that the blend controls are hidden again after having been
    // shown, not just hidden at the start.
    for (int position : {0, 1, 0}) {
        panel.update(liveRegion(position));
        EXPECT_EQ(label->isVisible(), position == 1);
        EXPECT_EQ(combo->isVisible(), position == 1);
    }
    // The loop ended on the clone circle, so the plain one has to be shown again before its blend
    // mode can be changed.
    panel.update(liveRegion(1));
    combo->setCurrentIndex(1);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Change Blending Mode"));
    EXPECT_EQ(live<CircularSettingsRegion>(1)->blendMode(), SettingsRegion::Subtractive);
    EXPECT_EQ(commands(), 1);
}

} // namespace

namespace {

using namespace contextviewtest;

using CircleContextViewDeathTest = ContextViewTest;

// A panel shown a region no layer holds, or shown anything without a manager, stops: both are
// broken invariants of the hosts.
TEST_F(CircleContextViewDeathTest, ARegionOutsideEveryLayerOrNoManagerIsAnInvariant)
{
    // The threadsafe style runs the test binary anew for each death check instead of continuing in
    // a bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    makeHot();
    CircleContextView panel;
    // No layer takes this region, so the test keeps ownership of it.
    std::unique_ptr<SettingsRegion> stray(circleOf(0, 0, 10, 20));
    EXPECT_DEATH(panel.update(stray.get()), "The Region must be contained within a Layer.");
    RegionItemServices::setRegionManager(nullptr);
    // The same stray region is used, yet the manager's message is expected: the manager has to be
    // checked before the layer is looked up.
    EXPECT_DEATH(panel.update(stray.get()), "If the Manager is NULL something has gone terribly wrong.");
}

} // namespace
