// The raw source step over a reader double and test data: sizes per mip level, the phase
// properties, image formats, the three-sample copy and the binning equal to a NumPy model of
// their rules, the mosaic window, and a rerun after a wait.

#include "CImage.h"
#include "CLTestSupport.h"
#include "Demosaic.h"
#include "DemosaicCLFilter.h"
#include "DemosaicFilter.h"
#include "FilterTileTestSupport.h"
#include "MetadataTestSupport.h"
#include "RawTileKernels.h"
#include "ReaderDoubles.h"
#include "TileRunTestSupport.h"
#include "UncompressedRawDataFilter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pipetest;

namespace {

uint16_t testSample(std::size_t i)
{
    return uint16_t((i * 40503u + 12345u) % 65536u);
}

TBufferedPointer<unsigned short> testData(std::size_t n, std::ptrdiff_t span)
{
    TBufferedPointer<unsigned short> data;
    data.allocate(n, span);
    std::vector<unsigned short> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = testSample(i);
    data.copy(values.data(), n);
    return data;
}

// An asset that is always complete.
class ReadyAsset : public Asset
{
public:
    ReadyAsset() : Asset(BaseAssetPtr(), &assettest::lastingAllocator()) {}
    TMReturnStatus run() override
    {
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return true; }
};

// The step with the test's data in place of the master's.
class RawSourceDouble : public UncompressedRawDataFilter
{
public:
    explicit RawSourceDouble(bool openCL = false) : UncompressedRawDataFilter(openCL) {}

    BaseAssetPtr raw{new ReadyAsset};
    TBufferedPointer<unsigned short> samples;
    QSize master{6000, 4000};
    // The tile's image as each pass found it when it asked for the data.
    mutable std::vector<const MImage *> imagesSeen;

protected:
    BaseAssetPtr rawDataAsset(StackTile &tile) const override
    {
        imagesSeen.push_back(tile.image());
        return raw;
    }
    TBufferedPointer<unsigned short> rawSamples(const BaseAssetPtr &) const override { return samples; }
    QSize masterSize(const PipeSettings &) const override { return master; }
};

class RawSourceTest : public StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        ensureWorkers();
        m_reader = new filtertest::ReaderDouble;
        m_version->reader = BaseAssetPtr(new filtertest::ReaderAssetDouble(m_reader));
        m_version->layered = true;
        m_pipeline.addFilter(m_filter = new RawSourceDouble, ImagePipeline::Last, QString());
        m_pipeline.numberSteps();
    }

    AssetPtr<TileStack> stackAt(int mip)
    {
        return AssetPtr<TileStack>(new TileStack(m_pipeline, nullptr, BaseAssetPtr(m_version), mip, false));
    }

    // Every sample of the image's rows and columns given equals the model's lines.
    static void expectModel(const MImage &image, const QStringList &lines, int w, int h)
    {
        ASSERT_EQ(lines.size(), 3 * h);
        int mismatches = 0;
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < h; ++j) {
                const QStringList words = lines[c * h + j].split(' ');
                ASSERT_EQ(words.size(), w);
                for (int k = 0; k < w; ++k) {
                    const int got = image.data16()[c * image.planeWords() + std::ptrdiff_t(j) * image.rowWords() + k];
                    if (got != words[k].toInt() && ++mismatches < 5)
                        ADD_FAILURE() << "plane " << c << " at " << k << ", " << j << ": " << got << " not "
                                      << words[k].toStdString();
                }
            }
        EXPECT_EQ(mismatches, 0);
    }

    ImagePipeline m_pipeline;
    RawSourceDouble *m_filter = nullptr;
    filtertest::ReaderDouble *m_reader = nullptr; // owned by its asset
    AssetPtr<TestVersion> m_version{new TestVersion};
};

} // namespace

TEST_F(RawSourceTest, SizePerMipLevel)
{
    struct Case {
        QRect clip;
        int mip;
        QSize size;
    };
    const Case cases[] = {
        {QRect(0, 0, 4000, 3000), 0, QSize(4000, 3000)}, {QRect(0, 0, 4000, 3000), 1, QSize(2000, 1500)},
        {QRect(0, 0, 4000, 3000), 3, QSize(500, 375)},   {QRect(8, 2, 4001, 3000), 1, QSize(2000, 1500)},
        {QRect(), 0, QSize(6000, 4000)},                 {QRect(), 2, QSize(1500, 1000)},
    };
    const ProcessingSettings settings(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip.width() << " at mip " << c.mip);
        m_reader->setRawGeometry(4100, c.clip, 0, 1, 0);
        AssetPtr<TileStack> stack = stackAt(c.mip);
        EXPECT_EQ(m_filter->size(settings, stack->pipeSettings(), QSize()), c.size);
    }
    EXPECT_EQ(m_filter->whitePoint(settings, stackAt(0)->pipeSettings()), 16383);
}

