/*
 * Checks the pixel buffer MImage and its plug-in view PluginImage_0: sample layout, strips,
 * refused formats, copying with conversion, clearing, and the guard word behind the samples. A
 * Format describes a buffer, make() builds it, and sampleAt() computes addresses from rowBytes,
 * nextPixel and planeBytes alone, so one formula serves chunky and planar buffers without the row
 * pointers. readSample(), writeSample() and forEachPaddedSample() stand on that formula and reach
 * the pads too. Their coordinates count from the padded corner, while scanLine() counts from the
 * first image row. A MessageCapture has to exist before the call whose message it should catch.
 */
#include "ImageTestHelpers.h"
#include "MessageCapture.h"
#include "MImage.h"
#include "PluginImage.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using lumoratest::MessageCapture;

// The fields follow the order of MImage's constructor arguments, and the brace lists in the tests
// rely on it: {3, 6, 10, 3, 2, planar, 2} is 3 strips, 6 wide, 10 high, 3 channels of 2 bytes, pad
// 2.
struct Format {
    int strips, width, height, channels, bytes;
    bool planar;
    int pad;
};

std::unique_ptr<MImage> make(const Format &f)
{
    return std::make_unique<MImage>(f.strips, f.width, f.height, f.channels, f.bytes, f.planar, f.pad);
}

// Address of padded sample (x, y, k), counted from the padded area's top left corner.
uint8_t *sampleAt(const MImage &image, int x, int y, int k)
{
    // Works for both layouts because planeBytes is the step from one channel to the next: 2 in a
    // chunky 16-bit buffer, a whole plane in a planar one. In the 100 x 50 planar buffer with pad
    // 8, the first image sample is (8, 8) here: 8 x 240 + 8 x 1 x 2 = 1936, the origin offset in
    // LayoutFigures. It is meant for one-strip buffers, since strips have pads between them that
    // this formula does not skip.
    return image.data8() + std::ptrdiff_t(y) * image.rowBytes()
        + std::ptrdiff_t(x) * image.nextPixel() * image.bytesPerChannel() + k * image.planeBytes();
}

// Tells only 1-byte samples from the rest, which it takes as 16-bit, so float buffers are not for
// this helper.
uint32_t readSample(const MImage &image, int x, int y, int k)
{
    const uint8_t *p = sampleAt(image, x, y, k);
    if (image.bytesPerChannel() == 1)
        return *p;
    uint16_t v;
    // memcpy fetches the two bytes without casting the byte pointer, so neither alignment nor
    // aliasing rules come into play.
    std::memcpy(&v, p, 2);
    return v;
}

// Bits above the sample's width are dropped: 0x1203 written to an 8-bit sample becomes 0x03. Tests
// that compare later mask their numbers in the same way.
void writeSample(MImage &image, int x, int y, int k, uint32_t v)
{
    uint8_t *p = sampleAt(image, x, y, k);
    if (image.bytesPerChannel() == 1) {
        *p = uint8_t(v);
    } else {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }
}

// The order, channel by channel and then row by row, matters to callers: a test that writes with a
// running counter repeats the walk with the counter reset and expects the same numbers again.
template <typename F>
void forEachPaddedSample(const MImage &image, F f)
{
    for (int k = 0; k < image.numChannels(); ++k)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                f(x, y, k);
}

} // namespace

