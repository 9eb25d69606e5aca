// The JPEG renderer through the "JpegSrc" step on given bytes: tiles bit for bit against djpeg
// (baseline and progressive streams made by cjpeg, the camera JPEGs), bytes spread over several
// strips; images offered by the consumers; the failures (a corrupt stream, a truncated header,
// CMYK, bytes that could not be had); the pins of a renderer on a master file; readSize.

#include "RendererTestSupport.h"

#include "BufferedPointer.h"
#include "JpegErrorManager.h"
#include "MessageCapture.h"
#include "StackTileAllocator.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

using namespace rendertest;

const char kJpegFailure[] = "JpegReaderAsset::run() - JPEG code has signaled an error";

class JpegRendererTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { TBufferedPointer<unsigned char>::setStripElementsForTesting(0); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A stack whose "JpegSrc" step has the given size, with a renderer on the bytes.
    AssetPtr<TileStack> stackOver(const QByteArray &bytes, QSize size, int dataError = 0,
                                  JpegRenderer **renderer = nullptr, int scale = 1)
    {
        m_pipe = lumoratest::keepForProcess(sourcePipe<JpegSrcFilter>(size).release());
        AssetPtr<TileStack> stack(new TileStack(*m_pipe, nullptr, BaseAssetPtr(), 0, false));
        AssetPtr<IoDataAsset> data(new BytesAsset(bytes, dataError));
        auto *made = new JpegRenderer(stack, 0, data, scale);
        stack->addChildAsset(QStringLiteral("JpegRenderer"), BaseAssetPtr(made));
        if (renderer)
            *renderer = made;
        return stack;
    }

    // The tiles of the given rows (all when empty), requested one by one, against djpeg's decode
    // (at 1 / scale in both).
    void expectTilesOf(const QString &file, std::vector<int> rows = {}, int scale = 1)
    {
        const RgbImage reference =
            djpegDecode(file, scale == 1 ? QStringList() : QStringList{QStringLiteral("-scale"), QStringLiteral("1/%1").arg(scale)});
        ASSERT_GT(reference.width, 0) << "djpeg could not decode " << file.toStdString();
        JpegRenderer *renderer = nullptr;
        AssetPtr<TileStack> stack =
            stackOver(readFile(file), QSize(reference.width, reference.height), 0, &renderer, scale);
        const QSize tile = stack->pipeSettings().tileSize();
        const int tileRows = (reference.height + tile.height() - 1) / tile.height();
        if (rows.empty())
            for (int row = 0; row < tileRows; ++row)
                rows.push_back(row);
        for (int row : rows)
            for (int column = 0; column * tile.width() < reference.width; ++column) {
                SCOPED_TRACE(testing::Message() << "tile " << column << "," << row);
                AssetPtr<StackTile> result = stack->tileAt(column, std::min(row, tileRows - 1), -1);
                ASSERT_EQ(requestTile(result), 0);
                ASSERT_EQ(result->image()->bytesPerChannel(), 1);
                ASSERT_TRUE(tileMatches(*result->image(), column, std::min(row, tileRows - 1), reference));
            }
        // The pass ends before the next case changes the strip size the buffers are made with.
        pipetest::waitUnlent(*renderer);
    }

