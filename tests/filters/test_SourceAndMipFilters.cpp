// The rendered-file source steps and the mip step: which settings run them, their sizes, the
// allocator of "JpegSrc" tiles, the mip step's working format and its point sampling of the
// mip-0 stack's source tiles.

#include "RendererTestSupport.h"

#include "ExtraPipeSettings.h"
#include "MError.h"
#include "MemoryManager.h"
#include "MipFilter.h"
#include "PipeSettings.h"

#include <atomic>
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

    // A tile whose source left no image, or one smaller than the tile, is an error rather than a
    // working image of samples nobody wrote; the tile keeps what it had.
    auto *small = new MImage(1, 32, 32, 3, 1, true, 4);
    small->clear(7, 7, 7);
    for (MImage *image : {static_cast<MImage *>(nullptr), small}) {
        SCOPED_TRACE(image ? "a smaller image" : "no image");
        MImage *before = tile->image();
        tile->setImage(image, true);
        delete before;
        EXPECT_THROW(mip.run(settings, stack->pipeSettings(), *tile.get()), MError);
        EXPECT_EQ(tile->image(), image);
    }
}

// In a tile's run, an 8-bit source tile goes on as it is when the next running step is the
// rendered files' working-space conversion and nothing up to it is kept; otherwise, and for the
// mip step's own tile, the mip step brings it to the working format. Either way the result is the
// source's codes times 257.
TEST_F(MipStepTest, AnEightBitTileGoesOnToTheWorkingSpaceStepAsItIs)
{
    const QSize full(100, 70);
    const struct
    {
        const char *name;
        bool stepBetween; // a running step between the mip step and the conversion
        int requested;    // the step whose tile is asked for: the mip step (1) or the last
        int bytesSeen;    // the bytes per sample the conversion finds
    } cases[] = {
        {"straight into the conversion", false, -1, 1},
        {"a running step between", true, -1, 2},
        {"the mip step's own tile", false, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_pipe = std::make_unique<ImagePipeline>();
        auto *source = new pipetest::DoubleFilter(QStringLiteral("TiffSrc"), pipetest::source(full));
        source->onRun = [](StackTile &tile) {
            const QSize size = tile.pipeSettings().tileSize();
            const int pad = tile.pipeSettings().tilePad();
            auto *image = new MImage(1, size.width(), size.height(), 3, 1, true, pad);
            for (int k = 0; k < 3; ++k)
                for (int y = 0; y < image->paddedHeight(); ++y)
                    for (int x = 0; x < image->paddedWidth(); ++x)
                        image->data8()[k * image->planeBytes() + y * image->rowBytes() + x] =
                            uint8_t(pipetest::patternSample(tile.x() + x - pad, tile.y() + y - pad, k, 255));
            delete tile.image();
            tile.setImage(image, true);
        };
        m_pipe->addFilter(source, ImagePipeline::Last, QString());
        m_pipe->addFilter(new MipFilter, ImagePipeline::Last, QString());
        if (c.stepBetween)
            m_pipe->addFilter(new pipetest::DoubleFilter(QStringLiteral("Between"), pipetest::running()), ImagePipeline::Last, QString());
        std::atomic<int> seen{0};
        auto *conversion = new pipetest::DoubleFilter(QStringLiteral("CameraRgbToWorkingspace_Rendered"), pipetest::running());
        conversion->onRun = [&seen](StackTile &tile) {
            seen = tile.image()->bytesPerChannel();
            MipFilter::bringToWorkingFormat(tile, tile.pipeSettings());
        };
        m_pipe->addFilter(conversion, ImagePipeline::Last, QString());
        m_pipe->numberSteps();
        AssetPtr<pipetest::TestVersion> version(new pipetest::TestVersion);
        version->camera = MString(QStringLiteral("GenericTiff"));
        version->layered = true;
        AssetPtr<TileStack> stack(new TileStack(*m_pipe, nullptr, BaseAssetPtr(version.get()), 0, true));
        version->stacks[{0, true}] = stack.get();
        AssetPtr<StackTile> tile = stack->tileAt(1, 0, c.requested);
        ASSERT_EQ(requestTile(tile), 0);
        EXPECT_EQ(seen.load(), c.bytesSeen);
        ASSERT_EQ(tile->image()->bytesPerChannel(), 2);
        EXPECT_TRUE(pipetest::holdsPattern(*tile.get(), 255, [](int v) { return v * 257; }));
        version->stacks.clear();
    }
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
