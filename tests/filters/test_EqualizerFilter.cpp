// The profiler's equalizer: when it runs, its gain, the patch text and its place in the pipeline.

#include "GeometryStackSupport.h"

#include "CropFilter.h"
#include "EqualizerFilter.h"
#include "OptionIds.h"
#include "Pipes.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using geometrytest::StackSetup;

// Adds nothing to the geometry fixture; TEST_F names the suite after its class, so these tests are
// listed and filtered as EqualizerTest.
class EqualizerTest : public geometrytest::GeometryTest
{
};

// Lays 20 by 20 patches on a 30 pitch, six to a row: patch 7 is "30 30 20 20". The join leaves no
// trailing ";", which would count as one more, empty field and shift the 23 and 24 patch cases.
QString patches(int count)
{
    QStringList fields;
    for (int i = 0; i < count; ++i)
        fields << QStringLiteral("%1 %2 20 20").arg(i % 6 * 30).arg(i / 6 * 30);
    return fields.join(u';');
}

// An argument of nullopt leaves its option unset, which the tests tell apart from a stored false,
// 0 or empty text. The lambda captures by copy, so it may outlive the arguments.
filtertest::LayeredSettings::Setter equalizerSetter(std::optional<bool> enable, std::optional<double> ev,
                                                    std::optional<QString> rects)
{
    return [=](OptionList &options) {
        if (enable)
            options.setBool(optionid::enableRawExposure, 0, *enable, false);
        if (ev)
            options.setDouble(optionid::rawExposure, 0, *ev, false);
        if (rects) {
            EXPECT_TRUE(options.setString(optionid::patchRects, 0, *rects, false));
        }
    };
}

// Option 212 gates everything; then a chart of at least 24 patches or a compensation not 0 runs it.
TEST_F(EqualizerTest, WhenItRuns)
{
    // The chart threshold is held from both sides, 24 patches running and 23 not, with no
    // compensation to hide the result; -0.5 with 3 patches runs on the compensation alone.
    const struct {
        std::optional<bool> enable;
        std::optional<double> ev;
        std::optional<QString> rects;
        bool runs;
    } cases[] = {
        {std::nullopt, 1.0, patches(24), false}, {false, 1.0, patches(24), false}, {true, 1.0, std::nullopt, true},
        {true, std::nullopt, std::nullopt, false}, {true, 0.0, std::nullopt, false}, {true, 0.0, patches(24), true},
        {true, std::nullopt, patches(23), false},  {true, -0.5, patches(3), true},
    };
    const EqualizerFilter equalizer;
    const PipeSettings pipe(0, true, QSize(256, 256), 4, BaseAssetPtr(), MString(QStringLiteral("GenericTiff")), nullptr);
    for (const auto &c : cases) {
        // In the trace -99 stands for an unset compensation, and the patch count is the separators
        // plus one.
        SCOPED_TRACE(testing::Message() << c.enable.value_or(false) << " " << c.ev.value_or(-99) << " "
                                        << (c.rects ? c.rects->count(u';') + 1 : 0));
        const filtertest::LayeredSettings settings({equalizerSetter(c.enable, c.ev, c.rects)});
        EXPECT_EQ(equalizer.needsToRun(*settings.settings, pipe), c.runs);
    }
    const filtertest::LayeredSettings none({nullptr});
    EXPECT_FALSE(equalizer.needsToRun(*none.settings, pipe));
}

