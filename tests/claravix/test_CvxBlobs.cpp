// Image blobs, statistics blocks and the statistics entry point: layout, restoring the caller's
// samples, stops and every allocation failure.

#include "ClaravixTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

using namespace cvxtest;

namespace {

// A blob's samples of one pixel: sample 0, 1, 2.
std::array<int, 3> blobPixel(const CLARAVIXIMAGEBLOB &blob, int x, int y)
{
    std::array<int, 3> s{};
    for (int c = 0; c < 3; ++c) {
        // Copied byte by byte, because a sample is found by a byte offset from an untyped pointer.
        // In 16 bits, sample 1 of the pixel at x = 2 lies (3 * 2 + 1) * 2 = 14 bytes into its row.
        if (blob.depth == 1) {
            uint16_t v;
            std::memcpy(&v, static_cast<const uint8_t *>(blob.pixels) + std::size_t(y) * blob.rowBytes + (3 * x + c) * 2, 2);
            s[std::size_t(c)] = v;
        } else {
            s[std::size_t(c)] = static_cast<const uint8_t *>(blob.pixels)[std::size_t(y) * blob.rowBytes + 3 * x + c];
        }
    }
    return s;
}

// A snapshot for before-and-after comparisons. Rows are found by the blob's stride but copied at
// their sample length: 97 pixels of 8 bits give 291 bytes out of a row of 292.
QByteArray blobBytes(const CLARAVIXIMAGEBLOB &blob)
{
    // 8-bit rows keep unwritten padding: compare the pixels' samples only
    QByteArray bytes;
    const int sample = blob.depth == 1 ? 2 : 1;
    for (int y = 0; y < blob.height; ++y)
        bytes.append(static_cast<const char *>(blob.pixels) + std::size_t(y) * blob.rowBytes, 3 * blob.width * sample);
    return bytes;
}

// A progress callback that asks for a stop by returning 1. The caller's data must point to a
// std::vector<int>, which collects the step of each call, so a test can see both how often and
// with what step it was called.
int stopAt(int step, int, void *data)
{
    auto *calls = static_cast<std::vector<int> *>(data);
    calls->push_back(step);
    return 1;
}

} // namespace

TEST(CvxBlobsTest, EightBitRowsArePaddedToFourBytes)
{
    // Row length is 3 * width rounded up to a multiple of four: 5 pixels take 15 bytes and get 16,
    // while 4 pixels take 12 and need no padding.
    struct Case
    {
        int width;
        uint32_t rowBytes;
    } cases[] = {{1, 4}, {4, 12}, {5, 16}, {8, 24}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const Planar image = randomImage(c.width, 3, 0, 1, 0, 255);
        BlobPtr blob = makeBlob(image);
        ASSERT_TRUE(blob && blob->pixels);
        EXPECT_EQ(blob->rowBytes, c.rowBytes);
        EXPECT_EQ(blob->depth, 0u);
        // The blob holds plane 2 first, so the expected triple lists the planes in reverse.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(blobPixel(*blob, x, y), (std::array<int, 3>{image.at(2, x, y), image.at(1, x, y), image.at(0, x, y)}));
    }
}

TEST(CvxBlobsTest, SixteenBitStridesAreRoundedToWholeSamples)
{
    // Rows of 2 x 7 + 3 bytes (odd) and pixels of 5 bytes: read at floor(rowBytes / 2) and
    // floor(pixelBytes / 2) samples.
    const int width = 3, height = 4;
    const uint32_t rowBytes = 17, pixelBytes = 5;
    std::vector<uint16_t> planes[3];
    for (int c = 0; c < 3; ++c) {
        // The furthest sample read is 3 * 8 + 2 * 2 = 28, inside the 4 * 8 + 8 = 40 entries.
        planes[c].assign(std::size_t(height) * (rowBytes / 2) + 8, 0);
        // Each plane counts upward from its own thousand (1000 to 1039, 2000 to 2039, 3000 to
        // 3039), so a wrong stride or a swapped plane gives a different number.
        for (std::size_t i = 0; i < planes[c].size(); ++i)
            planes[c][i] = uint16_t(1000 * (c + 1) + i);
    }
    ClaravixImageTransfer t{1, width, height, rowBytes, pixelBytes, {planes[0].data(), planes[1].data(), planes[2].data()}};
    BlobPtr blob(AllocImageBlob(&t));
    ASSERT_TRUE(blob && blob->pixels);
    // The blob's rows follow from the width, not from the transfer's stride: 3 pixels of 6 bytes
    // make 18, although the source rows are 17 bytes apart.
    EXPECT_EQ(blob->rowBytes, uint32_t(width * 6));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With 17-byte rows and 5-byte pixels the steps are 8 and 2 samples, so pixel (2, 1)
            // is read at 8 + 4 = 12.
            const std::size_t at = std::size_t(y) * (rowBytes / 2) + std::size_t(x) * (pixelBytes / 2);
            EXPECT_EQ(blobPixel(*blob, x, y), (std::array<int, 3>{planes[2][at], planes[1][at], planes[0][at]}))
                << x << "," << y;
        }
}

