// The vignette steps: when each runs, its gains against NumPy, and its tiles against one tile.

#include "GeometryStackSupport.h"

#include "CropFilter.h"
#include "MImage.h"
#include "OptionIds.h"
#include "VignetteFilter.h"

#include <gtest/gtest.h>

namespace {

using geometrytest::GeometryStack;
using geometrytest::StackSetup;

class VignetteTest : public geometrytest::GeometryTest
{
};

filtertest::LayeredSettings::Setter vignetteSetter(bool on, double amount, int radius = 50)
{
    return [=](OptionList &options) {
        options.setBool(optionid::vignetteon, 0, on, false);
        options.setDouble(optionid::vignetteamt, 0, amount, false);
        options.setInt(optionid::vignetterad, 0, radius, false);
    };
}

PipeSettings pipeAt(bool crop)
{
    return PipeSettings(0, crop, QSize(256, 256), 4, BaseAssetPtr(), MString(QStringLiteral("GenericTiff")), nullptr);
}

// A positive amount runs the positive step only, a negative one the negative step only and only
// in stacks that render cropped output; off, 0 or no options run neither.
TEST_F(VignetteTest, WhichStepRuns)
{
    const VignetteFilter positive(true), negative(false);
    EXPECT_EQ(positive.name(), "Positive Vignette");
    EXPECT_EQ(negative.name(), "Negative Vignette");
    const struct {
        bool on;
        double amount;
        bool crop;
        bool positiveRuns, negativeRuns;
    } cases[] = {
        {true, 0.5, true, true, false},  {true, 0.5, false, true, false}, {true, -0.5, true, false, true},
        {true, -0.5, false, false, false}, {true, 0, true, false, false}, {false, 0.5, true, false, false},
        {false, -0.5, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << " " << c.amount << " " << c.crop);
        const filtertest::LayeredSettings settings({vignetteSetter(c.on, c.amount)});
        EXPECT_EQ(positive.needsToRun(*settings.settings, pipeAt(c.crop)), c.positiveRuns);
        EXPECT_EQ(negative.needsToRun(*settings.settings, pipeAt(c.crop)), c.negativeRuns);
    }
    const filtertest::LayeredSettings none({nullptr});
    EXPECT_FALSE(positive.needsToRun(*none.settings, pipeAt(true)));
    const filtertest::LayeredSettings bare({[](OptionList &) {}});
    EXPECT_FALSE(positive.needsToRun(*bare.settings, pipeAt(true))) << "absent options: off";
}

// On a flat image the centre keeps its value and a corner of the frame gets (1 + amount)^2:
// 2.25 at 0.5, 0.25 at -0.5, and 0 at -1.5, where the gain would turn negative. Bright samples
// saturate.
TEST_F(VignetteTest, CentreAndCornerGains)
{
    const struct {
        float amount;
        int radius;
        quint16 flat;
        int corner;
    } cases[] = {
        {0.5f, 50, 10000, 22500}, {0.5f, 0, 10000, 22500}, {0.5f, 100, 10000, 22500},
        {-0.5f, 50, 10000, 2500}, {-1.5f, 50, 10000, 0},   {0.5f, 50, 60000, 65535},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " radius " << c.radius);
        MImage image(1, 400, 300, 3, 2, true, 4);
        image.clear(c.flat, c.flat, c.flat);
        VignetteFilter::applyGain(image, 0, 0, QSize(400, 300), c.radius, c.amount);
        EXPECT_EQ(rendertest::tileSample(image, 200, 150, 0), c.flat);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rendertest::tileSample(image, 0, 0, k), c.corner, 1);
    }
}

// A radius far beyond the option's range (a settings file may hold any) makes the gain
// overflow near the centre: black stays black there and other samples saturate, never an
// undefined value.
TEST_F(VignetteTest, OverflowingGainKeepsBlackAndSaturates)
{
    for (const quint16 flat : {quint16(0), quint16(1000)}) {
        SCOPED_TRACE(flat);
        MImage image(1, 400, 300, 3, 2, true, 4);
        image.clear(flat, flat, flat);
        VignetteFilter::applyGain(image, 0, 0, QSize(400, 300), 1000, 0.5f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(rendertest::tileSample(image, 200, 150, k), flat) << "the centre keeps its samples";
            EXPECT_EQ(rendertest::tileSample(image, 201, 150, k), flat == 0 ? 0 : 65535);
            EXPECT_EQ(rendertest::tileSample(image, 210, 160, k), flat == 0 ? 0 : 65535);
        }
    }
}

// The positive step over an uncropped frame equals NumPy, at radii 0, 50 and 100, and tiles of
// 64 and 256 pixels give one tile's samples.
TEST_F(VignetteTest, PositiveStepEqualsNumPy)
{
    for (const int radius : {0, 50, 100}) {
        SCOPED_TRACE(radius);
        StackSetup setup;
        setup.source = {300, 200};
        setup.steps = [] { return std::vector<PipeFilter *>{new VignetteFilter(true)}; };
        setup.options = vignetteSetter(true, 0.7, radius);
        const geometrytest::Planes ours = geometrytest::expectSeamless(setup, {64, 256});
        const geometrytest::Planes theirs = geometrytest::referencePlanes(
            {"vignette", "300", "200", QString::number(radius), "0.7", "4"}, 300, 200, 4);
        int largest = 0;
        EXPECT_EQ(geometrytest::countBeyond(ours, theirs, 0, largest), 0) << "largest difference " << largest;
    }
}

// The negative step measures from the centre of the cropped frame.
TEST_F(VignetteTest, NegativeStepOnTheCroppedFrame)
{
    StackSetup setup;
    setup.source = {300, 200};
    setup.steps = [] { return std::vector<PipeFilter *>{new CropFilter, new VignetteFilter(false)}; };
    setup.options = [](OptionList &options) {
        vignetteSetter(true, -0.8, 30)(options);
        options.setBool(optionid::cropon, 0, true, false);
        options.setInt(optionid::cropstyle, 0, 1, false);
        options.setDouble(optionid::cropleft, 0, 0.2, false);
        options.setDouble(optionid::croptop, 0, 0.1, false);
        options.setDouble(optionid::cropwidth, 0, 150, false);
        options.setDouble(optionid::cropheight, 0, 100, false);
    };
    const geometrytest::Planes ours = geometrytest::expectSeamless(setup, {64});
    const geometrytest::Planes theirs =
        geometrytest::referencePlanes({"vignette", "150", "100", "30", "-0.8", "4", "60", "20"}, 150, 100, 4);
    int largest = 0;
    EXPECT_EQ(geometrytest::countBeyond(ours, theirs, 0, largest), 0) << "largest difference " << largest;

    setup.crop = false;
    GeometryStack uncropped(setup, 64);
    EXPECT_FALSE(uncropped.stack().isRunStep(uncropped.lastStep())) << "no negative vignette without the crop";
}

} // namespace