    // The pattern as a PPM and through cjpeg with the arguments.
    QString cjpegOfPattern(int width, int height, const QStringList &arguments)
    {
        const RgbImage image = patternImage(width, height, 8);
        QByteArray ppm = QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
        for (quint16 sample : image.samples)
            ppm.append(char(sample));
        const QString file = path(QStringLiteral("pattern.jpg"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lumoratest::runTool(QStringLiteral("cjpeg"), arguments, ppm));
        return file;
    }

    pipetest::ScopedTileSize m_smallTiles{64, 64, 4};
    QTemporaryDir m_dir;
    // Kept for the process: a pass may still read ahead after the test has its tile.
    ImagePipeline *m_pipe = nullptr;
};

TEST_F(JpegRendererTest, TilesEqualDjpegBitForBit)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "cjpeg or djpeg not found";
    struct Case {
        const char *name;
        int width, height;
        QStringList cjpeg;
        std::size_t stripElements; // 0: one pool block a strip
    };
    const Case cases[] = {
        {"baseline", 150, 130, {QStringLiteral("-quality"), QStringLiteral("90")}, 0},
        {"progressive, height a tile multiple", 150, 128, {QStringLiteral("-progressive")}, 0},
        {"baseline over strips of 1000 bytes", 70, 67, {QStringLiteral("-quality"), QStringLiteral("75")}, 1000},
        {"one tile wide, 4 lines", 40, 4, {}, 0},
        {"one line", 30, 1, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBufferedPointer<unsigned char>::setStripElementsForTesting(c.stripElements);
        expectTilesOf(cjpegOfPattern(c.width, c.height, c.cjpeg));
    }
}

// Decoded in libjpeg's DCT at 1/2, 1/4 and 1/8 (as a preview standing in for a view), the tiles
// are djpeg's decode at the same scale, sides rounded up.
TEST_F(JpegRendererTest, ScaledDecodesEqualDjpegScaled)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "cjpeg or djpeg not found";
    const QString file = cjpegOfPattern(301, 203, {QStringLiteral("-quality"), QStringLiteral("90")});
    for (const int scale : {2, 4, 8}) {
        SCOPED_TRACE(scale);
        expectTilesOf(file, {}, scale);
    }
}

// Images offered by the tiles' consumers: one of the tile's format is the one the tile is cut
// into, whatever it held (every sample djpeg's afterwards); one of another format, or one for a
// tile the pass never cuts, is not, and none is left once the pass has ended.
TEST_F(JpegRendererTest, AnOfferedImageOfTheTilesFormatIsTheOneCutInto)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "cjpeg or djpeg not found";
    const QString file = cjpegOfPattern(150, 130, {QStringLiteral("-quality"), QStringLiteral("90")});
    const RgbImage reference = djpegDecode(file, {});
    ASSERT_EQ(reference.width, 150);
    JpegRenderer *renderer = nullptr;
    AssetPtr<TileStack> stack = stackOver(readFile(file), QSize(150, 130), 0, &renderer);
    const QSize tile = stack->pipeSettings().tileSize();
    const int pad = stack->pipeSettings().tilePad();
    auto offered = [&](int bytes) {
        auto image = std::make_unique<MImage>(1, tile.width(), tile.height(), 3, bytes, true, pad);
        std::memset(image->data8(), 0xAB, std::size_t(image->totalBytes()));
        return image;
    };
    std::unique_ptr<MImage> fitting = offered(1), wider = offered(2), unused = offered(1);
    const MImage *fittingAddress = fitting.get(), *widerAddress = wider.get();
    renderer->offerImage(0, 0, std::move(fitting));
    renderer->offerImage(1, 1, std::move(wider));
    renderer->offerImage(7, 7, std::move(unused)); // outside the 3 x 3 tiles
    EXPECT_EQ(renderer->offeredImages(), 3);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE(testing::Message() << "tile " << column << "," << row);
            AssetPtr<StackTile> result = stack->tileAt(column, row, -1);
            ASSERT_EQ(requestTile(result), 0);
            ASSERT_EQ(result->image()->bytesPerChannel(), 1);
            EXPECT_TRUE(tileMatches(*result->image(), column, row, reference));
            // The renderer cut the kept tile of the source step, which the running tile copied.
            const MImage *kept = stack->getCachedBuffer(0, column, row)->image();
            ASSERT_NE(kept, nullptr);
            EXPECT_TRUE(tileMatches(*kept, column, row, reference));
            if (column == 0 && row == 0) {
                EXPECT_EQ(kept, fittingAddress);
            }
            if (column == 1 && row == 1) {
                EXPECT_NE(kept, widerAddress);
            }
        }
    pipetest::waitUnlent(*renderer);
    EXPECT_EQ(renderer->offeredImages(), 0);
}

