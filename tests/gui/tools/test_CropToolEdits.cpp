// The crop panel's edits: each control's use is the commands it posts, with their captions and
// the exact options, over a real version and the command stack. Expected values are worked out
// by hand from the crops given.

#include "CropPanelTestSupport.h"

#include "MessageCapture.h"

using namespace croppaneltest;

namespace cropeditstest {


// The class adds nothing to CropPanelTest; it only gives these tests a suite name of their own, so
// shared set-up belongs in the support header and not here.
class CropEdits : public CropPanelTest
{
};

// The expected flags are integers, 1 or 0, rather than a bool QVariant. The fit tests write the
// same keys with a plain 1.
QVariant on(bool value)
{
    return QVariant(value ? 1 : 0);
}

// Adds the three sticky keys at -1, replacing values already there. In this file they go with
// every expected set that carries cropdpi and cropstyle; the plain lock, the swap and the width
// and height edits are expected without them. The argument is taken by value, so a braced list can
// be wrapped on the spot.
Options sticky(Options options)
{
    options[QStringLiteral("cropstickydpi")] = -1;
    options[QStringLiteral("cropstickyx")] = -1;
    options[QStringLiteral("cropstickyy")] = -1;
    return options;
}

// Adds the optionchanged flag, which every expected set in this file carries. It is the outermost
// wrapper, around sticky() where both apply.
Options changed(Options options)
{
    options[QStringLiteral("optionchanged")] = on(true);
    return options;
}

} // namespace cropeditstest

using namespace cropeditstest;

