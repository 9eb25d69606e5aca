// The TIFF renderer through the "TiffSrc" step: tiles against the pixels written (8 and 16 bits,
// interleaved, separate planes and LZW made by tiffcp) and against libtiff's own decode of the
// camera TIFF, pads included; the files it refuses, a missing file, and waiters of owed tiles;
// how a pass that an urgent consumer waits for shares its thread between rows.

#include "RendererTestSupport.h"

#include "MessageCapture.h"
#include "ScriptedPrompter.h"

#include <QTemporaryDir>

#include <climits>
#include <functional>

namespace {

using namespace rendertest;

// A lane of one thread for a renderer alone, kept for the process as the program's resources
// are: a worker may still be leaving it after the test has its tiles.
TMResource *singleLane()
{
    static TMResource *const s_lane = new TMResource(1, 8, nullptr);
    return s_lane;
}

// The TIFF renderer on a lane of the test's, counting its runs and the lines it read, and running
// a hook once when it reads a given line.
class LaneTiffRenderer : public FileTiffRenderer
{
public:
    LaneTiffRenderer(const AssetPtr<TileStack> &stack, QString path, TMResource *lane)
        : FileTiffRenderer(stack, std::move(path)), m_lane(lane)
    {
    }

    TMResource *resource() const override { return m_lane; }
    TMReturnStatus run() override
    {
        ++runs;
        return FileTiffRenderer::run();
    }

    std::atomic<int> runs{0};
    std::atomic<int> linesRead{0};
    int hookLine = -1;
    std::function<void()> hook;

protected:
    int readLine(int line, unsigned char *buffer) override
    {
        if (line == hookLine && hook)
            std::exchange(hook, {})();
        ++linesRead;
        return FileTiffRenderer::readLine(line, buffer);
    }

private:
    TMResource *const m_lane;
};

// A task of a fixed priority on a given resource that notes, when it runs, how many lines the
// renderer had read by then.
class OutrankingTask : public TmTask
{
public:
    OutrankingTask(TMResource *lane, int priority, const LaneTiffRenderer &renderer)
        : m_lane(lane), m_priority(priority), m_renderer(renderer)
    {
        updatePriority();
    }

    TMResource *resource() const override { return m_lane; }
    int waitListPriority() override { return m_priority; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override
    {
        m_linesWhenRun = m_renderer.linesRead.load();
        m_ran.open();
        return TMReturnStatus(TmTask::Complete, nullptr);
    }

    // The renderer's lines read when the task ran, once it ran.
    int linesWhenRun()
    {
        m_ran.wait();
        return m_linesWhenRun;
    }

private:
    TMResource *const m_lane;
    const int m_priority;
    const LaneTiffRenderer &m_renderer;
    std::atomic<int> m_linesWhenRun{-1};
    assettest::Gate m_ran;
};

class TiffRendererTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A stack over the file with its renderer; the step's size is the given one.
    AssetPtr<TileStack> stackOver(const QString &file, QSize size, FileTiffRenderer **renderer = nullptr)
    {
        m_pipe = lumoratest::keepForProcess(sourcePipe<TiffSrcFilter>(size).release());
        AssetPtr<TileStack> stack(new TileStack(*m_pipe, nullptr, BaseAssetPtr(), 0, false));
        auto *made = new FileTiffRenderer(stack, file);
        stack->addChildAsset(QStringLiteral("TiffRenderer"), BaseAssetPtr(made));
        if (renderer)
            *renderer = made;
        return stack;
    }

    // Every tile of the last step requested in turn and compared with the reference.
    void expectTilesOf(const QString &file, const RgbImage &reference)
    {
        AssetPtr<TileStack> stack = stackOver(file, QSize(reference.width, reference.height));
        const QSize tile = stack->pipeSettings().tileSize();
        for (int row = 0; row * tile.height() < reference.height; ++row)
            for (int column = 0; column * tile.width() < reference.width; ++column) {
                SCOPED_TRACE(testing::Message() << "tile " << column << "," << row);
                AssetPtr<StackTile> result = stack->tileAt(column, row, -1);
                ASSERT_EQ(requestTile(result), 0);
                ASSERT_NE(result->image(), nullptr);
                EXPECT_EQ(result->image()->bytesPerChannel(), reference.bytesPerSample);
                ASSERT_TRUE(tileMatches(*result->image(), column, row, reference));
            }
    }

