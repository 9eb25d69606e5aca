#pragma once

#include "MString.h"

#include <QImage>
#include <QRect>

// What the region images of a version need of a shape region (brush, curve, polygon, circle or
// the source area of a clone): the shape region kinds implement it. Called from any thread; an
// implementation guards its own state.
class RegionImageShape
{
public:
    virtual ~RegionImageShape();
    // "MIP = " and the region's mip level, "; " and the region's cache uuid: the key of the
    // region's images in the version.
    virtual MString getCacheID() const = 0;
    // A text of the region's geometry: a different text means a different image.
    virtual MString getCacheString() const = 0;
    // Where the region's hard outline image lies at full resolution, in the picture's
    // coordinates: the outline's bounds with a margin of 1.5 x the feather radius on every side.
    // Empty when the region has no outline.
    virtual QRect alphaFrame() const = 0;
    // The hard outline as a 1-bit mask (white inside) over part, a rectangle of the picture's
    // coordinates within alphaFrame() (the mask's pixel (0, 0) lies at part's top-left); a null
    // image when the region has no outline. Only the part is drawn, so a shape far larger than
    // the picture costs no more than the part.
    virtual QImage createSourceAlphaImg(const QRect &part) const = 0;
    // The feather radius in pixels at the region's mip level.
    virtual int featherRadius() const = 0;
};