// The phase seen from the clip origin, and the image format, per data kind and mip level.
TEST_F(RawSourceTest, PropertiesAndImageFormats)
{
    struct Case {
        int clipX, clipY, grx, gry;
        int wantGrx, wantGry;
    };
    const Case cases[] = {{0, 0, 0, 1, 0, 1}, {1, 0, 0, 1, 1, 1}, {1, 1, 1, 0, 0, 1}, {3, 5, -1, -1, 0, 0}, {2, 4, -1, 1, -1, 1}};
    m_filter->samples = testData(std::size_t(64) * 48, 64);
    m_reader->binData = m_filter->samples;
    const ProcessingSettings settings(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.clipX << ", " << c.clipY << " phase " << c.grx << ", " << c.gry);
        m_reader->setRawGeometry(64, QRect(c.clipX, c.clipY, 60, 40), 0, c.grx, c.gry);
        AssetPtr<StackTile> tile = stackAt(0)->tileAt(0, 0, 0);
        m_filter->run(settings, tile->pipeSettings(), *tile.get());
        std::lock_guard<TMMutex> lock(*tile->propertyLock());
        EXPECT_EQ(tile->properties().value("dataFormat").toInt(), 0);
        EXPECT_EQ(tile->properties().value("grx").toInt(), c.wantGrx);
        EXPECT_EQ(tile->properties().value("gry").toInt(), c.wantGry);
    }

    struct Format {
        int dataFormat, mip, channels, pad;
    };
    for (const Format &f : {Format{0, 0, 1, 8}, Format{0, 1, 3, 4}, Format{1, 0, 3, 4}, Format{1, 2, 3, 4}}) {
        SCOPED_TRACE(testing::Message() << "format " << f.dataFormat << " mip " << f.mip);
        m_reader->setRawGeometry(64, QRect(0, 0, 60, 40), f.dataFormat, 0, 0);
        m_filter->samples = testData(std::size_t(64) * 48 * (f.dataFormat ? 3 : 1), f.dataFormat ? 3 * 64 : 64);
        m_reader->binData = m_filter->samples;
        AssetPtr<StackTile> tile = stackAt(f.mip)->tileAt(0, 0, 0);
        m_filter->run(settings, tile->pipeSettings(), *tile.get());
        ASSERT_NE(tile->image(), nullptr);
        EXPECT_TRUE(tile->image()->isFormat(1, 256, 256, f.channels, 2, true, f.pad));
        std::lock_guard<TMMutex> lock(*tile->propertyLock());
        EXPECT_EQ(tile->properties().contains("grx"), f.dataFormat == 0);
    }
}

// Three-sample data over whole images at mips 0 and 2, and mosaic binning at mips 1 and 2, equal
// the model of their rules in every tile of the region written.
TEST_F(RawSourceTest, TilesEqualTheModel)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found";
    struct Case {
        bool rgb;
        int mip;
        QRect clip;
    };
    const Case cases[] = {{true, 0, QRect(0, 0, 300, 270)}, {true, 2, QRect(0, 0, 300, 270)},
                          {false, 1, QRect(2, 1, 560, 300)}, {false, 2, QRect(3, 2, 1100, 300)}};
    const ProcessingSettings settings(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.rgb ? "rgb" : "bin") << " mip " << c.mip);
        const int R = c.clip.right() + 5, rows = c.clip.bottom() + 3;
        m_reader->setRawGeometry(R, c.clip, c.rgb ? 1 : 0, 1, 0);
        m_filter->samples = testData(std::size_t(R) * rows * (c.rgb ? 3 : 1), c.rgb ? 3 * R : R);
        m_reader->binData = m_filter->samples;
        AssetPtr<TileStack> stack = stackAt(c.mip);
        const QSize size = m_filter->size(settings, stack->pipeSettings(), QSize());
        for (int row = 0; row * 256 < size.height(); ++row)
            for (int col = 0; col * 256 < size.width(); ++col) {
                SCOPED_TRACE(testing::Message() << "tile " << col << ", " << row);
                AssetPtr<StackTile> tile = stack->tileAt(col, row, 0);
                m_filter->run(settings, tile->pipeSettings(), *tile.get());
                const MImage &image = *tile->image();
                const int w = c.rgb ? std::min(tile->activeSize().width() + 8, image.paddedWidth()) : image.paddedWidth();
                const int h = c.rgb ? std::min(tile->activeSize().height() + 8, image.paddedHeight()) : image.paddedHeight();
                QStringList args{c.rgb ? "rgb" : "bin"};
                for (const int v : {R, rows, c.clip.x(), c.clip.y(), c.clip.width(), c.clip.height(), tile->x(), tile->y(), 4,
                                    c.mip, w, h, 1, 0})
                    args << QString::number(v);
                expectModel(image, lumoratest::runReferenceScript(QStringLiteral("rawsource_reference.py"), args, {}), w, h);
            }
    }
}

