// The cursor-mode tool bar over the main window's real action table: its buttons, the mode stack
// with its crop and straighten switches, the base layer of the hot version, the zoom display and
// the mode it gives the tools below; with a screenshot in a region mode.

#include "TopToolBarTestSupport.h"

#include "CursorMode.h"
#include "MainWindowFixture.h"
#include "MarletToolBar.h"
#include "Screenshot.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "OptionList.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using W = MarletMainWindow;

namespace {

// The crop tool's widget as the bar sees it: it records what the bar asks of it.
class CropWidgetDouble : public QWidget
{
    Q_OBJECT

public:
    QStringList calls;

public slots:
    // This class is local to the test, so the bar can reach these slots only by name through the
    // meta-object. Their names and signatures are therefore part of the contract, and Q_OBJECT in
    // a source file needs the .moc include at the end.
    void updateUI(bool cropping) { calls << QStringLiteral("updateUI %1").arg(cropping); }
    void fitCrop() { calls << QStringLiteral("fitCrop"); }
    void reloadSettings() { calls << QStringLiteral("reloadSettings"); }
};

// Lists the first argument of the recorded signals in the order they were sent. value(0) yields an
// invalid variant when there is no argument, which reads as "off" instead of going out of range.
QStringList boolsOf(const QSignalSpy &spy)
{
    QStringList values;
    for (const QList<QVariant> &call : spy)
        values << (call.value(0).toBool() ? QStringLiteral("on") : QStringLiteral("off"));
    return values;
}

// As boolsOf, for numbers: a missing argument reads as 0. Since the order is kept, an expected {6,
// 1, 6} tests the sequence as well as the values.
QList<int> intsOf(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &call : spy)
        values << call.value(0).toInt();
    return values;
}

class MarletToolBarTest : public mainwindowtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Must come before a bar is built, because the bar gets its crop widget from this maker.
        // The lambda captures the fixture, which is why TearDown replaces it with an empty set.
        MarletToolBar::setNeighbours({[this] {
                                          m_crop = new CropWidgetDouble;
                                          return m_crop.data();
                                      },
                                      {}});
    }
    void TearDown() override
    {
        // The bar goes first, while the main window whose actions it shows still exists; the base
        // class is torn down last.
        m_host.reset();
        MarletToolBar::setNeighbours({});
        MainWindowTest::TearDown();
    }

    // A new bar in a host widget, not yet shown.
    MarletToolBar *makeBar()
    {
        // Assigning the new host deletes the previous one together with its bar, so a pointer
        // returned earlier is dead after the next call. The bar belongs to the host, not to the
        // caller.
        m_host = std::make_unique<QWidget>();
        m_host->resize(700, 40);
        auto *layout = new QVBoxLayout(m_host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new MarletToolBar(m_host.get());
        layout->addWidget(bar);
        return bar;
    }
    // Falls back to 1, the pan mode, when nothing is stored.
    int storedMode() const { return globals->appSettings()->value(QStringLiteral("LastRun/CursorMode"), 1).toInt(); }

    std::unique_ptr<QWidget> m_host;
    // Becomes null by itself when the bar's widgets are deleted, so a test can ask whether the
    // crop widget is still there.
    QPointer<CropWidgetDouble> m_crop;
};

} // namespace

