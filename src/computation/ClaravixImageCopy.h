#pragma once

#include "Claravix.h"

#include <QRect>
#include <QSize>

class MImage;
class QProgressDialog;
class TileProcessingRect;

// What the correction library hands back to the progress callback, and where the tile walks of
// the copies read: the tiles of a step and the rectangle of the image to copy, in pixels of the
// pipeline's mip level.
struct CvxCallerData_tag {
    bool *abort = nullptr;
    QProgressDialog *progress = nullptr;
    TileProcessingRect *tileSource = nullptr;
    QRect rect;
};

// The copies between pipeline tiles and the correction library's images, and its progress
// callback. Planes of a transfer come from malloc and are the filler's to free (freePlanes); a
// blob's pixels likewise (free). Every copy is exact: samples are moved, never converted.
class ClaravixImageCopy
{
public:
    // Fills the transfer with a planar 16-bit tile image over the active size plus the pad on
    // every side, from the padded corner. 0, or -1 (logged) when a plane cannot be allocated;
    // the planes made so far are then freed and the pointers null.
    static int copyToCvxImage(ClaravixImageTransfer *transfer, MImage *image, const QSize &active, int pad);
    // Writes the transfer's planes back into a tile image from its padded corner. 0, or -1 when
    // the transfer is larger than the image or not 16-bit planes.
    static int copyFromCvxImage(const ClaravixImageTransfer *transfer, MImage *image);
    // A 16-bit interleaved blob of the caller data's rectangle read from its tile source. 0, or
    // -1 (logged) when the pixels cannot be allocated (the pointer stays null).
    static int copyToCvxImage(CLARAVIXIMAGEBLOB *blob, const CvxCallerData_tag &data);
    // The same walk into the three planes of a transfer of the rectangle's size.
    static int copyToCvxImage(ClaravixImageTransfer *transfer, const CvxCallerData_tag &data);
    // Frees the transfer's planes and nulls them.
    static void freePlanes(ClaravixImageTransfer *transfer);
    // The library's progress callback: 1 once the caller data's dialog was cancelled, else the
    // caller data's abort flag (0 without); the dialog shows done of total.
    static int claravixProgress(int done, int total, void *callerData);

    // Tests: the n-th plane allocation from now on this thread fails (0: none).
    static void failPlaneAllocationForTesting(int n);
};
