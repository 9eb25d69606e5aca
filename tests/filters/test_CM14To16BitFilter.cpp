// The 14-to-16-bit step: the mapping's corners, the SSE form equal to the scalar one on every
// value, chunky images through the scalar form, and the file types it leaves alone.

#include "CM14To16BitFilter.h"
#include "CameraReader.h"
#include "FilterTestSupport.h"
#include "FilterTileTestSupport.h"

#include <gtest/gtest.h>

namespace {

class Scale14To16Test : public filtertest::FilterTileTest
{
protected:
    // A tile whose three planes hold the values from `first` on, one per padded sample.
    AssetPtr<StackTile> tileOfValues(int first, bool planar = true)
    {
        AssetPtr<StackTile> tile = m_stack->tileAt(1, 1, -1);
        auto *image = new MImage(1, 256, 256, 3, 2, planar, 4);
        uint16_t *data = image->data16();
        for (std::size_t i = 0; i < std::size_t(image->totalBytes() / 2); ++i)
            data[i] = uint16_t(first + int(i));
        tile->setImage(image, true);
        return tile;
    }
    CM14To16BitFilter m_filter;
};

TEST_F(Scale14To16Test, MapsFourteenBitsToSixteen)
{
    struct Case {
        uint16_t in, out;
    };
    for (const Case c : {Case{0, 0}, Case{1, 4}, Case{16383, 65532}, Case{16384, 65535}, Case{65535, 65535}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CM14To16BitFilter::scaleSample(c.in), c.out);
    }
}

// All 65536 values through both forms, as planar tile samples: the SSE form equals the scalar
// mapping, blocks and row tails alike.
TEST_F(Scale14To16Test, SseEqualsScalarOnEveryValue)
{
    const int saved = CameraReader::m_snSIMDVersion;
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        CameraReader::m_snSIMDVersion = level;
        AssetPtr<StackTile> tile = tileOfValues(0);
        const MImage &image = *tile->image();
        std::vector<uint16_t> before(image.data16(), image.data16() + image.totalBytes() / 2);
        m_filter.run(*m_settings, m_stack->pipeSettings(), *tile.get());
        // Every sample of the padded planes, whatever the row tail holds beyond them.
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image.paddedHeight(); ++y)
                for (int x = 0; x < image.paddedWidth(); ++x) {
                    const std::size_t i = std::size_t(c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords() + x);
                    ASSERT_EQ(image.data16()[i], CM14To16BitFilter::scaleSample(before[i])) << i;
                }
    }
    CameraReader::m_snSIMDVersion = saved;
}

TEST_F(Scale14To16Test, ChunkyImagesTakeTheScalarForm)
{
    const int saved = CameraReader::m_snSIMDVersion;
    CameraReader::m_snSIMDVersion = 2;
    AssetPtr<StackTile> tile = tileOfValues(16000, false);
    const MImage &image = *tile->image();
    std::vector<uint16_t> before(image.data16(), image.data16() + image.totalBytes() / 2);
    m_filter.run(*m_settings, m_stack->pipeSettings(), *tile.get());
    CameraReader::m_snSIMDVersion = saved;
    for (int y = 0; y < image.paddedHeight(); ++y)
        for (int x = 0; x < 3 * image.paddedWidth(); ++x) {
            const std::size_t i = std::size_t(std::ptrdiff_t(y) * image.rowWords() + x);
            ASSERT_EQ(image.data16()[i], CM14To16BitFilter::scaleSample(before[i])) << x << ", " << y;
        }
}

TEST_F(Scale14To16Test, RunsForRawFilesOnly)
{
    const ProcessingSettings settings(nullptr);
    for (const auto &[camera, runs] : {std::pair{"GenericJpeg", false}, {"GenericTiff", false}, {"Other", false},
                                       {"Canon EOS 5D", true}}) {
        SCOPED_TRACE(camera);
        filtertest::FilePipe file(camera);
        EXPECT_EQ(m_filter.needsToRun(settings, file.pipe), runs);
    }
    // A tile without an image is left alone.
    AssetPtr<StackTile> tile = m_stack->tileAt(2, 1, -1);
    m_filter.run(settings, m_stack->pipeSettings(), *tile.get());
    EXPECT_EQ(tile->image(), nullptr);
}

} // namespace
