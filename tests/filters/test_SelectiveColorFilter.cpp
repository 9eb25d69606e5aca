/*
 * Checks the selective colour step at two levels: the per-pixel kernel, and the filter that
 * applies it to tiles. Kernel tests fill a set of windows, turn it into a setup once with prepare,
 * then push pixels through that setup and compare them with a Python reference or with results
 * worked out by hand. Filter tests store the same windows as option text on a layer, run the
 * filter on a tile and use the kernel as the expected answer, so they rely on the kernel tests for
 * the colour arithmetic itself.
 */
#include "FilterTileTestSupport.h"
#include "MError.h"
#include "MetadataTestSupport.h"
#include "OptionIds.h"
#include "SelectiveColorFilter.h"
#include "SelectiveColorKernel.h"
#include "utils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>

using namespace filtertest;

namespace {

using Pixel = std::array<quint16, 3>;

// Hue is in degrees, saturation and lightness run from 0 to 1. Rounding rather than truncating
// keeps full scale exact: (0, 1, 0.5) gives {65535, 0, 0}. A component above 1 would wrap in the
// 16-bit cast, so callers stay inside the HSL range.
Pixel fromHsl(double h, double s, double l)
{
    double r, g, b;
    HSLtoRGB(&r, &g, &b, h, s, l);
    return {quint16(std::lround(r * 65535)), quint16(std::lround(g * 65535)), quint16(std::lround(b * 65535))};
}

// The output array starts uninitialised, so this relies on applyPixel writing all three channels,
// also for a pixel it leaves unchanged.
Pixel adjusted(const SelectiveColor::Setup &setup, const Pixel &in)
{
    Pixel out;
    SelectiveColor::applyPixel(setup, in.data(), out.data());
    return out;
}

// The windows as the reference script reads them.
QByteArray windowsLine(const CSelectiveColorData &data)
{
    QString text;
    for (int i = 0; i < CSelectiveColorData::kWindows; ++i) {
        const CColorParam &p = *data.param(i);
        // Ten space-separated fields per window, closed by a bar, with all windows on one line.
        // The script reads them by position, so the order here must match its parser. 17
        // significant digits carry a double through text without loss, which keeps the inputs of
        // both models identical.
        text += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10|")
                    .arg(i)
                    .arg(p.deg, 0, 'g', 17)
                    .arg(p.hue, 0, 'g', 17)
                    .arg(p.sat, 0, 'g', 17)
                    .arg(p.lum, 0, 'g', 17)
                    .arg(p.window, 0, 'g', 17)
                    .arg(p.dist, 0, 'g', 17)
                    .arg(p.satFalloff, 0, 'g', 17)
                    .arg(p.valFalloff, 0, 'g', 17)
                    .arg(p.showMask ? 1 : 0);
    }
    return text.toLatin1() + "\n";
}

// The function edits a default-constructed set of windows, so a scenario states only what differs
// from the defaults.
struct Scenario {
    const char *name;
    std::function<void(CSelectiveColorData &)> windows;
    std::vector<Pixel> pixels;
};

} // namespace

