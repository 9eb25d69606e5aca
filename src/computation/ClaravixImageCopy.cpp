/*
 * Moves 16-bit image data between tiles and the correction library's two layouts: separate planes,
 * or one interleaved blob. Whole-rectangle copies go through walkTiles(), which finds the tile for
 * each pixel, while single-tile copies move entire rows. The copy functions return 0 on success
 * and -1 on failure, and buffers they allocate belong to the caller afterwards. The progress
 * callback receives the same caller data that describes the rectangle.
 */
#include "ClaravixImageCopy.h"

#include "MAssert.h"
#include "MImage.h"
#include "StackTile.h"
#include "TileProcessingRect.h"

#include <QDebug>
#include <QProgressDialog>

#include <cstdlib>
#include <cstring>

namespace {

// Countdown to one forced failure on this thread, with 0 meaning off. Set to 2, the first
// allocation drops it to 1 and succeeds, the second drops it to 0 and returns null, and later ones
// are normal again.
thread_local int t_failPlaneAllocation = 0;

void *allocatePlane(std::size_t bytes)
{
    if (t_failPlaneAllocation > 0 && --t_failPlaneAllocation == 0)
        return nullptr;
    return std::malloc(bytes);
}

// A transfer of 16-bit planes; the planes are the caller's to allocate.
void describeTransfer(ClaravixImageTransfer *transfer, int width, int height)
{
    transfer->depth = 1;
    transfer->width = width;
    transfer->height = height;
    transfer->rowBytes = uint32_t(width) * 2;
    transfer->pixelBytes = 2;
}

bool allocatePlanes(ClaravixImageTransfer *transfer)
{
    const std::size_t bytes = std::size_t(transfer->rowBytes) * std::size_t(transfer->height);
    // Any earlier plane is freed first, so the pointers must be null or come from malloc on entry.
    // If a later plane fails, freePlanes() releases the ones already made and the transfer ends up
    // with none.
    for (void *&plane : transfer->planes) {
        std::free(plane);
        plane = allocatePlane(bytes);
        if (!plane) {
            ClaravixImageCopy::freePlanes(transfer);
            qDebug("Memory allocation failed in Claravix");
            return false;
        }
    }
    return true;
}

// Walks the caller data's rectangle row by row over its tile source and hands every pixel's
// three samples (first, second, third plane) with its place in the rectangle to store. The tile
// is looked up again at the first pixel of a row and where the walk leaves it; the last column
// and row are read through the tile before them, whose padding holds them.
template <typename Store>
void walkTiles(const CvxCallerData_tag &data, Store store)
{
    const QRect &rect = data.rect;
    AssetPtr<StackTile> tile;
    const uint16_t *origin = nullptr;
    std::ptrdiff_t plane = 0, rowStep = 0;
    int pixelStep = 1, lastColumn = 0, lastRow = 0, tileX = 0, tileY = 0;
    for (int row = rect.top(); row <= rect.bottom(); ++row) {
        for (int column = rect.left(); column <= rect.right(); ++column) {
            // Within a tile's active area the cached origin and strides are reused; tileAtXY() is
            // called only when the walk starts a row or passes that area.
            if (column == rect.left() || column > lastColumn || row > lastRow) {
                // Pulls the last column and row back by one for the lookup only. In a rectangle
                // 513 wide over tiles 512 wide, column 512 is looked up as 511, so the first tile
                // is found and the sample is read at offset 512, its first padding column.
                const int cx = column < rect.right() ? column : rect.right() - 1;
                const int cy = row < rect.bottom() ? row : rect.bottom() - 1;
                tile = data.tileSource->tileAtXY(cx, cy);
                M_ASSERT(tile, "No tile holds the pixel to copy.");
                const MImage *image = tile->image();
                M_ASSERT(image && image->planer() && image->bytesPerChannel() == 2 && image->numChannels() >= 3,
                         "The tile image is not planar.");
                tileX = tile->x();
                tileY = tile->y();
                const QSize active = tile->activeSize();
                lastColumn = tileX + active.width() - 1;
                lastRow = tileY + active.height() - 1;
                plane = image->planeWords();
                rowStep = image->rowWords();
                pixelStep = image->nextPixel16();
                // Skips the padding rows above and the padding columns to the left, so that origin
                // is the pixel at (tileX, tileY).
                origin = image->data16() + std::ptrdiff_t(image->pad()) * rowStep + std::ptrdiff_t(image->pad()) * pixelStep;
                // Checks that one column and one row past the active area still lie inside the
                // padded image, which the lookup above relies on.
                M_ASSERT(lastColumn + 1 - tileX < image->width() + image->pad()
                             && lastRow + 1 - tileY < image->height() + image->pad(),
                         "The tile's padding does not hold the next column and row.");
            }
            const uint16_t *sample = origin + std::ptrdiff_t(row - tileY) * rowStep + std::ptrdiff_t(column - tileX) * pixelStep;
            store(column - rect.left(), row - rect.top(), sample[0], sample[plane], sample[2 * plane]);
        }
    }
}

} // namespace

void ClaravixImageCopy::failPlaneAllocationForTesting(int n)
{
    t_failPlaneAllocation = n;
}

void ClaravixImageCopy::freePlanes(ClaravixImageTransfer *transfer)
{
    // Clearing the pointers makes a second call harmless and lets allocatePlanes() reuse the
    // transfer.
    for (void *&plane : transfer->planes) {
        std::free(plane);
        plane = nullptr;
    }
}

