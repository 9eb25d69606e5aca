// The exposure table: gain and black point against a NumPy model of their rules, the identity,
// the fixed points of the highlight-recovery and contrast curves, and what isIdentical compares.

#include "ExposureLutAsset.h"

#include "CameraReader.h"
#include "FactoryTables.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<uint16_t> tableOf(const ExposureLutInputs &in)
{
    std::vector<uint16_t> lut(ExposureLutAsset::kEntries);
    ExposureLutAsset::buildLut(in, lut.data());
    return lut;
}

ExposureLutInputs inputs(bool raw, double ev, int highlight, int contrast, double black)
{
    ExposureLutInputs in;
    in.raw = raw;
    in.exposure = ev;
    in.highlightRecovery = highlight;
    in.contrast = contrast;
    in.blackPoint = black;
    in.hiPin = 12288;
    in.highTop = 65535;
    in.highDelta = 1024;
    return in;
}

void expectMonotone(const std::vector<uint16_t> &lut)
{
    for (int s = 1; s < ExposureLutAsset::kEntries; ++s)
        ASSERT_LE(lut[s - 1], lut[s]) << "at " << s;
}

// The NumPy model's tables for "raw ev black" lines; empty when Debian's Python with NumPy is
// missing.
QStringList numpyTables(const QByteArray &input)
{
    return lumoratest::numpyScriptLines(QStringLiteral("exposure_lut_reference.py"), input);
}

} // namespace

TEST(ExposureLut, GainAndBlackPointEqualNumPy)
{
    const struct
    {
        bool raw;
        double ev, black;
    } cases[] = {
        {false, 1.0, 0.0},  {true, -1.5, 0.0}, {true, 0.0, 10.0},  {false, 0.0, 50.0},
        {false, 0.7, 25.0}, {true, 2.0, -20.0}, {false, 20.0, 0.0}, {true, -30.0, 0.0},
        {true, 0.0, 5000.0},
    };
    QByteArray input;
    for (const auto &c : cases)
        input += QStringLiteral("%1 %2 %3\n").arg(int(c.raw)).arg(c.ev, 0, 'g', 17).arg(c.black, 0, 'g', 17).toUtf8();
    const QStringList expected = numpyTables(input);
    if (expected.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    ASSERT_EQ(expected.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(testing::Message() << "raw " << c.raw << " ev " << c.ev << " black " << c.black);
        const std::vector<uint16_t> lut = tableOf(inputs(c.raw, c.ev, 0, 0, c.black));
        const QStringList words = expected[qsizetype(i)].split(u' ');
        ASSERT_EQ(words.size(), ExposureLutAsset::kEntries);
        int mismatches = 0;
        for (int s = 0; s < ExposureLutAsset::kEntries && mismatches < 5; ++s) {
            if (lut[s] != words[s].toInt()) {
                ADD_FAILURE() << "entry " << s << ": " << lut[s] << " expected " << words[s].toStdString();
                ++mismatches;
            }
        }
    }
}

// Every option 0 gives the identity, whatever the reader's highlight values; so does highlight
// recovery on a file that is not raw.
TEST(ExposureLut, NothingSetIsTheIdentity)
{
    for (const ExposureLutInputs &in : {inputs(true, 0, 0, 0, 0), inputs(false, 0, 0, 0, 0), inputs(false, 0, 80, 0, 0)}) {
        SCOPED_TRACE(testing::Message() << "raw " << in.raw << " highlight " << in.highlightRecovery);
        const std::vector<uint16_t> lut = tableOf(in);
        for (int s = 0; s < ExposureLutAsset::kEntries; ++s)
            ASSERT_EQ(lut[s], s);
    }
}

// Highlight recovery on the raw scale (white 16383): nothing below the pin moves; at full strength
// white comes down by the delta and the top (or, with the reader's own recovery, white + delta)
// becomes white; half strength goes half way; a monotone curve throughout.
TEST(ExposureLut, HighlightRecoveryFixedPoints)
{
    const struct
    {
        int strength;
        bool autohr;
        int sample, expected;
    } cases[] = {
        {100, false, 0, 0},         {100, false, 12288, 12288}, {100, false, 16383, 15359},
        {100, false, 65535, 16383}, {50, false, 16383, 15871},  {50, false, 65535, 40959},
        {100, true, 17407, 16383},  {100, true, 65535, 16383},  {100, true, 16383, 15359},
        {250, false, 65535, 16383}, {-5, false, 65535, 65535},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.strength << " auto " << c.autohr << " at " << c.sample);
        ExposureLutInputs in = inputs(true, 0, c.strength, 0, 0);
        in.autohr = c.autohr;
        const std::vector<uint16_t> lut = tableOf(in);
        EXPECT_EQ(lut[c.sample], c.expected);
        expectMonotone(lut);
        for (int s = 0; s <= 12288; ++s)
            ASSERT_EQ(lut[s], s);
    }
}

// Contrast keeps black, the smallest sample, mid grey and white, darkens below mid grey and
// brightens above it for a positive value (the reverse for a negative one), and leaves a raw
// file's headroom over white alone.
TEST(ExposureLut, ContrastFixedPoints)
{
    for (const bool raw : {false, true}) {
        const int white = raw ? 16383 : 65535;
        const int grey = int(std::lround(0.18 * white));
        for (const int contrast : {100, 40, -40, -100}) {
            SCOPED_TRACE(testing::Message() << "raw " << raw << " contrast " << contrast);
            const std::vector<uint16_t> lut = tableOf(inputs(raw, 0, 0, contrast, 0));
            EXPECT_EQ(lut[0], 0);
            EXPECT_EQ(lut[1], 1);
            EXPECT_NEAR(lut[grey], grey, 1);
            EXPECT_EQ(lut[white], white);
            const int shadow = grey / 4, highlight = (grey + white) / 2;
            if (contrast > 0) {
                EXPECT_LT(lut[shadow], shadow);
                EXPECT_GT(lut[highlight], highlight);
            } else {
                EXPECT_GT(lut[shadow], shadow);
                EXPECT_LT(lut[highlight], highlight);
            }
            expectMonotone(lut);
            if (raw) {
                EXPECT_EQ(lut[40000], 40000);
            }
        }
    }
}

