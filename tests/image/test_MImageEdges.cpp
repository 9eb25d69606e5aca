/*
 * Fills buffers of several depths, layouts and strip counts with a byte pattern, runs
 * extendEdges() and compares the samples of the strips, pads included, with the image sample they
 * should repeat.
 */
#include "ImageTestHelpers.h"
#include "MImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Sample (x, y, k) of any depth as bytes, with y counted inside one strip (pads reachable).
const uint8_t *sampleIn(const MImage &strip, int x, int y, int k)
{
    const int b = strip.bytesPerChannel();
    return strip.data8() + std::ptrdiff_t(y + strip.pad()) * strip.rowBytes()
        + std::ptrdiff_t(x + strip.pad()) * strip.nextPixel() * b + k * strip.planeBytes();
}

} // namespace

TEST(MImageEdges, PadsRepeatTheNearestImageSampleAndStripsSeeTheirNeighbours)
{
    struct Case {
        int strips, bytes;
        bool planar;
    };
    for (const Case &c : {Case{1, 1, false}, Case{1, 2, true}, Case{3, 2, true}, Case{4, 4, false}, Case{2, 1, true}}) {
        const int W = 7, H = 10, pad = 3;
        MImage image(c.strips, W, H, 3, c.bytes, c.planar, pad);
        for (int i = 0; i < image.strips(); ++i) {
            const MImage *strip = image.strips() > 1 ? image.subImages()[i] : &image;
            for (std::ptrdiff_t n = 0; n < strip->totalBytes(); ++n)
                strip->data8()[n] = uint8_t(n * 7 + i * 13 + 1);
        }
        image.extendEdges();
        for (int i = 0; i < image.strips(); ++i) {
            const MImage *strip = image.strips() > 1 ? image.subImages()[i] : &image;
            // The last strip can hold fewer image rows than its height: 10 rows in 4 strips of 3
            // leave it row 9 alone, min(3, 10 - 9) = 1.
            const int rowsHere = std::min(strip->height(), H - strip->stripY());
            for (int y = -pad; y < rowsHere + pad; ++y)
                for (int x = -pad; x < W + pad; ++x)
                    for (int k = 0; k < 3; ++k) {
                        // Pads of a strip carry on into its neighbour and repeat a row only at the
                        // image border. With 3 strips, row -1 of the second is image row 3, while
                        // row 4 of the third would be 12 and is clamped to 9.
                        const int wholeRow = std::clamp(strip->stripY() + y, 0, H - 1);
                        const int wholeCol = std::clamp(x, 0, W - 1);
                        const uint8_t *expected = image.scanLine(wholeRow) + std::ptrdiff_t(wholeCol) * image.nextPixel() * c.bytes
                            + k * image.planeBytes();
                        ASSERT_EQ(std::memcmp(sampleIn(*strip, x, y, k), expected, std::size_t(c.bytes)), 0)
                            << "strips " << c.strips << " bytes " << c.bytes << " strip " << i << " at " << x << "," << y;
                    }
        }
    }
}
