/*
 * Checks when the invert filter runs for a layer and what it does to a tile's 16-bit samples, each
 * v becoming 65535 - v. On the main layer the tile's own image changes; on a further layer the
 * result goes to a scratch image and the tile is marked for blending. Tiles here are 256 pixels a
 * side with 4 pixels of padding all round, 264 in total.
 */
#include "FilterTileTestSupport.h"
#include "InvertFilter.h"
#include "MError.h"
#include "OptionIds.h"

#include <gtest/gtest.h>

using namespace filtertest;

class InvertFilterTest : public FilterTileTest
{
protected:
    InvertFilter m_filter;
};

TEST_F(InvertFilterTest, RunsOnlyForLayersThatHoldTheOption)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer()));
    furtherLayer()->options()->setBool(optionid::bInvertOn, 0, true, false);
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer())) << "another layer's option";
    EXPECT_TRUE(m_filter.needsToRunLayer(*m_settings, pipe, furtherLayer()));
    furtherLayer()->options()->setBool(optionid::bInvertOn, 0, false, false);
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, furtherLayer()));
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, nullptr));
    // A layer without an option list is an error, unlike the null layer above, which just gives
    // false.
    dropOptions(furtherLayer());
    // Caught by hand because the error's type and message are checked, not just that it is thrown.
    try {
        m_filter.needsToRunLayer(*m_settings, pipe, furtherLayer());
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullOptionList);
        EXPECT_EQ(e.message(), QStringLiteral("Current option list is NULL"));
    }
}

// The corner tile has 232 x 88 pixels inside the image: those and the padding around them are
// inverted, the samples beyond stay; twice gives the tile back.
TEST_F(InvertFilterTest, EdgeTileInvertsItsActivePartAndPadding)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    AssetPtr<StackTile> tile = tileWithImage(3, 2, 7);
    ASSERT_EQ(tile->activeSize(), QSize(232, 88));
    MImage &image = *tile->image();
    // Plants both ends of the range, so the swap of 0 and 65535 is tested whatever the fill holds.
    // This must come before the copy, which is the reference for all later checks.
    at(image, 0, 0, 0) = 0;
    at(image, 1, 0, 2) = 65535;
    const auto before = copyOf(image);
    m_filter.runLayer(*m_settings, pipe, *tile.get(), mainLayer());
    EXPECT_EQ(at(image, 0, 0, 0), 65535);
    EXPECT_EQ(at(image, 1, 0, 2), 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x) {
                // Padding lies on both sides, so the inverted area is 232 + 2 * 4 = 240 wide and
                // 88 + 2 * 4 = 96 high, counted from the padded corner.
                const bool inside = x < 232 + 8 && y < 88 + 8;
                const quint16 v = at(*before, x, y, c);
                ASSERT_EQ(at(image, x, y, c), inside ? 65535 - v : v) << x << ", " << y << ", " << c;
            }
    m_filter.runLayer(*m_settings, pipe, *tile.get(), mainLayer());
    // totalBytes() is halved because data16() steps in two-byte samples.
    EXPECT_TRUE(std::equal(image.data16(), image.data16() + image.totalBytes() / 2, before->data16()));
}

TEST_F(InvertFilterTest, FurtherLayerFillsTheScratchImageForBlending)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 8);
    const auto before = copyOf(*tile->image());
    m_filter.runLayer(*m_settings, pipe, *tile.get(), furtherLayer());
    EXPECT_TRUE(tile->doAlphaBlending());
    // The tile's image must stay as it was, since blending needs the samples from before the step.
    EXPECT_TRUE(std::equal(before->data16(), before->data16() + before->totalBytes() / 2, tile->image()->data16()));
    const MImage &scratch = *tile->tempImage();
    EXPECT_EQ(at(scratch, 0, 0, 0), 65535 - at(*before, 0, 0, 0));
    // 263 is the last padded index, so the first and last corners show that the padding is filled
    // too.
    EXPECT_EQ(at(scratch, 263, 263, 2), 65535 - at(*before, 263, 263, 2));
}

TEST_F(InvertFilterTest, BadTileFormat)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    AssetPtr<StackTile> tile = m_stack->tileAt(0, 0, -1);
    EXPECT_THROW(m_filter.runLayer(*m_settings, pipe, *tile.get(), mainLayer()), MError) << "no image";
    AssetPtr<StackTile> eightBit = m_stack->tileAt(1, 0, -1);
    // One byte per channel instead of two; the size is right, so the sample depth alone causes the
    // error.
    eightBit->setImage(new MImage(1, 256, 256, 3, 1, true, 4), true);
    EXPECT_THROW(m_filter.runLayer(*m_settings, pipe, *eightBit.get(), mainLayer()), MError);
    AssetPtr<StackTile> narrow = m_stack->tileAt(2, 0, -1);
    // Here the depth is right and just the width, 100 instead of 256, is wrong.
    narrow->setImage(new MImage(1, 100, 256, 3, 2, true, 4), true);
    EXPECT_THROW(m_filter.runLayer(*m_settings, pipe, *narrow.get(), mainLayer()), MError) << "narrower than the tile";
}