// Fields split at ";" with the empty ones kept; numbers a field lacks stay 0, 0, -1, -1.
TEST_F(EqualizerTest, PatchRects)
{
    // Reading a field stops at the first word that is not a number, so in "1 2 x 4" the 4 is not
    // taken as a height. Empty text is still one field and gives one default rectangle.
    const struct {
        const char *text;
        QList<QRect> rects;
    } cases[] = {
        {"10 20 30 40;50 60 70 80", {QRect(10, 20, 30, 40), QRect(50, 60, 70, 80)}},
        {"10 20 30 40;;", {QRect(10, 20, 30, 40), QRect(0, 0, -1, -1), QRect(0, 0, -1, -1)}},
        {" 1\t2  3 4 ", {QRect(1, 2, 3, 4)}},
        {"1 2 x 4", {QRect(1, 2, -1, -1)}},
        {"7", {QRect(7, 0, -1, -1)}},
        {"", {QRect(0, 0, -1, -1)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const filtertest::LayeredSettings settings({equalizerSetter(true, std::nullopt, QString::fromLatin1(c.text))});
        // Starts at the opposite of the expected value, so the check fails if the call leaves it
        // unwritten.
        bool ok = false;
        EXPECT_EQ(EqualizerFilter::getPatchRects(*settings.settings, ok), c.rects);
        EXPECT_TRUE(ok);
    }
    // An unset option differs from empty text: no rectangles at all, and ok turns false.
    const filtertest::LayeredSettings absent({equalizerSetter(true, 1.0, std::nullopt)});
    bool ok = true;
    EXPECT_TRUE(EqualizerFilter::getPatchRects(*absent.settings, ok).isEmpty());
    EXPECT_FALSE(ok);
}

// A compensation of 1 doubles every sample, 32768 and above becoming 65535; a chart alone leaves
// the image as it is. Tiles give one tile's samples.
TEST_F(EqualizerTest, GainThroughStacks)
{
    for (const auto &[ev, rects] : {std::pair<double, QString>{1.0, QString()}, {0.0, patches(24)}}) {
        SCOPED_TRACE(ev);
        StackSetup setup;
        setup.source = {300, 200};
        setup.steps = [] { return std::vector<PipeFilter *>{new EqualizerFilter}; };
        // The first case leaves the patch option unset, so the compensation alone makes the filter
        // run; in the second the chart does, at a gain of 1.
        setup.options = equalizerSetter(true, ev, rects.isEmpty() ? std::nullopt : std::optional<QString>(rects));
        const geometrytest::Planes out = geometrytest::expectSeamless(setup, {64, 256});
        ASSERT_EQ(out.width, 300);
        for (int k = 0; k < 3; ++k)
            for (int y = -4; y < 204; ++y)
                for (int x = -4; x < 304; ++x) {
                    const int source = geometrytest::ramp(x, y, k);
                    // The sum is done in int before the limit: 32767 gives 65534, while 32768
                    // gives 65536 and is held at 65535.
                    ASSERT_EQ(out.at(x, y, k), ev == 1.0 ? std::min(65535, 2 * source) : source) << x << ", " << y;
                }
    }
}

// In profiler mode the crop follows the pre-scaling at step 7 and the equalizer comes next.
TEST_F(EqualizerTest, ProfilerPipelinePlaces)
{
    const std::unique_ptr<ImagePipeline> profiler = Pipe::build(false, true);
    EXPECT_EQ(profiler->filter(6)->name(), "PreScalingFilter");
    // The cast gives null for a filter of another type, so this checks the class at the step and
    // not its name.
    EXPECT_NE(dynamic_cast<const CropFilter *>(profiler->filter(7)), nullptr);
    EXPECT_NE(dynamic_cast<const EqualizerFilter *>(profiler->filter(8)), nullptr);
    EXPECT_EQ(profiler->filter(QStringLiteral("Crop"))->step(), 7);
    const std::unique_ptr<ImagePipeline> main = Pipe::build(false, false);
    EXPECT_FALSE(main->hasFilter(QStringLiteral("Equalizer")));
    // Compared with Mirror's step and not a fixed number, so the check holds wherever the pair
    // sits in the main pipeline.
    EXPECT_EQ(main->filter(QStringLiteral("Crop"))->step(), main->filter(QStringLiteral("Mirror"))->step() + 1);
}

} // namespace
