// The reader base's scalar development stages on a real tile: exposure and pre-colour.
#include "CameraReader.h"

#include "MImage.h"
#include "MImageTile.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeData.h"
#include "Settings.h"
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using stagetest::LevelReader;

class CameraReaderStages : public stagetest::StageTileTest
{
protected:
    void SetUp() override { makeTile(4, 256); }
    // Lays the values out cyclically by plane, then row, then column, padding included. The
    // counter runs on across rows and planes, so with five values the n-th sample visited holds
    // values[n % 5], and a check over the whole tile has to walk in this same order with the same
    // count. The count is a divisor and must not be zero.
    void fill(const uint16_t *values, int count)
    {
        int n = 0;
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < m_pixels->paddedHeight(); ++r)
                for (int i = 0; i < m_pixels->paddedWidth(); ++i)
                    sample(r, i, k) = values[n++ % count];
    }
};

TEST_F(CameraReaderStages, ExposureAloneScalesEverySampleWithinTheRawRange)
{
    // 12-bit levels (white 4095, black 0) stand for 14-bit samples: the range is 4 x 4095.
    const uint16_t inputs[] = {0, 1000, 16380, 20000, 65535};
    struct Case
    {
        double exposure;
        uint16_t expected[5];
    };
    // A sample is first limited to 4 x 4095 = 16380, then scaled by two to the exposure. At 1.0
    // both 16380 and 20000 give 32760, so input above white adds nothing. At 3.0, 1000 gives 8000,
    // while 16380 x 8 = 131040 is held at 65535.
    const Case cases[] = {
        {1.0, {0, 2000, 32760, 32760, 32760}},
        {-1.0, {0, 500, 8190, 8190, 8190}},
        {3.0, {0, 8000, 65535, 65535, 65535}},
    };
    LevelReader reader(0, 4095, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exposure);
        // The stage rewrites the samples in place, so each case needs a fresh fill; otherwise the
        // second would start from the first one's output.
        fill(inputs, 5);
        m_layer.options()->setDouble(optionid::exposureval, 0, c.exposure, false);
        PipeData pipe(m_tile, &m_layer, 0, nullptr);
        ASSERT_TRUE(reader.runExposure(pipe));
        int n = 0;
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < m_pixels->paddedHeight(); ++r)
                for (int i = 0; i < m_pixels->paddedWidth(); ++i)
                    ASSERT_EQ(sample(r, i, k), c.expected[n++ % 5]) << k << " " << r << " " << i;
    }
}

TEST_F(CameraReaderStages, ExposureLeavesTheTileAloneWithoutWorkOrWithOtherOptions)
{
    const uint16_t inputs[] = {1000};
    LevelReader raw(0, 4095, true);
    LevelReader rendered(0, 4095, false);
    struct Case
    {
        const char *what;
        double exposure;
        int recovery, contrast;
        LevelReader *reader;
        bool changes;
    };
    // The same recovery of 20 blocks the stage for the raw reader but not for the rendered one,
    // whose sample still doubles from 1000 to 2000.
    const Case cases[] = {
        {"nothing set", 0.0, 0, 0, &raw, false},
        {"highlight recovery on a raw file", 1.0, 20, 0, &raw, false},
        {"highlight recovery on a rendered file counts for nothing", 1.0, 20, 0, &rendered, true},
        {"contrast", 1.0, 0, 10, &raw, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fill(inputs, 1);
        // The layer is shared by the rows and keeps its options, so each row sets all three, zeros
        // included; a recovery of 20 would otherwise carry over into the contrast row.
        m_layer.options()->setDouble(optionid::exposureval, 0, c.exposure, false);
        m_layer.options()->setInt(optionid::highlightrecval, 0, c.recovery, false);
        m_layer.options()->setInt(optionid::cont, 0, c.contrast, false);
        PipeData pipe(m_tile, &m_layer, 0, nullptr);
        // Having nothing to do is still success: the stage returns true whether or not it touches
        // the tile.
        EXPECT_TRUE(c.reader->runExposure(pipe));
        EXPECT_EQ(sample(3, 3, 1), c.changes ? 2000 : 1000);
    }
    PipeData noTile(nullptr, &m_layer, 0, nullptr);
    EXPECT_TRUE(raw.runExposure(noTile));
}

TEST_F(CameraReaderStages, ExposureBlendsByTheAlphaWeights)
{
    const uint16_t inputs[] = {1000};
    fill(inputs, 1);
    // One 16-bit channel with the tile's size and padding, so a row and column index means the
    // same place in both images.
    MImage alpha(1, m_pixels->width(), m_pixels->height(), 1, 2, true, m_pixels->pad());
    // Weight 0 leaves 1000 as it is, where the blend formula would truncate it to 999. Weight
    // 65535 gives 1999, not 2000, because the shift divides by 65536, and 32768 gives 1499.
    const uint16_t weights[] = {0, 65535, 32768};
    for (int r = 0; r < alpha.paddedHeight(); ++r)
        for (int i = 0; i < alpha.paddedWidth(); ++i)
            alpha.data16()[r * alpha.rowWords() + i] = weights[i % 3];
    m_layer.options()->setDouble(optionid::exposureval, 0, 1.0, false);
    LevelReader reader(0, 4095, true);
    PipeData pipe(m_tile, &m_layer, 0, &alpha);
    ASSERT_TRUE(reader.runExposure(pipe));
    // (s x (65535 - w) + w x entry) >> 16 with entry 2000.
    const uint16_t expected[] = {1000, uint16_t((65535u * 2000u) >> 16),
                                 uint16_t((1000u * 32767u + 32768u * 2000u) >> 16)};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < m_pixels->paddedWidth(); ++i)
            EXPECT_EQ(sample(1, i, k), expected[i % 3]) << k << " " << i;
}

TEST_F(CameraReaderStages, PreColourMultipliesByFourWithoutAnAlphaImage)
{
    // The values 16383 and 16384 straddle the limit: the first becomes 65532 and still fits, the
    // second would be 65536 and is held at 65535.
    const uint16_t inputs[] = {0, 3, 16383, 16384, 40000};
    fill(inputs, 5);
    LevelReader reader(0, 65535, true);
    PipeData pipe(m_tile, &m_layer, 0, nullptr);
    ASSERT_TRUE(reader.runPreColor(pipe));
    const uint16_t expected[] = {0, 12, 65532, 65535, 65535};
    int n = 0;
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < m_pixels->paddedHeight(); ++r)
            for (int i = 0; i < m_pixels->paddedWidth(); ++i)
                ASSERT_EQ(sample(r, i, k), expected[n++ % 5]);

    MImage alpha(1, m_pixels->width(), m_pixels->height(), 1, 2, true, m_pixels->pad());
    PipeData withAlpha(m_tile, &m_layer, 0, &alpha);
    // Runs on the output of the first pass: the sample that went from 3 to 12 would become 48 if
    // the stage multiplied again.
    ASSERT_TRUE(reader.runPreColor(withAlpha));
    EXPECT_EQ(sample(0, 1, 0), 12); // unchanged

    // The destination image: planar 16-bit, three channels, the tile's size and padding.
    MImage *dst = pipe.dst();
    ASSERT_NE(dst, nullptr);
    EXPECT_TRUE(dst->isFormat(1, m_pixels->width(), m_pixels->height(), 3, 2, true, m_tile->tilePad()));
    // Asking again hands back the same image, not a new one.
    EXPECT_EQ(pipe.dst(), dst);
}

} // namespace
