// The filter panel: the bit word its groups, modes and buttons make, the second emission of a
// click on a group that was off, and the one choice it keeps across a restart.

#include "FilterWidget.h"
#include "HudTestSupport.h"
#include "Screenshot.h"
#include "ui_FilterWidget.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using widgetstest::HudFixture;

class FilterWidgetTest : public HudFixture
{
protected:
    // Finds the button by its object name in the form and clicks it in code, so the panel need not
    // be shown. An unknown name fails here and returns before the click.
    static void click(FilterWidget &panel, const QString &button)
    {
        auto *target = panel.findChild<QToolButton *>(button);
        ASSERT_NE(target, nullptr) << button.toStdString();
        target->click();
    }
    // The spec carried by the newest emission. The spy must hold at least one, as last() on an
    // empty list is not allowed.
    static FilterSpec last(const QSignalSpy &spy) { return spy.last().at(0).value<FilterSpec>(); }
};

// Bits of the word, by the catalog's values, written out by hand.
constexpr quint32 ratings(std::initializer_list<int> values)
{
    // A rating v sits at bit v + 1, so 0 to 5 stars take bits 1 to 6 and bit 0 stays out.
    // ratings({3, 4, 5}) sets bits 4, 5 and 6, which is 0x70.
    quint32 bits = 0;
    for (int v : values)
        bits |= 1u << (v + 1);
    return bits;
}
constexpr quint32 labels(std::initializer_list<int> values)
{
    // A label v sits at bit v + 7, so the six labels take bits 7 to 12; labels({1, 3}) sets bits 8
    // and 10, which is 0x500.
    quint32 bits = 0;
    for (int v : values)
        bits |= 1u << (v + 7);
    return bits;
}
constexpr quint32 flags(std::initializer_list<int> values)
{
    // A flag v sits at bit v + 13, so the three flags take bits 13 to 15; flags({1}) is 0x4000.
    quint32 bits = 0;
    for (int v : values)
        bits |= 1u << (v + 13);
    return bits;
}
// A group that is off sets its whole range, here bits 0 to 6, 7 to 12 and 13 to 15. The three
// don't overlap and together make 0xFFFF, the word of a panel with all groups off.
constexpr quint32 kRatingOff = 0x7f, kLabelOff = 0x1f80, kFlagOff = 0xe000;

