// The camera reader's SSE exposure and pre-colour stages and their sample kernels.
#include "CameraReader.h"

#include "ExposureKernels.h"
#include "ImageTestHelpers.h"
#include "MImage.h"
#include "MImageTile.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeData.h"
#include "SIMDUtils.h"
#include "Settings.h"
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using exposurekernels::ExposureGain;

namespace {

using SseLevelReader = stagetest::LevelReader;

// One tile of `width` x 3 pixels with a pad of 2 (padded width width + 4) whose image is 512 wide.
class CameraReaderSSEStages : public stagetest::StageTileTest
{
protected:
    // The image is far wider than the tile, which leaves samples beyond the tile where stray
    // writes can be seen.
    void makeTile(int width) { StageTileTest::makeTile(width, 512); }
    // Fills whole rows of the image, not just the tile's part, so that samples outside the tile
    // have a known value as well.
    void fillWith(uint16_t value)
    {
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < m_pixels->paddedHeight(); ++r)
                for (int i = 0; i < m_pixels->rowWords(); ++i)
                    sample(r, i, k) = value;
    }
    // Copies the complete image, including what lies outside the tile, so that comparing two
    // copies also catches writes beyond it. The byte count is halved because samples have 16 bits.
    std::vector<uint16_t> samples() const
    {
        return std::vector<uint16_t>(m_pixels->data16(), m_pixels->data16() + m_pixels->totalBytes() / 2);
    }
};

} // namespace

TEST(ExposureKernels, TheStaticCopiesOfTheSimdQueries)
{
    EXPECT_EQ(CameraReader::m_snSIMDVersion, CSIMDUtils::getSIMDVersion());
    EXPECT_EQ(CameraReader::m_sbHasSIMD, CSIMDUtils::checkSIMD());
}

// A group of eight and, after it, three single samples of each value.
TEST(ExposureKernels, GroupsAndSingleSamples)
{
    // The two result columns differ where rounding matters. At exposure 0.5 the gain is about
    // 1.41421, so 1001 becomes 1415.63: 1416 in a group and 1415 as a single sample. The range
    // sets the clip: 16380 at exposure 1 gives 32760, which stops 20000 from reaching 40000.
    const struct {
        const char *what;
        double exposure;
        long long range;
        uint16_t in, group, single;
    } cases[] = {
        {"e 0.5 rounds a group up from the unquantised gain", 0.5, 65535, 20000, 28284, 28284},
        {"a group rounds, a single sample truncates", 0.5, 65535, 1001, 1416, 1415},
        {"12-bit range: clip 32760", 1.0, 16380, 20000, 32760, 32760},
        {"12-bit range below the clip", 1.0, 16380, 1001, 2002, 2002},
        {"full range at e 1", 1.0, 65535, 40000, 65535, 65535},
        {"negative exposure", -1.0, 65535, 1001, 500, 500},
    };
    for (const auto &c : cases)
        for (const bool vectors : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (vectors ? " SSE" : " scalar"));
            const ExposureGain gain = exposurekernels::exposureGain(c.exposure, c.range);
            // Eleven samples are one full group of eight and three left over, so one run covers
            // both ways of working.
            std::vector<uint16_t> run(11, c.in);
            // Both forms are held to the same numbers, so the scalar one has to copy the group
            // rounding for its first eight samples.
            vectors ? exposurekernels::exposureRunSse2(run.data(), 11, gain)
                    : exposurekernels::exposureRunScalar(run.data(), 11, gain);
            for (int i = 0; i < 11; ++i)
                EXPECT_EQ(run[std::size_t(i)], i < 8 ? c.group : c.single) << "sample " << i;
        }
}

TEST(ExposureKernels, BlendingByTheWeights)
{
    // Exposure 1 doubles a sample and the weight decides how far the result moves towards that.
    // 1000 at about half weight goes halfway to 2000, near 1500. 60000 would double to 120000,
    // beyond 16 bits, so it tests the clip together with the full weight.
    const ExposureGain gain = exposurekernels::exposureGain(1.0, 65535);
    const struct {
        const char *what;
        uint16_t in, weight, group, single;
    } cases[] = {
        {"weight 0 keeps a small value in a group too", 32704, 0, 32704, 32704},
        {"weight 0 in a group: at most one lower", 65535, 0, 65534, 65535},
        {"full weight: the whole product without overflow", 60000, 65535, 65534, 65534},
        {"half weight: a group rounds, a single sample truncates", 1000, 32768, 1500, 1499},
    };
    for (const auto &c : cases)
        for (const bool vectors : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (vectors ? " SSE" : " scalar"));
            std::vector<uint16_t> run(11, c.in), weights(11, c.weight);
            vectors ? exposurekernels::exposureBlendRunSse2(run.data(), weights.data(), 11, gain)
                    : exposurekernels::exposureBlendRunScalar(run.data(), weights.data(), 11, gain);
            for (int i = 0; i < 11; ++i)
                EXPECT_EQ(run[std::size_t(i)], i < 8 ? c.group : c.single) << "sample " << i;
        }
}

