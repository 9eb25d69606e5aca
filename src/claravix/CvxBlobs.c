/*
 * Blobs and blocks: the statistics image a caller hands over and the blocks the library
 * answers.
 */
#include "CvxInternal.h"

/* Copies the caller's three planes into one interleaved image, in the order planes[2], planes[1],
   planes[0]; FreeImageBlob releases it. An unknown depth or a size below 1 still answers a blob,
   with pixels null and rowBytes 0. Null means no transfer, a missing plane, a row too long or
   short memory. */
CLARAVIXIMAGEBLOB *AllocImageBlob(const ClaravixImageTransfer *transfer)
{
    if (!transfer)
        return NULL;
    CLARAVIXIMAGEBLOB *blob = (CLARAVIXIMAGEBLOB *)cvx_malloc(1, sizeof(CLARAVIXIMAGEBLOB));
    if (!blob)
        return NULL;
    blob->depth = (uint32_t)transfer->depth;
    blob->width = transfer->width;
    blob->height = transfer->height;
    blob->rowBytes = 0;
    blob->pixels = NULL;
    if ((transfer->depth != 0 && transfer->depth != 1) || transfer->width < 1 || transfer->height < 1)
        return blob;
    const int is16 = transfer->depth == 1;
    const size_t w = (size_t)transfer->width, h = (size_t)transfer->height;
    /* 8-bit rows are padded to a multiple of four bytes: width 5 needs 15 and gets 16. 16-bit rows
       take exactly six bytes a pixel. The 64-bit arithmetic lets the next check catch a row too
       long for the 32-bit field. */
    const uint64_t rowBytes = is16 ? (uint64_t)w * 6u : (((uint64_t)w * 24u + 31u) / 32u) * 4u;
    if (rowBytes > UINT32_MAX || !transfer->planes[0] || !transfer->planes[1] || !transfer->planes[2]) {
        cvx_free(blob);
        return NULL;
    }
    blob->pixels = cvx_malloc(h, (size_t)rowBytes);
    if (!blob->pixels) {
        cvx_free(blob);
        return NULL;
    }
    blob->rowBytes = (uint32_t)rowBytes;
    if (is16) {
        /* The transfer gives its steps in bytes, but uint16_t pointers advance by samples, so both
           are halved. */
        const size_t rowStep = transfer->rowBytes / 2, step = transfer->pixelBytes / 2;
        const uint16_t *p0 = (const uint16_t *)transfer->planes[0];
        const uint16_t *p1 = (const uint16_t *)transfer->planes[1];
        const uint16_t *p2 = (const uint16_t *)transfer->planes[2];
        for (size_t y = 0; y < h; ++y) {
            uint16_t *d = (uint16_t *)blob->pixels + y * (size_t)rowBytes / 2;
            const size_t row = y * rowStep;
            for (size_t x = 0; x < w; ++x) {
                const size_t at = row + x * step;
                d[3 * x] = p2[at];
                d[3 * x + 1] = p1[at];
                d[3 * x + 2] = p0[at];
            }
        }
    } else {
        const size_t rowStep = transfer->rowBytes, step = transfer->pixelBytes;
        const uint8_t *p0 = (const uint8_t *)transfer->planes[0];
        const uint8_t *p1 = (const uint8_t *)transfer->planes[1];
        const uint8_t *p2 = (const uint8_t *)transfer->planes[2];
        for (size_t y = 0; y < h; ++y) {
            uint8_t *d = (uint8_t *)blob->pixels + y * (size_t)rowBytes;
            const size_t row = y * rowStep;
            for (size_t x = 0; x < w; ++x) {
                const size_t at = row + x * step;
                d[3 * x] = p2[at];
                d[3 * x + 1] = p1[at];
                d[3 * x + 2] = p0[at];
            }
        }
    }
    return blob;
}

void FreeImageBlob(CLARAVIXIMAGEBLOB *blob)
{
    if (!blob)
        return;
    /* pixels is null for a blob without an image, which cvx_free accepts. It has to go before the
       blob that holds the pointer. */
    cvx_free(blob->pixels);
    cvx_free(blob);
}

/* The contrast map goes with the block, so a copy of pContrastMap must not be used after this
   call. */
void FreeImageParam(CVXIMAGEPARAM *param)
{
    if (!param)
        return;
    cvx_free(param->pContrastMap);
    cvx_free(param);
}