TEST_F(MarletToolBarTest, TakesTheTablesCursorActionsWithTheirIconsAndModes)
{
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer" : "user");
        // Written before the bar is built; the two rounds differ in the "p" action and its panel.
        globals->appSettings()->setValue(QStringLiteral("HvJsdzdoyuBjvybl"), developer ? 731 : 730);
        MarletToolBar *bar = makeBar();
        // Ties the table's actions to their icons and mode numbers. Modes 6 to 9 are missing here
        // because the circle, polygon, curve and brush tools sit behind the single region button,
        // which is checked further down.
        const struct
        {
            W::Actions id;
            const char *icon;
            int mode;
        } tools[] = {{W::ePan, "pan.svg", 1},
                     {W::eClickWhite, "pickgrey.svg", 2},
                     {W::eCrop, "crop.svg", 3},
                     {W::eStraighten, "imagesrot.svg", 5}};
        for (const auto &tool : tools) {
            SCOPED_TRACE(tool.icon);
            QAction *a = action(tool.id);
            EXPECT_TRUE(toolbartest::showsIcon(a->icon(), QLatin1String(tool.icon)));
            EXPECT_EQ(a->data().toInt(), tool.mode);
            EXPECT_TRUE(a->isCheckable());
            EXPECT_TRUE(bar->actions().contains(a));
            // The reverse lookup, from the mode number back to the same shared action.
            EXPECT_EQ(bar->cursorAction(tool.mode), a);
        }
        // A new bar offers the brush, mode 9, on this button. Once another region tool has been
        // used, the button brings that one back, as the mode stack test shows.
        QAction *region = bar->regionButton();
        EXPECT_TRUE(bar->actions().contains(region));
        EXPECT_TRUE(toolbartest::showsIcon(region->icon(), QStringLiteral("region-brush.svg")));
        EXPECT_EQ(region->data().toInt(), 9);
        EXPECT_TRUE(region->isCheckable());
        EXPECT_EQ(region->toolTip(), QStringLiteral("Region Cursors"));
        EXPECT_EQ(bar->regionMenu()->actions(), (QList<QAction *>{action(W::eCircleRegion), action(W::ePolygonRegion),
                                                                   action(W::eCurveRegion), action(W::eBrushRegion)}));
        // Exclusive means that checking one tool unchecks the others, which lets the mode stack
        // test expect a single checked action.
        QActionGroup *group = action(W::eCircleRegion)->actionGroup();
        EXPECT_TRUE(group->isExclusive());
        EXPECT_EQ(group->actions().size(), 9) << "the eight tools and the bar's hidden one, once per bar";
        EXPECT_TRUE(bar->actions().contains(action(W::eToggle100)));
        EXPECT_TRUE(bar->actions().contains(action(W::eToggleFit)));
        EXPECT_EQ(bar->slider()->toolTip(), QStringLiteral("Image Zoom"));
        // The tool-bar text's size of the application style, in pixels.
        EXPECT_EQ(bar->zoomLabel()->font().pixelSize(), 13);

        // An assertion that ends the test, since the developer round dereferences this action
        // below.
        ASSERT_EQ(bar->profileAction() != nullptr, developer);
        if (developer) {
            EXPECT_EQ(bar->profileAction()->text(), QStringLiteral("p"));
            // The developer panel is made on first use and shown again after.
            bar->profileAction()->trigger();
            QWidget *panel = bar->profilePanel();
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->objectName(), QStringLiteral("developer.tool"));
            EXPECT_EQ(panel->windowTitle(), QStringLiteral("Developer"));
            EXPECT_TRUE(panel->isVisible());
            panel->hide();
            bar->profileAction()->trigger();
            EXPECT_EQ(bar->profilePanel(), panel);
            EXPECT_TRUE(panel->isVisible());
        }

        // setEnabled switches the eight mode actions and "p", nothing else.
        bar->setEnabled(false);
        for (W::Actions id : {W::ePan, W::eClickWhite, W::eCrop, W::eStraighten, W::eCircleRegion, W::ePolygonRegion,
                              W::eCurveRegion, W::eBrushRegion})
            EXPECT_FALSE(action(id)->isEnabled()) << id;
        if (developer) {
            EXPECT_FALSE(bar->profileAction()->isEnabled());
        }
        EXPECT_TRUE(action(W::eToggle100)->isEnabled());
        // The widget itself stays enabled: the bar's setEnabled acts on the mode actions and not
        // on the whole tool bar, so the zoom actions remain usable.
        EXPECT_TRUE(bar->isEnabled());
        bar->setEnabled(true);
        EXPECT_TRUE(action(W::eBrushRegion)->isEnabled());
        if (developer) {
            EXPECT_TRUE(bar->profileAction()->isEnabled());
        }
        m_host.reset();
    }
}