// The mirror rules at the top-left tile: rows -4 .. -1 read 4 .. 1; at mip 2 the first sample
// reads row and column -14 as 14.
TEST(RawTileKernels, MirrorAtTheEdges)
{
    const int expected[] = {4, 3, 2, 1, 0, 1, 2};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rawtile::mirrorIndex(0 - 4 + i, 3000), expected[i]);
    EXPECT_EQ(rawtile::mirrorIndex(-4 * 4 + 2, 3000), 14);
    EXPECT_EQ(rawtile::mirrorIndex(3000, 3000), 2999);
    EXPECT_EQ(rawtile::mirrorIndex(-5000, 3), 0) << "far outside a tiny image still lands inside";

    // The mosaic window: the tile's padded area from the clip origin; beyond an edge of the data
    // it mirrors about that edge, so every sample keeps its colour-filter site.
    TBufferedPointer<unsigned short> data = testData(std::size_t(20) * 10, 20);
    rawtile::RawGeometry geometry;
    geometry.rawWidth = 20;
    geometry.clip = QRect(2, 1, 16, 8);
    auto mirrored = [](int v, int extent) { return v < 0 ? -v : v >= extent ? 2 * (extent - 1) - v : v; };
    for (const QPoint origin : {QPoint(0, 0), QPoint(14, 6)}) {
        SCOPED_TRACE(testing::Message() << "tile at " << origin.x() << ", " << origin.y());
        MImage window(1, 6, 4, 1, 2, true, 2);
        rawtile::extractWindow(data, geometry, window, origin.x(), origin.y());
        for (int i = 0; i < window.paddedHeight(); ++i)
            for (int k = 0; k < window.paddedWidth(); ++k) {
                const int row = mirrored(1 + origin.y() - 2 + i, 10), column = mirrored(2 + origin.x() - 2 + k, 20);
                EXPECT_EQ(window.data16()[std::ptrdiff_t(i) * window.rowWords() + k],
                          testSample(std::size_t(row) * 20 + column))
                    << k << ", " << i;
            }
    }
}

// A run whose raw data is still being made waits; the rerun writes the same properties again and
// keeps the image object.
TEST_F(RawSourceTest, RerunAfterAWaitKeepsTheImage)
{
    m_reader->setRawGeometry(64, QRect(0, 0, 60, 40), 0, 1, 1);
    m_filter->samples = testData(std::size_t(64) * 48, 64);
    AssetPtr<Latch> latch(new Latch);
    m_filter->raw = BaseAssetPtr(latch);
    AssetPtr<StackTile> tile = stackAt(0)->tileAt(0, 0, 0);
    std::thread opener([&latch] {
        latch->waitStarted();
        latch->open(0);
    });
    EXPECT_EQ(runTile(tile), 0);
    opener.join();
    ASSERT_EQ(m_filter->imagesSeen.size(), 2u) << "one pass that waited, one that filled";
    EXPECT_EQ(m_filter->imagesSeen[0], m_filter->imagesSeen[1]);
    std::lock_guard<TMMutex> lock(*tile->propertyLock());
    EXPECT_EQ(tile->properties().value("grx").toInt(), 1);
    EXPECT_EQ(tile->properties().value("gry").toInt(), 1);
    EXPECT_EQ(tile->image()->data16()[8 * tile->image()->rowWords() + 8], testSample(0));
}

