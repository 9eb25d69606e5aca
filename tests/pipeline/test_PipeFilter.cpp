/*
 * Shows what a filter answers when it defines its name and whether it runs, and leaves the rest to
 * its base class. One test puts such a step behind a source and reads the answers through a tile
 * stack, the other calls the filter directly with bare settings. The step number decides between
 * the two kinds of answer: a first step has nothing before it to pass on, a later one has.
 */
#include "PipeFilter.h"
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

using namespace pipetest;

namespace {

// A step that only names itself and runs.
class PlainFilter : public PipeFilter
{
public:
    QString name() const override { return QStringLiteral("Plain"); }
    bool needsToRun(const ProcessingSettings &, const PipeSettings &) const override { return true; }
};

using PipeFilterTest = StackTest;

} // namespace

// The base answers leave size, geometry and range as they are, use host images and the program's
// tile allocator, and wait for nothing.
TEST_F(PipeFilterTest, StepThatOnlyRunsChangesNothingOfTheImage)
{
    StandInFilter::Answers first = source(QSize(1000, 600));
    // These two source answers fare differently at step 1: the white point 4095 is passed on,
    // while the OpenCL format is not and the plain step answers with a host image.
    first.whitePoint = 4095;
    first.pixelFormat = StackTile::OpenCLImage;
    auto pipe = std::make_unique<ImagePipeline>();
    pipe->addFilter(new StandInFilter("Source", first), ImagePipeline::Last, QString());
    pipe->addFilter(new PlainFilter, ImagePipeline::Last, QString());
    pipe->numberSteps();
    AssetPtr<TileStack> stack(new TileStack(*pipe, nullptr, BaseAssetPtr(), 0, false));

    EXPECT_TRUE(stack->isRunStep(1));
    EXPECT_EQ(stack->size(1), QSize(1000, 600));
    EXPECT_TRUE(stack->transform(1).isIdentity());
    EXPECT_EQ(stack->whitePoint(1), 4095);
    EXPECT_EQ(stack->pixelFormat(1), StackTile::HostImage);
    EXPECT_FALSE(stack->isStopStep(1));
    EXPECT_FALSE(stack->isPixelSource(1));
    EXPECT_FALSE(stack->isCLStep(1));

    const PipeFilter *plain = pipe->filter(1);
    EXPECT_EQ(plain->tileAllocator(stack->pipeSettings()), TileStack::tileAllocator());
    // Needed beside the equality above, which would also hold if both allocators were null.
    EXPECT_NE(plain->tileAllocator(stack->pipeSettings()), nullptr);
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, 1);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->allocator(), TileStack::tileAllocator());
    const ProcessingSettings settings(nullptr);
    EXPECT_TRUE(plain->prerequisites(settings, stack->pipeSettings(), *tile.get()).isEmpty());
}

TEST(PipeFilterDeathTest, OnlyASourceStandsFirst)
{
    const ProcessingSettings settings(nullptr);
    const BaseAssetPtr noVersion;
    const PipeSettings pipe(0, false, QSize(256, 256), 4, noVersion, MString(), nullptr);
    // No step number is set, and the base treats this filter as the first step. With step 3, as
    // below, the same calls answer: not a source, and the incoming size 7 by 9 is returned as it
    // came.
    PlainFilter first;
    EXPECT_DEATH(first.isPixelSource(settings, pipe), "First pipe step must be a pixel source");
    EXPECT_DEATH(first.size(settings, pipe, QSize()), "First pipe step must have a size");
    PlainFilter later;
    later.setStep(3);
    EXPECT_FALSE(later.isPixelSource(settings, pipe));
    EXPECT_EQ(later.size(settings, pipe, QSize(7, 9)), QSize(7, 9));
}
