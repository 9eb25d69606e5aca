// Corpus stability: statistics of a rendition, then each corpus JPEG of a megapixel or more
// corrected whole and in tiles, every tile with the 4-pixel padding, the offsets, the map scale
// and the resolution the filter gives it, on several threads sharing one block. Every pixel of
// the image must come out the same. Images are corrected at the mip level where they have at most
// 4 megapixels (mip 0 for most), as the pipeline corrects its smaller renditions.

#include "ClaravixTestSupport.h"

#include <atomic>
#include <string>
#include <thread>

using namespace cvxtest;

namespace {

constexpr int kTilePad = 4;

// The image with its padding all round, the padding repeating the nearest image pixel.
TransferPlanes paddedImage(const Planar &image)
{
    const int w = image.width, h = image.height;
    TransferPlanes padded(w + 2 * kTilePad, h + 2 * kTilePad, 1);
    for (int y = 0; y < h + 2 * kTilePad; ++y)
        for (int x = 0; x < w + 2 * kTilePad; ++x) {
            const int fromX = std::clamp(x - kTilePad, 0, w - 1), fromY = std::clamp(y - kTilePad, 0, h - 1);
            const std::size_t at = std::size_t(y) * std::size_t(w + 2 * kTilePad) + std::size_t(x);
            for (int c = 0; c < 3; ++c)
                padded.set(c, at, image.at(c, fromX, fromY));
        }
    return padded;
}

// The padded rectangle (x, y, width, height, in padded-image coordinates) as its own planes.
TransferPlanes cutOut(const TransferPlanes &from, int x, int y, int width, int height)
{
    TransferPlanes tile(width, height, 1);
    const std::size_t fromWidth = std::size_t(from.transfer.width);
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < height; ++row)
            std::memcpy(tile.bytes[c].data() + std::size_t(row) * std::size_t(width) * 2,
                        from.bytes[c].data() + ((std::size_t(y + row) * fromWidth) + std::size_t(x)) * 2,
                        std::size_t(width) * 2);
    return tile;
}

struct TileRun
{
    const TransferPlanes *padded;
    const TransferPlanes *whole;
    CVXIMAGEPARAM *param;
    Settings settings;
    int imageWidth, imageHeight, tileSize;
};

// Corrects every tile on the given number of threads; answers the number of image pixels whose
// samples differ from the whole image's, and of tiles that failed.
std::pair<long, long> correctInTiles(const TileRun &run, int threads)
{
    const int columns = (run.imageWidth + run.tileSize - 1) / run.tileSize;
    const int rows = (run.imageHeight + run.tileSize - 1) / run.tileSize;
    std::atomic<int> next{0};
    std::atomic<long> differing{0}, failed{0};
    auto work = [&] {
        for (int t = next++; t < columns * rows; t = next++) {
            const int tx = (t % columns) * run.tileSize, ty = (t / columns) * run.tileSize;
            const int tw = std::min(run.tileSize, run.imageWidth - tx), th = std::min(run.tileSize, run.imageHeight - ty);
            // in padded-image coordinates the padded tile starts at the tile's own position
            const TransferPlanes in = cutOut(*run.padded, tx, ty, tw + 2 * kTilePad, th + 2 * kTilePad);
            TransferPlanes out(tw + 2 * kTilePad, th + 2 * kTilePad, 1);
            BlobPtr blob(AllocImageBlob(&in.transfer));
            Settings s = run.settings;
            s.offsetX = tx - kTilePad;
            s.offsetY = ty - kTilePad;
            if (!blob || apply(&out.transfer, blob.get(), run.param, s) != 0) {
                ++failed;
                continue;
            }
            const std::size_t wholeWidth = std::size_t(run.whole->transfer.width);
            long local = 0;
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x) {
                    const std::size_t at = std::size_t(y + kTilePad) * std::size_t(tw + 2 * kTilePad) + std::size_t(x + kTilePad);
                    const std::size_t wholeAt = std::size_t(ty + y + kTilePad) * wholeWidth + std::size_t(tx + x + kTilePad);
                    for (int c = 0; c < 3; ++c)
                        if (out.get(c, at) != run.whole->get(c, wholeAt)) {
                            ++local;
                            break;
                        }
                }
            differing += local;
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (std::thread &t : pool)
        t.join();
    return {differing.load(), failed.load()};
}

} // namespace

TEST(CvxTilesTest, TilesEqualTheWholeImageOnAnyThreads)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QStringList jpegs = corpusJpegs(1000000);
    ASSERT_FALSE(jpegs.isEmpty());
#if defined(__SANITIZE_THREAD__)
    // ten times slower under ThreadSanitizer: the two smallest are enough to show the sharing
    std::sort(jpegs.begin(), jpegs.end(), [](const QString &a, const QString &b) {
        const QSize sa = QImageReader(a).size(), sb = QImageReader(b).size();
        return qint64(sa.width()) * sa.height() < qint64(sb.width()) * sb.height();
    });
    jpegs = jpegs.mid(0, 2);
#endif
    for (const QString &path : jpegs) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        int statisticsMip = 0;
        ParamPtr param = statisticsOf(jpegRendition(path, 1000000, &statisticsMip));
        ASSERT_TRUE(param);
        QImageReader reader(path);
        const QSize size = reader.size();
        const int pipeMip = mipFor(size.width(), size.height(), 4000000);
        reader.setScaledSize(QSize(size.width() >> pipeMip, size.height() >> pipeMip));
        const QImage decoded = reader.read();
        ASSERT_FALSE(decoded.isNull());
        const TransferPlanes padded = paddedImage(planarOf(decoded));
        for (const int sharpen : {0, 1}) {
            Settings s;
            s.sharpen = sharpen;
            s.mapScale = float(1 << (statisticsMip - pipeMip));
            s.resolution = 1.0f / float(1 << pipeMip);
            TransferPlanes whole(padded.transfer.width, padded.transfer.height, 1);
            {
                BlobPtr blob(AllocImageBlob(&padded.transfer));
                ASSERT_TRUE(blob);
                Settings w = s;
                w.offsetX = w.offsetY = -kTilePad;
                ASSERT_EQ(apply(&whole.transfer, blob.get(), param.get(), w), 0);
            }
            for (const int tileSize : {256, 512})
                for (const int threads : {1, 2, 8}) {
                    SCOPED_TRACE("sharpen " + std::to_string(sharpen) + ", tiles of " + std::to_string(tileSize) +
                                 ", threads " + std::to_string(threads));
                    const TileRun run{&padded, &whole, param.get(), s, decoded.width(), decoded.height(), tileSize};
                    const auto [differing, failed] = correctInTiles(run, threads);
                    EXPECT_EQ(failed, 0);
                    EXPECT_EQ(differing, 0);
                }
        }
    }
}
