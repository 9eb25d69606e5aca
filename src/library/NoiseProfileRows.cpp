/*
 * Copies one stretch of an image row out of a grid of tile images into the library's 16-bit
 * pixels, crossing tile borders as needed.
 */
#include "NoiseProfileRows.h"

#include "MImage.h"

#include <algorithm>

// A request that does not fit the image returns without writing, so pixels then keeps what the
// caller had in it.
void readNoiseProfileRow(void *data, int y, int leftX, int rightX, _QxPixel *pixels)
{
    const auto *rows = static_cast<const NoiseProfileRows *>(data);
    // The tile size test must come before the divisions and remainders below, which a zero would
    // break.
    if (!rows || y < 0 || y >= rows->height || leftX < 0 || rightX >= rows->width || leftX > rightX ||
        rows->tileWidth <= 0 || rows->tileHeight <= 0)
        return;
    const int rowInTile = y % rows->tileHeight;
    // Widened before multiplying, so the product is not limited to int. With 3 tiles per row of
    // 100 x 100, y 250 and leftX 120 give 3 * 2 + 1 = 7.
    size_t index = size_t(rows->tilesPerRow) * size_t(y / rows->tileHeight) + size_t(leftX / rows->tileWidth);
    for (int x = leftX; x <= rightX; ++index) {
        const int column = x % rows->tileWidth;
        const int count = std::min(rightX - x + 1, rows->tileWidth - column);
        // A tile beyond the end of the list is treated like a missing image and reads as black.
        const MImage *image = index < rows->images.size() ? rows->images[index] : nullptr;
        if (!image || image->isNull()) {
            std::fill_n(pixels, count, _QxPixel{0, 0, 0, 0});
        } else if (image->bytesPerChannel() == 1) {
            const int step = image->nextPixel();
            const std::ptrdiff_t plane = image->planeBytes();
            const uint8_t *at = image->scanLine(rowInTile) + std::ptrdiff_t(column) * step;
            // Shifting by 8 turns 255 into 65280, not 65535, so 8-bit white stays just below the
            // 16-bit maximum.
            for (int i = 0; i < count; ++i, at += step)
                pixels[i] = _QxPixel{uint16_t(at[0] << 8), uint16_t(at[plane] << 8), uint16_t(at[2 * plane] << 8), 0};
        } else {
            const int step = image->nextPixel16();
            const std::ptrdiff_t plane = image->planeWords();
            const uint16_t *at = image->scanLine16(rowInTile) + std::ptrdiff_t(column) * step;
            for (int i = 0; i < count; ++i, at += step)
                pixels[i] = _QxPixel{at[0], at[plane], at[2 * plane], 0};
        }
        pixels += count;
        x += count;
    }
}