TEST_F(JpegRendererTest, CameraJpegsEqualDjpeg)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "djpeg not found";
    pipetest::ScopedTileSize tiles(256, 256, 4);
    const QDir camera(lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera"));
    for (const char *name : {"Canon_PowerShot_G2_IMG_0308.JPG", "Polaroid_PDC_640M_POL_0136.JPG",
                             "Canon_EOS5D-MIII__K6A7946.JPG"}) {
        SCOPED_TRACE(name);
        // The top and bottom bands: the pads of both edges, and a stream read to its end.
        expectTilesOf(camera.filePath(QString::fromLatin1(name)), {0, 1000});
    }
}

TEST_F(JpegRendererTest, FailuresCloseEveryOwedTileAndLogOncePerPass)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")))
        GTEST_SKIP() << "cjpeg not found";
    const QByteArray good = readFile(cjpegOfPattern(150, 130, {}));
    QByteArray corrupt = good;
    corrupt[0] = 'X'; // no start-of-image marker
    struct Case {
        const char *name;
        QByteArray bytes;
        int dataError;
        int expected;
    };
    const Case cases[] = {
        {"corrupt", corrupt, 0, JpegRenderer::kDecodeError},
        {"truncated header", good.left(40), 0, JpegRenderer::kDecodeError},
        {"CMYK", cmykJpeg(), 0, JpegRenderer::kDecodeError},
        {"bytes that failed", good, 5, JpegRenderer::kDataError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JpegRenderer *renderer = nullptr;
        AssetPtr<TileStack> stack = stackOver(c.bytes, QSize(150, 130), c.dataError, &renderer);
        lumoratest::MessageCapture log;
        std::vector<pipetest::ListWaiter *> waiters;
        for (int row = 0; row < 3; ++row) {
            AssetPtr<StackTile> tile = stack->getCachedBuffer(0, 2 - row, row);
            auto *waiter = lumoratest::keepForProcess(new pipetest::ListWaiter(3000));
            std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
            waiter->standOn(tile->waitList());
            renderer->queueTile(tile->col(), tile->row());
            waiters.push_back(waiter);
        }
        for (pipetest::ListWaiter *waiter : waiters)
            EXPECT_EQ(waiter->waitWoken(), c.expected);
        EXPECT_EQ(pipetest::waitUnlent(*renderer), c.expected);
        // Once per pass: a tile queued after a failed pass ended starts a pass of its own.
        const qsizetype lines = log.linesOfType(QtWarningMsg).filter(QString::fromLatin1(kJpegFailure)).size();
        EXPECT_GE(lines, 1);
        EXPECT_LE(lines, 3);
        EXPECT_EQ(renderer->queuedCount(), 0);
    }
}

// A renderer on a master file pins half its step's tiles at its first touch, once, and gives
// them back when purged; one on given bytes never pins.
TEST_F(JpegRendererTest, PinsOfAMasterFileRenderer)
{
    auto *allocator = dynamic_cast<StackTileAllocator *>(TileStack::tileAllocator());
    ASSERT_NE(allocator, nullptr);
    m_pipe = lumoratest::keepForProcess(sourcePipe<JpegSrcFilter>(QSize(150, 130)).release()); // 3 x 3 tiles
    AssetPtr<TileStack> stack(new TileStack(*m_pipe, nullptr, BaseAssetPtr(), 0, false));
    AssetPtr<JpegRenderer> onFile(new JpegRenderer(stack));
    const int before = allocator->pinRequests();
    onFile->touched();
    onFile->touched();
    EXPECT_TRUE(onFile->isPinned());
    EXPECT_EQ(onFile->pinCount(), 5);
    EXPECT_EQ(allocator->pinRequests(), before + 5);
    onFile->doPurge();
    EXPECT_FALSE(onFile->isPinned());
    EXPECT_EQ(allocator->pinRequests(), before);
    onFile->doPurge(); // without a pin: nothing
    EXPECT_EQ(allocator->pinRequests(), before);

    AssetPtr<JpegRenderer> onBytes(new JpegRenderer(stack, 0, AssetPtr<IoDataAsset>(new BytesAsset(QByteArray()))));
    onBytes->touched();
    EXPECT_FALSE(onBytes->isPinned());
    EXPECT_EQ(allocator->pinRequests(), before);
}

