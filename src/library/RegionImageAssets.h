#pragma once

#include "MImageTile.h"
#include "MString.h"

#include <QImage>

#include <functional>
#include <mutex>

class RegionImageShape;

// The tiled images of a shape region at one mip level, children of the version that keeps them
// under the region's cache id: the source image (the hard outline, 8 bits) and the alpha image
// over it (the outline feathered, 16 bits). Both are one planar channel in 256-pixel tiles
// without padding, their tiles on the "RegionImageTile" allocator.
//
// An image computes all its tiles in one run. A tile that loses its pixels marks the image not
// valid, so the next tile request runs it again; a tile request waits for the whole image.
//
// The images keep what they need of the region (cache id and string, feather radius, outline
// mask and where it lies), taken when made and on updateRegion, and no pointer to it: the region
// belongs to settings the program edits and replaces meanwhile.
//
// The images cover only the part of the region's frame that can reach the picture: the square
// of the picture's longer side grown by reachBeyondPicture(), so a polygon of any size over a
// small picture costs about the picture's size. A part that still passes
// maxPixels() (only a huge feather over a small picture gets there) is refused with a debug line
// and the region draws nothing; so does a region without an outline (a polygon just begun). Without
// a known picture size the whole frame is taken, up to the same bound.
//
// Locks: the state mutex (the region's record, the valid flag and the generation) is a leaf; it
// is taken under a tile's use lock when a purged tile tells its image.
class RegionImageAsset : public MTiledImageAsset
{
public:
    // A tile request: waits until the image is valid (on the image's wait list); then complete
    // when the tile has its pixels, error 1 (logged) when not, or the image's error.
    TMReturnStatus runTile(BaseTileAsset *tile) override;
    bool valid() override;
    // Marks the image not valid.
    void tilePurged() override;

    // Takes the region when its cache id or cache string differs from the one the image was made
    // for, and marks the image not valid; true when it did. The cache string is read before the
    // rest of the region, so an edit meanwhile leaves a string that the next comparison finds stale.
    virtual bool updateRegion(const RegionImageShape *region);
    MString cacheID() const;
    MString cacheString() const;
    int featherRadius() const;
    // Where the image's pixel (0, 0) lies at full resolution, in the picture's coordinates.
    QPoint origin() const;
    // The picture size the image was made for (null when it was not known).
    QSize picture() const { return m_picture; }

    // The largest image, in pixels, for a picture of the size (0 x 0 when not known): four times
    // the picture, at least 16 M.
    static qint64 maxPixels(QSize picture);
    // How far past the picture a region's image must reach for the samples of the picture and
    // of the tiles' pads beyond its edge to be exact: the feather's blur (three box passes), the
    // pads of the smallest level at full resolution and the pixel a bilinear read takes beside.
    static int reachBeyondPicture(int featherRadius);

protected:
    // keepsMask: whether the image keeps the region's outline mask (only the source image draws
    // from it). picture: the size of the version's picture at full resolution, or a null size.
    RegionImageAsset(const RegionImageShape *region, const BaseAssetPtr &parent, Allocator *allocator,
                     const char *className, bool keepsMask, QSize picture);

    struct Record {
        MString cacheID;
        MString cacheString;
        int featherRadius = 0;
        QImage mask;
        QPoint origin;
        // Counts every change of the record and every purged tile.
        quint64 generation = 0;
    };
    Record record() const;
    // Takes the record when its cache id or string differs from the image's, marking the image
    // not valid; true when it did.
    bool takeRecord(Record next);
    // Whether the region's cache id or string differs from the image's.
    bool differsFrom(const RegionImageShape *region) const;
    // Builds the grid unless it already has this size and format.
    bool ensureGrid(int width, int height, int bytesPerChannel);
    // Fills every tile's pixels through fill and marks the tiles valid; 1 (logged) when a tile has
    // no buffer, else 0.
    int fillTiles(const std::function<void(const BaseTileAsset &tile, MImage &pixels)> &fill);
    // Ends a run: the image becomes valid only when nothing changed since the run read the record.
    TMReturnStatus finishRun(quint64 generation, int error);
    // The region's record; with the outline mask over the part of its frame the picture needs
    // when keepsMask.
    Record recordOf(const RegionImageShape *region, bool keepsMask) const;

private:
    // The alpha image gives its source image the record it read itself.
    friend class CRegionAlphaImgAsset;

    const char *m_className;
    const bool m_keepsMask;
    const QSize m_picture;
    mutable std::mutex m_stateMutex;
    Record m_record;
    bool m_imageValid = false;
};

// The region's outline at full strength: 255 inside, 0 outside.
class CRegionSourceImgAsset : public RegionImageAsset
{
public:
    CRegionSourceImgAsset(const RegionImageShape *region, const BaseAssetPtr &parent, Allocator *allocator,
                          QSize picture = QSize());

    // The grid of the outline mask's size; false when the region has no outline.
    bool allocate() override;
    // Fills the tiles from the outline mask; error 1 ("Error creating source QImage.") without one.
    TMReturnStatus run() override;
    QString caption() override;
};

// The region's soft alpha: its source image feathered (RegionFeather), 0 to 65535, the size of
// the source image.
class CRegionAlphaImgAsset : public RegionImageAsset
{
public:
    CRegionAlphaImgAsset(const RegionImageShape *region, const AssetPtr<CRegionSourceImgAsset> &source,
                         const BaseAssetPtr &parent, Allocator *allocator, QSize picture = QSize());

    // The grid of the source image's size; false without a source image or before it has one.
    bool allocate() override;
    // Waits for the source image, then feathers it into the tiles; the source's error when it
    // failed.
    TMReturnStatus run() override;
    QString caption() override;
    // Updates the source image too, both from one reading of the region: read apart, an edit in
    // between could leave the source drawn for one shape under the alpha image's record of
    // another, which no later comparison of cache strings would find.
    bool updateRegion(const RegionImageShape *region) override;

private:
    // The grid over the whole source image of that size.
    bool allocateFor(int width, int height);
};