// The first case by hand: a padded row has 100 + 2 x 8 = 116 pixels of 3 x 2 bytes, 696, rounded
// up to a multiple of 16, 704. With 50 + 16 = 66 rows that makes 46464 bytes, and the first image
// sample lies 8 x 704 + 8 x 6 = 5680 bytes in. The planar case rounds 116 x 2 = 232 up to 240, and
// 240 x 66 = 15840 is one of its three planes.
TEST(MImage, LayoutFigures)
{
    struct Case {
        Format format;
        int rowBytes;
        std::ptrdiff_t planeBytes, totalBytes, originOffset;
        int nextPixel;
        std::size_t request; // sample area + 24 + 8 x (height + 1) row pointers + 15 for alignment
    };
    const Case cases[] = {
        {{1, 100, 50, 3, 2, false, 8}, 704, 2, 46464, 5680, 3, 46911},
        {{1, 100, 50, 3, 2, true, 8}, 240, 15840, 47520, 1936, 1, 47967},
        {{1, 8, 4, 1, 2, false, 0}, 16, 2, 64, 0, 1, 64 + 24 + 40 + 15}, // already a multiple of 16
        {{1, 7, 3, 4, 1, false, 1}, 48, 1, 240, 52, 4, 240 + 24 + 32 + 15},
        {{1, 5, 5, 3, 4, true, 2}, 48, 432, 1296, 104, 1, 1296 + 24 + 48 + 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.width << "x" << c.format.height << " planar " << c.format.planar);
        auto image = make(c.format);
        ASSERT_FALSE(image->isNull());
        EXPECT_EQ(image->rowBytes(), c.rowBytes);
        // rowWords counts 16-bit units whatever the depth: the float case has 48 bytes and 24
        // words to a row.
        EXPECT_EQ(image->rowWords(), c.rowBytes / 2);
        EXPECT_EQ(image->planeBytes(), c.planeBytes);
        EXPECT_EQ(image->totalBytes(), c.totalBytes);
        EXPECT_EQ(image->originOffset(), c.originOffset);
        EXPECT_EQ(image->nextPixel(), c.nextPixel);
        EXPECT_EQ(image->nextPixel16(), c.nextPixel);
        // For the first case 46464 + 24 + 8 x 51 + 15 = 46911. The height passed in is that of the
        // image without its pads, because only image rows have pointers.
        EXPECT_EQ(MImage::blockRequestSize(image->totalBytes(), image->height()), c.request);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image->data8()) % 16, 0u);
        EXPECT_EQ(image->paddedWidth(), c.format.width + 2 * c.format.pad);
        // A one-strip buffer is its own parent. A striped one has no parent and is that of its
        // strips, as the Strips test shows.
        EXPECT_EQ(image->parent(), image.get());
        EXPECT_EQ(image->strips(), 1);
        for (int y = 0; y < image->height(); ++y)
            EXPECT_EQ(image->scanLine(y), image->data8() + c.originOffset + std::ptrdiff_t(y) * c.rowBytes);
        // The extra row pointer repeats the last row, so asking for the row just past the end
        // still gives a valid address.
        EXPECT_EQ(image->scanLine(image->height()), image->scanLine(image->height() - 1));
        // The guard word lies 20 bytes into the 24 that follow the sample area.
        EXPECT_EQ(reinterpret_cast<uint8_t *>(image->guardWord()), image->data8() + c.totalBytes + 20);
    }
}

TEST(MImage, EverySampleHasItsOwnPlace)
{
    // Writing a distinct value to every padded sample and reading all back finds overlaps
    // between rows, planes and pixels in either layout.
    for (bool planar : {false, true}) {
        for (int bytes : {1, 2}) {
            auto image = make({1, 13, 7, 3, bytes, planar, 3});
            // The padded size 19 x 13 x 3 gives 741 samples. At 16 bits the values 0, 7, ... 5180
            // all differ; at 8 bits the factor 7, being odd, runs through all 256 codes before one
            // returns.
            const uint32_t mask = bytes == 1 ? 0xff : 0xffff;
            uint32_t n = 0;
            forEachPaddedSample(*image, [&](int x, int y, int k) { writeSample(*image, x, y, k, (n++ * 7) & mask); });
            n = 0;
            // One flag gathers the comparisons, so a layout error gives a single failure for a
            // format instead of hundreds.
            bool same = true;
            forEachPaddedSample(*image, [&](int x, int y, int k) { same &= readSample(*image, x, y, k) == ((n++ * 7) & mask); });
            EXPECT_TRUE(same) << "planar " << planar << " bytes " << bytes;
            // Image sample (0, 0) of channel 1 is where scanLine and the plane stride say.
            EXPECT_EQ(sampleAt(*image, 3, 3, 1), image->scanLine(0) + image->planeBytes());
        }
    }
    auto planar = make({1, 100, 50, 3, 2, true, 8});
    // fullScanLine16 starts at the left pad, 8 samples of 2 bytes before the image row.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(planar->fullScanLine16(5)), planar->scanLine(5) - 16);
}

