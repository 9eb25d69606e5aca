// What an output holds in flight at once: the bands of tiles it has asked for ahead of the encoder,
// and, for a JPEG of a wide image, the gathered lines of the bands it encodes side by side.

#include "OutputTestSupport.h"

#include "MemoryManager.h"
#include "OutputAsset.h"
#include "ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace outputtest;

namespace {

class OutputBandsInFlightTest : public pipetest::RunningStackTest
{
};

// At the first line of every band, notes the first and the last tile row of the stack's last step
// whose tiles have the output as a dependant (-1 for none).
class BandWatch : public LineCapture
{
public:
    AssetPtr<TileStack> watched;
    int tileRows = 0;
    int tileColumns = 0;
    int bandLines = 0;
    struct Asked {
        int first = -1;
        int last = -1;
    };
    std::vector<Asked> asked;

protected:
    bool outputScanline(int line) override
    {
        if (line % bandLines == 0) {
            Asked rows;
            for (int row = 0; row < tileRows; ++row)
                for (int column = 0; column < tileColumns; ++column) {
                    const AssetPtr<StackTile> tile = watched->tileAt(column, row, -1);
                    if (tile && tile->dependantCount() > 0) {
                        rows.first = rows.first < 0 ? row : rows.first;
                        rows.last = row;
                    }
                }
            asked.push_back(rows);
        }
        return LineCapture::outputScanline(line);
    }
};

} // namespace

// The output asks for the tiles of the band it emits and of the bands after it up to one tile a
// worker (whole bands, at least two), and lets go of every band it has emitted: band after band
// to the end, never the whole image. Emptying the emitted bands once made it take the window's
// width from an empty band and ask for every tile of the image at the second.
TEST_F(OutputBandsInFlightTest, TheOutputAsksAFewBandsAheadAllTheWayDown)
{
    constexpr int tile = 8, columns = 20, rows = 12;
    pipetest::ScopedTileSize tiles(tile, tile, 2);
    DoublePipe pipe = patternPipe(columns * tile, rows * tile);
    AssetPtr<BandWatch> output(new BandWatch);
    output->watched = stackOver(pipe);
    output->tileRows = rows;
    output->tileColumns = columns;
    output->bandLines = tile;
    output->setImage(output->watched);
    ASSERT_EQ(histogramtest::waitOnThread(output), 0);
    ASSERT_EQ(int(output->asked.size()), rows);
    const int ahead = OutputAsset::bandsAhead(columns, ResourceManager::cpu()->maxConcurrent());
    ASSERT_LT(ahead, rows);
    for (int band = 0; band < rows; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(output->asked[std::size_t(band)].first, band);
        EXPECT_EQ(output->asked[std::size_t(band)].last, std::min(rows - 1, band + ahead - 1));
    }
    EXPECT_EQ(int(output->lines.size()), rows * tile);
}

// Whole bands, at least two, at least one tile a worker; a band without tiles counts as one.
TEST(OutputBandsAhead, WholeBandsAtLeastTwoAndATileAWorker)
{
    struct Case {
        int tilesPerBand, workers, bands;
    } cases[] = {{20, 2, 2}, {48, 8, 2}, {8, 8, 2}, {3, 8, 3}, {1, 8, 8}, {1, 1, 2}, {0, 8, 8}, {5, 0, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tilesPerBand << " tiles a band, " << c.workers << " workers");
        EXPECT_EQ(OutputAsset::bandsAhead(c.tilesPerBand, c.workers), c.bands);
    }
}

// A wide image's tile bands hold more lines than a band of the encoder takes (about 2 MB): its
// bands are fewer whole MCU rows, which need not meet the tile bands, and the last is shorter.
// The stream still decodes to cjpeg's pixels of the same lines, at 1 x 1 and at 2 x 2 sampling.
TEST_F(OutputBandsInFlightTest, AWideJpegInShorterBandsDecodesAsCjpegs)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "cjpeg or djpeg not installed";
    // 6000 x 128 lines of 3 bytes is 2.3 MB: bands of 112 lines, the last of 76.
    constexpr int w = 6000, h = 300;
    pipetest::ScopedTileSize tiles(512, 128, 4);
    const QByteArray ppm = patternPpm(w, h);
    const struct {
        int quality;
        const char *sampling;
    } cases[] = {{90, "1x1"}, {84, "2x2"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quality);
        DoublePipe pipe = patternPipe(w, h);
        AssetPtr<JpegOutputAsset> output(new JpegOutputAsset(BaseAssetPtr()));
        output->setImage(stackOver(pipe));
        output->setQuality(c.quality);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        const QByteArray jpeg(reinterpret_cast<const char *>(output->data()), qsizetype(output->size()));
        EXPECT_TRUE(jpeg.contains(QByteArray("\xFF\xDD", 2))) << "not encoded in bands";
        const QByteArray reference = cjpegOf(ppm, c.quality, c.sampling);
        ASSERT_FALSE(reference.isEmpty());
        EXPECT_EQ(djpegPpm(jpeg), djpegPpm(reference));
        EXPECT_TRUE(lumoratest::spawnTool(QStringLiteral("djpeg"), {}, jpeg).err.isEmpty());
    }
}