TEST_F(FilterWidgetTest, TheBitWordFollowsGroupsModesAndButtons)
{
    const struct
    {
        const char *what;
        // Check boxes on, combo indexes, buttons clicked in order.
        bool rating, label, flag;
        // Combo indexes as the cases use them: rating 0 is exactly, 1 at most, 2 at least; label
        // and flag 0 is equals, 1 does not equal.
        int ratingMode, labelMode, flagMode;
        QStringList clicks;
        // Worked for "not blue": the label bits without bit 11 are 0x1f80 - 0x800 = 0x1780, and
        // with the two groups that are off the word is 0xF7FF.
        quint32 expected;
        // A group filters only when some but not all of its bits are set, so "none chosen" counts
        // as unfiltered in both label modes. Bit 0 has no say, which is why "at least 0" is
        // unfiltered too.
        bool unfiltered;
    } cases[] = {
            {"all groups off", false, false, false, 2, 0, 0, {}, 0xFFFF, true},
            {"all off whatever the buttons show", false, false, false, 0, 1, 1, {}, 0xFFFF, true},
            {"rating at least 0: bits 1 to 6 without bit 0", true, false, false, 2, 0, 0, {},
             ratings({0, 1, 2, 3, 4, 5}) | kLabelOff | kFlagOff, true},
            {"at least three stars", true, false, false, 2, 0, 0, {"stars3"}, ratings({3, 4, 5}) | kLabelOff | kFlagOff, false},
            {"exactly two stars", true, false, false, 0, 0, 0, {"stars2"}, ratings({2}) | kLabelOff | kFlagOff, false},
            {"at most one star", true, false, false, 1, 0, 0, {"stars1"}, ratings({0, 1}) | kLabelOff | kFlagOff, false},
            {"label equals, none chosen: no bit", false, true, false, 2, 0, 0, {}, kRatingOff | kFlagOff, true},
            {"label does not equal, none chosen: all six", false, true, false, 2, 1, 0, {},
             kRatingOff | labels({0, 1, 2, 3, 4, 5}) | kFlagOff, true},
            {"red or green", false, true, false, 2, 0, 0, {"label1", "label3"}, kRatingOff | labels({1, 3}) | kFlagOff, false},
            {"red chosen twice is not chosen", false, true, false, 2, 0, 0, {"label1", "label1"}, kRatingOff | kFlagOff, true},
            {"not blue", false, true, false, 2, 1, 0, {"label4"}, kRatingOff | labels({0, 1, 2, 3, 5}) | kFlagOff, false},
            {"picked", false, false, true, 2, 0, 0, {"tag1"}, kRatingOff | kLabelOff | flags({1}), false},
            {"not rejected", false, false, true, 2, 0, 1, {"tag2"}, kRatingOff | kLabelOff | flags({0, 1}), false},
            {"a click switches its group on", false, false, false, 2, 0, 0, {"stars4", "tag1"},
             ratings({4, 5}) | kLabelOff | flags({1}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh panel for each case, since chosen labels and check boxes would otherwise carry
        // over into the next one.
        FilterWidget panel;
        QSignalSpy emitted(&panel, &FilterWidget::customFilterChanged);
        Ui::FilterWidget *form = panel.form();
        form->ratingCombo->setCurrentIndex(c.ratingMode);
        form->labelCombo->setCurrentIndex(c.labelMode);
        form->pickCombo->setCurrentIndex(c.flagMode);
        form->ratingOn->setChecked(c.rating);
        form->labelOn->setChecked(c.label);
        form->pick->setChecked(c.flag);
        // Clicks come after the check boxes because a click can itself switch a group on; the last
        // case starts with all three off and relies on that.
        for (const QString &button : c.clicks)
            click(panel, button);
        // Asked for by hand because a case that changes nothing from the defaults may not have
        // emitted, and last() needs an emission.
        panel.generateFilter();
        const FilterSpec spec = last(emitted);
        EXPECT_EQ(spec.mask(), c.expected) << std::hex << spec.mask() << " against " << c.expected;
        EXPECT_EQ(spec.isUnfiltered(), c.unfiltered);
        EXPECT_FALSE(spec.isOr());
        // Unchecking this box emits by itself; only the and/or switch may change, so the mask is
        // compared once more.
        form->allOn->setChecked(false);
        EXPECT_TRUE(last(emitted).isOr()) << "any of the conditions";
        EXPECT_EQ(last(emitted).mask(), c.expected);
    }
}

TEST_F(FilterWidgetTest, AClickOnAGroupThatWasOffEmitsTwiceAndTheConstructorNothing)
{
    FilterWidget panel;
    QSignalSpy emitted(&panel, &FilterWidget::customFilterChanged);
    EXPECT_EQ(emitted.count(), 0);
    click(panel, QStringLiteral("stars2"));
    ASSERT_EQ(emitted.count(), 2) << "the check box's toggle and the click";
    // The panel starts in "at least" mode, so two stars select 2, 3, 4 and 5.
    EXPECT_EQ(last(emitted).mask(), ratings({2, 3, 4, 5}) | kLabelOff | kFlagOff);
    // Both emissions carry the same spec, so the new rating must already be in place when the
    // check box toggles; a listener never sees the group on with the old rating.
    EXPECT_EQ(emitted.at(0).at(0).value<FilterSpec>(), last(emitted));
    EXPECT_EQ(panel.rating(), 2);
    click(panel, QStringLiteral("stars0"));
    EXPECT_EQ(emitted.count(), 3) << "the group is on now: once";
    // The same combo item chosen again still emits.
    QComboBox *mode = panel.form()->ratingCombo;
    // activated is the signal of a user's pick and comes even when the index stays the same,
    // unlike currentIndexChanged; it is emitted by hand to stand for that pick.
    emit mode->activated(mode->currentIndex());
    EXPECT_EQ(emitted.count(), 4);
    // The icons: the stars up to the rating share the lit star's icon.
    click(panel, QStringLiteral("stars3"));
    // Equal cache keys mean the same icon data. With three stars chosen, buttons 1 to 3 must match
    // the first one's key, and 4 and 5 must not.
    for (int i = 1; i <= 5; ++i) {
        auto *button = panel.findChild<QToolButton *>(QStringLiteral("stars%1").arg(i));
        EXPECT_EQ(button->icon().cacheKey() == panel.findChild<QToolButton *>(QStringLiteral("stars1"))->icon().cacheKey(),
                  i <= 3)
                << i;
    }
}

TEST_F(FilterWidgetTest, AlwaysShowSelectedSurvivesARestartAndNothingElseDoes)
{
    {
        // The inner scope destroys this panel before the second is built, so whatever the second
        // one knows came through the settings.
        FilterWidget panel;
        EXPECT_FALSE(panel.form()->selectionOn->isChecked()) << "the stored default is off";
        QSignalSpy emitted(&panel, &FilterWidget::customFilterChanged);
        // Gives the panel a chosen label and a group switched on, so there is something that must
        // not come back.
        click(panel, QStringLiteral("label2"));
        panel.form()->selectionOn->setChecked(true);
        EXPECT_TRUE(last(emitted).isShowingSelected());
    }
    EXPECT_TRUE(settings().value(QStringLiteral("/Dialogs/Filter/selectionOn")).toBool());
    FilterWidget again;
    EXPECT_TRUE(again.form()->selectionOn->isChecked());
    EXPECT_FALSE(again.form()->labelOn->isChecked());
    EXPECT_FALSE(again.labelChosen(2));
    // Index 2, "at least", is the mode a new panel starts in.
    EXPECT_EQ(again.form()->ratingCombo->currentIndex(), 2);
    QSignalSpy emitted(&again, &FilterWidget::customFilterChanged);
    // A new panel has emitted nothing yet, so the spec is requested before it is read.
    again.generateFilter();
    EXPECT_EQ(last(emitted).mask(), 0xFFFFu);
    EXPECT_TRUE(last(emitted).isShowingSelected());
}

TEST_F(FilterWidgetTest, TabVisitsTheControlsInTheFormsOrderAndScreenshot)
{
    FilterWidget panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QStringList order;
    QWidget *at = panel.form()->ratingOn;
    for (int i = 0; i < 8; ++i) {
        order << at->objectName();
        at = at->nextInFocusChain();
        // The focus chain also holds widgets that Tab passes over, such as those with click focus
        // only; they are skipped until one accepts Tab.
        while (at && !(at->focusPolicy() & Qt::TabFocus))
            at = at->nextInFocusChain();
    }
    EXPECT_EQ(order, (QStringList{"ratingOn", "labelOn", "pick", "selectionOn", "allOn", "ratingCombo", "labelCombo",
                                  "pickCombo"}));
    // Each click also switches its group on, so the picture shows all three groups in use.
    click(panel, QStringLiteral("stars3"));
    click(panel, QStringLiteral("label1"));
    click(panel, QStringLiteral("tag1"));
    EXPECT_FALSE(lumoratest::saveScreenshot(&panel, shotName(QStringLiteral("FilterWidget"))).isEmpty());
}

} // namespace