TEST_F(MarletToolBarTest, TheModeStackAndItsSignals)
{
    using Steps = std::function<void(MarletToolBar &, MarletMainWindow &)>;
    struct Case
    {
        const char *name;
        int stored;              // the mode the last run left
        bool fromShow;           // the signals are counted from the first show on, else after it
        Steps steps;
        int mode;                // the mode in force afterwards
        // W::eSeparator is not among the ids that the loop below goes through, so a case that
        // names it expects none of the eight tools to be checked.
        W::Actions checked;      // the table action checked afterwards
        bool regionChecked;
        // The lists from here on are in the order of sending, and an empty one means that the
        // signal must not be sent at all.
        QStringList crop;        // cropToolEnabled
        QStringList straighten;  // straightenEnabled
        QList<int> changes;      // cursorModeChanged
        // The last entry is the mode in force, and a temporary mode sits on top of the one it
        // returns to: {1, 101} is mode 101 over pan. An empty stack reads as mode 1.
        QList<int> stack;
    };
    // Makes a step that triggers the main window's own action, the same object the bar shows, so
    // the path runs from the action to the bar.
    const auto act = [](W::Actions id) {
        return [id](MarletToolBar &, MarletMainWindow &window) { window.getAction(id)->trigger(); };
    };
    // Clicks the button widget that the tool bar made for the action, so the toggling of the
    // checkable button is covered too.
    const auto regionButton = [](MarletToolBar &bar, MarletMainWindow &) {
        qobject_cast<QToolButton *>(bar.widgetForAction(bar.regionButton()))->click();
    };
    // In the first case a stored crop mode does not survive the first show: the bar starts at 3,
    // sends -1 and then 1, turns crop off and ends in pan.
    const Case cases[] = {
            {"stored crop at the first show", 3, true, [](MarletToolBar &, MarletMainWindow &) {}, 1, W::ePan, false,
             {QStringLiteral("off")}, {}, {-1, 1}, {1}},
            {"circle, temporary pan, restore", 1, false,
             [&](MarletToolBar &bar, MarletMainWindow &window) {
                 // The stack goes from {6} to {6, 1} with the temporary pan and back to {6} on
                 // restore, which gives the signals 6, 1, 6. The region button follows, unchecked
                 // during the pan and checked again after it.
                 act(W::eCircleRegion)(bar, window);
                 bar.setCursorMode(1, true);
                 EXPECT_TRUE(window.getAction(W::ePan)->isChecked());
                 EXPECT_FALSE(bar.regionButton()->isChecked());
                 bar.restoreCursorMode();
             },
             6, W::eCircleRegion, true, {}, {}, {6, 1, 6}, {6}},
            {"temporary mode equal to the current", 1, false,
             [](MarletToolBar &bar, MarletMainWindow &) {
                 // A temporary mode equal to the current one is not pushed, so the restore takes
                 // away the single entry and leaves the stack empty. The mode still reads as 1,
                 // and the two calls send one signal between them.
                 bar.setCursorMode(1, true);
                 EXPECT_EQ(bar.modeStack(), QList<int>{1});
                 bar.restoreCursorMode();
             },
             1, W::ePan, false, {}, {}, {1}, {}},
            {"crop, then crop again", 1, false,
             [&](MarletToolBar &bar, MarletMainWindow &window) {
                 // The mode stays 3 throughout. The second and third triggers just hide and show
                 // the panel, so both crop on and the mode change are reported once.
                 act(W::eCrop)(bar, window);
                 EXPECT_TRUE(bar.cropPanel()->isVisible());
                 act(W::eCrop)(bar, window);
                 EXPECT_FALSE(bar.cropPanel()->isVisible()) << "hidden by the second Crop";
                 act(W::eCrop)(bar, window);
                 EXPECT_TRUE(bar.cropPanel()->isVisible()) << "shown by the third";
             },
             3, W::eCrop, false, {QStringLiteral("on")}, {}, {3}, {3}},
            {"crop, then straighten", 1, false,
             [&](MarletToolBar &bar, MarletMainWindow &window) {
                 // Crop turns on, then off as straighten turns on, and pan turns straighten off.
                 // These are lasting modes, so each replaces the one before and the stack ends as
                 // {1} instead of growing.
                 act(W::eCrop)(bar, window);
                 act(W::eStraighten)(bar, window);
                 act(W::ePan)(bar, window);
             },
             1, W::ePan, false, {QStringLiteral("on"), QStringLiteral("off")},
             {QStringLiteral("on"), QStringLiteral("off")}, {3, 5, 1}, {1}},
            {"circle to click white", 1, false,
             [&](MarletToolBar &bar, MarletMainWindow &window) {
                 // Leaving the region tools for another tool has to uncheck the region button too.
                 act(W::eCircleRegion)(bar, window);
                 EXPECT_TRUE(bar.regionButton()->isChecked());
                 act(W::eClickWhite)(bar, window);
             },
             2, W::eClickWhite, false, {}, {}, {6, 2}, {2}},
            {"the region button checked", 1, false, regionButton, 9, W::eBrushRegion, true, {}, {}, {9}, {9}},
            {"the region button checked and unchecked", 1, false,
             [&](MarletToolBar &bar, MarletMainWindow &window) {
                 // Polygon is mode 7 and stays remembered while pan is in force, so the first
                 // click returns to 7 instead of the brush. The second click unchecks the button
                 // and falls back to pan, giving 7, 1, 7, 1.
                 act(W::ePolygonRegion)(bar, window);
                 act(W::ePan)(bar, window);
                 regionButton(bar, window); // the last region tool comes back
                 EXPECT_EQ(bar.cursorMode(), 7);
                 regionButton(bar, window);
             },
             1, W::ePan, false, {}, {}, {7, 1, 7, 1}, {1}},
            {"a picker's temporary mode has no button", 1, false,
             [](MarletToolBar &bar, MarletMainWindow &) { bar.setCursorMode(101, true); }, 101, W::eSeparator, false,
             {}, {}, {101}, {1, 101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be stored before the bar is made, since the bar already reports this mode before
        // it is shown.
        globals->appSettings()->setValue(QStringLiteral("LastRun/CursorMode"), c.stored);
        MarletToolBar *bar = makeBar();
        // The spies are attached before the show so that the first case can count the signals the
        // show itself sends. The other cases clear them afterwards and count just what their steps
        // cause.
        QSignalSpy crop(bar, &ImageZoomToolBar::cropToolEnabled);
        QSignalSpy straighten(bar, &ImageZoomToolBar::straightenEnabled);
        QSignalSpy changes(bar, &ImageZoomToolBar::cursorModeChanged);
        EXPECT_EQ(bar->cursorMode(), c.stored) << "before the first show the stored mode is in force";
        m_host->show();
        if (!c.fromShow) {
            crop.clear();
            straighten.clear();
            changes.clear();
        }
        c.steps(*bar, *m_window);
        EXPECT_EQ(bar->cursorMode(), c.mode);
        EXPECT_EQ(CursorMode::current(), c.mode) << "the tools below read the same";
        // The stored mode follows temporary modes as well: the last case leaves 101 in the
        // settings.
        EXPECT_EQ(storedMode(), c.mode);
        for (W::Actions id : {W::ePan, W::eClickWhite, W::eCrop, W::eStraighten, W::eCircleRegion, W::ePolygonRegion,
                              W::eCurveRegion, W::eBrushRegion})
            EXPECT_EQ(action(id)->isChecked(), id == c.checked) << id;
        EXPECT_EQ(bar->regionButton()->isChecked(), c.regionChecked);
        EXPECT_EQ(boolsOf(crop), c.crop);
        EXPECT_EQ(boolsOf(straighten), c.straighten);
        EXPECT_EQ(intsOf(changes), c.changes);
        EXPECT_EQ(bar->modeStack(), c.stack);
        // Deletes the bar here, so that no old bar is alive when the next round writes its stored
        // mode.
        m_host.reset();
    }
}

// The crop panel opens beside the picture it crops: the view above the bar is kept clear.
TEST_F(MarletToolBarTest, TheCropPanelOpensClearOfThePicture)
{
    m_host = std::make_unique<QWidget>();
    m_host->setGeometry(40, 60, 900, 700);
    auto *layout = new QVBoxLayout(m_host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Plays the picture above the bar. It takes the stretch, so the bar keeps its own height and
    // the view gets the rest of the window.
    auto *view = new QWidget(m_host.get());
    view->setMinimumHeight(200);
    layout->addWidget(view, 1);
    auto *bar = new MarletToolBar(m_host.get());
    layout->addWidget(bar);
    m_host->show();
    // The checks below compare screen positions, which are settled once the window is really on
    // the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    ASSERT_NE(bar->cropPanel(), nullptr);
    EXPECT_EQ(bar->pictureArea(), QRect(view->mapToGlobal(QPoint(0, 0)), view->size()));
    action(W::eCrop)->trigger();
    // Ends the test if the panel is hidden, because the position of a hidden panel would prove
    // nothing.
    ASSERT_TRUE(bar->cropPanel()->isVisible());
    // Both rectangles are in screen coordinates. frameGeometry includes the window frame, so the
    // panel's title bar has to stay off the picture too.
    EXPECT_FALSE(bar->cropPanel()->frameGeometry().intersects(bar->pictureArea()))
        << "panel " << bar->cropPanel()->frameGeometry().x() << ", " << bar->cropPanel()->frameGeometry().y();
    action(W::ePan)->trigger();
}

TEST_F(MarletToolBarTest, TheCropPanelFollowsCropModeAndServesItsCommands)
{
    MarletToolBar *bar = makeBar();
    m_host->show();
    ASSERT_NE(bar->cropPanel(), nullptr);
    // Set by the maker from SetUp, so this shows that the bar has asked for its crop widget.
    ASSERT_TRUE(m_crop);
    EXPECT_EQ(bar->cropPanel()->objectName(), QStringLiteral("cropping.tool"));
    EXPECT_EQ(bar->cropPanel()->windowTitle(), QStringLiteral("Cropping"));
    EXPECT_FALSE(bar->cropPanel()->isVisible());
    action(W::eCrop)->trigger();
    EXPECT_TRUE(bar->cropPanel()->isVisible());
    action(W::ePan)->trigger();
    EXPECT_FALSE(bar->cropPanel()->isVisible());
    // The panel is hidden by now, yet its commands still have to reach the crop widget.
    bar->fitCrop();
    bar->cropReloadSizes();
    // The exact list also shows that the first show, in pan mode, sent no updateUI.
    EXPECT_EQ(m_crop->calls, (QStringList{QStringLiteral("updateUI 1"), QStringLiteral("updateUI 0"),
                                          QStringLiteral("fitCrop"), QStringLiteral("reloadSettings")}));

    // Without a crop widget there is no panel, and its commands do nothing.
    MarletToolBar::setNeighbours({});
    // Also deletes the first bar through makeBar, so from here on there is just the bar without a
    // crop widget.
    MarletToolBar *bare = makeBar();
    EXPECT_EQ(bare->cropPanel(), nullptr);
    bare->fitCrop();
    bare->cropReloadSizes();
}

TEST_F(MarletToolBarTest, ZoomTextsAndTheSliderFollowTheViewport)
{
    // Python: [str(int(2**(i/2)*100 + 0.5)) + '%' for i in range(-10, 7)]
    const QStringList expected = {"3%",   "4%",   "6%",   "9%",   "13%",  "18%",  "25%",  "35%", "50%",
                                  "71%",  "100%", "141%", "200%", "283%", "400%", "566%", "800%"};
    // Two steps double the zoom and one step multiplies it by the square root of two: -10 gives
    // 3.125, shown as 3%, and 3 gives 282.8, shown as 283%. Adding 10 maps -10 to 6 onto the
    // indexes 0 to 16.
    for (int i = -10; i <= 6; ++i)
        EXPECT_EQ(MarletToolBar::zoomString(i), expected[i + 10]) << i;

    MarletToolBar *bar = makeBar();
    bar->zoomRangeChanged(-4, 6);
    EXPECT_EQ(bar->slider()->minimum(), -4);
    EXPECT_EQ(bar->slider()->maximum(), 6);
    EXPECT_EQ(bar->zoomLabel()->text(), QStringLiteral("100%")) << "the slider's value before the range moved";
    bar->zoomChanged(0);
    EXPECT_EQ(bar->slider()->value(), 0);
    EXPECT_EQ(bar->zoomLabel()->text(), QStringLiteral("100%"));
    // -4 is two halvings below 100%, hence 25%.
    bar->zoomChanged(-4);
    EXPECT_EQ(bar->slider()->value(), -4);
    EXPECT_EQ(bar->zoomLabel()->text(), QStringLiteral("25%"));
    // The range has to widen before the zoom can go lower, since a slider clamps its value to its
    // limits and would stop at -4. Widening leaves the value, and so the text, as it was.
    bar->zoomRangeChanged(-10, 6);
    EXPECT_EQ(bar->zoomLabel()->text(), QStringLiteral("25%"));
    bar->zoomChanged(-10);
    EXPECT_EQ(bar->zoomLabel()->text(), QStringLiteral("3%"));
}

TEST_F(MarletToolBarTest, ToolsAskForModesThroughCursorMode)
{
    MarletToolBar *bar = makeBar();
    m_host->show();
    // The caller names no bar: the request goes through CursorMode to the bar that is alive, which
    // changes mode as if its own button had been used.
    CursorMode::request(MarletToolBar::eCurveRegion);
    EXPECT_EQ(bar->cursorMode(), 8);
    EXPECT_TRUE(bar->regionButton()->isChecked());
    // Temporary, so mode 100 lies on top of the curve region and restore() brings back 8.
    CursorMode::request(MarletToolBar::eWhitePoint, true);
    EXPECT_EQ(CursorMode::current(), 100);
    CursorMode::restore();
    EXPECT_EQ(CursorMode::current(), 8);
    m_host.reset();
    EXPECT_EQ(CursorMode::current(), CursorMode::ePan) << "no bar, no source";
    CursorMode::request(MarletToolBar::eCrop); // goes nowhere
}

TEST_F(MarletToolBarTest, Screenshot)
{
    MarletToolBar *bar = makeBar();
    m_host->show();
    action(W::ePolygonRegion)->trigger();
    // The range is set before the value so that -1 lies within the slider's limits; the label then
    // reads 71%.
    bar->zoomRangeChanged(-6, 6);
    bar->zoomChanged(-1);
    // Runs the event loop for a moment, so that pending layout and paint events are handled before
    // the picture is taken.
    QTest::qWait(20);
    EXPECT_FALSE(lumoratest::saveScreenshot(m_host.get(), QStringLiteral("MarletToolBar-polygon")).isEmpty());
}

namespace {

class MarletToolBarLayerTest : public toolbartest::ToolBarCatalogTest
{
protected:
    void TearDown() override
    {
        // The bar uses the main window's actions, so it is deleted before the base class takes
        // down what it set up.
        m_host.reset();
        ToolBarCatalogTest::TearDown();
    }
    // Created with the fixture, before SetUp runs; the test puts its bar in and decides when to
    // show it.
    std::unique_ptr<QWidget> m_host = std::make_unique<QWidget>();
};

} // namespace

TEST_F(MarletToolBarLayerTest, TheBaseLayerHasNoRegionTools)
{
    const QList<AssetPtr<VersionAsset>> made = versions(1);
    // Guards made[0] below.
    ASSERT_EQ(made.size(), 1);
    auto *bar = new MarletToolBar(m_host.get());
    m_host->show();
    // A region mode is put in force before the version becomes hot, so that the fall back to pan
    // can be seen.
    bar->setCursorMode(MarletToolBar::eCircleRegion);
    // The order must match the tips below, because both lists are read with the same index.
    const QList<QAction *> regions = {bar->regionButton(), m_window->getAction(W::eCircleRegion),
                                      m_window->getAction(W::ePolygonRegion), m_window->getAction(W::eCurveRegion),
                                      m_window->getAction(W::eBrushRegion)};
    const QStringList tips = {"Region Cursors", "Circle", "Polygon", "Curve", "Brush"};
    const QString hint = QStringLiteral("\nYou must create a Layer in order to add regions.");

    // The tools are checked right after this call with no wait, so the bar has to react before
    // setHotness returns.
    Commander::the()->setHotness(made[0]);
    for (int i = 0; i < regions.size(); ++i) {
        EXPECT_FALSE(regions[i]->isEnabled()) << i;
        EXPECT_EQ(regions[i]->toolTip(), tips[i] + hint);
    }
    EXPECT_EQ(bar->cursorMode(), MarletToolBar::ePan) << "a region mode falls back to pan";
    EXPECT_TRUE(m_window->getAction(W::ePan)->isChecked());

    // A second layer made current: the region tools are back, with their plain tips.
    const AssetPtr<SettingsAsset> settings = made[0]->settingsAsset();
    Settings change(false);
    auto *layer = new SettingsLayer;
    // The id and the position are both 1, and setCurrentLayer(1) below selects this layer. It is
    // added in the same change, so the layer and its selection arrive together.
    layer->setLayerID(1);
    layer->setLayerPos(1);
    layer->setName(MString(QStringLiteral("Second")));
    layer->setOptions(new OptionList(true));
    change.addLayer(layer);
    change.setCurrentLayer(1);
    settings->changeSettings(&change);
    // Unlike the switch of version above, this change may take effect later through the event
    // loop, so the test waits up to five seconds for the region button before it checks the rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return regions[0]->isEnabled(); }, 5000));
    for (int i = 0; i < regions.size(); ++i) {
        EXPECT_TRUE(regions[i]->isEnabled()) << i;
        EXPECT_EQ(regions[i]->toolTip(), tips[i]);
    }
    EXPECT_EQ(bar->cursorMode(), MarletToolBar::ePan) << "the mode stays as it was";
}

#include "test_MarletToolBar.moc"
