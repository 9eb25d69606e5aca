#pragma once

#include "AssetPtr.h"
#include "VersionAsset.h"

#include <QGraphicsItem>

class ImageViewportItem;
class QSize;
class QTransform;

// What an image viewport asks of the image it shows: the image item implements it. The item sits
// at (0, 0) in the viewport's private scene; its bounding rectangle is the image in image pixels.
class ViewportImage : public QGraphicsItem
{
public:
    using QGraphicsItem::QGraphicsItem;

    // The viewport that shows the item, told once when the viewport takes it.
    virtual void setImageViewportItem(ImageViewportItem *viewport) = 0;
    // The viewport's size in pixels and its transform, so that the item can pick the scale of the
    // picture it renders.
    virtual void viewportChanged(const QSize &size, const QTransform &transform) = 0;
    // On while a zoom animates: the item may paint cheaply meanwhile.
    virtual void setAnimationMode(bool on) = 0;
    virtual AssetPtr<VersionAsset> version() const = 0;
};
