#include "ColorFilter.h"
#include "ColourKernels.h"
#include "FilterTileTestSupport.h"
#include "MError.h"
#include "MetadataTestSupport.h"
#include "OptionIds.h"
#include "Pipes.h"
#include "utils.h"

#include <gtest/gtest.h>

#include <random>

using namespace filtertest;

namespace {

struct ColourCase {
    quint16 rgb[3];
    ColourAdjustment a;
};

QByteArray caseLine(const ColourCase &c)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
        .arg(c.rgb[0])
        .arg(c.rgb[1])
        .arg(c.rgb[2])
        .arg(c.a.red)
        .arg(c.a.green)
        .arg(c.a.blue)
        .arg(c.a.hue)
        .arg(c.a.sat)
        .arg(c.a.vibe)
        .arg(c.a.useHSL ? 1 : 0)
        .toLatin1();
}

ColourAdjustment adjust(int red, int green, int blue, int hue, int sat, int vibe, bool hsl)
{
    ColourAdjustment a;
    a.red = red;
    a.green = green;
    a.blue = blue;
    a.hue = hue;
    a.sat = sat;
    a.vibe = vibe;
    a.useHSL = hsl;
    return a;
}

} // namespace

// Each case against the documented formulas computed in Python with colorsys' hue models: the
// named ones to the code, random pixels and settings within one code (the two hue conversions
// may round a last bit apart).
TEST(ColourKernel, MatchesTheReferenceModel)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found: the reference cannot run";
    std::vector<ColourCase> cases;
    for (bool hsl : {false, true}) {
        cases.push_back({{0, 0, 65535}, adjust(0, 0, 0, 120, 0, 0, hsl)});       // blue turns red
        cases.push_back({{50000, 20000, 10000}, adjust(0, 0, 0, 0, -100, 0, hsl)}); // grey
        cases.push_back({{30000, 10000, 5000}, adjust(100, 0, 0, 0, 0, 0, hsl)});    // red doubled
        cases.push_back({{65535, 0, 0}, adjust(100, 0, 0, 0, 0, 0, hsl)});           // over range
        cases.push_back({{65535, 0, 0}, adjust(100, 0, 0, 0, -100, 0, hsl)});
        cases.push_back({{40000, 30000, 20000}, adjust(0, 0, 0, -30, 20, 60, hsl)});
        cases.push_back({{0, 0, 0}, adjust(10, 20, 30, 40, 50, 60, hsl)});
        cases.push_back({{65535, 65535, 65535}, adjust(-50, 0, 0, 0, 0, 100, hsl)});
    }
    const size_t named = cases.size();
    std::mt19937 rng(50);
    std::uniform_int_distribution<int> sample(0, 65535), gain(-100, 100), hue(-180, 180), pct(-100, 100);
    for (int i = 0; i < 600; ++i)
        cases.push_back({{quint16(sample(rng)), quint16(sample(rng)), quint16(sample(rng))},
                         adjust(gain(rng), gain(rng), gain(rng), hue(rng), pct(rng), pct(rng), i % 2 == 1)});
    QByteArray input;
    for (const ColourCase &c : cases)
        input += caseLine(c);
    const QStringList expected =
        lumoratest::runReferenceScript(QStringLiteral("colour_filter_reference.py"), {QStringLiteral("colour")}, input);
    ASSERT_EQ(expected.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(caseLine(cases[i]).trimmed().toStdString());
        quint16 out[3];
        ColourKernel(cases[i].a).pixel(cases[i].rgb, out);
        const QStringList want = expected[qsizetype(i)].split(u' ');
        for (int c = 0; c < 3; ++c) {
            if (i < named) {
                EXPECT_EQ(out[c], want[c].toInt()) << "channel " << c;
            } else {
                EXPECT_NEAR(out[c], want[c].toInt(), 1) << "channel " << c;
            }
        }
    }
    quint16 out[3];
    const quint16 blue[3] = {0, 0, 65535};
    ColourKernel(adjust(0, 0, 0, 120, 0, 0, true)).pixel(blue, out);
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
}