// The demosaic step after the raw source: a flat colour mosaic in the sensor's phase, clipped at an
// odd column, comes back as that colour at every padded position, the tile at the sensor's corner
// included. Full-colour data passes the step untouched.
TEST_F(RawSourceTest, DemosaicStepTurnsTheMosaicIntoCameraRgb)
{
    const int R = 64, rows = 48;
    const uint16_t colours[4] = {3000, 9000, 9000, 1200};
    std::vector<unsigned short> values(std::size_t(R) * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < R; ++x)
            values[std::size_t(y) * R + x] = colours[CameraReader::cfaChannel(x, y, 1, 0)];
    m_filter->samples.allocate(values.size(), R);
    m_filter->samples.copy(values.data(), values.size());
    m_reader->setRawGeometry(R, QRect(1, 0, 60, 40), 0, 1, 0);
    const ProcessingSettings settings(nullptr);
    const DemosaicFilter demosaic;
    AssetPtr<StackTile> tile = stackAt(0)->tileAt(0, 0, 0);
    m_filter->run(settings, tile->pipeSettings(), *tile.get());
    EXPECT_TRUE(demosaic.needsToRun(settings, tile->pipeSettings()));
    EXPECT_FALSE(demosaic.needsToRun(settings, stackAt(1)->pipeSettings()));
    ASSERT_EQ(filtertest::runOnWorker([&] { demosaic.run(settings, tile->pipeSettings(), *tile.get()); }), 0);
    const MImage &image = *tile->image();
    ASSERT_TRUE(image.isFormat(1, 256, 256, 3, 2, true, 4));
    const uint16_t want[3] = {3000, 9000, 1200};
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                ASSERT_EQ(image.data16()[c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords() + x], want[c])
                    << "plane " << c << " at " << x << ", " << y;

    m_reader->setRawGeometry(R, QRect(0, 0, 60, 40), 1, 0, 0);
    m_filter->samples = testData(std::size_t(R) * rows * 3, 3 * R);
    AssetPtr<StackTile> rgbTile = stackAt(0)->tileAt(0, 0, 0);
    m_filter->run(settings, rgbTile->pipeSettings(), *rgbTile.get());
    const MImage *before = rgbTile->image();
    const uint16_t first = before->data16()[0];
    ASSERT_EQ(filtertest::runOnWorker([&] { demosaic.run(settings, rgbTile->pipeSettings(), *rgbTile.get()); }), 0);
    EXPECT_EQ(rgbTile->image(), before);
    EXPECT_EQ(rgbTile->image()->data16()[0], first);
}

namespace {

// The raw source with the process's OpenCL manager on the machine's device.
class RawSourceCLTest : public RawSourceTest
{
protected:
    void SetUp() override
    {
        CLManager *manager = cltest::processManager();
        if (!manager->useOpenCL_p() || manager->queueCount() == 0)
            GTEST_SKIP() << cltest::noDeviceReason();
        RawSourceTest::SetUp();
        // Clipped at an odd origin; the last tiles reach past the data's right and bottom edges.
        m_reader->setRawGeometry(610, QRect(3, 2, 600, 500), 0, 1, 0);
        m_filter->samples = testData(std::size_t(610) * 506, 610);
    }

    // The window the host's raw image of the tile gets.
    std::vector<uint16_t> hostWindow(StackTile &tile)
    {
        MImage *old = tile.image();
        tile.setImage(new MImage(1, 256, 256, 1, 2, true, 8), true);
        delete old;
        EXPECT_TRUE(CDemosaic().extractRawData(m_filter->samples, m_reader, &tile));
        const MImage &image = *tile.image();
        std::vector<uint16_t> window;
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                window.push_back(image.data16()[std::ptrdiff_t(y) * image.rowWords() + x]);
        return window;
    }
    static std::vector<uint16_t> samplesOf(const CImage &image)
    {
        return std::vector<uint16_t>(image.data<uint16_t>(), image.data<uint16_t>() + image.pixelSize());
    }
};

} // namespace

// The OpenCL window (the tile plus twice the tile pad on every side) holds exactly the host's raw
// window, mirrored sensor edges included; without a host-mapped 16-bit image there is nothing to
// fill.
TEST_F(RawSourceCLTest, OpenClWindowEqualsTheHostWindow)
{
    for (const QPoint place : {QPoint(0, 0), QPoint(1, 1), QPoint(2, 1)}) {
        SCOPED_TRACE(testing::Message() << "tile " << place.x() << ", " << place.y());
        AssetPtr<StackTile> tile = stackAt(0)->tileAt(place.x(), place.y(), 0);
        const std::vector<uint16_t> want = hostWindow(*tile.get());
        tile->setBuffer(new CImage(272, 272, 1, 2, true, Host));
        ASSERT_TRUE(CDemosaic().extractRawDataCL(m_filter->samples, m_reader, tile.get()));
        EXPECT_EQ(samplesOf(*tile->buffer()), want);
    }
    struct Case {
        const char *name;
        std::function<CImage *()> buffer;
    };
    for (const Case &c : {Case{"no buffer", [] { return nullptr; }},
                          Case{"floats", [] { return new CImage(272, 272, 1, 4, true, Host); }},
                          Case{"tile pad only", [] { return new CImage(264, 264, 1, 2, true, Host); }}}) {
        SCOPED_TRACE(c.name);
        AssetPtr<StackTile> tile = stackAt(0)->tileAt(1, 1, 0);
        tile->setBuffer(c.buffer());
        EXPECT_FALSE(CDemosaic().extractRawDataCL(m_filter->samples, m_reader, tile.get()));
    }
}

