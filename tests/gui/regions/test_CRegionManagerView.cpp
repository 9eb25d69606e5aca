// The layer panel: which buttons are enabled and what is shown for each current layer, the tree
// selection as the manager's current layer and region, the hosted context panel kept within a
// kind and replaced across kinds, the cursor buttons and the tool bar, the tool after a new layer,
// the wider heal/clone button in other languages, the keyboard order, and screenshots.

#include "ContextViewTestSupport.h"

#include "BrushContextView.h"
#include "CIconButton.h"
#include "CRegionManagerView.h"
#include "CircleCloneContextView.h"
#include "CircleContextView.h"
#include "CursorMode.h"
#include "Globals.h"
#include "IconGroupButton.h"
#include "LayerContextView.h"
#include "MarletToolBar.h"
#include "Screenshot.h"
#include "ShapeContextView.h"

#include <QGroupBox>
#include <QTest>
#include <QLabel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using namespace contextviewtest;

class CRegionManagerViewTest : public ContextViewTest
{
protected:
    // The sink is set before the panel is built, so a tool asked for during construction would be
    // recorded too. A temporary mode is stored with a minus sign, which lets one list tell the two
    // sorts of request apart.
    void SetUp() override
    {
        ContextViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CursorMode::setSink([this](int mode, bool temporary) { requested << (temporary ? -mode : mode); }, [] {});
        panel = std::make_unique<CRegionManagerView>(nullptr, manager.get());
        panel->resize(300, 420);
    }
    void TearDown() override
    {
        // The panel holds a plain pointer to the manager, so it goes before the base class takes
        // its objects down. The sink captures this fixture and has to be cleared before the
        // fixture is gone.
        panel.reset();
        CursorMode::setSink({}, {});
        ContextViewTest::TearDown();
    }

    template <class Control>
    Control *part(const char *name)
    {
        return control<Control>(panel.get(), name);
    }
    // Gives the effective state: a button also counts as disabled when a widget around it is
    // disabled.
    bool enabled(const char *name) { return part<QWidget>(name)->isEnabled(); }
    CIconButton *cursorButton(int mode) const { return panel->cursorButtons()->button(mode); }
    QGroupBox *box() { return part<QGroupBox>("contextBox"); }

    // The hot version with the layers (taken) after the main layer, the one of that id current.
    void hotWithLayers(const QList<SettingsLayer *> &layers, int current)
    {
        // The hot version has to exist before layers can be applied to it. The current layer is
        // given by id, not by position.
        makeHot();
        apply(changeOf(layers, current));
    }

    std::unique_ptr<CRegionManagerView> panel;
    QList<int> requested;
};

