#include "MImage.h"
#include "NoiseProfileRows.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The sample of channel c at image column x, row y: what every tile holds at its place.
uint16_t sampleAt(int c, int x, int y)
{
    return uint16_t(10000 * c + 100 * y + x);
}

// An image cut into planar tiles of the given size and pad; the tiles at the listed indexes are
// 8-bit (holding sampleAt & 0xff) or missing.
struct TiledImage {
    NoiseProfileRows rows;
    std::vector<std::unique_ptr<MImage>> tiles;

    TiledImage(int width, int height, int tileWidth, int tileHeight, int pad, std::vector<int> eightBit = {},
               std::vector<int> missing = {})
    {
        rows.width = width;
        rows.height = height;
        rows.tileWidth = tileWidth;
        rows.tileHeight = tileHeight;
        rows.tilesPerRow = (width + tileWidth - 1) / tileWidth;
        int index = 0;
        for (int top = 0; top < height; top += tileHeight) {
            for (int left = 0; left < width; left += tileWidth, ++index) {
                if (std::count(missing.begin(), missing.end(), index)) {
                    tiles.emplace_back();
                    rows.images.push_back(nullptr);
                    continue;
                }
                const bool bytes = std::count(eightBit.begin(), eightBit.end(), index) != 0;
                const int w = std::min(tileWidth, width - left);
                const int h = std::min(tileHeight, height - top);
                auto tile = std::make_unique<MImage>(1, w, h, 3, bytes ? 1 : 2, true, pad);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < 3; ++c) {
                            const uint16_t value = sampleAt(c, left + x, top + y);
                            if (bytes)
                                tile->scanLine(y)[x * tile->nextPixel() + c * tile->planeBytes()] = uint8_t(value);
                            else
                                tile->scanLine16(y)[x * tile->nextPixel16() + c * tile->planeWords()] = value;
                        }
                rows.images.push_back(tile.get());
                tiles.push_back(std::move(tile));
            }
        }
    }

    bool isEightBit(int x, int y) const
    {
        const MImage *image = rows.images[size_t(rows.tilesPerRow * (y / rows.tileHeight) + x / rows.tileWidth)];
        return image && image->bytesPerChannel() == 1;
    }
    bool isMissing(int x, int y) const
    {
        return !rows.images[size_t(rows.tilesPerRow * (y / rows.tileHeight) + x / rows.tileWidth)];
    }
};

} // namespace

// Row ranges read across tile borders equal the image's samples: within one tile, across two and
// three, with 256-pixel tiles (columns 250 to 260: 6 from one tile, 5 from the next), 8-bit tiles
// moved up to 16 bits and missing tiles as black.
TEST(NoiseProfileRows, RangesReadAcrossTiles)
{
    const struct {
        const char *name;
        TiledImage image;
        int y, left, right;
    } cases[] = {
        {"inside one tile", TiledImage(10, 5, 4, 3, 2), 1, 1, 2},
        {"one column", TiledImage(10, 5, 4, 3, 2), 4, 3, 3},
        {"two tiles", TiledImage(10, 5, 4, 3, 0), 0, 2, 5},
        {"the whole last row", TiledImage(10, 5, 4, 3, 4), 4, 0, 9},
        {"256-pixel tiles", TiledImage(300, 2, 256, 256, 4), 1, 250, 260},
        {"an 8-bit tile between", TiledImage(10, 5, 4, 3, 2, {4}), 3, 0, 9},
        {"a missing tile", TiledImage(10, 5, 4, 3, 2, {}, {1}), 2, 0, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int count = c.right - c.left + 1;
        std::vector<_QxPixel> pixels(size_t(count) + 1, _QxPixel{1, 1, 1, 1});
        readNoiseProfileRow(const_cast<NoiseProfileRows *>(&c.image.rows), c.y, c.left, c.right, pixels.data());
        for (int i = 0; i < count; ++i) {
            const int x = c.left + i;
            uint16_t expected[3];
            for (int channel = 0; channel < 3; ++channel) {
                const uint16_t sample = sampleAt(channel, x, c.y);
                expected[channel] = c.image.isMissing(x, c.y)   ? 0
                                    : c.image.isEightBit(x, c.y) ? uint16_t((sample & 0xff) << 8)
                                                                 : sample;
            }
            EXPECT_EQ(pixels[size_t(i)].r, expected[0]) << "x " << x;
            EXPECT_EQ(pixels[size_t(i)].g, expected[1]) << "x " << x;
            EXPECT_EQ(pixels[size_t(i)].b, expected[2]) << "x " << x;
            EXPECT_EQ(pixels[size_t(i)].x, 0) << "x " << x;
        }
        // Nothing past the range is written.
        EXPECT_EQ(pixels[size_t(count)].r, 1);
    }
}

// A request outside the image, or a reversed range, reads nothing.
TEST(NoiseProfileRows, RequestsOutsideTheImageReadNothing)
{
    const TiledImage image(10, 5, 4, 3, 2);
    for (const auto &[y, left, right] : {std::tuple{-1, 0, 3}, {5, 0, 3}, {0, -1, 3}, {0, 0, 10}, {0, 4, 3}}) {
        SCOPED_TRACE(testing::Message() << y << " " << left << " " << right);
        _QxPixel pixel{7, 7, 7, 7};
        readNoiseProfileRow(const_cast<NoiseProfileRows *>(&image.rows), y, left, right, &pixel);
        EXPECT_EQ(pixel.r, 7);
    }
}