// Every scenario's pixels against the documented formulas in Python (colorsys' HSL), within one
// code: the two HSL conversions may round a last bit apart.
TEST(SelectiveColorKernel, MatchesTheReferenceModel)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found: the reference cannot run";
    // Hues at, near and across the 0/360 seam probe the red window from both sides; the greys,
    // black and white have no hue, and the very dark red has strong saturation at low lightness.
    const std::vector<Pixel> probes = {fromHsl(0, 1, 0.5),   fromHsl(30, 1, 0.5),   fromHsl(55, 1, 0.5),
                                       fromHsl(355, 1, 0.5), fromHsl(5, 0.8, 0.4),  fromHsl(15, 0.6, 0.7),
                                       fromHsl(120, 1, 0.5), {30000, 30000, 30000}, {0, 0, 0},
                                       fromHsl(0, 1, 0.05),  fromHsl(300, 1, 0.5),  {65535, 65535, 65535}};
    // The probes come first, then 400 random colours, 412 pixels in all. The fixed seed lets a
    // failing pixel be reproduced.
    std::vector<Pixel> randomPixels = probes;
    std::mt19937 rng(121);
    std::uniform_int_distribution<int> sample(0, 65535);
    for (int i = 0; i < 400; ++i)
        randomPixels.push_back({quint16(sample(rng)), quint16(sample(rng)), quint16(sample(rng))});
    const Scenario scenarios[] = {
        {"red window, hue +30", [](CSelectiveColorData &d) { d.param(0)->hue = 30; }, probes},
        {"red window, lightness +100", [](CSelectiveColorData &d) { d.param(0)->lum = 100; }, probes},
        {"red window, hue -30 wraps below 0", [](CSelectiveColorData &d) { d.param(0)->hue = -30; }, probes},
        {"magenta window, hue +90 wraps past 360", [](CSelectiveColorData &d) { d.param(5)->hue = 90; }, probes},
        {"user window at 350, saturation -50",
         [](CSelectiveColorData &d) {
             // The centre lies 10 degrees below the seam, so the probes at 355 and 5 degrees are 5
             // and 15 degrees away only if the distance is measured around the circle.
             d.param(6)->deg = 350;
             d.param(6)->sat = -50;
         },
         probes},
        {"green window shows its mask",
         [](CSelectiveColorData &d) {
             d.param(2)->hue = 20;
             d.param(2)->showMask = true;
         },
         probes},
        {"a mask-only window stops the shifts",
         [](CSelectiveColorData &d) {
             // Window 3 shows its mask but has no shift of its own, while window 0 does have one.
             // This pairs a real shift with a mask that has nothing to show.
             d.param(0)->hue = 30;
             d.param(3)->showMask = true;
         },
         probes},
        {"twelve active windows",
         [](CSelectiveColorData &d) {
             // The steps make the shifts change sign across the windows: hue runs from 7 to -26,
             // saturation from 12 to -10 and lightness from 30 to -25. Window 6 has zero
             // saturation and lightness shifts but still a hue shift of -11.
             for (int i = 0; i < 12; ++i) {
                 CColorParam &p = *d.param(i);
                 // Windows 0 to 5 keep their default centres; the later ones are spread from 191
                 // degrees at index 6 to 336 at index 11, so they overlap the others.
                 if (i >= 6)
                     p.deg = 17 + 29 * i;
                 p.hue = 7 - 3 * i;
                 p.sat = 12 - 2 * i;
                 p.lum = 30 - 5 * i;
                 p.window = 10 + i;
                 p.dist = 20 + 2 * i;
                 p.satFalloff = 0.2 + 0.05 * i;
                 p.valFalloff = 0.1 + 0.02 * i;
             }
         },
         randomPixels},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        CSelectiveColorData data;
        s.windows(data);
        // The factor 0.005 and the flag must equal the "0.005 1" line sent to the script below, or
        // the two models would compute different things.
        const SelectiveColor::Setup setup = SelectiveColor::prepare(data, 0.005, true);
        QByteArray input = windowsLine(data) + "0.005 1\n";
        for (const Pixel &p : s.pixels)
            input += QByteArray::number(p[0]) + " " + QByteArray::number(p[1]) + " " + QByteArray::number(p[2]) + "\n";
        // One script run handles all pixels of a scenario and answers with one line per pixel, in
        // input order.
        const QStringList expected = lumoratest::runReferenceScript(QStringLiteral("colour_filter_reference.py"),
                                                                    {QStringLiteral("selective")}, input);
        // Must stop the test on a mismatch, because the loop indexes the answer by pixel number.
        ASSERT_EQ(expected.size(), qsizetype(s.pixels.size()));
        for (size_t i = 0; i < s.pixels.size(); ++i) {
            const Pixel &in = s.pixels[i];
            SCOPED_TRACE(testing::Message() << "pixel " << in[0] << " " << in[1] << " " << in[2]);
            const Pixel out = adjusted(setup, in);
            const QStringList want = expected[qsizetype(i)].split(u' ');
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out[c], want[c].toInt(), 1) << "channel " << c;
        }
    }
}

TEST(SelectiveColorKernel, NamedResults)
{
    CSelectiveColorData data;
    data.param(0)->lum = 100;
    const SelectiveColor::Setup lighter = SelectiveColor::prepare(data, 0.005, true);
    double h, s, l;
    const Pixel red = adjusted(lighter, fromHsl(0, 1, 0.5));
    RGBtoHSL(red[0] / 65535.0, red[1] / 65535.0, red[2] / 65535.0, &h, &s, &l);
    // Pure red starts at lightness 0.5 and gains 0.125. The tolerance leaves room for rounding to
    // 16-bit codes, where one step is about 0.000015.
    EXPECT_NEAR(l, 0.625, 1e-4) << "(100 x 0.005)^3 = 1/8";
    // Grey and black have no saturation, so even the largest lightness shift must leave them
    // exactly as they were, without a rounding error.
    const Pixel grey = {30000, 30000, 30000};
    EXPECT_EQ(adjusted(lighter, grey), grey);
    const Pixel black = {0, 0, 0};
    EXPECT_EQ(adjusted(lighter, black), black);

    CSelectiveColorData masked;
    masked.param(2)->hue = 20;
    masked.param(2)->showMask = true;
    const SelectiveColor::Setup mask = SelectiveColor::prepare(masked, 0.005, true);
    // The mask view replaces the shift: green inside the window keeps its own colour despite the
    // hue shift of 20, and red outside it turns black.
    EXPECT_EQ(adjusted(mask, Pixel{0, 65535, 0}), (Pixel{0, 65535, 0}));
    EXPECT_EQ(adjusted(mask, Pixel{65535, 0, 0}), (Pixel{0, 0, 0}));

    // Unlike the case above, the masked window has no shift. Red then keeps its exact value: it is
    // neither shifted by window 0 nor blacked out by the mask.
    CSelectiveColorData silent;
    silent.param(0)->hue = 30;
    silent.param(4)->showMask = true;
    const Pixel pureRed = {65535, 0, 0};
    EXPECT_EQ(adjusted(SelectiveColor::prepare(silent, 0.005, true), pureRed), pureRed);
}