// Goes from no hot version, through the main layer alone, to four kinds of current layer, and ends
// with a click on the invert button.
TEST_F(CRegionManagerViewTest, WhatIsEnabledAndShownForTheCurrentLayer)
{
    // Without a hot version nothing can be added, and nothing is shown.
    for (const char *button : {"btnDelete", "btnDuplicate", "btnInvert", "btnAddLayer", "btnHealClone"})
        EXPECT_FALSE(enabled(button)) << button;
    // The panel is never shown in this test, so isVisible() would be false for its children
    // whatever they were told. isHidden() gives the widget's own setting and works without a
    // window.
    EXPECT_TRUE(box()->isHidden());

    // Only the main layer: the help, and nothing to duplicate, delete or invert.
    makeHot();
    EXPECT_FALSE(part<QLabel>("lblHelp")->isHidden());
    EXPECT_TRUE(enabled("btnAddLayer"));
    EXPECT_TRUE(enabled("btnHealClone"));
    for (const char *button : {"btnDelete", "btnDuplicate", "btnInvert"})
        EXPECT_FALSE(enabled(button)) << button;
    EXPECT_EQ(panel->contextView(), nullptr);
    EXPECT_TRUE(box()->isHidden());

    // The last three columns are the expected states of the brush button, the invert button and
    // its check mark. The switched-off layer has its flag set and still expects an unchecked
    // button, so the check mark is not a plain copy of the flag.
    const struct {
        const char *what;
        int id;
        bool switchedOn;
        bool inverted;
        bool brush;
        bool invertEnabled;
        bool invertChecked;
    } cases[] = {
            {"heal/clone layer", Settings::kCloneLayerID, true, false, false, false, false},
            {"switched-off layer", 3, false, true, false, false, false},
            {"inverted layer", 4, true, true, true, true, true},
            {"plain layer", 5, true, false, true, true, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        SettingsLayer *layer = layerRecord(row.id, 1);
        layer->setEnabled(row.switchedOn);
        layer->options()->setBool(QStringLiteral("invertRegions"), 0, row.inverted);
        // The layer is handed over here, which is why its state and its option are set beforehand
        // and the checks below ask the manager and the panel instead.
        hotWithLayers({layer}, row.id);
        ASSERT_EQ(manager->currentLayer()->layerID(), row.id);
        EXPECT_EQ(cursorButton(MarletToolBar::eBrushRegion)->isEnabled(), row.brush);
        EXPECT_EQ(enabled("btnInvert"), row.invertEnabled);
        EXPECT_EQ(part<CIconButton>("btnInvert")->isChecked(), row.invertChecked);
        EXPECT_TRUE(enabled("btnDelete"));
        EXPECT_TRUE(part<QLabel>("lblHelp")->isHidden());
        EXPECT_NE(dynamic_cast<LayerContextView *>(panel->contextView()), nullptr);
        EXPECT_FALSE(box()->isHidden());
        EXPECT_EQ(box()->title(), QStringLiteral("Layer %1").arg(row.id));
    }
    // Inverting asks the manager, and the refresh shows the new state.
    part<CIconButton>("btnInvert")->click();
    // The last row left plain layer 5 current, not inverted, so the click turns the flag from off
    // to on. The single command counted below is this click, as building the layers leaves none.
    EXPECT_TRUE(part<CIconButton>("btnInvert")->isChecked());
    EXPECT_TRUE(liveLayer()->options()->getBool(QStringLiteral("invertRegions")));
    EXPECT_EQ(commands(), 1);
}

TEST_F(CRegionManagerViewTest, TheTreeSelectionIsTheManagersCurrentItem)
{
    SettingsLayer *sky = layerRecord(1, 1, QStringLiteral("Sky"));
    sky->addRegion(circle(0, 0));
    sky->addRegion(circle(5, 1));
    // Ground is made current although it is the second layer, so a tree that simply selected its
    // first row would fail.
    hotWithLayers({sky, layerRecord(2, 2, QStringLiteral("Ground"))}, 2);
    auto *tree = part<QTreeView>("treeView");
    QAbstractItemModel *model = tree->model();
    // The manager's current layer is the tree's selection.
    ASSERT_EQ(tree->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(tree->selectionModel()->selectedIndexes().first().data().toString(), QStringLiteral("Ground"));

    // The top rows are the layers by position with the main layer at row 0, and the regions are
    // their children. This is row 1 under row 1, the second circle of Sky, whose id 5 differs from
    // its row.
    const QModelIndex secondCircle = model->index(1, 0, model->index(1, 0));
    tree->selectionModel()->select(secondCircle, QItemSelectionModel::ClearAndSelect);
    ASSERT_NE(manager->currentRegion(), nullptr);
    EXPECT_EQ(manager->currentRegion()->regionID(), 5);
    EXPECT_EQ(manager->currentLayer()->layerID(), 1);
    EXPECT_NE(dynamic_cast<CircleContextView *>(panel->contextView()), nullptr);

    // The index is asked for anew because the selection before it refreshed the panel and reset
    // the model, and a reset makes earlier indexes invalid.
    tree->selectionModel()->select(model->index(2, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(manager->currentLayer()->layerID(), 2);
    // Choosing a layer's row also drops the region chosen before, and the layer panel replaces the
    // circle panel.
    EXPECT_EQ(manager->currentRegion(), nullptr);
    EXPECT_NE(dynamic_cast<LayerContextView *>(panel->contextView()), nullptr);

    // A click on a row, as the user makes it, selects through the view: the model is reset by the
    // refresh that follows while the view still handles the press.
    panel->show();
    const QModelIndex firstCircle = model->index(0, 0, model->index(1, 0));
    const QRect row = tree->visualRect(firstCircle);
    // A row hidden under a collapsed parent has an empty rectangle, and a click at its centre
    // would land somewhere else. The layer therefore has to be expanded still after the resets
    // above.
    ASSERT_FALSE(row.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_NE(manager->currentRegion(), nullptr);
    EXPECT_EQ(manager->currentRegion()->regionID(), 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(model->index(2, 0)).center());
    EXPECT_EQ(manager->currentLayer()->layerID(), 2);
    EXPECT_EQ(manager->currentRegion(), nullptr);

    // Deleting the selected layer asks the manager.
    part<CIconButton>("btnDelete")->click();
    // The main layer and Sky are left. The second check reads the settings themselves, so the row
    // has not merely vanished from the tree.
    EXPECT_EQ(manager->layerCount(), 2);
    EXPECT_EQ(settings->settings()->layerByID(2), nullptr);
}

TEST_F(CRegionManagerViewTest, TheContextPanelStaysWithinAKindAndIsReplacedAcrossKinds)
{
    hotWith({brush(0, 0), brush(1, 1), circleOf(2, 2, 30, 50)});
    // A QPointer turns null when its widget is deleted, so it can both prove that the panel was
    // kept and, further down, that it was destroyed.
    QPointer<QWidget> first = panel->contextView();
    ASSERT_NE(dynamic_cast<BrushContextView *>(first.data()), nullptr);
    EXPECT_EQ(dynamic_cast<ContextViewBase *>(first.data())->regionPosition(), 0);

    manager->setCurrentRegion(liveRegion(1));
    // From one brush to another the very same widget stays and only moves on to region position 1.
    // Building a new one would also pass a check of the type, hence the comparison of pointers.
    EXPECT_EQ(panel->contextView(), first.data());
    EXPECT_EQ(dynamic_cast<ContextViewBase *>(first.data())->regionPosition(), 1);

    manager->setCurrentRegion(liveRegion(2));
    auto *circlePanel = dynamic_cast<CircleContextView *>(panel->contextView());
    ASSERT_NE(circlePanel, nullptr);
    // The new panel has already been filled from the circle when setCurrentRegion returns, with no
    // event loop run in between.
    EXPECT_EQ(control<QSlider>(circlePanel, "sldrSize")->value(), 60);
    // The old panel is deleted by deleteLater(), which waits for an event loop that does not run
    // here. Sending the deferred deletions by hand lets the two checks below see the final state:
    // the brush panel is gone and the box holds one panel, not two.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(box()->layout()->count(), 1);
}

TEST_F(CRegionManagerViewTest, TheCursorButtonsFollowTheToolBar)
{
    QWidget host;
    auto *bar = new MarletToolBar(&host);
    // This form of connect resolves the signal and slot by their text at run time. A renamed slot
    // still compiles and shows up only as a warning and failing steps below.
    QObject::connect(bar, SIGNAL(cursorModeChanged(int)), panel.get(), SLOT(changeCursorMode(int)));
    const struct {
        int mode;
        // The mode whose button should be checked, or -1 for none. Crop and straighten have no
        // button in the panel, so they must clear the check mark left by the step before them, and
        // the steps after them must set one again.
        int checked;
    } steps[] = {{MarletToolBar::ePolygonRegion, MarletToolBar::ePolygonRegion},
                 {MarletToolBar::eCrop, -1},
                 {MarletToolBar::ePan, MarletToolBar::ePan},
                 {MarletToolBar::eStraighten, -1},
                 {MarletToolBar::eBrushRegion, MarletToolBar::eBrushRegion}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.mode);
        bar->setCursorMode(step.mode);
        CIconButton *checked = panel->cursorButtons()->checkedButton();
        EXPECT_EQ(checked, step.checked < 0 ? nullptr : cursorButton(step.checked));
    }
    EXPECT_EQ(panel->lastRegionMode(), MarletToolBar::eBrushRegion);
}

TEST_F(CRegionManagerViewTest, ANewLayerStartsInTheRegionToolChosenLast)
{
    makeHot();
    part<QToolButton>("btnAddLayer")->click();
    // No region tool has been chosen in this panel yet, so the new layer asks for the circle tool.
    // The mode is positive in the list, which means that the request was not a temporary one.
    EXPECT_EQ(requested, QList<int>{MarletToolBar::eCircleRegion});
    EXPECT_EQ(manager->layerCount(), 2);
    EXPECT_EQ(manager->currentLayer()->layerID(), 1);

    requested.clear();
    cursorButton(MarletToolBar::ePolygonRegion)->click();
    // Pan is the last tool clicked but not a region tool, so it must not replace the polygon that
    // the panel remembers. The list below holds the two clicks and then the polygon asked for by
    // the new layer.
    cursorButton(MarletToolBar::ePan)->click();
    part<QToolButton>("btnHealClone")->click();
    EXPECT_EQ(requested, (QList<int>{MarletToolBar::ePolygonRegion, MarletToolBar::ePan, MarletToolBar::ePolygonRegion}));
    EXPECT_EQ(manager->currentLayer()->layerID(), Settings::kCloneLayerID);
    // A second heal/clone layer is not possible, so the button goes off as soon as there is one.
    EXPECT_FALSE(enabled("btnHealClone"));
}

TEST_F(CRegionManagerViewTest, TheHealCloneButtonIsWiderInOtherLanguages)
{
    makeHot();
    globals->setLanguage(1, true);
    panel->updateControls();
    // The language is shared by the whole program and is put back before the checks, so that later
    // tests are not affected. The button keeps its width, as the panel is not updated again.
    globals->setLanguage(0, true);
    EXPECT_EQ(part<QToolButton>("btnHealClone")->width(), 100);
    // A layout could squeeze a button that was merely resized, so the minimum has to be 100 as
    // well.
    EXPECT_EQ(part<QToolButton>("btnHealClone")->minimumWidth(), 100);
}

TEST_F(CRegionManagerViewTest, TabWalksTheButtonsTheToolsAndTheTree)
{
    // A current circle brings its context panel into the box, and the controls of that panel form
    // the end of the expected order.
    hotWith({circleOf(0, 0, 30, 50)});
    panel->show();
    const QList<QWidget *> expected{part<QWidget>("btnAddLayer"), part<QWidget>("btnHealClone"),
                                    part<QWidget>("btnDuplicate"), part<QWidget>("btnInvert"),
                                    part<QWidget>("btnDelete"), cursorButton(MarletToolBar::ePan),
                                    part<QWidget>("treeView"), control<QWidget>(panel->contextView(), "sldrFeather"),
                                    control<QWidget>(panel->contextView(), "txtFeather"),
                                    control<QWidget>(panel->contextView(), "sldrSize"),
                                    control<QWidget>(panel->contextView(), "txtSize"),
                                    control<QWidget>(panel->contextView(), "comboBlend")};
    QList<QWidget *> order;
    QWidget *at = expected.first();
    // The focus chain is a ring that also runs through labels, frames and inner widgets, so
    // widgets that are not expected or do not take Tab are passed over. The limit of 80 steps ends
    // the walk when an expected control is never reached, and the shorter list then fails the
    // comparison.
    for (int step = 0; step < 80 && order.size() < expected.size(); ++step, at = at->nextInFocusChain())
        if (expected.contains(at) && !order.contains(at) && at->focusPolicy() & Qt::TabFocus)
            order << at;
    EXPECT_EQ(order, expected);
}

// The panel with two layers and each kind's context panel, kept for a person to look at.
TEST_F(CRegionManagerViewTest, Screenshots)
{
    SettingsLayer *sky = layerRecord(1, 1, QStringLiteral("Sky"));
    sky->addRegion(brush(0, 0));
    sky->addRegion(circleOf(1, 1, 40, 70));
    sky->addRegion(polygon(2, 2));
    // The four regions stand at positions 0 to 3 in the same order as the names below, which are
    // looked up by position. A region added here needs its name there and a higher loop limit.
    sky->addRegion(circleCloneOf(3, 3, 30, 50, ICloneRegion::eDefaultComposition));
    hotWithLayers({sky, layerRecord(2, 2, QStringLiteral("Ground"))}, 1);
    panel->show();
    // Any ratio above 1 gets the suffix, so pictures from a dense screen do not overwrite those
    // from an ordinary one.
    const QString ratio = panel->devicePixelRatioF() > 1.0 ? QStringLiteral("@2x") : QString();
    const char *names[] = {"brush", "circle", "shape", "clone"};
    for (int position = 0; position < 4; ++position) {
        manager->setCurrentRegion(liveRegion(position));
        panel->resize(300, 470);
        // What is checked is that a picture was saved, since an empty result means none was. The
        // image itself is not compared with anything.
        EXPECT_FALSE(lumoratest::saveScreenshot(panel.get(), QStringLiteral("RegionManagerView-") +
                                                                     QLatin1String(names[position]) + ratio)
                             .isEmpty());
    }
}

} // namespace
