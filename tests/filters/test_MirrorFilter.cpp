// The mirror step through whole stacks: every written sample against the source column it mirrors.

#include "GeometryStackSupport.h"

#include "MirrorFilter.h"
#include "OptionIds.h"

#include <gtest/gtest.h>

namespace {

using geometrytest::GeometryStack;
using geometrytest::StackSetup;

class MirrorTest : public geometrytest::GeometryTest
{
};

StackSetup mirrorSetup(QSize source, bool on)
{
    StackSetup setup;
    setup.source = source;
    setup.steps = [] { return std::vector<PipeFilter *>{new MirrorFilter}; };
    setup.options = [on](OptionList &options) { options.setBool(optionid::bMirrorOn, 0, on, false); };
    return setup;
}

// Widths of 1000, 1024 and 1026 pixels in 256-pixel tiles: inside the image output column X is
// source column w - 1 - X of the same row (padding rows included); the padding beyond the left
// and right edges repeats the output mirrored about the edge (-1 - k shows k, w + k shows w - 1 - k).
TEST_F(MirrorTest, EveryWrittenSampleMirrorsItsSourceColumn)
{
    for (const int width : {1000, 1024, 1026, 300}) {
        SCOPED_TRACE(width);
        GeometryStack stack(mirrorSetup({width, 20}, true), 256);
        ASSERT_EQ(stack.size(), QSize(width, 20));
        for (int column = 0; column * 256 < width; ++column) {
            const AssetPtr<StackTile> tile = stack.tile(column, 0);
            ASSERT_TRUE(tile && tile->image());
            const int last = std::min(column * 256 + 260, width + 4) - 1;
            for (int X = column * 256 - 4; X <= last; ++X) {
                const int shown = X < 0 ? -1 - X : X >= width ? 2 * width - 1 - X : X;
                for (int Y = -4; Y < 24; ++Y)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(rendertest::tileSample(*tile->image(), X - column * 256, Y, k),
                                  geometrytest::ramp(width - 1 - shown, Y, k))
                            << "tile " << column << " column " << X << " row " << Y;
            }
        }
    }
}

// Tiles of 64 and 256 pixels give one whole-image tile's samples.
TEST_F(MirrorTest, TilesEqualOneTile)
{
    geometrytest::expectSeamless(mirrorSetup({300, 130}, true), {64, 256});
}

// The option on: (x, y) goes to (w - x, y). Off or absent: the step does not run, the transform is
// the identity and the size is kept.
TEST_F(MirrorTest, TransformAndIdleStep)
{
    const MirrorFilter mirror;
    const PipeSettings pipe(0, true, QSize(256, 256), 4, BaseAssetPtr(), MString(QStringLiteral("GenericTiff")), nullptr);
    const filtertest::LayeredSettings on({[](OptionList &o) { o.setBool(optionid::bMirrorOn, 0, true, false); }});
    EXPECT_TRUE(mirror.needsToRun(*on.settings, pipe));
    EXPECT_EQ(mirror.transform(*on.settings, pipe, QSize(1000, 600)).map(QPointF(10, 20)), QPointF(990, 20));
    for (const filtertest::LayeredSettings::Setter &set :
         std::vector<filtertest::LayeredSettings::Setter>{[](OptionList &o) { o.setBool(optionid::bMirrorOn, 0, false, false); },
                                                          [](OptionList &) {}, nullptr}) {
        const filtertest::LayeredSettings off({set});
        EXPECT_FALSE(mirror.needsToRun(*off.settings, pipe));
        EXPECT_TRUE(mirror.transform(*off.settings, pipe, QSize(1000, 600)).isIdentity());
        EXPECT_EQ(mirror.size(*off.settings, pipe, QSize(1000, 600)), QSize(1000, 600));
    }
    GeometryStack idle(mirrorSetup({300, 200}, false), 64);
    EXPECT_EQ(idle.size(), QSize(300, 200));
    EXPECT_TRUE(idle.stack().transform(idle.lastStep()).isIdentity());
    EXPECT_FALSE(idle.stack().isRunStep(idle.lastStep()));
}

} // namespace
