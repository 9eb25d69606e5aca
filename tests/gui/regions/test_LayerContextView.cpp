// The layer panel's opacity and what every context panel shares: no edit without a shown layer
// or region, the slider that stores only on release, the numbers shown, the main layer, and the
// forms' blending combos.

#include "ContextViewTestSupport.h"

#include "BrushContextView.h"
#include "CircleCloneContextView.h"
#include "CircleContextView.h"
#include "LayerContextView.h"
#include "OptionIds.h"
#include "ShapeCloneContextView.h"
#include "ShapeContextView.h"
#include "ui_BrushPopup.h"
#include "ui_CirclePopup.h"
#include "ui_ShapePopup.h"

#include <QDoubleSpinBox>

namespace {

using namespace contextviewtest;

class LayerContextViewTest : public ContextViewTest
{
protected:
    void SetUp() override
    {
        ContextViewTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from there, so it has to be
        // checked before the controls are looked up.
        if (IsSkipped() || HasFatalFailure())
            return;
        slider = control<QSlider>(&panel, "sldrOpacity");
        spin = control<QDoubleSpinBox>(&panel, "spinOpacity");
    }

    // The layer at position 1 with the opacity (none: the option is not in its list).
    void hotWithOpacity(std::optional<double> opacity)
    {
        makeHot();
        SettingsLayer *layer = layerRecord(1, 1);
        // Without a value the option is left out altogether, which is not the same as storing 1.0:
        // storedOpacity tells the two apart.
        if (opacity)
            layer->options()->setDouble(optionid::layerOpacity, 0, *opacity, false);
        apply(changeOf({layer}, 1));
    }
    // Gives -1 when the layer has no opacity option, a value outside the stored range of 0 to 1
    // and so not to be confused with an opacity of 0.
    double storedOpacity() const
    {
        bool found = false;
        const double value = liveLayer()->options()->getDouble(optionid::layerOpacity, 0, found);
        return found ? value : -1.0;
    }

    LayerContextView panel;
    QSlider *slider = nullptr;
    QDoubleSpinBox *spin = nullptr;
};

// The rows run in order on one panel, so each starts from what the row before has left in it.
TEST_F(LayerContextViewTest, AnEditWithoutAShownLayerPostsNothing)
{
    hotWithOpacity(0.8);
    const struct {
        const char *what;
        std::function<void()> show;
    } cases[] = {
            {"never updated", [] {}},
            {"updated with nothing", [&] { panel.update(nullptr); }},
            {"updated with a region", [&] {
                 // A layer is shown first, so the region that follows must make the panel let go
                 // of it and not merely leave an empty panel empty.
                 panel.update(liveLayer());
                 SettingsLayer *layer = layerRecord(1, 1);
                 layer->addRegion(circle(0, 0));
                 apply(changeOf({layer}, 1));
                 panel.update(liveRegion());
             }},
            {"its layer went", [&] {
                 hotWithOpacity(0.8);
                 panel.update(liveLayer());
                 Settings *change = changeOf({});
                 // The layer is removed while the panel still shows it, so the panel is left with
                 // a position that no longer has a layer.
                 change->addDeleteLayer(1);
                 apply(change);
             }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        row.show();
        // Counted after the row's setup, so that only the two edits below can change the number.
        const int before = commands();
        // Qt sends no change signal when the value stays the same, so a value that differs from
        // the present one is picked; otherwise the row would pass without any edit.
        slider->setValue(slider->value() == 300 ? 400 : 300);
        spin->setValue(spin->value() == 30.0 ? 40.0 : 30.0);
        EXPECT_EQ(commands(), before);
        // Only the row whose layer was removed keeps a position. There the edit has to be refused
        // because the layer is gone, not because none was shown.
        EXPECT_EQ(panel.layerPosition() == -1, std::string(row.what) != "its layer went");
    }
}

// Follows one slider drag in two halves, held and released, and then a spin box edit on top of it.
TEST_F(LayerContextViewTest, ADragMovesOnlyTheSpinBoxAndTheReleaseStores)
{
    hotWithOpacity(1.0);
    panel.update(liveLayer());
    // The last argument leaves the slider held down, so the state in the middle of a drag can be
    // checked.
    dragTo(slider, 455, false);
    EXPECT_DOUBLE_EQ(spin->value(), 45.5);
    EXPECT_EQ(commands(), 0);
    EXPECT_DOUBLE_EQ(storedOpacity(), 1.0);

    // Letting go is what stores the value: 455 per mille becomes 0.455.
    slider->setSliderDown(false);
    ASSERT_EQ(commands(), 1);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Layer Opacity"));
    EXPECT_DOUBLE_EQ(storedOpacity(), 0.455);

    // The spin box stores its percent, as an undo step of its own.
    panel.update(liveLayer());
    // The percent is divided by 100, so 37.5 is stored as 0.375, at once and without a release.
    spin->setValue(37.5);
    EXPECT_EQ(commands(), 2);
    EXPECT_EQ(lastCommandText(), QStringLiteral("Layer Opacity"));
    EXPECT_DOUBLE_EQ(storedOpacity(), 0.375);
    Commander::the()->undo();
    settle();
    // Back to 0.455 and not to 1.0: the undo took away only the spin box edit, so it was not
    // folded into the slider's step.
    EXPECT_DOUBLE_EQ(storedOpacity(), 0.455);
}

// The two controls shorten the same number differently: 0.4567 is cut to 456 on the slider but
// rounded to 45.7 in the spin box. A missing option shows as fully opaque, while a stored 0 must
// stay 0.
TEST_F(LayerContextViewTest, ShowsTheStoredOpacityPerMilleAndInPercent)
{
    const struct {
        std::optional<double> stored;
        int slider;
        double spin;
    } cases[] = {{0.4567, 456, 45.7}, {std::nullopt, 1000, 100.0}, {0.0, 0, 0.0}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.slider);
        hotWithOpacity(row.stored);
        panel.update(liveLayer());
        EXPECT_EQ(slider->value(), row.slider);
        EXPECT_DOUBLE_EQ(spin->value(), row.spin);
    }
    // Filling the controls from the layer changes their values too, and that must not be taken for
    // an edit by the user.
    EXPECT_EQ(commands(), 0);
}

// The panel does take the main layer as shown, at position 0, so it is not the lack of a layer
// that stops the edits here. Both controls are tried.
TEST_F(LayerContextViewTest, TheMainLayerIsNeverChanged)
{
    hotWithOpacity(0.5);
    panel.update(liveLayer(0));
    EXPECT_EQ(panel.layerPosition(), 0);
    dragTo(slider, 200);
    spin->setValue(12.0);
    EXPECT_EQ(commands(), 0);
}

// setupUi already translates the form once, so the calls below are the second time. Texts that
// were added instead of set would then leave four items in a combo.
TEST(ContextForms, RetranslatingKeepsTwoBlendingItems)
{
    QWidget brushHost, circleHost, shapeHost;
    Ui_BrushPopup brushForm;
    Ui_CirclePopup circleForm;
    Ui_ShapePopup shapeForm;
    brushForm.setupUi(&brushHost);
    circleForm.setupUi(&circleHost);
    shapeForm.setupUi(&shapeHost);
    brushForm.retranslateUi(&brushHost);
    circleForm.retranslateUi(&circleHost);
    shapeForm.retranslateUi(&shapeHost);
    for (QComboBox *combo : {brushForm.comboBlend, circleForm.comboBlend, shapeForm.comboBlend}) {
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("Additive"));
        EXPECT_EQ(combo->itemText(1), QStringLiteral("Subtractive"));
    }
}

} // namespace