TEST(ColourKernel, VibranceActsMostOnHalfSaturatedColours)
{
    const ColourKernel vibe(adjust(0, 0, 0, 0, 0, 100, false));
    // Value 0.8, saturation 0, 0.25, 0.5, 0.75 and 1 (blue falls with the saturation).
    double gains[5];
    for (int i = 0; i < 5; ++i) {
        const double s = i / 4.0;
        const quint16 in[3] = {52428, 52428, quint16(52428 * (1 - s))};
        quint16 out[3];
        vibe.pixel(in, out);
        double h, s0, s1, v;
        RGBtoHSV(in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, &h, &s0, &v);
        RGBtoHSV(out[0] / 65535.0, out[1] / 65535.0, out[2] / 65535.0, &h, &s1, &v);
        gains[i] = s1 - s0;
    }
    EXPECT_NEAR(gains[0], 0.0, 1e-12);
    EXPECT_NEAR(gains[4], 0.0, 1e-4);
    EXPECT_NEAR(gains[2], 0.5 * 0.5 * 0.8, 1e-4);
    EXPECT_GT(gains[2], gains[1]);
    EXPECT_GT(gains[2], gains[3]);
}

TEST(ColourKernel, MixIsExact)
{
    struct Case {
        quint16 old, result;
        quint32 weight;
        quint16 expected;
    };
    const Case cases[] = {
        {0, 65535, 65535, 65535}, {65535, 0, 0, 65535}, {0, 65535, 32768, 32768},
        {1000, 3000, 32768, 2000}, {12345, 12345, 777, 12345}, {65535, 0, 1, 65534},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.old << " " << c.result << " " << c.weight);
        EXPECT_EQ(mixSample(c.old, c.result, c.weight), c.expected);
    }
}

// The padded area through a mask: 0 keeps the pixel to the bit, 65535 writes the plain result,
// anything between the exact mix.
TEST(ColourKernel, MaskedPaddedArea)
{
    MImage image(1, 9, 5, 3, 2, true, 3);
    MImage mask(1, 9, 5, 1, 2, true, 3);
    fillRandom(image, 1);
    fillRandom(mask, 2);
    const quint16 weights[] = {0, 32768, 65535};
    for (int y = 0; y < mask.paddedHeight(); ++y)
        for (int x = 0; x < mask.paddedWidth(); ++x)
            if ((x + y) % 2 == 0)
                at(mask, x, y, 0) = weights[(x + 3 * y) % 3];
    const auto before = copyOf(image);
    const ColourAdjustment a = adjust(10, -20, 30, 45, 25, 40, false);
    ColourKernel(a).apply(image, &mask);
    for (int y = 0; y < image.paddedHeight(); ++y)
        for (int x = 0; x < image.paddedWidth(); ++x) {
            SCOPED_TRACE(testing::Message() << "padded pixel " << x << ", " << y);
            const quint16 in[3] = {at(*before, x, y, 0), at(*before, x, y, 1), at(*before, x, y, 2)};
            quint16 plain[3];
            ColourKernel(a).pixel(in, plain);
            const quint16 w = at(mask, x, y, 0);
            for (int c = 0; c < 3; ++c) {
                const quint16 expected = w == 0 ? in[c] : w == 65535 ? plain[c] : mixSample(in[c], plain[c], w);
                ASSERT_EQ(at(image, x, y, c), expected);
            }
        }
    // Without a mask every pixel, the padding included, takes the plain result.
    const auto again = copyOf(*before);
    ColourKernel(a).apply(*again, nullptr);
    const quint16 corner[3] = {at(*before, 0, 0, 0), at(*before, 0, 0, 1), at(*before, 0, 0, 2)};
    quint16 plain[3];
    ColourKernel(a).pixel(corner, plain);
    EXPECT_EQ(at(*again, 0, 0, 1), plain[1]);
}

class ColorFilterTest : public FilterTileTest
{
protected:
    ColorFilter m_filter;
};

TEST_F(ColorFilterTest, RunsWhenAnyAdjustmentIsSet)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer()));
    mainLayer()->options()->setBool(optionid::useHSL, 0, true, false);
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer())) << "HSL alone changes nothing";
    for (int id : {84, 86, 158, 82, 80, 81}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(furtherLayer()->options()->setInt(id, 0, 5, false));
        EXPECT_TRUE(m_filter.needsToRunLayer(*m_settings, pipe, furtherLayer()));
        furtherLayer()->options()->setInt(id, 0, 0, false);
    }
    dropOptions(furtherLayer());
    try {
        m_filter.needsToRunLayer(*m_settings, pipe, furtherLayer());
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullOptionList);
    }
    const ProcessingSettings none(nullptr);
    EXPECT_FALSE(m_filter.needsToRunLayer(none, pipe, mainLayer()));
    EXPECT_EQ(m_filter.name(), QStringLiteral("Color"));
    m_filter.setStep(3);
    EXPECT_EQ(m_filter.size(*m_settings, pipe, QSize(7, 9)), QSize(7, 9));
}