// The SSE kernels and their twins on random runs of every length up to 40, from every start
// within a block.
TEST(ExposureKernels, VectorAndScalarFormsGiveTheSameBits)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(0, 65535);
    const ExposureGain gains[] = {exposurekernels::exposureGain(0.5, 65535), exposurekernels::exposureGain(2.3, 16380),
                                  exposurekernels::exposureGain(-0.7, 60000)};
    for (const ExposureGain &gain : gains)
        for (int start = 0; start < 8; ++start)
            for (int n = 0; n <= 40; ++n) {
                SCOPED_TRACE(testing::Message() << "clip " << gain.clip << " start " << start << " length " << n);
                // Weights and samples have the same length and are passed with the same start, so
                // each sample keeps its own weight.
                std::vector<uint16_t> samples(std::size_t(start + n)), weights(samples.size());
                for (std::size_t i = 0; i < samples.size(); ++i) {
                    samples[i] = uint16_t(value(random));
                    // Puts the two extreme weights into every stretch of five, since random draws
                    // would rarely hit exactly 0 or 65535.
                    weights[i] = uint16_t(i % 5 == 0 ? 0 : i % 5 == 1 ? 65535 : value(random));
                }
                // Whole vectors are compared, including the samples before `start`, so a write in
                // front of the run by one form alone is noticed. Length 0 must leave both copies
                // equal too.
                auto a = samples, b = samples;
                exposurekernels::exposureRunSse2(a.data() + start, n, gain);
                exposurekernels::exposureRunScalar(b.data() + start, n, gain);
                EXPECT_EQ(a, b) << "exposure";
                // Both copies go back to the input, so that a difference in one kernel does not
                // show up again under the next one's name.
                a = samples, b = samples;
                exposurekernels::exposureBlendRunSse2(a.data() + start, weights.data() + start, n, gain);
                exposurekernels::exposureBlendRunScalar(b.data() + start, weights.data() + start, n, gain);
                EXPECT_EQ(a, b) << "blend";
                a = samples, b = samples;
                exposurekernels::preColorRunSse2(a.data() + start, n);
                exposurekernels::preColorRunScalar(b.data() + start, n);
                EXPECT_EQ(a, b) << "pre-colour";
            }
    // The pre-colour step multiplies by 4 and clips: 16383 gives 65532, while 16384 would give
    // 65536 and is held at 65535. The ninth value, 16382, falls outside the group of eight and
    // must follow the same rule.
    std::vector<uint16_t> edges = {0, 3, 16383, 16384, 40000, 65535, 1, 2, 16382};
    exposurekernels::preColorRunSse2(edges.data(), 9);
    EXPECT_EQ(edges, (std::vector<uint16_t>{0, 12, 65532, 65535, 65535, 65535, 4, 8, 65528}));
}

// The row length: the tile's padded width raised to the next multiple of eight above it (264
// gives 272, 262 gives 264), all in groups; the tile's padded height. The tile image (the tile
// size, 512) has room beyond them, which keeps its samples.
TEST_F(CameraReaderSSEStages, ExposureRowLength)
{
    for (const int width : {260, 258}) {
        SCOPED_TRACE(width + 4);
        makeTile(width);
        fillWith(1001);
        m_layer.options()->setDouble(optionid::exposureval, 0, 0.5, false);
        SseLevelReader reader(0, 65535, true);
        PipeData pipe(m_tile, &m_layer, 0, nullptr);
        ASSERT_TRUE(reader.runExposureSIMD(pipe));
        // 260 + 4 is 264, already a multiple of eight, yet the row still grows by a whole group to
        // 272. Code that sizes a row buffer must allow for that.
        const int rowLength = width == 260 ? 272 : 264;
        ASSERT_EQ(m_tile->paddedHeight(), 7);
        for (int k = 0; k < 3; ++k)
            for (int r = 0; r < 9; ++r)
                for (int i = 0; i < rowLength + 8; ++i)
                    ASSERT_EQ(sample(r, i, k), r < 7 && i < rowLength ? 1416 : 1001) << k << " " << r << " " << i;
    }
}