TEST(MImage, Strips)
{
    for (bool planar : {false, true}) {
        // 10 rows in 3 strips round up to 4 rows a strip. The strips start at rows 0, 4 and 8, and
        // the last one also reports a height of 4 although only rows 8 and 9 belong to the image.
        auto image = make({3, 6, 10, 3, 2, planar, 2});
        ASSERT_FALSE(image->isNull());
        EXPECT_EQ(image->strips(), 3);
        EXPECT_EQ(image->stripHeight(), 4);
        EXPECT_EQ(image->parent(), nullptr);
        // A strip has its own pads above and below, so in a planar buffer planeBytes spans one
        // strip's 8 rows and not the whole image.
        const int stripRows = 4 + 2 * 2;
        if (planar) {
            EXPECT_EQ(image->planeBytes(), std::ptrdiff_t(image->rowBytes()) * stripRows);
        }
        MImage **strips = image->subImages();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(strips[i]->stripY(), 4 * i);
            EXPECT_EQ(strips[i]->parent(), image.get());
            EXPECT_EQ(strips[i]->height(), 4);
            EXPECT_EQ(strips[i]->strips(), 1);
            EXPECT_NE(strips[i]->proxy(), nullptr);
            // The extra row pointer of a strip repeats the strip's own last row; it does not lead
            // on into the next strip.
            EXPECT_EQ(strips[i]->scanLine16(4), strips[i]->scanLine16(3));
        }
        // Row 9 of the parent is row 1 of the third strip; the strips lie back to back.
        EXPECT_EQ(image->scanLine16(9), strips[2]->scanLine16(1));
        // Parent rows are not a constant rowBytes apart: between rows 3 and 4 lie the lower pads
        // of one strip and the upper pads of the next. Code that crosses strips has to ask
        // scanLine again instead of adding rowBytes.
        EXPECT_EQ(image->scanLine16(4), strips[1]->scanLine16(0));
        EXPECT_EQ(strips[1]->data8() - strips[0]->data8(), strips[0]->totalBytes());
        // Filling every strip, pads included, leaves the guard words alone (checked when the
        // buffer goes) and reaches every row the parent addresses.
        EXPECT_TRUE(image->clear(11, 22, 33));
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(image->scanLine16(y)[0], 11) << y;
        // Buffers cut alike copy strip by strip; a one-strip buffer is no partner.
        auto other = make({3, 6, 10, 3, 2, planar, 2});
        EXPECT_TRUE(other->copy(image.get()));
        EXPECT_EQ(other->scanLine16(9)[0], 11);
        // Size, depth, layout and pad all agree here; the strip count alone causes the refusal.
        EXPECT_FALSE(make({1, 6, 10, 3, 2, planar, 2})->copy(image.get()));
    }
}

TEST(MImage, BadFormatsMakeEmptyBuffers)
{
    const Format bad[] = {
        {0, 10, 10, 3, 2, false, 0},  // no strip
        {11, 10, 10, 3, 2, false, 0}, // more strips than rows
        {1, 10, 0, 3, 2, false, 0},   // no rows
        {1, 10, 10, 0, 2, false, 0},  // no channel
        {1, 10, 10, 3, 3, false, 0},  // no such depth
        {1, -1, 10, 3, 2, false, 0},
        {1, 10, 10, 3, 2, false, -1},
    };
    for (const Format &f : bad) {
        // The message is logged while the buffer is being built, so the capture has to come first.
        MessageCapture messages;
        auto image = make(f);
        EXPECT_TRUE(image->isNull()) << f.strips << " " << f.width << " " << f.height;
        // A refused format still gives an object, with zero strips and no exception, so callers
        // have to ask isNull().
        EXPECT_EQ(image->strips(), 0);
        // Only the formats with 0 and 11 strips must name the strip count; nothing is required of
        // the messages for the others.
        if (f.strips != 1) {
            EXPECT_TRUE(messages.contains(QStringLiteral("You are over-striped")));
        }
        // Nothing to copy into or out of; clearing does nothing.
        auto good = make({1, 10, 10, 3, 2, false, 0});
        EXPECT_FALSE(image->copy(good.get()));
        EXPECT_FALSE(good->copy(image.get()));
        EXPECT_TRUE(image->clear(1, 2, 3));
    }
}