TEST(CvxBlobsTest, OtherDepthsAndEmptyImagesGiveNoPixels)
{
    uint16_t sample[3] = {1, 2, 3};
    struct Case
    {
        // Each case breaks one condition: an unknown depth on either side of 0 and 1, then a zero
        // width, a zero height and a negative width.
        int depth, width, height;
    } cases[] = {{2, 4, 4}, {-1, 4, 4}, {1, 0, 4}, {0, 4, 0}, {1, -3, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + ", " + std::to_string(c.width) + "x" + std::to_string(c.height));
        ClaravixImageTransfer t{c.depth, c.width, c.height, 8, 2, {&sample[0], &sample[1], &sample[2]}};
        // The answer is a blob without pixels, not null, so callers have to test the pixels as
        // well as the pointer, and the blob still has to be freed.
        CLARAVIXIMAGEBLOB *blob = AllocImageBlob(&t);
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(blob->pixels, nullptr);
        EXPECT_EQ(blob->rowBytes, 0u);
        FreeImageBlob(blob);
    }
    // A null transfer is the case that gives no blob at all. Both release functions must accept
    // null.
    EXPECT_EQ(AllocImageBlob(nullptr), nullptr);
    FreeImageBlob(nullptr);
    FreeImageParam(nullptr);
}

TEST(CvxBlobsTest, StatisticsRestoreTheBlobAndBuildTheMap)
{
    for (const int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        // a black offset well above 0, so that the samples really move during the call
        const Planar image = randomImage(97, 61, depth, 3, depth ? 3000 : 12, depth ? 65535 : 255);
        BlobPtr blob = makeBlob(image);
        const QByteArray before = blobBytes(*blob);
        // Read once the blob exists, so that the blob counts as part of the baseline and a
        // difference at the end comes from the statistics block.
        const long balance = CvxTestAllocationBalance();
        ParamPtr p(CalcImageBlobParam(blob.get(), nullptr, nullptr));
        ASSERT_TRUE(p);
        EXPECT_EQ(blobBytes(*blob), before);
        // randomImage draws no sample below this bound, so the darkest level found cannot be lower
        // either.
        EXPECT_GE(p->iBlackOffset, depth ? 3000 : 12);
        EXPECT_EQ(p->iWidth, 97);
        EXPECT_EQ(p->iHeight, 61);
        EXPECT_EQ(p->bContrastMapReady, 1);
        ASSERT_NE(p->pContrastMap, nullptr);
        EXPECT_LT(p->iContrastMapLow, p->iContrastMapHigh);
        // one finite value a pixel (the sanitizer build sees a shorter map), not all the same
        const float *map = p->pContrastMap;
        EXPECT_TRUE(std::all_of(map, map + 97 * 61, [](float v) { return std::isfinite(v); }));
        EXPECT_NE(*std::min_element(map, map + 97 * 61), *std::max_element(map, map + 97 * 61));
        // The block owns the map, so the balance can return to its starting value only after this
        // release.
        p.reset();
        EXPECT_EQ(CvxTestAllocationBalance(), balance);
    }
}

TEST(CvxBlobsTest, BlobsWithoutUsableSamples)
{
    // Another depth gives a block without statistics, which every pass refuses; no pixels, or rows
    // shorter than their pixels, give no block at all.
    uint8_t pixels[64] = {};
    CLARAVIXIMAGEBLOB otherDepth{pixels, 2, 2, 2, 12};
    ParamPtr empty(CalcImageBlobParam(&otherDepth, nullptr, nullptr));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->iWidth, 0);
    EXPECT_EQ(empty->bContrastMapReady, 0);
    EXPECT_EQ(empty->pContrastMap, nullptr);
    // The blob and the output planes are valid here, which leaves the empty block as the reason
    // for the refusal.
    const Planar image = randomImage(2, 2, 1, 5, 0, 65535);
    BlobPtr blob = makeBlob(image);
    TransferPlanes out(2, 2, 1);
    Settings s;
    EXPECT_EQ(apply(&out.transfer, blob.get(), empty.get(), s), -1);

    CLARAVIXIMAGEBLOB noPixels{nullptr, 1, 4, 4, 24};
    CLARAVIXIMAGEBLOB noRows{pixels, 1, 0, 4, 24};
    // Four 16-bit pixels take 4 * 6 = 24 bytes, so a row of 23 is one byte short.
    CLARAVIXIMAGEBLOB shortRows{pixels, 1, 2, 4, 23};
    for (CLARAVIXIMAGEBLOB *b : {&noPixels, &noRows, &shortRows})
        EXPECT_EQ(CalcImageBlobParam(b, nullptr, nullptr), nullptr);
    EXPECT_EQ(CalcImageBlobParam(nullptr, nullptr, nullptr), nullptr);
}