TEST_F(ColorFilterTest, MainLayerInPlaceFurtherLayerThroughItsMask)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 3);
    const auto before = copyOf(*tile->image());
    mainLayer()->options()->setInt(optionid::hue, 0, 90, false);
    m_filter.runLayer(*m_settings, pipe, *tile.get(), mainLayer());
    ColourAdjustment a;
    a.hue = 90;
    const auto expected = copyOf(*before);
    ColourKernel(a).apply(*expected, nullptr);
    EXPECT_TRUE(std::equal(expected->data16(), expected->data16() + expected->totalBytes() / 2, tile->image()->data16()));

    // The further layer at position 1 mixes through alpha image 1 and asks for no blending.
    auto *mask = new MImage(1, 256, 256, 1, 2, true, 4);
    mask->clear(0, 0, 0);
    at(*mask, 10, 10, 0) = 65535;
    tile->setAlphaImage(1, mask);
    tile->setAlphaBlending(true);
    furtherLayer()->options()->setInt(optionid::sat, 0, -100, false);
    const auto mainResult = copyOf(*tile->image());
    m_filter.runLayer(*m_settings, pipe, *tile.get(), furtherLayer());
    EXPECT_FALSE(tile->doAlphaBlending());
    EXPECT_EQ(at(*tile->image(), 10, 10, 0), at(*tile->image(), 10, 10, 1)) << "desaturated";
    EXPECT_EQ(at(*tile->image(), 11, 10, 0), at(*mainResult, 11, 10, 0));
    EXPECT_EQ(at(*tile->image(), 11, 10, 2), at(*mainResult, 11, 10, 2));
}

TEST_F(ColorFilterTest, Errors)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    AssetPtr<StackTile> tile = m_stack->tileAt(0, 0, -1);
    mainLayer()->options()->setInt(optionid::hue, 0, 90, false);
    try {
        m_filter.runLayer(*m_settings, pipe, *tile.get(), mainLayer());
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullImage);
    }
    tile->setImage(new MImage(1, 256, 256, 1, 2, true, 4), true);
    EXPECT_THROW(m_filter.runLayer(*m_settings, pipe, *tile.get(), mainLayer()), MError) << "one channel";
    // Nothing to do: the format is not even looked at.
    mainLayer()->options()->setInt(optionid::hue, 0, 0, false);
    EXPECT_NO_THROW(m_filter.runLayer(*m_settings, pipe, *tile.get(), mainLayer()));
}

// The steps replace their stand-ins in the pipelines, and run through the layer filter.
TEST_F(ColorFilterTest, RegisteredStepsRunTheMainLayer)
{
    for (const QString &name : {QStringLiteral("Color"), QStringLiteral("SelectiveColor"), QStringLiteral("Invert")}) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<PipeFilter> made(PipeFilterMakers::make(name, false));
        ASSERT_NE(dynamic_cast<LayerFilter *>(made.get()), nullptr);
        EXPECT_EQ(made->name(), name);
    }
    const PipeSettings &pipe = m_stack->pipeSettings();
    EXPECT_FALSE(m_filter.needsToRun(*m_settings, pipe));
    furtherLayer()->options()->setInt(optionid::hue, 0, 90, false);
    EXPECT_TRUE(m_filter.needsToRun(*m_settings, pipe)) << "any layer that acts";
    furtherLayer()->options()->setInt(optionid::hue, 0, 0, false);
    mainLayer()->options()->setInt(optionid::hue, 0, 180, false);
    EXPECT_TRUE(m_filter.needsToRun(*m_settings, pipe));
    AssetPtr<StackTile> tile = tileWithImage(0, 0, 4);
    MImage &image = *tile->image();
    at(image, 5, 5, 0) = 65535;
    at(image, 5, 5, 1) = 0;
    at(image, 5, 5, 2) = 0;
    m_filter.run(*m_settings, pipe, *tile.get());
    EXPECT_EQ(at(image, 5, 5, 0), 0);
    EXPECT_EQ(at(image, 5, 5, 1), 65535);
    EXPECT_EQ(at(image, 5, 5, 2), 65535) << "red turned cyan";
}
