// The rendered-file source steps and the mip step: which settings run them, their sizes, the
// allocator of "JpegSrc" tiles, the mip step's working format and its point sampling of the
// mip-0 stack's source tiles.

#include "RendererTestSupport.h"

#include "ExtraPipeSettings.h"
#include "MemoryManager.h"
#include "MipFilter.h"
#include "PipeSettings.h"

#include <memory>

namespace {

using namespace rendertest;

// Pipe settings of a camera text or of extra settings, at a mip level.
std::unique_ptr<PipeSettings> settingsOf(const char *camera, ExtraPipeSettings *extra = nullptr, int mip = 0)
{
    static const BaseAssetPtr s_noVersion;
    return std::make_unique<PipeSettings>(mip, false, QSize(64, 64), 4, s_noVersion, MString(QString::fromLatin1(camera)), extra);
}

TEST(SourceFilters, NeedsToRunByFileTypeAndExtraSettings)
{
    const TiffSrcFilter tiff;
    const JpegSrcFilter jpeg;
    const MipFilter mip;
    const ProcessingSettings settings(nullptr);
    struct Case {
        const char *name;
        std::unique_ptr<PipeSettings> pipe;
        bool tiff, jpeg, mip;
    };
    Case cases[] = {
        {"TIFF file", settingsOf("GenericTiff"), true, false, true},
        {"JPEG file", settingsOf("GenericJpeg"), false, true, true},
        {"raw file", settingsOf("Canon EOS 30D"), false, false, false},
        {"simple JPEG pipe", settingsOf("", new SimpleJpegExtraPipeSettings), false, true, true},
        {"other extra settings", settingsOf("", new ExtraPipeSettings), false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tiff.needsToRun(settings, *c.pipe), c.tiff);
        EXPECT_EQ(jpeg.needsToRun(settings, *c.pipe), c.jpeg);
        EXPECT_EQ(mip.needsToRun(settings, *c.pipe), c.mip);
    }
}

TEST(SourceFilters, FullSizeAtEveryMipAndTheMipStepsSizes)
{
    const JpegSrcFilter jpeg;
    const MipFilter mip;
    const ProcessingSettings settings(nullptr);
    struct Case {
        int level;
        QSize full, mipped;
    };
    const Case cases[] = {
        {0, QSize(3000, 2000), QSize(3000, 2000)},
        {1, QSize(3000, 2000), QSize(1500, 1000)},
        {3, QSize(3000, 2000), QSize(375, 250)},
        {1, QSize(3001, 2000), QSize(1500, 1000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        auto *extra = new SimpleJpegExtraPipeSettings;
        extra->setJpegSize(c.full);
        const std::unique_ptr<PipeSettings> pipe = settingsOf("", extra, c.level);
        EXPECT_EQ(jpeg.size(settings, *pipe, QSize()), c.full);
        EXPECT_EQ(mip.size(settings, *pipe, c.full), c.mipped);
        EXPECT_EQ(mip.isSlow(settings, *pipe), c.level > 0);
        EXPECT_EQ(mip.isPixelSource(settings, *pipe), c.level > 0);
    }
}

// A JPEG file's stack decodes the file itself at mips 1 and 2, where the mip step takes its
// input as it is; at mips 3 and 4 the mip step samples again, and a TIFF's always does above mip 0.
TEST(SourceFilters, AJpegFileDecodesItsShallowLevelsItself)
{
    const MipFilter mip;
    const ProcessingSettings settings(nullptr);
    struct Case {
        const char *camera;
        int level;
        bool decodes, mipSamples;
    };
    const Case cases[] = {
        {"GenericJpeg", 0, false, false}, {"GenericJpeg", 1, true, false}, {"GenericJpeg", 2, true, false},
        {"GenericJpeg", 3, false, true},  {"GenericJpeg", 4, false, true}, {"GenericTiff", 1, false, true},
        {"GenericTiff", 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.camera << " at mip " << c.level);
        const std::unique_ptr<PipeSettings> pipe = settingsOf(c.camera, nullptr, c.level);
        EXPECT_EQ(JpegSrcFilter::decodesAtMip(*pipe), c.decodes);
        EXPECT_EQ(mip.isPixelSource(settings, *pipe), c.mipSamples);
        EXPECT_EQ(mip.isSlow(settings, *pipe), c.mipSamples);
        EXPECT_EQ(mip.size(settings, *pipe, QSize(375, 250)), c.mipSamples ? QSize(375 >> c.level, 250 >> c.level) : QSize(375, 250));
    }
}

TEST(SourceFilters, JpegFileTilesLiveInTheAssetAllocator)
{
    const JpegSrcFilter jpeg;
    EXPECT_EQ(jpeg.tileAllocator(*settingsOf("GenericJpeg")),
              MemoryManager::instance()->getAllocatorByName(QStringLiteral("Asset")));
    EXPECT_EQ(jpeg.tileAllocator(*settingsOf("", new SimpleJpegExtraPipeSettings)), TileStack::tileAllocator());
    EXPECT_EQ(TiffSrcFilter().tileAllocator(*settingsOf("GenericTiff")), TileStack::tileAllocator());
}

class MipStepTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
    }
    pipetest::ScopedTileSize m_smallTiles{64, 64, 4};
    std::unique_ptr<ImagePipeline> m_pipe;
};

// At mip 0 an 8-bit tile becomes the working format (255 reads 65280); a 16-bit one in that
// format keeps its image object.
TEST_F(MipStepTest, MipZeroBringsTilesToTheWorkingFormat)
{
    m_pipe = std::make_unique<ImagePipeline>();
    m_pipe->addFilter(new StandInFilter(QStringLiteral("Src"), pipetest::source(QSize(100, 100))), ImagePipeline::Last, QString());
    m_pipe->numberSteps();
    AssetPtr<TileStack> stack(new TileStack(*m_pipe, nullptr, BaseAssetPtr(), 0, false));
    AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
    const MipFilter mip;
    const ProcessingSettings settings(nullptr);

    auto *eight = new MImage(1, 64, 64, 3, 1, true, 4);
    eight->clear(255, 1, 0);
    tile->setImage(eight, true);
    mip.run(settings, stack->pipeSettings(), *tile.get());
    ASSERT_EQ(tile->image()->bytesPerChannel(), 2);
    // Code k of 255 becomes the same share of 65535: k x 257.
    EXPECT_EQ(tileSample(*tile->image(), 10, 10, 0), 65535);
    EXPECT_EQ(tileSample(*tile->image(), -4, -4, 1), 257);
    EXPECT_EQ(tileSample(*tile->image(), 67, 67, 2), 0);

    MImage *sixteen = tile->image();
    mip.run(settings, stack->pipeSettings(), *tile.get());
    EXPECT_EQ(tile->image(), sixteen);
}

// At mip m each pixel is the source pixel at (x, y) x 2^m of the mip-0 stack's source tiles,
// pads clamped to the edge.
TEST_F(MipStepTest, PointSamplesTheFullSizeSourceTiles)
{
    const QSize full(300, 200);
    m_pipe = std::make_unique<ImagePipeline>();
    pipetest::DoubleFilter *source = nullptr;
    {
        StandInFilter::Answers answers = pipetest::patternSource(full);
        answers.slow = true;
        source = new pipetest::DoubleFilter(QStringLiteral("TiffSrc"), answers);
        source->onRun = [](StackTile &tile) { pipetest::makePattern(tile, 65535); };
    }
    m_pipe->addFilter(source, ImagePipeline::Last, QString());
    m_pipe->addFilter(new MipFilter, ImagePipeline::Last, QString());
    m_pipe->numberSteps();
    AssetPtr<pipetest::TestVersion> version(new pipetest::TestVersion);
    version->camera = MString(QStringLiteral("GenericTiff"));
    version->layered = true;
    AssetPtr<TileStack> fullStack(new TileStack(*m_pipe, nullptr, BaseAssetPtr(version.get()), 0, true));
    version->stacks[{0, true}] = fullStack.get();
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        AssetPtr<TileStack> stack(new TileStack(*m_pipe, nullptr, BaseAssetPtr(version.get()), level, true));
        EXPECT_EQ(stack->size(), QSize(full.width() >> level, full.height() >> level));
        for (int column = 0; column * 64 < (full.width() >> level); ++column) {
            AssetPtr<StackTile> tile = stack->tileAt(column, 0, -1);
            ASSERT_EQ(requestTile(tile), 0);
            const MImage &image = *tile->image();
            for (int y = -4; y < 68; ++y)
                for (int x = -4; x < 68; ++x)
                    for (int k = 0; k < 3; ++k) {
                        const int sx = std::clamp((column * 64 + x) << level, 0, full.width() - 1);
                        const int sy = std::clamp(y << level, 0, full.height() - 1);
                        ASSERT_EQ(tileSample(image, x, y, k), pipetest::patternSample(sx, sy, k, 65535))
                            << "tile " << column << " pixel " << x << "," << y;
                    }
        }
    }
    version->stacks.clear();
}

} // namespace