// Runs each case on a version and a command stack of its own, then compares three things: the undo
// captions, the options of every posted change in order, and the aspect pair the panel holds
// afterwards.
TEST_F(CropEdits, EachControlPostsItsCommand)
{
    // The order of the lines fixes the indexes the cases use: selectSize(0) is Custom, 1 is the
    // 2x3 aspect preset and 2 the 800x800 pixel preset.
    writePresets("2x3;2;3;300;Aspect\n800x800;800;800;300;Size\n");
    // Worked values: 2:3 at dpi 1000 is 2 x 1000 by 3 x 1000, so 2000 x 3000 pixels. The 2x3
    // preset on 6000 x 4000 can grow by 6000 / 2 = 3000 or 4000 / 3 = 1333.33; the smaller one
    // fits and replaces the preset's own 300. Going the other way, 1000 x 1500 pixels at 300 are
    // 3.33 x 5.
    const struct Case
    {
        const char *what;
        QSize image;
        std::function<void(OptionList &)> crop;
        // The use of the control itself, run once the panel shows the case's crop. It may call the
        // panel's method or work the widget.
        std::function<void(CropToolWidget &)> act;
        QStringList captions;
        // One entry for each change, in posting order. The number must match too, so a change too
        // many fails the case just as a missing one does.
        QList<Options> posted;
        // The remembered aspect pair once the changes came back: in aspect mode the pair of the
        // preset the crop matches, 0 x 0 for Custom.
        QSizeF pairAfter;
    } cases[] = {
            {"Custom while unlocked sends nothing", QSize(640, 480), pixelCrop({300, 200}, false),
             [](CropToolWidget &p) { p.selectSize(0); }, {}, {}, {-1, -1}},
            {"Custom while locked in aspect mode makes a pixel crop of the same size", kLandscape,
             aspectCrop({2, 3}, 1000), [](CropToolWidget &p) { p.selectSize(0); }, {QStringLiteral("Lock/Unlock Aspect")},
             {changed(sticky({{QStringLiteral("croplocked"), on(false)},
                              {QStringLiteral("cropwidth"), 2000},
                              {QStringLiteral("cropheight"), 3000},
                              {QStringLiteral("cropdpi"), 1},
                              {QStringLiteral("cropstyle"), 1},
                              {QStringLiteral("cropmenuitem"), QStringLiteral("Custom;0;0;1;Size")}}))},
             {2, 3}},
            {"a preset while unlocked locks first, then selects", kLandscape, pixelCrop({300, 200}, false),
             [](CropToolWidget &p) { p.selectSize(1); },
             {QStringLiteral("Lock/Unlock Aspect"), QStringLiteral("Select crop size")},
             {changed({{QStringLiteral("croplocked"), on(true)}}),
              changed(sticky({{QStringLiteral("hasSettings"), on(true)},
                              {QStringLiteral("cropwidth"), 2},
                              {QStringLiteral("cropheight"), 3},
                              {QStringLiteral("cropdpi"), 4000.0 / 3},
                              {QStringLiteral("cropmenuitem"), QStringLiteral("2x3;2;3;1333.33;Aspect")},
                              {QStringLiteral("cropstyle"), 0},
                              {QStringLiteral("croptop"), -1},
                              {QStringLiteral("cropleft"), -1},
                              {QStringLiteral("cropon"), on(true)}}))},
             {2, 3}},
            {"a pixel preset keeps its own dpi and forgets the pair", kLandscape, aspectCrop({2, 3}, 1000),
             [](CropToolWidget &p) { p.selectSize(2); }, {QStringLiteral("Select crop size")},
             {changed(sticky({{QStringLiteral("hasSettings"), on(true)},
                              {QStringLiteral("cropwidth"), 800},
                              {QStringLiteral("cropheight"), 800},
                              {QStringLiteral("cropdpi"), 300},
                              {QStringLiteral("cropmenuitem"), QStringLiteral("800x800;800;800;300;Size")},
                              {QStringLiteral("cropstyle"), 1},
                              {QStringLiteral("croptop"), -1},
                              {QStringLiteral("cropleft"), -1},
                              {QStringLiteral("cropon"), on(true)}}))},
             {-1, -1}},
            {"a 1000 x 1500 pixel crop to aspect without a pair keeps its pixels at dpi 300", QSize(2000, 2000),
             pixelCrop({1000, 1500}, false), [](CropToolWidget &p) { p.unitsCombo()->setCurrentIndex(0); },
             {QStringLiteral("Adjust Crop Units")},
             {changed(sticky({{QStringLiteral("cropwidth"), 1000.0 / 300},
                              {QStringLiteral("cropheight"), 5},
                              {QStringLiteral("cropdpi"), 300},
                              {QStringLiteral("cropstyle"), 0},
                              {QStringLiteral("croplocked"), on(true)}}))},
             {0, 0}},
            {"a swap without a pair keeps none", QSize(640, 480), pixelCrop({320, 200}, false),
             [](CropToolWidget &p) { p.swapDimensions(); }, {QStringLiteral("Swap Crop Dimensions")},
             {changed({{QStringLiteral("cropwidth"), 200},
                       {QStringLiteral("cropheight"), 320},
                       {QStringLiteral("cropmenuitem"), QStringLiteral("Custom;200;320;1;Size")}})},
             {-1, -1}},
            {"an unlocked height is a Custom size", QSize(640, 480), pixelCrop({300, 200}, false),
             [](CropToolWidget &p) {
                 // setHeight() takes no argument, so the new value has to be in the field before
                 // the call. The crop is unlocked, so the width stays at 300 and only the height
                 // moves from 200 to 250.
                 p.heightEdit()->setValue(250);
                 p.setHeight();
             },
             {QStringLiteral("Set crop height")},
             {changed({{QStringLiteral("hasSettings"), on(true)},
                       {QStringLiteral("cropwidth"), 300},
                       {QStringLiteral("cropheight"), 250},
                       {QStringLiteral("cropmenuitem"), QStringLiteral("Custom;300;250;1;Size")}})},
             {-1, -1}},
            {"a locked aspect width is a new pair", kLandscape, aspectCrop({2, 3}, 1000),
             [](CropToolWidget &p) {
                 // In aspect mode a locked width does not scale the height: 2:3 becomes 4:3 with
                 // the height still 3. In pixel mode the lock does scale it, as the units test
                 // shows with 2400 x 3600. No preset here is 4:3, so the remembered pair ends as 0
                 // x 0.
                 p.widthEdit()->setValue(4);
                 p.setWidth();
             },
             {QStringLiteral("Set crop width")},
             {changed({{QStringLiteral("hasSettings"), on(true)},
                       {QStringLiteral("cropwidth"), 4},
                       {QStringLiteral("cropheight"), 3}})},
             {0, 0}},
            {"enabling posts the crop shown", QSize(640, 480), pixelCrop({320, 200}, false, false),
             [](CropToolWidget &p) { QTest::mouseClick(p.enableCheck(), Qt::LeftButton); },
             {QStringLiteral("Enable/Disable Crop")},
             {changed(sticky({{QStringLiteral("cropon"), on(true)},
                              {QStringLiteral("cropwidth"), 320},
                              {QStringLiteral("cropheight"), 200},
                              {QStringLiteral("cropdpi"), 1},
                              {QStringLiteral("cropmenuitem"), QStringLiteral("Custom;320;200;1;Size")},
                              {QStringLiteral("cropstyle"), 1}}))},
             {-1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before the panel gets its new version, so the captions read below come from this
        // case alone and its first change has no earlier entry to merge with.
        Commander::the()->clear();
        CropToolWidget &panel = panelOn(image(c.image, c.crop));
        c.act(panel);
        // The panel works out its remembered pair when the posted change comes back from the
        // version, so the checks have to wait until everything has settled.
        settleAll();
        EXPECT_EQ(captions(), c.captions);
        // The loop below indexes changes() by the expected count, so a mismatch has to stop here.
        // An ASSERT returns from the whole test, so the cases after a failing one do not run.
        ASSERT_EQ(changes().size(), c.posted.size());
        for (int i = 0; i < c.posted.size(); ++i) {
            // Adds the index of the change to the case's text in a failure message, which tells
            // the lock from the selection when a case posts two.
            SCOPED_TRACE(i);
            expectOptions(changes()[i], c.posted[i]);
        }
        // -1 x -1 means that no pair is remembered, as in pixel mode without an aspect crop before
        // it. It differs from 0 x 0, which aspect mode gives for Custom.
        EXPECT_EQ(panel.aspectSize(), c.pairAfter);
    }
}

// 2:3 at dpi 1000 to pixels and back, then a locked width in pixels with the pair remembered.
TEST_F(CropEdits, TheUnitsSwitchRemembersThePairAndItsDpi)
{
    // The crop starts at 2:3 with dpi 1000, a value other than the 300 used when no pair is known,
    // so the way back shows which of the two was taken.
    const AssetPtr<VersionAsset> version = image(kLandscape, aspectCrop({2, 3}, 1000));
    CropToolWidget &panel = panelOn(version);
    // Index 1 is pixels and 0 is aspect. The combo signals only a real change of index, so each
    // call below has to name the other unit.
    panel.unitsCombo()->setCurrentIndex(1);
    settleAll();
    // Pixel mode keeps the pair and its dpi beside the crop. Without them 2000 x 3000 could not be
    // turned back into exactly 2 x 3.
    EXPECT_EQ(panel.aspectSize(), QSizeF(2, 3));
    EXPECT_FLOAT_EQ(panel.aspectDpi(), 1000);
    EXPECT_EQ(panel.widthEdit()->text(), QStringLiteral("2000"));
    panel.unitsCombo()->setCurrentIndex(0);
    // Each switch starts from the crop the panel holds, so the previous one must have come back
    // before the next is made.
    settleAll();
    panel.unitsCombo()->setCurrentIndex(1);
    settleAll();
    // The crop is locked and the pair 2:3 is remembered, so the height follows the width: 2400 x 3
    // / 2 = 3600.
    panel.widthEdit()->setValue(2400);
    panel.setWidth();
    settleAll();
    // Changes of the same options in a row are one undo entry on the stack.
    EXPECT_EQ(captions(), QStringList({QStringLiteral("Adjust Crop Units"), QStringLiteral("Set crop width")}));
    // Three unit switches and one width make four posted changes, although the stack shows only
    // two entries. Merging shortens the undo list, not the list of what was sent.
    ASSERT_EQ(changes().size(), 4);
    expectOptions(changes()[0], changed(sticky({{QStringLiteral("cropwidth"), 2000},
                                                {QStringLiteral("cropheight"), 3000},
                                                {QStringLiteral("cropdpi"), 1},
                                                {QStringLiteral("cropstyle"), 1},
                                                {QStringLiteral("croplocked"), on(true)}})));
    // The pixels are divided by the remembered dpi: 2000 / 1000 = 2 and 3000 / 1000 = 3.
    expectOptions(changes()[1], changed(sticky({{QStringLiteral("cropwidth"), 2},
                                                {QStringLiteral("cropheight"), 3},
                                                {QStringLiteral("cropdpi"), 1000},
                                                {QStringLiteral("cropstyle"), 0},
                                                {QStringLiteral("croplocked"), on(true)}})));
    // Index 3 is the width edit, as index 2 is the second switch to pixels. Both sizes are posted
    // although only the width was typed.
    expectOptions(changes()[3], changed({{QStringLiteral("hasSettings"), on(true)},
                                         {QStringLiteral("cropwidth"), 2400},
                                         {QStringLiteral("cropheight"), 3600}}));

    // Undoing them gives the crop back as it was.
    for (int i = 0; i < 2; ++i)
        Commander::the()->undo();
    // The first undo takes back the width and the second all three unit switches at once, so the
    // version is at its starting crop here. The panel hears of it only after settling.
    settleAll();
    bool found = false;
    EXPECT_EQ(mainOptions(version).getInt(QStringLiteral("cropstyle"), 0, found), 0);
    EXPECT_EQ(mainOptions(version).getDouble(QStringLiteral("cropdpi"), 0, found), 1000);
    // Two decimals show that the panel has followed the undo back into aspect mode; in pixels the
    // field has none.
    EXPECT_EQ(panel.widthEdit()->text(), QStringLiteral("2.00"));
}

// Calls the edits on a panel that has no version. None may leave an entry on the command stack,
// and two of them say in the log why they did nothing.
TEST_F(CropEdits, WithoutAVersionNothingIsSent)
{
    writePresets("2x3;2;3;300;Aspect\n");
    // The empty version is made hot before the panel is built, so the panel never has an image to
    // work with.
    makeHot(AssetPtr<VersionAsset>());
    CropToolWidget panel;
    lumoratest::MessageCapture log;
    // The preset exists, so the selection gets as far as the dpi. That is derived from the image
    // size, which is missing here, hence the message about a selected image.
    panel.selectSize(1);
    panel.fitCrop();
    panel.swapDimensions();
    panel.enableCrop(true);
    panel.unitsCombo()->setCurrentIndex(1);
    settleAll();
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Select size couldn't calculate the dpi. Do you have an image selected?")));
    EXPECT_TRUE(log.contains(QStringLiteral("No version for fitCrop()")));
}
