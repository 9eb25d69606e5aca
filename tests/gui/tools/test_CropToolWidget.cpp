// The crop panel over real versions and the command stack: following the hot version and its
// crop, the preset it shows for a crop, the edits' number formats, Done, the keyboard and
// screenshots.

#include "CropPanelTestSupport.h"

#include "CursorMode.h"
#include "MarletToolBar.h"
#include "Screenshot.h"

#include <QApplication>
#include <QVBoxLayout>

using namespace croppaneltest;

namespace croppanelwidgettest {


// Adds nothing to the shared fixture beyond a suite name for the tests of the panel itself.
class CropPanel : public CropPanelTest
{
};

} // namespace croppanelwidgettest

using namespace croppanelwidgettest;

// Walks one panel through an aspect crop, a pixel crop and no version at all. At each step it
// checks what must be refreshed and, just as much, what must be left alone.
TEST_F(CropPanel, FollowsTheHotVersionAndOnlyItsCropChanges)
{
    const AssetPtr<VersionAsset> aspect = image(kLandscape, aspectCrop({2, 3}, 1000));
    const AssetPtr<VersionAsset> pixels = image(QSize(800, 600), pixelCrop({640, 480}, false));
    writePresets("3x2;3;2;300;Aspect\n");
    CropToolWidget &panel = panelOn(aspect);
    EXPECT_EQ(panel.presetsPath(), presetsPath());
    EXPECT_EQ(panel.imageSize(), kLandscape);
    EXPECT_TRUE(panel.enableCheck()->isChecked());
    EXPECT_EQ(panel.unitsCombo()->currentIndex(), 0);
    EXPECT_TRUE(panel.lockButton()->isChecked());
    EXPECT_EQ(panel.widthEdit()->text(), QStringLiteral("2.00"));
    EXPECT_EQ(panel.heightEdit()->text(), QStringLiteral("3.00"));
    // The step depends on the unit: 0.1 for the terms of a ratio, 10 for pixels further down.
    EXPECT_EQ(panel.widthEdit()->singleStep(), 0.1);
    EXPECT_EQ(panel.presetsCombo()->currentText(), QStringLiteral("3x2")) << "a transposed ratio is the same preset";
    EXPECT_EQ(panel.aspectSize(), QSizeF(3, 2)) << "the matched preset's pair";
    EXPECT_FLOAT_EQ(panel.cropSettings().dpi, 1000);

    // Another panel's change, a change of the preset name alone: the panel keeps what it shows.
    const QSignalBlocker quiet(panel.widthEdit());
    // 7 is a marker: the version still says 2, so a needless refresh would overwrite it. The
    // field's signals are blocked so that setting the marker is not taken for an edit.
    panel.widthEdit()->setValue(7);
    setMain(aspect, [](OptionList &o) { o.setDouble(QStringLiteral("exposure"), 0, 0.5); });
    setMain(aspect, [](OptionList &o) { o.setString(QStringLiteral("cropmenuitem"), 0, QStringLiteral("x;1;1;1;Size")); });
    settleAll();
    EXPECT_EQ(panel.widthEdit()->value(), 7);
    // 4 differs from both the marker and the old width, so the text below can only come from a
    // refresh.
    setMain(aspect, [](OptionList &o) { o.setDouble(QStringLiteral("cropwidth"), 0, 4); });
    settleAll();
    EXPECT_EQ(panel.widthEdit()->text(), QStringLiteral("4.00")) << "a crop change is followed";

    // The same panel moves to the other version. Size, unit, lock and remembered pair must all be
    // replaced, with nothing of the aspect crop left behind.
    makeHot(pixels);
    settleAll();
    EXPECT_EQ(panel.version().get(), pixels.get());
    EXPECT_EQ(panel.imageSize(), QSize(800, 600));
    EXPECT_EQ(panel.unitsCombo()->currentIndex(), 1);
    EXPECT_FALSE(panel.lockButton()->isChecked());
    EXPECT_EQ(panel.widthEdit()->text(), QStringLiteral("640"));
    EXPECT_EQ(panel.widthEdit()->singleStep(), 10);
    // The pair of the former version is dropped; keeping it would make a later switch to aspect
    // use the wrong ratio.
    EXPECT_EQ(panel.aspectSize(), QSizeF(-1, -1));
    EXPECT_EQ(panel.presetsCombo()->currentIndex(), 0) << "Custom";

    // A change of the version no longer hot is not shown.
    setMain(aspect, [](OptionList &o) { o.setDouble(QStringLiteral("cropwidth"), 0, 9); });
    settleAll();
    EXPECT_EQ(panel.widthEdit()->text(), QStringLiteral("640"));

    makeHot(AssetPtr<VersionAsset>());
    settleAll();
    // The panel has let go of its version although the controls still show the old numbers, so
    // what is shown does not tell whether there is a version.
    EXPECT_TRUE(panel.version().isNull());
    EXPECT_EQ(panel.widthEdit()->text(), QStringLiteral("640")) << "no version leaves the controls as they were";
    EXPECT_TRUE(panel.widthEdit()->isEnabled());
}