TEST(MImage, CopyConversions)
{
    struct Case {
        int channels;
        int srcBytes;
        bool srcPlanar;
        int dstBytes;
        bool dstPlanar;
        // Maps a source sample to the value expected at the same padded position of the
        // destination.
        std::function<uint32_t(uint32_t)> rule;
    };
    // A code k of 255 and a sample of 65535 stand for k / 255 of full scale alike: narrowing takes
    // the nearest code, widening multiplies by 65535 / 255.
    const auto same = [](uint32_t v) { return v; };
    // The same as rounding v / 257: 65535 gives 255, and 4660 gives 18.13 and so 18.
    const auto high = [](uint32_t v) { return uint32_t(std::lround(v * 255.0 / 65535.0)); };
    // Code 1 becomes 257 and 255 becomes 65535. The ends of both ranges meet, and narrowing brings
    // the code back unchanged.
    const auto widen = [](uint32_t v) { return v * 257; };
    // Three 8-bit planar channels into a 16-bit chunky buffer are not in the table, because
    // CopyFailures expects that pair to be refused.
    const Case cases[] = {
        {3, 2, true, 1, false, high},  {3, 2, true, 2, false, same}, {3, 2, false, 2, true, same},
        {3, 2, false, 1, false, high}, {3, 1, false, 2, true, widen}, {3, 1, true, 2, true, widen},
        {1, 1, false, 2, false, widen}, {1, 1, true, 2, true, widen}, {1, 2, false, 1, false, high},
        {1, 2, true, 1, true, high},
        // Same depth and layout: straight copies.
        {3, 2, false, 2, false, same}, {3, 1, true, 1, true, same}, {4, 2, true, 2, true, same},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels " << c.srcBytes << (c.srcPlanar ? "p" : "c")
                                        << " -> " << c.dstBytes << (c.dstPlanar ? "p" : "c"));
        // Same padded size from different image sizes and pads: pads are copied as samples.
        auto src = make({1, 21, 9, c.channels, c.srcBytes, c.srcPlanar, 4});
        // 21 + 2 x 4 and 25 + 2 x 2 are both 29, and 9 + 8 and 13 + 4 are both 17, so the padded
        // sizes agree although no other size does.
        auto dst = make({1, 25, 13, c.channels, c.dstBytes, c.dstPlanar, 2});
        const uint32_t mask = c.srcBytes == 1 ? 0xff : 0xffff;
        uint32_t n = 1;
        // The unsigned product wraps and scrambles the counter, so neighbouring samples differ
        // widely and a copy shifted by a pixel would show.
        forEachPaddedSample(*src, [&](int x, int y, int k) { writeSample(*src, x, y, k, (n++ * 2654435761u >> 7) & mask); });
        ASSERT_TRUE(dst->copy(src.get()));
        bool ok = true;
        forEachPaddedSample(*dst, [&](int x, int y, int k) { ok &= readSample(*dst, x, y, k) == c.rule(readSample(*src, x, y, k)); });
        EXPECT_TRUE(ok);
    }

    // The figures of the two common directions.
    auto chunky8 = make({1, 4, 4, 3, 1, false, 1});
    auto planar16 = make({1, 4, 4, 3, 2, true, 1});
    chunky8->clear(0xFF, 0xFF, 0xFF);
    ASSERT_TRUE(planar16->copy(chunky8.get()));
    // Row 2, pixel 1, channel 0. In chunky8 the same sample has index 3, since three channels lie
    // side by side there.
    EXPECT_EQ(planar16->scanLine16(2)[1], 0xFFFF);
    // 4660 / 257 = 18.13, 32896 / 257 = 128 exactly, 32767 / 257 = 127.498; the half-way points of the
    // first and last codes lie at 128.5 and 65406.5.
    for (const auto &[sample, code] : {std::pair{0x1234, 18}, std::pair{32896, 128}, std::pair{32767, 127}, std::pair{128, 0},
                                       std::pair{129, 1}, std::pair{65406, 254}, std::pair{65407, 255}}) {
        planar16->clear(uint16_t(sample), uint16_t(sample), uint16_t(sample));
        ASSERT_TRUE(chunky8->copy(planar16.get()));
        EXPECT_EQ(chunky8->scanLine(2)[3], code) << sample;
    }
}