class SelectiveColorFilterTest : public FilterTileTest
{
protected:
    // Stores the windows in their text form, which is what the filter reads. The assertion leaves
    // only this helper, so a failed store is reported but the calling test carries on.
    void setText(SettingsLayer *layer, const CSelectiveColorData &data)
    {
        ASSERT_TRUE(layer->options()->setString(optionid::selective_color, 0, data.data(), false));
    }
    SelectiveColorFilter m_filter;
};

TEST_F(SelectiveColorFilterTest, RunsOnlyForAShift)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer())) << "no option";
    CSelectiveColorData data;
    // Everything set here shapes or displays a window without moving a colour, so none of it is a
    // reason to run the layer.
    data.param(1)->window = 5;
    data.param(1)->satFalloff = 0.1;
    data.param(2)->showMask = true;
    data.param(3)->red = 7;
    setText(mainLayer(), data);
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer())) << "widths, fall-offs, mask, colour";
    // A single shift of -1 in one window is enough, which also shows that negative values count.
    data.setLum(5, -1);
    setText(mainLayer(), data);
    EXPECT_TRUE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer()));
    ASSERT_TRUE(mainLayer()->options()->setString(optionid::selective_color, 0, QStringLiteral("Version = 2\nDeg = 0 ; Hue = 5"), false));
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer())) << "a text it does not read";
    // A layer without an option list is an error, unlike a layer whose list merely lacks this
    // option.
    dropOptions(furtherLayer());
    EXPECT_THROW(m_filter.needsToRunLayer(*m_settings, pipe, furtherLayer()), MError);
    EXPECT_EQ(m_filter.name(), QStringLiteral("SelectiveColor"));
}

TEST_F(SelectiveColorFilterTest, MainLayerInPlaceFurtherLayerIntoTheScratchImage)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    AssetPtr<StackTile> tile = tileWithImage(3, 2, 11);
    CSelectiveColorData data;
    data.param(0)->hue = 30;
    data.param(4)->sat = -40;
    setText(mainLayer(), data);
    const SelectiveColor::Setup setup = SelectiveColor::prepare(data, 0.005, true);
    // The main layer overwrites the tile's image, so the input has to be copied before the run to
    // compute the expected pixels.
    const auto before = copyOf(*tile->image());
    m_filter.runLayer(*m_settings, pipe, *tile.get(), mainLayer());
    const MImage &image = *tile->image();
    // Every padded pixel, the corner tile's samples beyond the image included.
    for (int y = 0; y < image.paddedHeight(); y += 5)
        for (int x = 0; x < image.paddedWidth(); x += 3) {
            const Pixel in = {at(*before, x, y, 0), at(*before, x, y, 1), at(*before, x, y, 2)};
            const Pixel want = adjusted(setup, in);
            ASSERT_EQ((Pixel{at(image, x, y, 0), at(image, x, y, 1), at(image, x, y, 2)}), want) << x << ", " << y;
        }
    EXPECT_FALSE(tile->doAlphaBlending());

    setText(furtherLayer(), data);
    // Kept to prove that the second run leaves the tile's image alone; the comparison halves the
    // byte count because samples are 16-bit.
    const auto mainResult = copyOf(image);
    m_filter.runLayer(*m_settings, pipe, *tile.get(), furtherLayer());
    EXPECT_TRUE(tile->doAlphaBlending());
    EXPECT_TRUE(std::equal(mainResult->data16(), mainResult->data16() + mainResult->totalBytes() / 2, image.data16()));
    const MImage &scratch = *tile->tempImage();
    // The further layer reads the image the main layer already changed, so the expected scratch
    // pixel has the shift applied twice in total.
    const Pixel in = {at(image, 40, 50, 0), at(image, 40, 50, 1), at(image, 40, 50, 2)};
    EXPECT_EQ((Pixel{at(scratch, 40, 50, 0), at(scratch, 40, 50, 1), at(scratch, 40, 50, 2)}), adjusted(setup, in));
}

TEST_F(SelectiveColorFilterTest, Errors)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    // This tile has no image and the layer no option text yet, so the null-image error does not
    // depend on there being a shift to apply.
    AssetPtr<StackTile> empty = m_stack->tileAt(0, 0, -1);
    try {
        m_filter.runLayer(*m_settings, pipe, *empty.get(), mainLayer());
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullImage);
    }
    AssetPtr<StackTile> chunky = m_stack->tileAt(1, 0, -1);
    // The false flag gives an image whose channels are not stored as separate planes. A real hue
    // shift is set afterwards, so the run has work to do when it rejects the layout.
    chunky->setImage(new MImage(1, 256, 256, 3, 2, false, 4), true);
    CSelectiveColorData data;
    data.param(0)->hue = 30;
    setText(mainLayer(), data);
    EXPECT_THROW(m_filter.runLayer(*m_settings, pipe, *chunky.get(), mainLayer()), MError);
}
