/*
 * Checks the text form of twelve colour windows and the weights that say how strongly a window
 * acts on a hue. Slots 0 to 5 are fixed windows centred at 0, 60, up to 300 degrees, and slots 6
 * to 11 are user windows filled in the order they are read. Text goes in through setData, is
 * inspected through param, and comes out of data, which leaves out windows still at their
 * defaults. The weight functions are tested on their own, without a data object.
 */
#include "SelectiveColorData.h"
#include "SelectiveColorKernel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One changed fixed window and one user window: two lines stand for all twelve slots. The space
// before each line break matters, because the written text is compared character for character.
const QString kExample = QStringLiteral(
    "Version = 1\n"
    "Deg = 0 ; Hue = 10 ; Sat = 0 ; Lum = 0 ; Window = 20 ; Dist = 30 ; SatFalloff = 0.5 ; ValFalloff = 0.15 ; "
    "Red = 255 ; Grn = 255 ; Blu = 255 ; ShowMask = 0 ; \n"
    "Deg = 200 ; Hue = 0 ; Sat = 25 ; Lum = 0 ; Window = 20 ; Dist = 30 ; SatFalloff = 0.5 ; ValFalloff = 0.15 ; "
    "Red = 255 ; Grn = 255 ; Blu = 255 ; ShowMask = 0 ; \n");

QString line(double deg, double sat)
{
    return QStringLiteral("Deg = %1 ; Hue = 0 ; Sat = %2 ; Lum = 0 ; Window = 20 ; Dist = 30 ; SatFalloff = 0.5 ; "
                          "ValFalloff = 0.15 ; Red = 255 ; Grn = 255 ; Blu = 255 ; ShowMask = 0 ; \n")
        .arg(deg)
        .arg(sat);
}

// A default window still has its own centre: slot 4 must sit at 240 degrees, while the unused user
// slot 9 must sit at 0.
bool allDefault(const CSelectiveColorData &data)
{
    for (int i = 0; i < CSelectiveColorData::kWindows; ++i)
        if (!data.param(i)->isDefault(i < 6 ? 60.0 * i : 0.0))
            return false;
    return true;
}

} // namespace

TEST(SelectiveColorData, ExampleTextIsReadAndWrittenBackExactly)
{
    CSelectiveColorData data;
    data.setData(kExample);
    EXPECT_EQ(data.param(0)->hue, 10.0);
    EXPECT_EQ(data.param(6)->deg, 200.0);
    EXPECT_EQ(data.param(6)->sat, 25.0);
    // The lookup goes by the window's centre and not by its reach: 201 lies well inside a window
    // 20 degrees wide on each side of 200, yet finds nothing.
    EXPECT_EQ(data.indexForHue(200), 6);
    EXPECT_EQ(data.indexForHue(201), -1);
    EXPECT_EQ(data.data(), kExample);
}

TEST(SelectiveColorData, EveryFieldSurvivesTheText)
{
    CSelectiveColorData data;
    CColorParam &p = *data.param(3);
    // None of these numbers needs more than six significant digits, so exact equality after the
    // trip through text is a fair demand.
    p.hue = -12.5;
    p.sat = 1e6;
    p.lum = 0.000123456;
    p.window = 7;
    p.dist = 45.25;
    p.satFalloff = 0.3;
    p.valFalloff = 0.05;
    p.red = 12;
    p.grn = 0;
    p.blu = 254;
    p.showMask = true;
    // Slot 6 stays at its default and leaves no line in the text, so the text can't tell that this
    // window came from slot 7.
    data.param(7)->deg = 33.5;
    CSelectiveColorData back;
    back.setData(data.data());
    const CColorParam &q = *back.param(3);
    EXPECT_EQ(q.deg, 180.0);
    EXPECT_EQ(q.hue, -12.5);
    EXPECT_EQ(q.sat, 1e6);
    EXPECT_EQ(q.lum, 0.000123456);
    EXPECT_EQ(q.window, 7.0);
    EXPECT_EQ(q.dist, 45.25);
    EXPECT_EQ(q.satFalloff, 0.3);
    EXPECT_EQ(q.valFalloff, 0.05);
    EXPECT_EQ(q.red, 12);
    EXPECT_EQ(q.grn, 0);
    EXPECT_EQ(q.blu, 254);
    EXPECT_TRUE(q.showMask);
    // The user window changed only its centre, and the reader puts it into the first free slot.
    EXPECT_EQ(back.param(6)->deg, 33.5);
    EXPECT_TRUE(back.param(7)->isDefault(0));
    EXPECT_TRUE(data.data().contains(QStringLiteral("Sat = 1e+06 ;")));
}

