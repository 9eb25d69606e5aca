// The matte step: its border from option 46 at each mip level, and its pixels through stacks.

#include "GeometryStackSupport.h"

#include "MatteFilter.h"
#include "OptionIds.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using geometrytest::GeometryStack;
using geometrytest::StackSetup;

class MatteTest : public geometrytest::GeometryTest
{
};

filtertest::LayeredSettings::Setter matteSetter(std::optional<double> amount)
{
    return [amount](OptionList &options) {
        if (amount)
            options.setDouble(optionid::exposureval, 0, *amount, false);
    };
}

PipeSettings pipeAt(int mip)
{
    return PipeSettings(mip, true, QSize(256, 256), 4, BaseAssetPtr(), MString(QStringLiteral("GenericTiff")), nullptr);
}

// 400 pixels more a unit at full size with the input at (200, 200), halved per mip level; a
// negative value shrinks; 0, an absent option, or a result outside 1 .. 65535 pixels a side leave
// the geometry alone.
TEST_F(MatteTest, BorderBySettingAndMipLevel)
{
    const struct {
        std::optional<double> amount;
        int mip;
        QSize input;
        bool runs;
        QSize size;
        int offset;
    } cases[] = {
        {1.0, 0, {3000, 2000}, true, {3400, 2400}, 200},
        {1.0, 2, {750, 500}, true, {850, 600}, 50},
        {-0.25, 0, {300, 200}, true, {200, 100}, -50},
        {0.0, 0, {300, 200}, false, {300, 200}, 0},
        {std::nullopt, 0, {300, 200}, false, {300, 200}, 0},
        {200.0, 0, {300, 200}, true, {300, 200}, 0},
        {-0.5, 0, {300, 200}, true, {300, 200}, 0},
        {1e300, 0, {300, 200}, true, {300, 200}, 0},
    };
    const MatteFilter matte;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount.value_or(-999) << " at mip " << c.mip);
        const filtertest::LayeredSettings settings({matteSetter(c.amount)});
        EXPECT_EQ(matte.needsToRun(*settings.settings, pipeAt(c.mip)), c.runs);
        EXPECT_EQ(matte.size(*settings.settings, pipeAt(c.mip), c.input), c.size);
        EXPECT_EQ(matte.transform(*settings.settings, pipeAt(c.mip), c.input),
                  QTransform::fromTranslate(c.offset, c.offset));
    }
}

TEST_F(MatteTest, MissingLayerOrOptions)
{
    const MatteFilter matte;
    const filtertest::LayeredSettings noLayer({});
    const filtertest::LayeredSettings noOptions({nullptr});
    for (const auto &[settings, kind] : {std::pair{&noLayer, 1001}, {&noOptions, 1002}}) {
        try {
            matte.size(*settings->settings, pipeAt(0), QSize(10, 10));
            ADD_FAILURE() << "no error";
        } catch (const MError &error) {
            EXPECT_EQ(int(error.type()), kind);
        }
    }
}

// The input lies at the offset and everything else is black, the padding ring included; tiles
// of 64 and 256 pixels give one tile's samples.
TEST_F(MatteTest, InputInTheMiddleOfBlack)
{
    for (const double amount : {0.25, -0.1}) {
        SCOPED_TRACE(amount);
        StackSetup setup;
        setup.source = {300, 200};
        setup.steps = [] { return std::vector<PipeFilter *>{new MatteFilter}; };
        setup.options = matteSetter(amount);
        const geometrytest::Planes out = geometrytest::expectSeamless(setup, {64, 256});
        const int growth = int(400 * amount), offset = int(200 * amount);
        ASSERT_EQ(QSize(out.width, out.height), QSize(300 + growth, 200 + growth));
        for (int k = 0; k < 3; ++k)
            for (int y = -out.pad; y < out.height + out.pad; ++y)
                for (int x = -out.pad; x < out.width + out.pad; ++x) {
                    const int sx = x - offset, sy = y - offset;
                    const bool inside = sx >= 0 && sy >= 0 && sx < 300 && sy < 200;
                    ASSERT_EQ(out.at(x, y, k), inside ? geometrytest::ramp(sx, sy, k) : 0) << x << ", " << y;
                }
    }
}

} // namespace
