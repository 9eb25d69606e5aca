/*
 * Runs the selective colour stage on a small tile holding one pure red pixel among grey ones and
 * checks the exact samples that come out. A test stores a lightness shift in the layer's options,
 * wraps tile and layer in a PipeData and calls runFilter(). With layer index 0 the stage changes
 * the tile itself; with index 1 it leaves the tile alone, fills pipe.dst() and raises
 * pipe.blend().
 */
#include "CSelectiveColorFlt.h"
#include "OptionIds.h"
#include "PipeData.h"
#include "SelectiveColorData.h"
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace {

class SelectiveColorStage : public stagetest::StageTileTest
{
protected:
    void SetUp() override
    {
        makeTile(4, 4);
        // Padded pixel 0 of row 0 pure red, the rest grey.
        for (int r = 0; r < m_pixels->paddedHeight(); ++r)
            for (int i = 0; i < m_pixels->paddedWidth(); ++i)
                for (int k = 0; k < 3; ++k)
                    sample(r, i, k) = (r == 0 && i == 0) ? (k == 0 ? 65535 : 0) : 20000;
    }
    void setLum(double lum)
    {
        CSelectiveColorData data;
        data.setLum(0, lum);
        ASSERT_TRUE(m_layer.options()->setString(optionid::selective_color, 0, data.data(), false));
    }
    std::array<int, 3> pixel(const MImage &image, int r, int i) const
    {
        // Channels lie in separate planes, so the green and blue of a pixel are one and two
        // planeWords() after its red.
        const quint16 *p = image.data16() + std::ptrdiff_t(r) * image.rowWords() + i;
        return {p[0], p[image.planeWords()], p[2 * image.planeWords()]};
    }
    CSelectiveColorFlt m_stage;
};

// Pure red at lightness 0.6: 0.2 x 65535 = 13107, truncated after floating-point arithmetic.
constexpr std::array<int, 3> kLighterRed{65535, 13106, 13106};

} // namespace

// The reader's stage shifts lightness linearly at 0.01 a unit: 10 takes pure red from 0.5 to 0.6.
TEST_F(SelectiveColorStage, LinearLightnessInPlace)
{
    setLum(10);
    PipeData pipe(m_tile, &m_layer, 0, nullptr);
    EXPECT_TRUE(m_stage.runFilter(pipe));
    EXPECT_EQ(pixel(*m_pixels, 0, 0), kLighterRed);
    EXPECT_EQ(pixel(*m_pixels, 1, 1), (std::array<int, 3>{20000, 20000, 20000})) << "grey is not selected";
    EXPECT_FALSE(pipe.blend());
    // This run starts from the lightened red that the first one left in place. Its lightness of
    // 0.6 plus 1.0 for the 100 units is held at white.
    setLum(100);
    EXPECT_TRUE(m_stage.runFilter(pipe));
    EXPECT_EQ(pixel(*m_pixels, 0, 0), (std::array<int, 3>{65535, 65535, 65535})) << "+1.0 reaches white";
}

TEST_F(SelectiveColorStage, FurtherLayerWritesTheDestination)
{
    setLum(10);
    PipeData pipe(m_tile, &m_layer, 1, nullptr);
    EXPECT_TRUE(m_stage.runFilter(pipe));
    EXPECT_TRUE(pipe.blend());
    ASSERT_NE(pipe.dst(), nullptr);
    EXPECT_EQ(pixel(*pipe.dst(), 0, 0), kLighterRed);
    EXPECT_EQ(pixel(*m_pixels, 0, 0), (std::array<int, 3>{65535, 0, 0})) << "the source stays";
}

TEST_F(SelectiveColorStage, NothingToDoOrNoTile)
{
    // No lightness has been stored, so the stage succeeds without raising blend(); a missing tile,
    // below, counts as a failure instead.
    PipeData pipe(m_tile, &m_layer, 1, nullptr);
    EXPECT_TRUE(m_stage.runFilter(pipe));
    EXPECT_FALSE(pipe.blend());
    EXPECT_EQ(pixel(*m_pixels, 0, 0), (std::array<int, 3>{65535, 0, 0}));
    PipeData noTile(nullptr, &m_layer, 0, nullptr);
    EXPECT_FALSE(m_stage.runFilter(noTile));
}