TEST(SelectiveColorData, DefaultsGiveTheEmptyTextAndBack)
{
    CSelectiveColorData data;
    EXPECT_TRUE(data.data().isEmpty());
    // Filling the object first gives the empty text something to clear.
    data.setData(kExample);
    data.setData(QString());
    EXPECT_TRUE(allDefault(data));
}

TEST(SelectiveColorData, ReadingEdgeCases)
{
    struct Case {
        const char *name;
        QString text;
        // A plain function pointer is enough because the lambdas below capture nothing; all they
        // need comes in as the argument.
        void (*check)(const CSelectiveColorData &);
    };
    const QString head = QStringLiteral("Version = 1\n");
    const Case cases[] = {
        {"version 2 reads nothing", QStringLiteral("Version = 2\n") + line(60, 5),
         [](const CSelectiveColorData &d) { EXPECT_TRUE(allDefault(d)); }},
        {"two lines at 60, the later wins", head + line(60, 5) + line(60, 7),
         [](const CSelectiveColorData &d) {
             // Both lines match fixed slot 1, since 60 = 1 * 60. The second overwrites the first
             // and does not move on to a user slot.
             EXPECT_EQ(d.param(1)->sat, 7.0);
             EXPECT_EQ(d.param(1)->deg, 60.0);
         }},
        {"a user centre of 120 goes to fixed window 2", head + line(0, 1) + line(120, 9),
         [](const CSelectiveColorData &d) {
             EXPECT_EQ(d.param(2)->sat, 9.0);
             EXPECT_TRUE(d.param(6)->isDefault(0));
         }},
        {"a seventh user window stops the parse",
         head + line(10, 1) + line(20, 2) + line(30, 3) + line(40, 4) + line(50, 5) + line(70, 6) + line(80, 7)
             + line(120, 8),
         [](const CSelectiveColorData &d) {
             // Centre 10 with saturation 1 lands in slot 6, and centre 70 with saturation 6 in
             // slot 11, so slot i holds i - 5. Centre 80 finds no slot left.
             for (int i = 6; i < 12; ++i)
                 EXPECT_EQ(d.param(i)->sat, i - 5.0);
             EXPECT_EQ(d.param(2)->sat, 0.0) << "the line after the seventh user window is not read";
         }},
        {"a line cut after Sat", head + QStringLiteral("Deg = 60 ; Hue = 3 ; Sat = 4\n"),
         [](const CSelectiveColorData &d) {
             // Fields before the cut are kept. Those after it read as 0, not as the values of an
             // untouched window, so Red is 0 here and not 255.
             const CColorParam &p = *d.param(1);
             EXPECT_EQ(p.hue, 3.0);
             EXPECT_EQ(p.sat, 4.0);
             EXPECT_EQ(p.lum, 0.0);
             EXPECT_EQ(p.window, 0.0);
             EXPECT_EQ(p.dist, 0.0);
             EXPECT_EQ(p.satFalloff, 0.0);
             EXPECT_EQ(p.valFalloff, 0.0);
             EXPECT_EQ(p.red, 0);
             EXPECT_EQ(p.grn, 0);
             EXPECT_EQ(p.blu, 0);
             EXPECT_FALSE(p.showMask);
         }},
        {"hexadecimal and octal integers",
         head + QStringLiteral("Deg = 0 ; Hue = 0 ; Sat = 0 ; Lum = 0 ; Window = 20 ; Dist = 30 ; SatFalloff = 0.5 ; "
                               "ValFalloff = 0.15 ; Red = 0x1f ; Grn = 017 ; Blu = 9 ; ShowMask = 0x0 ; \n"),
         [](const CSelectiveColorData &d) {
             // Prefixes work as in C: 0x1f is 16 + 15 = 31, and 017 is 8 + 7 = 15.
             EXPECT_EQ(d.param(0)->red, 31);
             EXPECT_EQ(d.param(0)->grn, 15);
             EXPECT_EQ(d.param(0)->blu, 9);
             EXPECT_FALSE(d.param(0)->showMask);
         }},
        {"an empty line ends the windows", head + line(60, 5) + QStringLiteral("\n") + line(120, 5),
         [](const CSelectiveColorData &d) {
             EXPECT_EQ(d.param(1)->sat, 5.0);
             EXPECT_EQ(d.param(2)->sat, 0.0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CSelectiveColorData data;
        data.param(4)->hue = 99; // whatever was there before is replaced
        data.setData(c.text);
        // No case has a line for 240 degrees, so slot 4 must be reset in each of them, even when
        // the version is refused.
        EXPECT_EQ(data.param(4)->hue, 0.0);
        c.check(data);
    }
}

TEST(SelectiveColorData, IndexOutsideTheWindows)
{
    CSelectiveColorData data;
    EXPECT_EQ(data.param(12), nullptr);
    EXPECT_EQ(data.param(-1), nullptr);
    // The setters ignore an index outside 0 to 11, so callers may pass the -1 that indexForHue
    // gives for no match.
    data.setSat(12, 5);
    data.setSat(-1, 5);
    data.setLum(12, 5);
    EXPECT_TRUE(allDefault(data));
    data.setSat(11, 5);
    data.setLum(0, 6);
    EXPECT_EQ(data.param(11)->sat, 5.0);
    EXPECT_EQ(data.param(0)->lum, 6.0);
}

TEST(SelectiveColorData, HueWeights)
{
    struct Case {
        // Strength is full up to halfWidth degrees on either side of the centre, then falls to 0
        // over a further dist degrees.
        double hue, centre, halfWidth, dist, expected;
    };
    const Case cases[] = {
        {0, 0, 20, 30, 1.0},
        {30, 0, 20, 30, 1.0 - 2.0 / 9.0},   // 10 degrees outside: 1 - 2 (1/3)^2
        {55, 0, 20, 30, 0.0},
        {340.5, 0, 20, 30, 1.0},
        {330, 0, 20, 30, 1.0 - 2.0 / 9.0},
        {5, 340, 20, 30, 1.0 - 2.0 * (5.0 / 30) * (5.0 / 30)}, // across 0/360: 5 degrees outside
        {355, 350, 20, 30, 1.0},
        {5, 350, 20, 30, 1.0},
        {15, 350, 20, 30, 1.0 - 2.0 * (5.0 / 30) * (5.0 / 30)},
        {300, 60, 20, 30, 0.0},
        {120, 60, 20, 30, 0.0}, // 40 degrees outside: beyond the fall-off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "hue " << c.hue << " centre " << c.centre);
        // The last argument is the reciprocal of dist and has to agree with it.
        EXPECT_NEAR(SelectiveColor::strengthForHue(c.hue, c.centre, c.halfWidth, c.dist, 1.0 / c.dist), c.expected,
                    1e-9);
    }
    // Over half the fall-off: 1 - 2 (1 - t)^2 drops to 0 at the far edge.
    EXPECT_NEAR(SelectiveColor::strengthForHue(45, 0, 20, 30, 1.0 / 30), 2.0 * (5.0 / 30) * (5.0 / 30), 1e-9);
    // The S-curve rises from 0 to 1 over the range in the second argument, with its reciprocal as
    // the third. For 0.1, t = 0.1 * 2 = 0.2 gives 2 * 0.2^2 = 0.08; from the middle on it is 1 - 2
    // (1 - t)^2.
    EXPECT_NEAR(SelectiveColor::sigmoidalStrength(0.25, 0.5, 2.0), 0.5, 1e-9);
    EXPECT_NEAR(SelectiveColor::sigmoidalStrength(0.1, 0.5, 2.0), 2 * 0.04, 1e-9);
    EXPECT_NEAR(SelectiveColor::sigmoidalStrength(0.4, 0.5, 2.0), 1 - 2 * 0.04, 1e-9);
    EXPECT_EQ(SelectiveColor::sigmoidalStrength(0.6, 0.5, 2.0), 1.0);
    EXPECT_EQ(SelectiveColor::sigmoidalStrength(0.0, 0.5, 2.0), 0.0);
}

// Values that are not numbers ("nan", "inf" from an edited sidecar) read as unreadable fields: 0.
TEST(SelectiveColorData, NonFiniteValuesReadAsZero)
{
    CSelectiveColorData data;
    data.setData(QStringLiteral("Version = 1\nDeg = 0 ; Hue = nan ; Sat = inf ; Lum = -inf ; Window = 30 ; Dist = 10 ;"
                                " SatFalloff = 0 ; ValFalloff = 0 ; Red = 0 ; Grn = 0 ; Blu = 0 ; ShowMask = 0 ; \n"));
    const int slot = data.indexForHue(0);
    // param gives null for -1, so the test has to stop here before the dereference.
    ASSERT_GE(slot, 0);
    const CColorParam &p = *data.param(slot);
    EXPECT_EQ(p.hue, 0.0);
    EXPECT_EQ(p.sat, 0.0);
    EXPECT_EQ(p.lum, 0.0);
    // A finite field after the unreadable ones still arrives, so one bad value does not end the
    // line.
    EXPECT_EQ(p.window, 30.0);
}