TEST(MImage, CopyFailures)
{
    auto planar8 = make({1, 10, 10, 3, 1, true, 0});
    auto chunky16 = make({1, 10, 10, 3, 2, false, 0});
    chunky16->clear(7, 7, 7);
    {
        MessageCapture messages;
        // Size and channel count match; it is the pair of depth and layout that is refused.
        EXPECT_FALSE(chunky16->copy(planar8.get()));
        EXPECT_TRUE(messages.contains(QStringLiteral("MImage::copy(): unsupported conversion")));
        EXPECT_EQ(chunky16->scanLine16(0)[0], 7); // the destination keeps its samples
    }
    {
        MessageCapture messages;
        auto bigger = make({1, 11, 10, 3, 2, false, 0});
        // The destination is one column wider than the source, which therefore cannot fill it. The
        // other way round, a larger source can give a window, as CopyWindowOfLargerSource shows.
        EXPECT_FALSE(bigger->copy(chunky16.get()));
        EXPECT_TRUE(messages.contains(QStringLiteral("MImage::copy() failed: images do not have the same dimensions")));
        EXPECT_FALSE(chunky16->copy(nullptr));
    }
    {
        // A larger source of another depth has no window to give.
        MessageCapture messages;
        auto big8 = make({1, 20, 20, 3, 1, false, 0});
        EXPECT_FALSE(chunky16->copy(big8.get()));
        EXPECT_TRUE(messages.contains(QStringLiteral("unsupported conversion")));
    }
}

TEST(MImage, CopyWindowOfLargerSource)
{
    for (bool planar : {true, false}) {
        // Same image size, pad 16 into pad 8: image samples line up, row -8 gets row -8.
        auto src = make({1, 30, 20, 3, 2, planar, 16});
        // Padded, the source is 62 x 52 and the destination 46 x 36. The window's corner is the
        // difference of the pads, 16 - 8 = 8, which is where the + 8 in the comparison comes from.
        auto dst = make({1, 30, 20, 3, 2, planar, 8});
        // 62 x 52 x 3 = 9672 samples stay below 65536, so the mask drops nothing and no value
        // occurs twice.
        uint32_t n = 0;
        forEachPaddedSample(*src, [&](int x, int y, int k) { writeSample(*src, x, y, k, n++ & 0xffff); });
        ASSERT_TRUE(dst->copy(src.get()));
        bool ok = true;
        forEachPaddedSample(*dst, [&](int x, int y, int k) { ok &= readSample(*dst, x, y, k) == readSample(*src, x + 8, y + 8, k); });
        EXPECT_TRUE(ok) << planar;
        EXPECT_EQ(dst->scanLine16(0)[0], src->scanLine16(0)[0]);

        // A larger image with a smaller pad: the window stays inside the source.
        auto wide = make({1, 60, 40, 3, 2, planar, 0});
        // Rows are 100 apart while x + 7 k stays below 74, so a window that is off by a row cannot
        // match.
        forEachPaddedSample(*wide, [&](int x, int y, int k) { writeSample(*wide, x, y, k, uint32_t(x + 100 * y + 7 * k)); });
        ASSERT_TRUE(dst->copy(wide.get()));
        ok = true;
        forEachPaddedSample(*dst, [&](int x, int y, int k) { ok &= readSample(*dst, x, y, k) == readSample(*wide, x, y, k); });
        EXPECT_TRUE(ok) << planar;
    }
}