// In an OpenCL pipeline a mip-0 mosaic tile holding a queue whose device shares host memory gets
// the OpenCL window and no host image; without zero copy, without a queue, at mip 1 or in a
// pipeline without OpenCL it gets the host image.
TEST_F(RawSourceCLTest, MosaicGoesToTheDeviceOnlyThroughAZeroCopyQueue)
{
    const ProcessingSettings settings(nullptr);
    struct Case {
        const char *name;
        bool openCL, queue, zeroCopy;
        int mip;
        bool onDevice;
    };
    for (const Case &c : {Case{"zero-copy queue", true, true, true, 0, true}, Case{"copying queue", true, true, false, 0, false},
                          Case{"no queue", true, false, false, 0, false}, Case{"mip 1", true, true, true, 1, false},
                          Case{"host pipeline", false, true, true, 0, false}}) {
        SCOPED_TRACE(c.name);
        RawSourceDouble source(c.openCL);
        source.samples = m_filter->samples;
        m_reader->binData = m_filter->samples;
        AssetPtr<StackTile> tile = stackAt(c.mip)->tileAt(1, 0, 0);
        ASSERT_TRUE(tile);
        if (c.queue) {
            tile->tryAquireQueue();
            ASSERT_NE(tile->commandQueue(), nullptr);
            tile->commandQueue()->setUseZeroCopy(c.zeroCopy);
        }
        source.run(settings, tile->pipeSettings(), *tile.get());
        if (c.queue)
            tile->commandQueue()->setUseZeroCopy(false);
        if (!c.onDevice) {
            EXPECT_EQ(tile->buffer(), nullptr);
            ASSERT_NE(tile->image(), nullptr);
            EXPECT_EQ(tile->image()->numChannels(), c.mip == 0 ? 1 : 3);
            continue;
        }
        EXPECT_EQ(tile->image(), nullptr);
        ASSERT_NE(tile->buffer(), nullptr);
        EXPECT_TRUE(tile->buffer()->isFormat(272, 272, 1, 2, true, Host));
        const std::vector<uint16_t> got = samplesOf(*tile->buffer());
        EXPECT_EQ(got, hostWindow(*tile.get()));
    }
}

// Through a tile's run in an OpenCL pipeline: the mosaic moves to the device as floats, the
// kernel demosaics it and the finished tile comes back to the host. A flat colour in the sensor's
// phase comes back as that colour at every padded position.
TEST_F(RawSourceCLTest, TileRunDemosaicsOnTheDevice)
{
    const uint16_t colours[4] = {3000, 9000, 9000, 1200};
    std::vector<unsigned short> values(std::size_t(610) * 506);
    for (int y = 0; y < 506; ++y)
        for (int x = 0; x < 610; ++x)
            values[std::size_t(y) * 610 + x] = colours[CameraReader::cfaChannel(x, y, 1, 0)];
    ImagePipeline pipeline;
    auto *source = new RawSourceDouble(true);
    source->samples.allocate(values.size(), 610);
    source->samples.copy(values.data(), values.size());
    pipeline.addFilter(source, ImagePipeline::Last, QString());
    auto *demosaic = new DemosaicCLFilter;
    pipeline.addFilter(demosaic, ImagePipeline::Last, QString());
    pipeline.numberSteps();
    ASSERT_TRUE(demosaic->isOpenCL(ProcessingSettings(nullptr), stackAt(0)->pipeSettings()));
    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, BaseAssetPtr(m_version), 0, false));
    for (const QPoint place : {QPoint(0, 0), QPoint(2, 1)}) {
        SCOPED_TRACE(testing::Message() << "tile " << place.x() << ", " << place.y());
        AssetPtr<StackTile> tile = stack->tileAt(place.x(), place.y(), 1);
        ASSERT_EQ(runTile(tile), 0);
        EXPECT_EQ(tile->trips(), 1) << "the demosaic step borrowed a queue";
        const MImage &image = *tile->image();
        ASSERT_TRUE(image.isFormat(1, 256, 256, 3, 2, true, 4));
        const uint16_t want[3] = {3000, 9000, 1200};
        int bad = 0;
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image.paddedHeight(); ++y)
                for (int x = 0; x < image.paddedWidth(); ++x)
                    if (image.data16()[c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords() + x] != want[c] && ++bad < 5)
                        ADD_FAILURE() << "plane " << c << " at " << x << ", " << y;
    }
}