// Calls readSize on a worker, as its callers do.
class SizeProbe : public Asset
{
public:
    explicit SizeProbe(AssetPtr<IoDataAsset> data) : Asset(BaseAssetPtr(), &assettest::lastingAllocator()), m_data(std::move(data)) {}
    TMReturnStatus run() override
    {
        size = JpegRenderer::readSize(m_data);
        m_done = true;
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return m_done; }

    QSize size;

private:
    AssetPtr<IoDataAsset> m_data;
    bool m_done = false;
};

TEST_F(JpegRendererTest, ReadSizeFromTheHeader)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")))
        GTEST_SKIP() << "cjpeg not found";
    const QByteArray jpeg = readFile(cjpegOfPattern(150, 13, {}));
    struct Case {
        const char *name;
        AssetPtr<IoDataAsset> data;
        QSize expected;
    };
    const Case cases[] = {
        {"a JPEG", AssetPtr<IoDataAsset>(new BytesAsset(jpeg)), QSize(150, 13)},
        {"an empty pointer", AssetPtr<IoDataAsset>(), QSize()},
        {"not a JPEG", AssetPtr<IoDataAsset>(new BytesAsset(QByteArray("GIF89a and so on"))), QSize()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AssetPtr<SizeProbe> probe(new SizeProbe(c.data));
        AutoUser user;
        EXPECT_EQ(probe->waitBlock(user), 0);
        EXPECT_EQ(probe->size, c.expected);
    }
}

} // namespace

namespace {

// Both renderers deliver while 8 threads ask for tiles, half of them with a priority too low to
// keep a pass going (their tiles may be aborted, as abandoned ones are); every request ends with
// the tile or the abort code, and afterwards every tile matches.
TEST_F(JpegRendererTest, BothRenderersServeEightRequestingThreads)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "cjpeg or djpeg not found";
    const QString jpegFile = cjpegOfPattern(200, 150, {});
    const RgbImage jpegReference = djpegDecode(jpegFile);
    AssetPtr<TileStack> jpegStack = stackOver(readFile(jpegFile), QSize(200, 150));
    const RgbImage tiffReference = patternImage(200, 150, 16);
    const QString tiffFile = path(QStringLiteral("threads.tif"));
    ASSERT_TRUE(writeTiff(tiffFile, tiffReference));
    std::unique_ptr<ImagePipeline> tiffPipe = sourcePipe<TiffSrcFilter>(QSize(200, 150));
    AssetPtr<TileStack> tiffStack(new TileStack(*tiffPipe, nullptr, BaseAssetPtr(), 0, false));
    tiffStack->addChildAsset(QStringLiteral("TiffRenderer"), BaseAssetPtr(new FileTiffRenderer(tiffStack, tiffFile)));

    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                const bool tiff = (t + i) % 2 == 0;
                AssetPtr<TileStack> &stack = tiff ? tiffStack : jpegStack;
                const int error = requestTile(stack->tileAt((t + i) % 4, (t * 3 + i) % 3, -1), t % 2 ? 3000 : 0);
                const int aborted = tiff ? TiffRenderer::kAbortError : JpegRenderer::kAbortError;
                if (error != 0 && error != aborted)
                    ++unexpected;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(unexpected.load(), 0);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            AssetPtr<StackTile> fromJpeg = jpegStack->tileAt(column, row, -1);
            ASSERT_EQ(requestTile(fromJpeg), 0);
            EXPECT_TRUE(tileMatches(*fromJpeg->image(), column, row, jpegReference));
            AssetPtr<StackTile> fromTiff = tiffStack->tileAt(column, row, -1);
            ASSERT_EQ(requestTile(fromTiff), 0);
            EXPECT_TRUE(tileMatches(*fromTiff->image(), column, row, tiffReference));
        }
}

} // namespace