TEST(MImage, ClearFillsPadsAndChannels)
{
    auto rgb16 = make({1, 5, 4, 3, 2, true, 2});
    EXPECT_TRUE(rgb16->clear(1, 2, 3));
    // Index 0 of the padded area is a pad sample, so clear has to reach outside the image.
    EXPECT_EQ(rgb16->data16()[0], 1);
    bool ok = true;
    forEachPaddedSample(*rgb16, [&](int x, int y, int k) { ok &= readSample(*rgb16, x, y, k) == uint32_t(k + 1); });
    EXPECT_TRUE(ok);

    auto rgba8 = make({1, 5, 4, 4, 1, false, 1});
    forEachPaddedSample(*rgba8, [&](int x, int y, int k) { writeSample(*rgba8, x, y, k, 9); });
    EXPECT_TRUE(rgba8->clear(0x1201, 0x1202, 0x1203));
    ok = true;
    forEachPaddedSample(*rgba8, [&](int x, int y, int k) { ok &= readSample(*rgba8, x, y, k) == (k == 3 ? 9u : uint32_t(k + 1)); });
    EXPECT_TRUE(ok); // low bytes, and the fourth channel untouched

    auto alpha = make({1, 9, 3, 1, 2, false, 0});
    // A single channel takes the first value and ignores the other two. Index 8 of row 2 is the
    // last sample of the 9 x 3 buffer.
    EXPECT_TRUE(alpha->clear(65535, 2, 3));
    EXPECT_EQ(alpha->scanLine16(2)[8], 65535);

    auto two = make({1, 3, 3, 2, 2, false, 0}); // two channels get two values, nothing beyond
    EXPECT_TRUE(two->clear(5, 6, 7));
    // Row 2 holds 3 pixels of 2 channels, so indexes 4 and 5 are the two channels of its last
    // pixel.
    EXPECT_EQ(two->scanLine16(2)[4], 5);
    EXPECT_EQ(two->scanLine16(2)[5], 6);

    auto floats = make({1, 3, 3, 3, 4, false, 1});
    EXPECT_TRUE(floats->clear(1, 2, 3));
    // Float buffers take the numbers as they are, 1 becoming 1.0f, with no scaling by 65535.
    EXPECT_EQ(floats->dataF()[0], 1.0f);
    EXPECT_EQ(floats->scanLineF32(1)[2], 3.0f);
}