// Which entry a crop shows: the name it carries, else the entry already shown, else the first
// compatible one, else "Custom".
TEST_F(CropPanel, APresetIsFoundByNameElseByCompatibleSize)
{
    // 3x2, 2x3 and 4x6 are one ratio when a transposed pair counts as equal, so the search alone
    // cannot tell them apart and the file order decides. They have the indexes 1 to 3, after
    // Custom.
    writePresets("3x2;3;2;300;Aspect\n2x3;2;3;300;Aspect\n4x6;4;6;300;Aspect\n800x800;800;800;300;Size\n");
    const AssetPtr<VersionAsset> version = image(QSize(1200, 800));
    CropToolWidget &panel = panelOn(version);
    ASSERT_EQ(panel.presetsCombo()->count(), 5);
    // The crop named "Mine" shows the rule best: 4:6 equals the 4x6 preset, yet the search returns
    // 3x2, because the ratio fits and its index is lower. 4x6 is found only when it is already the
    // entry shown, as in the case that starts at index 3.
    const struct Case
    {
        const char *what;
        int shownBefore;
        std::function<void(OptionList &)> crop;
        // A null pointer means that the crop is written without a name.
        const char *menuItem;
        const char *expected;
    } cases[] = {
            {"a 2:3 crop without a name takes the first compatible", 0, aspectCrop({2, 3}, 100), nullptr, "3x2"},
            {"the name picks its entry", 0, aspectCrop({2, 3}, 100), "2x3;2;3;100;Aspect", "2x3"},
            {"a name in another letter case is no name", 0, aspectCrop({2, 3}, 100), "2X3;2;3;100;Aspect", "3x2"},
            {"an unknown name falls to the search", 0, aspectCrop({4, 6}, 100), "Mine;4;6;100;Aspect", "3x2"},
            {"the entry shown wins over a lower compatible one", 3, aspectCrop({2, 3}, 100), nullptr, "4x6"},
            {"a pixel crop matches a pixel preset of its size", 0, pixelCrop({800, 800}, true), nullptr, "800x800"},
            {"a pixel crop matches an aspect preset of its ratio", 0, pixelCrop({200, 300}, true), nullptr, "3x2"},
            {"a pixel size no preset has is Custom", 0, pixelCrop({800, 801}, true), nullptr, "Custom"},
            {"a zero term matches nothing", 0, aspectCrop({0, 3}, 100), nullptr, "Custom"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The entry shown is an input to the search, so it is set before the crop changes;
        // otherwise the result of the case before would decide this one.
        panel.presetsCombo()->setCurrentIndex(c.shownBefore);
        const auto crop = c.crop;
        const char *menuItem = c.menuItem;
        // Crop and name go into a single change, so the panel never sees the new size with the old
        // name.
        setMain(version, [crop, menuItem](OptionList &o) {
            crop(o);
            if (menuItem)
                o.setString(QStringLiteral("cropmenuitem"), 0, QString::fromUtf8(menuItem));
        });
        settleAll();
        EXPECT_EQ(panel.presetsCombo()->currentText(), QString::fromUtf8(c.expected));
        // The settings take the name of the entry found, not the one the version carries: a crop
        // named "Mine" reports 3x2 here.
        EXPECT_EQ(panel.cropSettings().name, QString::fromUtf8(c.expected));
    }
}

TEST_F(CropPanel, AnAspectCropWithoutDpiTakesItFromThePercentage)
{
    const AssetPtr<VersionAsset> version = image(kLandscape);
    CropToolWidget &panel = panelOn(version);
    setMain(version, [](OptionList &o) {
        // A dpi of 0, like the -1 further down, counts as missing, so the panel derives one from
        // the share of the image that the crop covers.
        aspectCrop({3, 2}, 0)(o);
        o.setDouble(QStringLiteral("croppercent"), 0, 0.5);
    });
    settleAll();
    EXPECT_FLOAT_EQ(panel.cropSettings().dpi, 1000) << "6000 x 0.5 / 3";
    setMain(version, [](OptionList &o) { aspectCrop({3, 2}, -1)(o); });
    settleAll();
    // With a share of 1 the width gives 6000 x 1 / 3 = 2000, and the height agrees with 4000 / 2.
    EXPECT_FLOAT_EQ(panel.cropSettings().dpi, 2000) << "a change without the percentage counts it as 1";
}

TEST_F(CropPanel, TheSizeEditsTakeOneTo32766)
{
    // Both terms lie outside the range, one above and one below, so the fields must show the
    // nearest limit: 32766 for 50000 and 1 for 0.25.
    const AssetPtr<VersionAsset> version = image(QSize(400, 300), pixelCrop({50000, 0.25}, true));
    CropToolWidget &panel = panelOn(version);
    for (QDoubleSpinBox *edit : {panel.widthEdit(), panel.heightEdit()}) {
        EXPECT_EQ(edit->minimum(), 1);
        EXPECT_EQ(edit->maximum(), 32766);
        EXPECT_EQ(edit->decimals(), 0);
    }
    EXPECT_EQ(panel.widthEdit()->text(), QStringLiteral("32766"));
    EXPECT_EQ(panel.heightEdit()->text(), QStringLiteral("1"));
}

TEST_F(CropPanel, DoneSelectsThePanTool)
{
    QList<int> modes;
    // The sink stands in for the program's cursor handling. A temporary mode is recorded with its
    // sign turned, to tell it from a lasting one.
    CursorMode::setSink([&modes](int mode, bool temporary) { modes << (temporary ? -mode : mode); }, [] {});
    CropToolWidget &panel = panelOn(image(QSize(64, 48)));
    QTest::mouseClick(panel.doneButton(), Qt::LeftButton);
    // The sink refers to the local list, so it must be removed before the test returns.
    CursorMode::setSink({}, {});
    EXPECT_EQ(modes, QList<int>{CursorMode::ePan});
    EXPECT_TRUE(captions().isEmpty());
}

TEST_F(CropPanel, TabWalksTheFormAndReturnCommitsASize)
{
    const AssetPtr<VersionAsset> version = image(QSize(640, 480), pixelCrop({300, 200}, false));
    CropToolWidget &panel = panelOn(version);
    panel.show();
    QApplication::setActiveWindow(&panel);
    // Focus moves only in an active window. Without this stop focusWidget() could be null in the
    // loop below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.enableCheck()->setFocus();
    // The order starts after the enable box and ends on it again, so the wrap from the last
    // control to the first is checked too.
    const QWidget *order[] = {panel.presetsCombo(), panel.savePresetButton(), panel.widthEdit(), panel.swapButton(),
                              panel.heightEdit(),   panel.unitsCombo(),       panel.lockButton(), panel.fitButton(),
                              panel.doneButton(),   panel.enableCheck()};
    for (const QWidget *next : order) {
        // The key goes to whatever has the focus, not to the expected widget, so the walk follows
        // the real chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // These buttons show an icon, so the tool tip is also the name that a screen reader is given.
    for (const QWidget *icon : {panel.savePresetButton(), panel.swapButton(), panel.lockButton()})
        EXPECT_EQ(icon->accessibleName(), icon->toolTip());

    panel.widthEdit()->setFocus();
    // Selects the 300 already there so that the typed digits replace it instead of being inserted
    // into it.
    panel.widthEdit()->selectAll();
    QTest::keyClicks(panel.widthEdit(), QStringLiteral("450"));
    QTest::keyClick(panel.widthEdit(), Qt::Key_Return);
    settleAll();
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Set crop width")});
    bool found = false;
    EXPECT_EQ(mainOptions(version).getDouble(QStringLiteral("cropwidth"), 0, found), 450);
    // Leaving the field afterwards, or walking through the other without typing, commits nothing.
    QTest::keyClick(panel.widthEdit(), Qt::Key_Tab);
    // The walk goes from the swap button to the height and then on to the units combo, so the
    // height field is both entered and left without typing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settleAll();
    EXPECT_EQ(captions().size(), 1);
}

// Saves a picture of the panel in each unit. An empty return from saveScreenshot() fails the test.
TEST_F(CropPanel, Screenshots)
{
    writePresets("2x3;2;3;300;Aspect\n800x800;800;800;300;Size\n");
    const AssetPtr<VersionAsset> aspect = image(QSize(900, 600), aspectCrop({2, 3}, 150));
    const AssetPtr<VersionAsset> pixels = image(QSize(900, 600), pixelCrop({800, 800}, true));
    CropToolWidget &panel = panelOn(aspect);
    panel.show();
    EXPECT_FALSE(lumoratest::saveScreenshot(&panel, shotName(panel, QStringLiteral("CropToolWidget-aspect"))).isEmpty());
    makeHot(pixels);
    settleAll();
    // Makes sure that the panel has moved to the pixel version before the second picture is taken.
    EXPECT_EQ(panel.presetsCombo()->currentText(), QStringLiteral("800x800"));
    EXPECT_FALSE(lumoratest::saveScreenshot(&panel, shotName(panel, QStringLiteral("CropToolWidget-pixels"))).isEmpty());
}

// As the program installs it: the crop button opens the floating panel, the bar's fit and reload
// reach the panel by name, and Done brings the bar back to pan.
TEST_F(CropPanel, TheCursorToolBarOpensThePanelAndCallsItByName)
{
    const AssetPtr<VersionAsset> version = image(QSize(600, 400), aspectCrop({2, 3}, 50));
    makeHot(version);
    // The bar builds its crop panel through this function, so it must be set before the bar is
    // constructed. It is cleared again once the bar exists, to keep the setting out of other
    // tests.
    MarletToolBar::setNeighbours({[] { return new CropToolWidget(nullptr, nullptr, Qt::Tool); }, {}});
    // The host is the bar's parent and deletes it, so only the host needs an owner here.
    auto host = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(host.get());
    auto *bar = new MarletToolBar(host.get());
    layout->addWidget(bar);
    MarletToolBar::setNeighbours({});
    host->show();
    ASSERT_NE(bar->cropPanel(), nullptr);
    // The bar's crop panel is a container, and the tool widget is looked up inside it by type.
    auto *panel = bar->cropPanel()->findChild<CropToolWidget *>();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(bar->cropPanel()->isVisible());

    // Choosing the crop mode is what shows the panel; until then it exists but stays hidden.
    bar->setCursorMode(MarletToolBar::eCrop);
    EXPECT_TRUE(bar->cropPanel()->isVisible());
    bar->fitCrop();
    settleAll();
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Fit Crop")});
    bool found = false;
    // 2:3 on 600 x 400 allows 600 / 2 = 300 or 400 / 3 = 133.33, and the smaller one is the fit.
    EXPECT_NEAR(mainOptions(version).getDouble(QStringLiteral("cropdpi"), 0, found), 400.0 / 3, 1e-3);

    writePresets("Tall;1;4;300;Aspect\n");
    bar->cropReloadSizes();
    // Custom and the one line of the new file make two entries. The file was written after the
    // panel was built, so the entry can only come from the reload.
    EXPECT_EQ(panel->presetsCombo()->count(), 2);
    EXPECT_EQ(panel->presetsCombo()->itemText(1), QStringLiteral("Tall"));

    // Done does not hide the panel by itself as far as the bar is concerned: the bar must end in
    // pan mode as well, so both are checked.
    QTest::mouseClick(panel->doneButton(), Qt::LeftButton);
    EXPECT_EQ(bar->cursorMode(), MarletToolBar::ePan);
    EXPECT_FALSE(bar->cropPanel()->isVisible());
}