TEST(CvxBlobsTest, AStopAtTheFirstCallGivesNothing)
{
    const Planar image = randomImage(40, 30, 1, 8, 0, 65535);
    BlobPtr blob = makeBlob(image);
    const QByteArray before = blobBytes(*blob);
    const long balance = CvxTestAllocationBalance();
    std::vector<int> calls;
    EXPECT_EQ(CalcImageBlobParam(blob.get(), stopAt, &calls), nullptr);
    // One entry, with step 1: the callback is not called again after it has asked for the stop.
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_EQ(CvxTestAllocationBalance(), balance);
    // A stopped call has to hand back the same samples as a finished one, since the blob belongs
    // to the caller and may be used again.
    EXPECT_EQ(blobBytes(*blob), before);
}

TEST(CvxBlobsTest, EveryAllocationFailureLeavesNothing)
{
    // Fails each allocation a successful call makes, one at a time: each call answers null (or
    // -1), releases everything it took and leaves the caller's samples as they were.
    for (const int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        const Planar image = randomImage(23, 19, depth, 13, depth ? 500 : 3, depth ? 65535 : 255);
        // Read before the blob is made, so the difference taken below covers the blob's two
        // allocations and those of the statistics; subtracting the two leaves the statistics'
        // share.
        const long start = CvxTestAllocations();
        BlobPtr blob = makeBlob(image);
        ParamPtr reference(CalcImageBlobParam(blob.get(), nullptr, nullptr));
        ASSERT_TRUE(reference);
        const long blobAllocations = 2, statisticsAllocations = CvxTestAllocations() - start - blobAllocations;
        // the block, the tint analyses', the statistics', the scratch planes, the pass's, the map's
        EXPECT_GE(statisticsAllocations, 25);
        const QByteArray before = blobBytes(*blob);
        const long balance = CvxTestAllocationBalance();

        for (int n = 0; n < blobAllocations; ++n) {
            TransferPlanes planes(image);
            // The index counts from 0 at this call, so n = 0 fails the next allocation and n = 1
            // the one after it. It is set again on each round to move the failure one place
            // further.
            CvxTestFailAllocation(n);
            EXPECT_EQ(AllocImageBlob(&planes.transfer), nullptr) << "blob allocation " << n;
            EXPECT_EQ(CvxTestAllocationBalance(), balance);
        }
        for (int n = 0; n < statisticsAllocations; ++n) {
            CvxTestFailAllocation(n);
            EXPECT_EQ(CalcImageBlobParam(blob.get(), nullptr, nullptr), nullptr) << "statistics allocation " << n;
            EXPECT_EQ(CvxTestAllocationBalance(), balance);
            // The samples move while the statistics are computed, so a failure partway through
            // must also put them back before the call returns.
            EXPECT_EQ(blobBytes(*blob), before);
        }
        // A negative index switches the failures off. Without this, the successful pass below
        // could still meet one.
        CvxTestFailAllocation(-1);

        // The correction pass: its curves, luminance and map columns, the bias curves and (16-bit)
        // the skin-tone weights.
        Settings s;
        // These steps are off by default. Switching them on makes the pass take their buffers too,
        // so that the loop below reaches those failures.
        s.skinTone = 1;
        s.sharpen = 1;
        s.biasCurve = CVX_BIAS_FULL;
        TransferPlanes out(image.width, image.height, depth);
        const long passStart = CvxTestAllocations();
        // A successful run comes first, because its allocation count sets how far the failure loop
        // goes. The reference block is reused throughout, so a failed pass must leave it intact.
        ASSERT_EQ(apply(&out.transfer, blob.get(), reference.get(), s), 0);
        const long passAllocations = CvxTestAllocations() - passStart;
        EXPECT_EQ(passAllocations, depth ? 6 : 5);
        for (int n = 0; n < passAllocations; ++n) {
            CvxTestFailAllocation(n);
            EXPECT_EQ(apply(&out.transfer, blob.get(), reference.get(), s), -1) << "pass allocation " << n;
            EXPECT_EQ(CvxTestAllocationBalance(), balance);
        }
        CvxTestFailAllocation(-1);
    }
}