TEST(MImage, FormatHelpers)
{
    EXPECT_EQ(MImage::imageWithFormat(nullptr), nullptr);
    EXPECT_EQ(MImage::createCopy(nullptr), nullptr);
    auto image = make({1, 12, 8, 3, 2, true, 4});
    EXPECT_TRUE(image->isFormat(1, 12, 8, 3, 2, true, 4));
    EXPECT_FALSE(image->isFormat(1, 12, 8, 3, 2, true, 5));
    EXPECT_FALSE(image->isFormat(1, 12, 8, 3, 2, false, 4));
    image->clear(4, 5, 6);
    // Index 3 lies in the top left pad, so the byte comparison below also proves that pads are
    // copied and not filled anew.
    image->data16()[3] = 77;
    // The new buffer belongs to the caller, as does the one from imageWithFormat.
    std::unique_ptr<MImage> copy(MImage::createCopy(image.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isFormat(1, 12, 8, 3, 2, true, 4));
    // All of totalBytes is compared, including the fill at the end of the rows: 20 x 2 = 40 bytes
    // are rounded up to 48.
    EXPECT_EQ(std::memcmp(copy->data8(), image->data8(), std::size_t(image->totalBytes())), 0);
    std::unique_ptr<MImage> blank(MImage::imageWithFormat(image.get()));
    EXPECT_TRUE(blank->isFormat(1, 12, 8, 3, 2, true, 4));
    EXPECT_NE(blank->data8(), image->data8());
}

TEST(MImage, StripedBuffersCopyStripByStrip)
{
    // 13 rows in 3 strips: strips of 5, 5 and 3 rows, each with its own pads.
    for (const Format &f : {Format{3, 11, 13, 3, 2, true, 4}, Format{3, 11, 13, 3, 1, false, 2}, Format{2, 7, 9, 1, 2, false, 3}}) {
        SCOPED_TRACE(testing::Message() << f.bytes << (f.planar ? "p" : "c") << " " << f.strips << " strips");
        auto source = make(f);
        uint32_t n = 1;
        // Writes over the whole sample area of the strips, pads and row fill included, by way of
        // subImages(), because no single run of parent rows reaches all of it.
        for (int i = 0; i < source->strips(); ++i) {
            MImage *strip = source->subImages()[i];
            for (std::ptrdiff_t b = 0; b < strip->totalBytes(); ++b)
                strip->data8()[b] = uint8_t(n++ * 2654435761u >> 11);
        }
        std::unique_ptr<MImage> copy(MImage::createCopy(source.get()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(imagetest::allBytes(*copy), imagetest::allBytes(*source));
    }

    // A conversion between buffers cut alike: every image row of every strip.
    auto planar16 = make({3, 11, 13, 3, 2, true, 4});
    imagetest::fillRandom16(*planar16, 5);
    auto chunky8 = make({3, 11, 13, 3, 1, false, 4});
    ASSERT_TRUE(chunky8->copy(planar16.get()));
    bool same = true;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 11; ++x)
            for (int k = 0; k < 3; ++k)
                same &= imagetest::at8(*chunky8, x, y, k) == std::lround(imagetest::at16(*planar16, x, y, k) * 255.0 / 65535.0);
    EXPECT_TRUE(same);

    // Buffers cut otherwise are refused and keep their samples.
    for (const Format &f : {Format{1, 11, 13, 3, 1, false, 4}, Format{2, 11, 13, 3, 1, false, 4}, Format{3, 11, 13, 3, 1, false, 3}}) {
        auto other = make(f);
        other->clear(9, 9, 9);
        const auto before = imagetest::allBytes(*other);
        MessageCapture messages;
        // Another strip count or another pad is enough for a refusal, in both directions. The
        // third buffer has pad 3 against 4; one-strip 16-bit buffers with unequal pads copy a
        // window, but striped ones get none.
        EXPECT_FALSE(other->copy(chunky8.get())) << f.strips << " strips, pad " << f.pad;
        EXPECT_FALSE(chunky8->copy(other.get()));
        EXPECT_EQ(imagetest::allBytes(*other), before);
    }
}

TEST(MImageDeathTest, DamagedGuardStopsTheProgram)
{
    // EXPECT_DEATH runs the block in a child process and matches its error output, so the test run
    // itself goes on. Asking for a row after the guard word was overwritten must end the program
    // with this text.
    EXPECT_DEATH(
        {
            MImage image(1, 10, 10, 3, 2, false, 2);
            *image.guardWord() = 0;
            image.scanLine16(0);
        },
        "0xbaadf00d");
    // The 24 bytes written cover offset 20, where the guard word lies. No row is asked for here,
    // so deleting the buffer is what has to find the damage.
    EXPECT_DEATH(
        {
            auto *image = new MImage(1, 10, 10, 3, 2, true, 2);
            // A write one word past the sample area reaches the guard.
            std::memset(image->data8() + image->totalBytes(), 0xEE, 24);
            delete image;
        },
        "Danger! Buffer overrun corrupted scanline pointers.");
}

TEST(PluginImage, ForwardsToItsBuffer)
{
    auto image = make({1, 17, 9, 3, 2, true, 4});
    PluginImage_0 *view = image->proxy();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->data8(), image->data8());
    EXPECT_EQ(view->data16(), image->data16());
    EXPECT_EQ(view->width(), 17);
    EXPECT_EQ(view->height(), 9);
    EXPECT_EQ(view->paddedWidth(), 25);
    EXPECT_EQ(view->paddedHeight(), 17);
    EXPECT_EQ(view->pad(), 4);
    EXPECT_EQ(view->bytesPerChannel(), 2);
    EXPECT_EQ(view->numChannels(), 3);
    EXPECT_TRUE(view->planer());
    EXPECT_EQ(view->rowBytes(), image->rowBytes());
    EXPECT_EQ(view->planeBytes(), image->planeBytes());
    EXPECT_EQ(view->rowWords(), image->rowWords());
    EXPECT_EQ(view->planeWords(), image->planeWords());
    EXPECT_EQ(view->nextPixel(), 1);
    EXPECT_EQ(view->nextPixel16(), 1);
    // Runs up to and including height, so that the repeated last row pointer is forwarded as well.
    for (int y = 0; y <= image->height(); ++y) {
        EXPECT_EQ(view->scanLine16(y), image->scanLine16(y));
        EXPECT_EQ(view->scanLine(y), image->scanLine(y));
        // The float row is the same address under another type. It is compared but not read, since
        // these samples are 16-bit.
        EXPECT_EQ(reinterpret_cast<void *>(view->scanLineF32(y)), reinterpret_cast<void *>(image->scanLine16(y)));
    }
}

namespace {
// Another implementation of the plug-in interface, as a plug-in could bring.
class ForeignImage : public PluginImage_0
{
public:
    // This class reports the exact figures of the 17 x 9 buffer in CopyChecksTheOtherView, 17 + 2
    // x 4 = 25 samples or 50 bytes rounded up to 64, but has no samples behind them. A copy that
    // went by the figures alone would read from a null pointer.
    uint8_t *data8() const override { return nullptr; }
    uint16_t *data16() const override { return nullptr; }
    int width() const override { return 17; }
    int height() const override { return 9; }
    int paddedWidth() const override { return 25; }
    int paddedHeight() const override { return 17; }
    int pad() const override { return 4; }
    int bytesPerChannel() const override { return 2; }
    int numChannels() const override { return 3; }
    bool planer() const override { return true; }
    int rowBytes() const override { return 64; }
    std::ptrdiff_t planeBytes() const override { return 64 * 17; }
    int rowWords() const override { return 32; }
    std::ptrdiff_t planeWords() const override { return 32 * 17; }
    int nextPixel() const override { return 1; }
    int nextPixel16() const override { return 1; }
    uint8_t *scanLine(int) const override { return nullptr; }
    uint16_t *scanLine16(int) const override { return nullptr; }
    float *scanLineF32(int) const override { return nullptr; }
    bool copy(PluginImage_0 *) override { return false; }
};
} // namespace

TEST(PluginImage, CopyChecksTheOtherView)
{
    auto image = make({1, 17, 9, 3, 2, true, 4});
    image->clear(1, 1, 1);
    EXPECT_FALSE(image->proxy()->copy(nullptr));
    ForeignImage foreign;
    // The figures of both views agree, so the refusal has to come from the kind of the other view
    // and not from its size.
    EXPECT_FALSE(image->proxy()->copy(&foreign));
    EXPECT_EQ(image->scanLine16(0)[0], 1);

    auto other = make({1, 17, 9, 3, 2, true, 4});
    other->clear(5, 6, 7);
    EXPECT_TRUE(image->proxy()->copy(other->proxy()));
    // In a planar row index 2 is the third pixel of channel 0, hence 5 and not 7.
    EXPECT_EQ(image->scanLine16(3)[2], 5);

    MessageCapture messages;
    auto large = make({1, 18, 9, 3, 2, true, 4});
    // 18 + 8 = 26 padded columns cannot be filled from 25. The message is the buffer's own, so the
    // view leaves this check to the buffer.
    EXPECT_FALSE(large->proxy()->copy(image->proxy()));
    EXPECT_TRUE(messages.contains(QStringLiteral("images do not have the same dimensions")));
}
