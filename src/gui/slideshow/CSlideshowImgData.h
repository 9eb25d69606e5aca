#pragma once

#include "AssetPtr.h"

#include <QRect>

class CSlideshowController;
class VersionAsset;
class ViewImage;

// One image slot of the slideshow: a version, the view image that renders it (owned), the image's
// rectangle (origin 0, 0, its full size after its quarter turns) and those turns. The controller
// hears of the slot's version and its settings asset; a slot's load waits on the GUI thread for
// the version, its master, the master's camera reader and its settings, so that the rectangle is
// known at once. GUI thread.
class CSlideshowImgData
{
public:
    explicit CSlideshowImgData(CSlideshowController *controller);
    ~CSlideshowImgData();
    CSlideshowImgData(const CSlideshowImgData &) = delete;
    CSlideshowImgData &operator=(const CSlideshowImgData &) = delete;

    const AssetPtr<VersionAsset> &version() const { return m_version; }
    ViewImage *viewImage() const { return m_viewImage; }
    QRect rect() const { return m_rect; }
    int orientation() const { return m_orientation; }

    // Loads the version into the slot; a null version only empties the slot's version.
    void setVersion(const AssetPtr<VersionAsset> &version);
    // Takes the other slot's version, rectangle, turns and view image (with its prepared frames);
    // the other slot then loads the version given.
    void swapAndSetVersion(CSlideshowImgData &other, const AssetPtr<VersionAsset> &version);

private:
    void stopListening();

    CSlideshowController *const m_controller;
    AssetPtr<VersionAsset> m_version;
    ViewImage *m_viewImage;
    QRect m_rect;
    int m_orientation = 0;
};