int ClaravixImageCopy::copyToCvxImage(ClaravixImageTransfer *transfer, MImage *image, const QSize &active, int pad)
{
    // The padding is copied along with the active area, starting at the padded image's top left
    // corner. An active width of 512 with a pad of 8 gives 528 samples, or 1056 bytes, per row.
    const int width = active.width() + 2 * pad;
    const int height = active.height() + 2 * pad;
    M_ASSERT(image && image->planer() && image->bytesPerChannel() == 2 && image->numChannels() >= 3
                 && width <= image->paddedWidth() && height <= image->paddedHeight(),
             "The tile image cannot hold the area to copy.");
    describeTransfer(transfer, width, height);
    if (!allocatePlanes(transfer))
        return -1;
    const std::size_t rowBytes = transfer->rowBytes;
    for (int y = 0; y < height; ++y) {
        // Each plane's row is copied in one block, so neighbouring samples of a plane must be
        // adjacent in memory; only the step between rows may be wider than the copy.
        const uint16_t *source = image->data16() + std::ptrdiff_t(y) * image->rowWords();
        for (int k = 0; k < 3; ++k)
            std::memcpy(static_cast<char *>(transfer->planes[k]) + std::size_t(y) * rowBytes,
                        source + k * image->planeWords(), rowBytes);
    }
    return 0;
}

int ClaravixImageCopy::copyFromCvxImage(const ClaravixImageTransfer *transfer, MImage *image)
{
    // A mismatch is refused before any sample is written, so the image stays unchanged on -1. The
    // transfer may be smaller than the padded image, and its rows must be packed without gaps, as
    // describeTransfer() sets them.
    if (!transfer || !image || transfer->depth != 1 || !image->planer() || image->bytesPerChannel() != 2
        || image->numChannels() < 3 || transfer->width > image->paddedWidth() || transfer->height > image->paddedHeight()
        || transfer->rowBytes != uint32_t(transfer->width) * 2)
        return -1;
    const std::size_t rowBytes = transfer->rowBytes;
    for (int y = 0; y < transfer->height; ++y) {
        uint16_t *destination = image->data16() + std::ptrdiff_t(y) * image->rowWords();
        for (int k = 0; k < 3; ++k)
            std::memcpy(destination + k * image->planeWords(),
                        static_cast<const char *>(transfer->planes[k]) + std::size_t(y) * rowBytes, rowBytes);
    }
    return 0;
}

int ClaravixImageCopy::copyToCvxImage(CLARAVIXIMAGEBLOB *blob, const CvxCallerData_tag &data)
{
    const QRect &rect = data.rect;
    blob->depth = 1;
    blob->width = rect.width();
    blob->height = rect.height();
    // Three samples of two bytes make 6 bytes per pixel. At width 100 a row is 600 bytes or 300
    // words, so pixel (2, 1) starts at word 300 + 6 = 306.
    blob->rowBytes = uint32_t(rect.width()) * 6;
    blob->pixels = std::malloc(std::size_t(blob->rowBytes) * std::size_t(rect.height()));
    if (!blob->pixels) {
        qDebug("Failed to allocate image in copyToCvxImage");
        return -1;
    }
    M_ASSERT(data.tileSource, "The blob copy needs tiles to read.");
    auto *pixels = static_cast<uint16_t *>(blob->pixels);
    const std::size_t rowWords = blob->rowBytes / 2;
    walkTiles(data, [&](int x, int y, uint16_t first, uint16_t second, uint16_t third) {
        uint16_t *pixel = pixels + std::size_t(y) * rowWords + std::size_t(x) * 3;
        // The blob holds the planes in reverse order, third plane first; the planar copies keep
        // the order unchanged.
        pixel[0] = third;
        pixel[1] = second;
        pixel[2] = first;
    });
    return 0;
}

int ClaravixImageCopy::copyToCvxImage(ClaravixImageTransfer *transfer, const CvxCallerData_tag &data)
{
    // Rows are packed to the rectangle's width, so at width 100 pixel (2, 1) is sample 102 in each
    // plane. The caller releases the planes with freePlanes().
    describeTransfer(transfer, data.rect.width(), data.rect.height());
    if (!allocatePlanes(transfer))
        return -1;
    M_ASSERT(data.tileSource, "The planar copy needs tiles to read.");
    const std::size_t rowWords = transfer->rowBytes / 2;
    auto *first = static_cast<uint16_t *>(transfer->planes[0]);
    auto *second = static_cast<uint16_t *>(transfer->planes[1]);
    auto *third = static_cast<uint16_t *>(transfer->planes[2]);
    walkTiles(data, [&](int x, int y, uint16_t a, uint16_t b, uint16_t c) {
        const std::size_t at = std::size_t(y) * rowWords + std::size_t(x);
        first[at] = a;
        second[at] = b;
        third[at] = c;
    });
    return 0;
}

int ClaravixImageCopy::claravixProgress(int done, int total, void *callerData)
{
    const auto *data = static_cast<const CvxCallerData_tag *>(callerData);
    if (!data)
        return 0;
    // The abort flag is read before the dialog is looked at, so it works without one. With both
    // present, a set flag still lets the dialog update before 1 is returned.
    const int result = data->abort && *data->abort ? 1 : 0;
    if (!data->progress)
        return result;
    if (data->progress->wasCanceled())
        return 1;
    // The maximum is set first so that the dialog judges the new value against the current total.
    data->progress->setMaximum(total);
    data->progress->setValue(done);
    return result;
}