namespace {

// Each panel's controls as the keyboard visits them: in the order of its form, the embedded
// panel's before a clone panel's own.
TEST(ContextPanels, TabWalksEachFormInOrder)
{
    // The names are the controls' object names in the order Tab should reach them; for the clone
    // panels the list opens with the controls of the plain panel.
    const struct {
        std::function<QWidget *()> make;
        QStringList order;
    } cases[] = {
            {[] { return new LayerContextView; }, {"sldrOpacity", "spinOpacity"}},
            {[] { return new BrushContextView; },
             {"sldrSize", "txtSize", "sldrIntensity", "txtIntensity", "btnBrushAdd", "btnBrushErase", "chkStrokes",
              "clrBrush", "comboBlend"}},
            {[] { return new CircleContextView; }, {"sldrFeather", "txtFeather", "sldrSize", "txtSize", "comboBlend"}},
            {[] { return new ShapeContextView; }, {"sldrSize", "txtSize", "comboBlend"}},
            {[] { return new CircleCloneContextView; },
             {"sldrFeather", "txtFeather", "sldrSize", "txtSize", "comboBlend", "cmbCompMode", "btnSwapSource"}},
            {[] { return new ShapeCloneContextView; }, {"sldrSize", "txtSize", "comboBlend", "btnSwapSource"}},
    };
    for (const auto &row : cases) {
        std::unique_ptr<QWidget> panel(row.make());
        SCOPED_TRACE(panel->metaObject()->className());
        QStringList visited;
        QWidget *at = panel.get();
        // The focus chain is a ring, so the walk would go round for ever if a control were missing
        // from it. The limit of 60 steps ends it, and the shorter list then fails the comparison.
        for (int step = 0; step < 60 && visited.size() < row.order.size(); ++step) {
            at = at->nextInFocusChain();
            // Widgets that are not in the list are passed over, a name counts only the first time,
            // and a control that Tab cannot reach is left out and so shows up as missing.
            if (row.order.contains(at->objectName()) && !visited.contains(at->objectName()) &&
                (at->focusPolicy() & Qt::TabFocus))
                visited << at->objectName();
        }
        EXPECT_EQ(visited, row.order);
    }
}

} // namespace
