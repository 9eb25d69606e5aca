// The post pipeline's source step: the main stack's size, the main tile before
// "WorkingToMonitor" that holds the running tile's origin, started when needed, and a copy that
// later changes of the main tile leave alone.

#include "FilterTileTestSupport.h"
#include "RendererTestSupport.h"
#include "VersionStackSrcFilter.h"

namespace {

class VersionStackSrcTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        // The main pipeline: a kept pattern source, then a monitor step that would blacken it.
        m_mainPipe = std::make_unique<ImagePipeline>();
        StandInFilter::Answers answers = pipetest::patternSource(QSize(700, 300));
        answers.slow = true;
        m_source = new pipetest::DoubleFilter(QStringLiteral("Src"), answers);
        m_source->onRun = [](StackTile &tile) { pipetest::makePattern(tile, 65535); };
        m_mainPipe->addFilter(m_source, ImagePipeline::Last, QString());
        auto *monitor = new pipetest::DoubleFilter(QStringLiteral("WorkingToMonitor"), pipetest::running());
        monitor->onRun = [](StackTile &tile) { pipetest::multiplySamples(tile, 0); };
        m_mainPipe->addFilter(monitor, ImagePipeline::Last, QString());
        m_mainPipe->numberSteps();

        m_postPipe = std::make_unique<ImagePipeline>();
        m_postPipe->addFilter(new VersionStackSrcFilter, ImagePipeline::Last, QString());
        m_postPipe->numberSteps();

        m_version = AssetPtr<pipetest::TestVersion>(new pipetest::TestVersion);
        m_version->layered = true;
        m_main = AssetPtr<TileStack>(new TileStack(*m_mainPipe, nullptr, BaseAssetPtr(m_version.get()), 0, true));
        m_version->stacks[{0, true}] = m_main.get();
        m_post = AssetPtr<TileStack>(new TileStack(*m_postPipe, nullptr, BaseAssetPtr(m_version.get()), 0, true));
    }
    void TearDown() override
    {
        m_post.clear();
        m_version->stacks.clear();
        m_main.clear();
        StackTest::TearDown();
    }

    std::unique_ptr<ImagePipeline> m_mainPipe;
    std::unique_ptr<ImagePipeline> m_postPipe;
    pipetest::DoubleFilter *m_source = nullptr; // owned by the main pipeline
    AssetPtr<pipetest::TestVersion> m_version;
    AssetPtr<TileStack> m_main;
    AssetPtr<TileStack> m_post;
};

TEST_F(VersionStackSrcTest, TakesTheMainStacksSizeAndTheTileBeforeTheMonitorStep)
{
    EXPECT_EQ(m_post->size(), m_main->size());
    AssetPtr<StackTile> tile = m_post->tileAt(2, 0, -1);
    ASSERT_EQ(tile->x(), 512);
    const QList<BaseAssetPtr> prerequisites =
        VersionStackSrcFilter().prerequisites(ProcessingSettings(nullptr), m_post->pipeSettings(), *tile.get());
    ASSERT_EQ(prerequisites.size(), 1);
    auto *source = dynamic_cast<StackTile *>(prerequisites.first().asset());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->stack().get(), m_main.get());
    EXPECT_EQ(source->step(), 0);
    EXPECT_TRUE(source->contains(512, 0));
}

// The main tile has not run: the post tile starts it, completes after it with its pattern (not
// the monitor step's black), and keeps its copy when the main tile changes.
TEST_F(VersionStackSrcTest, StartsTheMainTileAndKeepsACopy)
{
    AssetPtr<StackTile> mainTile = m_main->getCachedBuffer(0, 2, 0);
    ASSERT_TRUE(mainTile);
    EXPECT_FALSE(mainTile->valid());
    AssetPtr<StackTile> tile = m_post->tileAt(2, 0, -1);
    ASSERT_EQ(rendertest::requestTile(tile), 0);
    EXPECT_TRUE(mainTile->valid());
    EXPECT_EQ(m_source->runs(mainTile.get()), 1);
    EXPECT_TRUE(pipetest::holdsPattern(*tile.get(), 65535));
    EXPECT_NE(tile->image(), mainTile->image());

    pipetest::multiplySamples(*mainTile.get(), 0);
    EXPECT_TRUE(pipetest::holdsPattern(*tile.get(), 65535));
}