    pipetest::ScopedTileSize m_smallTiles{64, 64, 4};
    QTemporaryDir m_dir;
    // Kept for the process: a pass may still read ahead after the test has its tile.
    ImagePipeline *m_pipe = nullptr;
};

TEST_F(TiffRendererTest, TilesEqualTheWrittenPixelsPadsIncluded)
{
    if (!lumoratest::haveTool(QStringLiteral("tiffcp")))
        GTEST_SKIP() << "tiffcp not found";
    struct Case {
        const char *name;
        int bits, width, height;
        QStringList tiffcp; // empty: the file as written
    };
    const Case cases[] = {
        {"8-bit", 8, 150, 130, {}},
        {"16-bit, height a tile multiple", 16, 150, 128, {}},
        {"8-bit, separate planes", 8, 150, 130, {QStringLiteral("-p"), QStringLiteral("separate")}},
        {"8-bit, separate planes, LZW", 8, 70, 67, {QStringLiteral("-p"), QStringLiteral("separate"), QStringLiteral("-c"), QStringLiteral("lzw")}},
        {"16-bit, LZW", 16, 70, 67, {QStringLiteral("-c"), QStringLiteral("lzw")}},
        {"8-bit, LZW, one tile wide", 8, 40, 130, {QStringLiteral("-c"), QStringLiteral("lzw")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RgbImage reference = patternImage(c.width, c.height, c.bits);
        const QString written = path(QStringLiteral("written.tif"));
        ASSERT_TRUE(writeTiff(written, reference));
        QString file = written;
        if (!c.tiffcp.isEmpty()) {
            file = path(QStringLiteral("copied.tif"));
            QFile::remove(file);
            lumoratest::runTool(QStringLiteral("tiffcp"), QStringList(c.tiffcp) << written << file);
        }
        expectTilesOf(file, reference);
    }
}

TEST_F(TiffRendererTest, CameraTiffEqualsLibtiffsDecode)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString file = lumoratest::testImagesDir() + QStringLiteral("/tiff/Olympus_D450Z_P3110005.TIF");
    const RgbImage reference = libtiffDecode(file);
    ASSERT_EQ(reference.width, 1280);
    // The full image takes a pass per tile row; the top band and the bottom band show the pads.
    pipetest::ScopedTileSize tiles(256, 256, 4);
    AssetPtr<TileStack> stack = stackOver(file, QSize(reference.width, reference.height));
    for (int row : {0, 3})
        for (int column = 0; column < 5; ++column) {
            SCOPED_TRACE(testing::Message() << "tile " << column << "," << row);
            AssetPtr<StackTile> result = stack->tileAt(column, row, -1);
            ASSERT_EQ(requestTile(result), 0);
            ASSERT_TRUE(tileMatches(*result->image(), column, row, reference));
        }
}

// Writes a TIFF of zero samples with the given layout.
bool writeLayout(const QString &file, int samples, int bits, int photometric, bool tiled)
{
    TIFF *tiff = TIFFOpen(file.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    const uint32_t width = 32, height = 32;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    if (samples == 2 || samples == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    std::vector<uint16_t> map(std::size_t(1) << bits, 0);
    if (photometric == PHOTOMETRIC_PALETTE)
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    if (photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(1), uint16_t(1));
    bool ok = true;
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(16));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(16));
        std::vector<unsigned char> tile(std::size_t(TIFFTileSize(tiff)), 0);
        for (uint32_t y = 0; y < height && ok; y += 16)
            for (uint32_t x = 0; x < width && ok; x += 16)
                ok = TIFFWriteTile(tiff, tile.data(), x, y, 0, 0) >= 0;
    } else {
        std::vector<unsigned char> line(std::size_t(TIFFScanlineSize(tiff)), 0);
        for (uint32_t y = 0; y < height && ok; ++y)
            ok = TIFFWriteScanline(tiff, line.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    return ok;
}

TEST_F(TiffRendererTest, RefusedLayoutsCloseEveryOwedTileWith1019)
{
    struct Case {
        const char *name;
        int samples, bits, photometric;
        bool tiled;
        // What the user is told the file is.
        const char *told;
    };
    const Case cases[] = {
        {"tiled", 3, 8, PHOTOMETRIC_RGB, true, "tiled TIFF"},
        {"1 sample", 1, 8, PHOTOMETRIC_MINISBLACK, false, "greyscale TIFF"},
        {"2 samples", 2, 8, PHOTOMETRIC_MINISBLACK, false, "greyscale TIFF"},
        {"4 samples", 4, 8, PHOTOMETRIC_RGB, false, "RGBA TIFF"},
        {"CMYK", 4, 8, PHOTOMETRIC_SEPARATED, false, "CMYK TIFF"},
        {"1 bit", 3, 1, PHOTOMETRIC_RGB, false, "1 bits per sample"},
        {"palette", 1, 8, PHOTOMETRIC_PALETTE, false, "palette TIFF"},
        {"YCbCr", 3, 8, PHOTOMETRIC_YCBCR, false, "not an RGB TIFF"},
    };
    lumoratest::ScriptedPrompter prompter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("layout.tif"));
        QFile::remove(file);
        ASSERT_TRUE(writeLayout(file, c.samples, c.bits, c.photometric, c.tiled));
        FileTiffRenderer *renderer = nullptr;
        AssetPtr<TileStack> stack = stackOver(file, QSize(32, 32), &renderer);
        lumoratest::MessageCapture log;
        EXPECT_EQ(requestTile(stack->tileAt(0, 0, -1)), TiffRenderer::kFileError);
        EXPECT_EQ(pipetest::waitUnlent(*renderer), TiffRenderer::kFileError);
        EXPECT_EQ(log.linesOfType(QtWarningMsg).filter(QStringLiteral("TiffRenderer: error")).size(), 1);
        EXPECT_EQ(renderer->hints, std::vector<bool>{true});
        ASSERT_FALSE(prompter.transientMessages().isEmpty());
        const QString told = prompter.transientMessages().constLast();
        EXPECT_TRUE(told.contains(QLatin1String(c.told)) && told.contains(QLatin1String("layout.tif"))) << told.toStdString();
    }
}

TEST_F(TiffRendererTest, MissingFileGives1020AndTellsTheMaster)
{
    FileTiffRenderer *renderer = nullptr;
    AssetPtr<TileStack> stack = stackOver(path(QStringLiteral("gone.tif")), QSize(150, 130), &renderer);
    // Waiters of queued tiles of several rows all wake with the error.
    std::vector<pipetest::ListWaiter *> waiters;
    std::vector<AssetPtr<StackTile>> owed;
    for (int row = 0; row < 3; ++row) {
        AssetPtr<StackTile> tile = stack->getCachedBuffer(0, row % 2, row);
        auto *waiter = lumoratest::keepForProcess(new pipetest::ListWaiter(3000));
        {
            std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
            waiter->standOn(tile->waitList());
            renderer->queueTile(tile->col(), tile->row());
        }
        waiters.push_back(waiter);
        owed.push_back(tile);
    }
    for (pipetest::ListWaiter *waiter : waiters)
        EXPECT_EQ(waiter->waitWoken(), TiffRenderer::kMissingFileError);
    EXPECT_EQ(pipetest::waitUnlent(*renderer), TiffRenderer::kMissingFileError);
    EXPECT_EQ(renderer->queuedCount(), 0);
    ASSERT_FALSE(renderer->hints.empty());
    EXPECT_FALSE(renderer->hints.front());
}

} // namespace

