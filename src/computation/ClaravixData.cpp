/*
 * Copies a step's tiles into one temporary image, lets the correction library measure it and wraps
 * the result for sharing; a failure at any stage gives an empty pointer.
 */
#include "ClaravixData.h"

#include "ClaravixImageCopy.h"

#include <QDebug>

#include <cstdlib>

ClaravixData::Statistics ClaravixData::gatherStatistics(TileProcessingRect &tiles, const QSize &size)
{
    if (size.isEmpty())
        return {};
    CvxCallerData_tag data;
    data.tileSource = &tiles;
    data.rect = QRect(QPoint(0, 0), size);
    CLARAVIXIMAGEBLOB blob{};
    if (ClaravixImageCopy::copyToCvxImage(&blob, data) != 0)
        return {};
    CVXIMAGEPARAM *statistics = CalcImageBlobParam(&blob, &ClaravixImageCopy::claravixProgress, &data);
    // The pixels are needed only during the measurement, so they are freed before the result is
    // checked, which covers the failure path too.
    std::free(blob.pixels);
    if (!statistics) {
        qDebug("ClaravixData: the correction library could not measure the image");
        return {};
    }
    return Statistics(statistics, &FreeImageParam);
}

int ClaravixData::mapTintOption(int value)
{
    switch (value) {
    case 0:
        return 0;
    case 1:
        return 2;
    default:
        return 3;
    }
}