// A main step the stack does not keep gives its tile to this step's tile alone: the image is
// taken, not copied, and the main tile counts as purged, so that another consumer runs it again.
TEST_F(VersionStackSrcTest, TakesTheImageOfAMainTileThatIsNotKept)
{
    // Source (kept), a step that halves every sample (not kept), then the monitor step.
    auto pipe = std::make_unique<ImagePipeline>();
    StandInFilter::Answers answers = pipetest::patternSource(QSize(700, 300));
    answers.slow = true;
    auto *source = new pipetest::DoubleFilter(QStringLiteral("Src"), answers);
    source->onRun = [](StackTile &tile) { pipetest::makePattern(tile, 65535); };
    pipe->addFilter(source, ImagePipeline::Last, QString());
    auto *halve = new pipetest::DoubleFilter(QStringLiteral("Halve"), pipetest::running());
    halve->onRun = [](StackTile &tile) {
        MImage *image = tile.image();
        for (std::ptrdiff_t i = 0; i < image->totalBytes() / 2; ++i)
            image->data16()[i] = uint16_t(image->data16()[i] / 2);
    };
    pipe->addFilter(halve, ImagePipeline::Last, QString());
    auto *monitor = new pipetest::DoubleFilter(QStringLiteral("WorkingToMonitor"), pipetest::running());
    monitor->onRun = [](StackTile &tile) { pipetest::multiplySamples(tile, 0); };
    pipe->addFilter(monitor, ImagePipeline::Last, QString());
    pipe->numberSteps();
    m_version->stacks.clear();
    AssetPtr<TileStack> main(new TileStack(*pipe, nullptr, BaseAssetPtr(m_version.get()), 0, true));
    m_version->stacks[{0, true}] = main.get();
    AssetPtr<TileStack> post(new TileStack(*m_postPipe, nullptr, BaseAssetPtr(m_version.get()), 0, true));

    AssetPtr<StackTile> tile = post->tileAt(1, 0, -1);
    tile->prerequisites() =
        VersionStackSrcFilter().prerequisites(ProcessingSettings(nullptr), post->pipeSettings(), *tile.get());
    ASSERT_EQ(tile->prerequisites().size(), 1);
    AssetPtr<StackTile> mainTile(static_cast<StackTile *>(tile->prerequisites().first().asset()));
    EXPECT_EQ(mainTile->step(), 1);
    EXPECT_FALSE(mainTile->isKept());
    ASSERT_EQ(rendertest::requestTile(mainTile), 0);
    const MImage *result = mainTile->image();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(filtertest::runOnWorker([&] {
                  VersionStackSrcFilter().run(ProcessingSettings(nullptr), post->pipeSettings(), *tile.get());
              }),
              0);
    EXPECT_EQ(tile->image(), result);
    EXPECT_TRUE(pipetest::holdsPattern(*tile.get(), 65535, [](int v) { return v / 2; }));
    EXPECT_EQ(mainTile->image(), nullptr);
    EXPECT_FALSE(mainTile->valid());
    tile->prerequisites().clear();

    // The kept source step's tiles are copied, as before.
    AssetPtr<StackTile> kept = main->getCachedBuffer(0, 1, 0);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isKept());

    post.clear();
    m_version->stacks.clear();
    main.clear();
    m_version->stacks[{0, true}] = m_main.get();
}

// Without a main stack the step has no source and its tile gets black.
TEST_F(VersionStackSrcTest, WithoutAMainStackTheTileIsBlack)
{
    AssetPtr<StackTile> tile = m_post->tileAt(2, 0, -1);
    const QList<BaseAssetPtr> inside =
        VersionStackSrcFilter().prerequisites(ProcessingSettings(nullptr), m_post->pipeSettings(), *tile.get());
    EXPECT_EQ(inside.size(), 1);
    m_version->stacks.clear();
    EXPECT_EQ(VersionStackSrcFilter().size(ProcessingSettings(nullptr), m_post->pipeSettings(), QSize()), QSize(0, 0));
    EXPECT_TRUE(
        VersionStackSrcFilter().prerequisites(ProcessingSettings(nullptr), m_post->pipeSettings(), *tile.get()).isEmpty());
    EXPECT_EQ(filtertest::runOnWorker([&] {
                  VersionStackSrcFilter().run(ProcessingSettings(nullptr), m_post->pipeSettings(), *tile.get());
              }),
              0);
    ASSERT_NE(tile->image(), nullptr);
    EXPECT_EQ(rendertest::tileSample(*tile->image(), 10, 10, 1), 0);
    m_version->stacks[{0, true}] = m_main.get();
}

} // namespace