namespace {

// The pads by hand: a 16-bit file whose pixel (x, y) holds x, y and 7, tiles of 64 with a pad of 4.
TEST_F(TiffRendererTest, MirroredPadsByHand)
{
    struct Case {
        int width, height, column, row, tx, ty;
        int x, y; // the pixel the pad reads
    };
    const Case cases[] = {
        {150, 128, 0, 0, -1, -1, 0, 0},    // top left corner
        {150, 128, 0, 0, -4, -3, 3, 2},
        {150, 128, 1, 1, -4, 67, 60, 124}, // below a height that is a tile multiple: h + 3 reads h - 4
        {150, 128, 1, 1, 10, 64, 74, 127},
        {150, 128, 2, 0, 22, 5, 149, 5},   // right edge: w reads w - 1
        {150, 128, 2, 0, 25, 5, 146, 5},
        {150, 130, 0, 2, 3, 2, 3, 129},    // last row of a height that is not: line 130 reads 129
        {150, 130, 0, 2, 3, 5, 3, 126},
        {40, 70, 0, 0, -2, 0, 1, 0},       // one tile wide: both mirrors in one tile
        {40, 70, 0, 0, 43, 0, 36, 0},
        {5, 1, 0, 0, 2, -4, 2, 0},         // one line: every pad line is it
        {5, 1, 0, 0, 2, 4, 2, 0},
        {5, 2, 0, 0, 0, -3, 0, 1},         // two lines: -3 reads 2, which reads 1
        {5, 2, 0, 0, 0, 5, 0, 1},
        {5, 3, 0, 0, 6, -4, 3, 2},         // three lines and five pixels: -4 reads 3, which reads 2; 6 reads 3
        {5, 4, 0, 0, -4, 7, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " tile " << c.column << "," << c.row << " at "
                                        << c.tx << "," << c.ty);
        RgbImage image{c.width, c.height, 2, {}};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                image.samples.insert(image.samples.end(), {quint16(x), quint16(y), 7});
        const QString file = path(QStringLiteral("coordinates.tif"));
        QFile::remove(file);
        ASSERT_TRUE(writeTiff(file, image));
        AssetPtr<TileStack> stack = stackOver(file, QSize(c.width, c.height));
        AssetPtr<StackTile> tile = stack->tileAt(c.column, c.row, -1);
        ASSERT_EQ(requestTile(tile), 0);
        EXPECT_EQ(tileSample(*tile->image(), c.tx, c.ty, 0), c.x);
        EXPECT_EQ(tileSample(*tile->image(), c.tx, c.ty, 1), c.y);
        EXPECT_EQ(tileSample(*tile->image(), c.tx, c.ty, 2), 7);
    }
}

// A tile queued twice is one entry and one dependency. With nothing queued after a row the pass
// reads two rows on and pauses with the file open: a request further down goes on from there, one
// above the pause reads the file again from the top.
TEST_F(TiffRendererTest, QueueingTwiceAndAPauseWithNothingQueued)
{
    const RgbImage image = patternImage(150, 520, 8);
    const QString file = path(QStringLiteral("queue.tif"));
    ASSERT_TRUE(writeTiff(file, image));
    FileTiffRenderer *renderer = nullptr;
    AssetPtr<TileStack> stack = stackOver(file, QSize(150, 520), &renderer);
    const int tileHeight = stack->pipeSettings().tileSize().height();
    const int rows = (520 + tileHeight - 1) / tileHeight;
    ASSERT_GE(rows, 2 + LineRingRenderer::kReadAheadRows + 2) << "the image is too short for this tile size";
    AssetPtr<StackTile> first = stack->getCachedBuffer(0, 0, 0);
    auto *waiter = lumoratest::keepForProcess(new pipetest::ListWaiter(3000));
    {
        // Under the tile's lock the pass cannot deliver it yet.
        std::lock_guard<TMMutex> lock(*first->waitList()->lock());
        waiter->standOn(first->waitList());
        renderer->queueTile(0, 0);
        renderer->queueTile(0, 0);
        EXPECT_EQ(renderer->queuedCount(), 1);
        EXPECT_EQ(renderer->dependantCount(), 1);
    }
    EXPECT_EQ(waiter->waitWoken(), 0);
    // Row 0 delivered, nobody waits for more: the pass reads rows 1 and 2 and pauses.
    EXPECT_EQ(pipetest::waitUnlent(*renderer), 0);
    EXPECT_EQ(renderer->dependantCount(), 0);
    const int pause = 1 + LineRingRenderer::kReadAheadRows;
    for (int row = 1; row <= rows - 1; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        EXPECT_EQ(stack->getCachedBuffer(0, 1, row)->image() != nullptr, row < pause);
    }
    EXPECT_EQ(renderer->opens.load(), 1);

    // Below the pause: the same pass goes on, reading no line twice.
    AssetPtr<StackTile> below = stack->tileAt(1, pause + 1, -1);
    ASSERT_EQ(requestTile(below), 0);
    EXPECT_TRUE(tileMatches(*below->image(), 1, pause + 1, image));
    EXPECT_EQ(renderer->opens.load(), 1);
    EXPECT_NE(stack->getCachedBuffer(0, 0, pause)->image(), nullptr);

    // Above it: a fresh pass from the top.
    AssetPtr<StackTile> above = stack->getCachedBuffer(0, 2, 1);
    above->doPurge();
    ASSERT_FALSE(above->valid());
    AssetPtr<StackTile> again = stack->tileAt(2, 1, -1);
    ASSERT_EQ(requestTile(again), 0);
    EXPECT_TRUE(tileMatches(*again->image(), 2, 1, image));
    EXPECT_EQ(renderer->opens.load(), 2);
}

// A pass that someone urgent waits for goes on from row to row in one run, keeping its thread,
// as long as nothing of a higher priority is queued on its resource: a requeue after each row
// let the workers that the delivered row woke take the thread first, and the decode that all of
// them wait for stood still behind them. A task of a higher priority queued during the pass runs
// at the next row's end, before the pass goes on.
TEST_F(TiffRendererTest, AnUrgentPassKeepsItsThreadUnlessAHigherTaskIsQueued)
{
    const RgbImage image = patternImage(150, 520, 8);
    const QString file = path(QStringLiteral("urgent.tif"));
    ASSERT_TRUE(writeTiff(file, image));
    const int lines = image.height;
    for (const bool outranked : {false, true}) {
        SCOPED_TRACE(outranked ? "a higher task queued during the pass" : "nothing queued above the pass");
        m_pipe = lumoratest::keepForProcess(sourcePipe<TiffSrcFilter>(QSize(150, 520)).release());
        AssetPtr<TileStack> stack(new TileStack(*m_pipe, nullptr, BaseAssetPtr(), 0, false));
        auto *renderer = new LaneTiffRenderer(stack, file, singleLane());
        stack->addChildAsset(QStringLiteral("TiffRenderer"), BaseAssetPtr(renderer));
        const int tileHeight = stack->pipeSettings().tileSize().height();
        const int rows = (lines + tileHeight - 1) / tileHeight;
        ASSERT_GE(rows, 4) << "the image is too short for this tile size";
        OutrankingTask *higher = nullptr;
        if (outranked) {
            higher = lumoratest::keepForProcess(new OutrankingTask(singleLane(), INT_MAX / 2, *renderer));
            // Queued while the pass reads the second row; the lane's one thread is the pass's.
            renderer->hookLine = tileHeight + stack->pipeSettings().tilePad() + 1;
            renderer->hook = [higher] { TMMangler::instance().run(higher, true); };
        }
        // The last row's tile: the pass reads every row for it, the consumer waiting throughout.
        AssetPtr<StackTile> last = stack->tileAt(1, rows - 1, -1);
        ASSERT_EQ(requestTile(last, 3000), 0);
        EXPECT_TRUE(tileMatches(*last->image(), 1, rows - 1, image));
        EXPECT_EQ(pipetest::waitUnlent(*renderer), 0);
        if (!outranked) {
            EXPECT_EQ(renderer->runs.load(), 1);
        } else {
            // It ran once the second row was cut (its lines and the next row's top pad read),
            // not after the pass.
            const int pad = stack->pipeSettings().tilePad();
            EXPECT_EQ(higher->linesWhenRun(), 2 * tileHeight + pad);
            EXPECT_GE(renderer->runs.load(), 2);
        }
        EXPECT_EQ(renderer->opens.load(), 1);
    }
}

} // namespace