// The stages run in order: exposure before the black point, contrast last.
TEST(ExposureLut, StagesInOrder)
{
    const std::vector<uint16_t> gain = tableOf(inputs(false, 1, 0, 0, 0));
    const std::vector<uint16_t> black = tableOf(inputs(false, 0, 0, 0, 50));
    const std::vector<uint16_t> both = tableOf(inputs(false, 1, 0, 0, 50));
    for (int s : {0, 1000, 20000, 40000, 65535})
        EXPECT_EQ(both[s], black[gain[s]]) << s;
}

namespace {

class HighlightReader : public CameraReader
{
public:
    HighlightReader() : CameraReader(MString("/nowhere/file.raw")) {}
    void set(int pin, int top, int delta, bool automatic)
    {
        m_hiPin = pin;
        m_highTop = top;
        m_highDelta = delta;
        m_autohr = automatic;
    }
};

class ExposureLutInputsTest : public ::testing::Test
{
protected:
    SettingsLayer &layerWith(const std::function<void(OptionList &)> &set)
    {
        auto *options = new OptionList(true);
        set(*options);
        QMap<int, SettingsRegion *> none;
        m_layers.push_back(std::make_unique<SettingsLayer>(options, none));
        return *m_layers.back();
    }

    FactoryTables m_tables;
    std::vector<std::unique_ptr<SettingsLayer>> m_layers;
};

} // namespace

// Any recorded input that differs makes a table not identical; options the layer does not hold
// count as 0.
TEST_F(ExposureLutInputsTest, IsIdenticalComparesEveryInput)
{
    const auto base = [](OptionList &o) {
        o.setDouble(optionid::exposureval, 0, 0.5, false);
        o.setInt(optionid::highlightrecval, 0, 20, false);
        o.setInt(optionid::cont, 0, 10, false);
        o.setDouble(optionid::blackPoint, 0, 3.0, false);
    };
    HighlightReader reader;
    reader.set(12000, 60000, 900, false);
    const SettingsLayer &layer = layerWith(base);
    const ExposureLutInputs recorded = ExposureLutInputs::of(layer, reader, true);
    EXPECT_EQ(recorded.exposure, 0.5);
    EXPECT_EQ(recorded.highlightRecovery, 20);
    EXPECT_EQ(recorded.contrast, 10);
    EXPECT_EQ(recorded.blackPoint, 3.0);
    EXPECT_EQ(recorded.hiPin, 12000);

    const struct
    {
        const char *name;
        std::function<void(OptionList &)> options;
        std::function<void(HighlightReader &)> reader;
        bool raw;
        bool identical;
    } cases[] = {
        {"unchanged", base, nullptr, true, true},
        {"exposure", [&](OptionList &o) { base(o); o.setDouble(optionid::exposureval, 0, 0.6, false); }, nullptr, true, false},
        {"highlight recovery", [&](OptionList &o) { base(o); o.setInt(optionid::highlightrecval, 0, 21, false); }, nullptr, true, false},
        {"contrast", [&](OptionList &o) { base(o); o.setInt(optionid::cont, 0, -10, false); }, nullptr, true, false},
        {"black point", [&](OptionList &o) { base(o); o.setDouble(optionid::blackPoint, 0, 3.5, false); }, nullptr, true, false},
        {"raw flag", base, nullptr, false, false},
        {"highlight pin", base, [](HighlightReader &r) { r.set(12001, 60000, 900, false); }, true, false},
        {"highlight top", base, [](HighlightReader &r) { r.set(12000, 60001, 900, false); }, true, false},
        {"highlight delta", base, [](HighlightReader &r) { r.set(12000, 60000, 901, false); }, true, false},
        {"automatic recovery", base, [](HighlightReader &r) { r.set(12000, 60000, 900, true); }, true, false},
        {"an option of another section", [&](OptionList &o) { base(o); o.setInt(optionid::highlightRange, 0, 30, false); }, nullptr, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HighlightReader current;
        current.set(12000, 60000, 900, false);
        if (c.reader)
            c.reader(current);
        const SettingsLayer &now = layerWith(c.options);
        EXPECT_EQ(ExposureLutInputs::of(now, current, c.raw) == recorded, c.identical);
    }

    // Absent and 0 are the same; a value that is no number equals itself.
    HighlightReader plain;
    const SettingsLayer &empty = layerWith([](OptionList &) {});
    const SettingsLayer &zeros = layerWith([](OptionList &o) {
        o.setDouble(optionid::exposureval, 0, 0.0, false);
        o.setInt(optionid::cont, 0, 0, false);
    });
    EXPECT_TRUE(ExposureLutInputs::of(empty, plain, false) == ExposureLutInputs::of(zeros, plain, false));
    const auto nan = [](OptionList &o) { o.setDouble(optionid::exposureval, 0, std::numeric_limits<double>::quiet_NaN(), false); };
    EXPECT_TRUE(ExposureLutInputs::of(layerWith(nan), plain, false) == ExposureLutInputs::of(layerWith(nan), plain, false));
}