TEST_F(CameraReaderSSEStages, ExposureChoosesTheScalarStageOrNothing)
{
    makeTile(12);
    SseLevelReader raw(0, 4095, true);
    SseLevelReader rendered(0, 4095, false);
    const struct {
        const char *what;
        double exposure;
        int recovery, contrast;
        SseLevelReader *reader;
        uint16_t expected;
    } cases[] = {
        {"exposure 0", 0.0, 0, 0, &raw, 1001},
        // The scalar stage leaves the tile alone when highlight recovery or contrast is set.
        {"highlight recovery on a raw file", 1.0, 30, 0, &raw, 1001},
        {"highlight recovery on a rendered file counts for nothing", 1.0, 30, 0, &rendered, 2002},
        {"contrast", 1.0, 0, 10, &rendered, 1001},
        {"exposure alone", 1.0, 0, 0, &raw, 2002},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The stage works in place, so the tile has to be refilled or a case would start from the
        // samples of the one before.
        fillWith(1001);
        // All three options are written for each case, zeros included, so that no setting carries
        // over from the previous case.
        m_layer.options()->setDouble(optionid::exposureval, 0, c.exposure, false);
        m_layer.options()->setInt(optionid::highlightrecval, 0, c.recovery, false);
        m_layer.options()->setInt(optionid::cont, 0, c.contrast, false);
        PipeData pipe(m_tile, &m_layer, 0, nullptr);
        // The return value is true whether or not the samples change, so only the sample itself
        // tells if the stage did anything.
        EXPECT_TRUE(c.reader->runExposureSIMD(pipe));
        EXPECT_EQ(sample(3, 3, 1), c.expected);
    }
    // No exposure option at all.
    m_layer.setOptions(new OptionList(true));
    fillWith(1001);
    PipeData unset(m_tile, &m_layer, 0, nullptr);
    EXPECT_TRUE(raw.runExposureSIMD(unset));
    EXPECT_EQ(sample(3, 3, 1), 1001);
    // A pipe without a tile is no error for this stage: it returns true with nothing to work on.
    PipeData noTile(nullptr, &m_layer, 0, nullptr);
    EXPECT_TRUE(raw.runExposureSIMD(noTile));
}

TEST_F(CameraReaderSSEStages, ExposureWithAlphaAndTheTwinsAgree)
{
    makeTile(29);
    // One plane of weights with the same width, height and pad as the tile image, so that a
    // position in one matches the same position in the other.
    MImage alpha(1, m_pixels->width(), m_pixels->height(), 1, 2, true, m_pixels->pad());
    imagetest::fillRandom16(alpha, 8);
    m_layer.options()->setDouble(optionid::exposureval, 0, 0.7, false);
    SseLevelReader reader(0, 16000, true);
    std::vector<uint16_t> results[2];
    for (const bool vectors : {true, false}) {
        imagetest::fillRandom16(*m_pixels, 9);
        // The vector code is off for as long as this object lives, which is to the end of the loop
        // pass. It has to exist before the stage runs.
        std::unique_ptr<imagetest::VectorsOff> scalar(vectors ? nullptr : new imagetest::VectorsOff);
        PipeData pipe(m_tile, &m_layer, 0, &alpha);
        ASSERT_TRUE(reader.runExposureSIMD(pipe));
        // The flag serves as the index: 0 holds the scalar result, 1 the SSE result.
        results[vectors] = samples();
    }
    EXPECT_EQ(results[0], results[1]);
    // The same seed brings the input back. Comparing it with a result shows that the stage changed
    // the tile, since two untouched copies would also have been equal above.
    imagetest::fillRandom16(*m_pixels, 9);
    EXPECT_NE(samples(), results[1]);
}

TEST_F(CameraReaderSSEStages, PreColourScalesThePaddedTile)
{
    makeTile(9);
    fillWith(16383);
    SseLevelReader reader(0, 65535, true);
    MImage alpha(1, m_pixels->width(), m_pixels->height(), 1, 2, true, m_pixels->pad());
    PipeData withAlpha(m_tile, &m_layer, 0, &alpha);
    // With an alpha image the stage reports success but leaves the samples alone, so the run
    // without alpha below still starts from 16383.
    ASSERT_TRUE(reader.runPreColorSIMD(withAlpha));
    EXPECT_EQ(sample(0, 0, 0), 16383);
    PipeData pipe(m_tile, &m_layer, 0, nullptr);
    // Here 16383 times 4 gives 65532. The padded width of 13 is one group of eight and five single
    // samples, and unlike the exposure stage this one stops exactly at the thirteenth.
    ASSERT_TRUE(reader.runPreColorSIMD(pipe));
    // The tile's padded area (13 x 7), not rounded up; the rest of the tile image is left.
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 9; ++r)
            for (int i = 0; i < 24; ++i)
                ASSERT_EQ(sample(r, i, k), i < 13 && r < 7 ? 65532 : 16383) << k << " " << r << " " << i;
}
