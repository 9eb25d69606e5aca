#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <QList>
#include <QRect>
#include <QSize>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class BaseTiledImageAsset;
class MImage;

// Tiled images: images that exist only as a grid of tiles, each tile an asset of its own that
// is computed on demand, keeps its pixels while its allocator allows, loses them under memory
// pressure and is computed again when next needed.
//
// The image holds every tile through a child pointer (so that the tile stays while the image
// may still need it) and every tile holds the image as its asset parent, plus one more counted
// reference while it has a pixel buffer. Tiles that nobody else uses are let go once nothing
// outside the family holds the image (singleRefChild, effectiveZeroRefs); a tile that still has
// pixels keeps its image, so a tiled image stays cached for as long as its tile allocator keeps
// any of its pixels.
//
// Readers find tiles with tileAtXY and tilesIn, which take no lock and answer uncounted tile
// pointers. A reader holds a counted pointer to the image while it looks tiles up and until it
// holds counted pointers to the tiles it wants: while the image is referenced from outside its
// family, no tile leaves the tile table except through newImage.

// One tile of a tiled image: its place in the image, its size and the format of its pixels.
// Running it asks its image to compute it.
class BaseTileAsset : public Asset
{
public:
    // The tile belongs to `image`, which becomes its asset parent; pad is the margin of the
    // tile's buffer on every side.
    BaseTileAsset(BaseTiledImageAsset *image, Allocator *allocator, int x, int y, int width, int height, int channels,
                  int bytesPerChannel, bool planar, int pad);

    // Asks the image to compute this tile (BaseTiledImageAsset::runTile).
    TMReturnStatus run() override;
    bool valid() override;
    // "<image caption> (tile @ x, y)".
    QString caption() override;

    // Rescaling a tile in place is not something tiles do; both answer true and change nothing.
    virtual bool scale(MImage *image, const QRect &rect, int interpolation);
    virtual bool scale(const QRect &rect, int interpolation, bool flag);
    // The tile's pixel buffer; null when the tile kind has none or it cannot be made.
    virtual MImage *image() = 0;

    // Set by the image once it has computed the tile's pixels; cleared when they go.
    void setValid(bool valid);

    quint16 x() const { return m_x; }
    quint16 y() const { return m_y; }
    // The part of the image the tile covers (the last tile of a row or column may be smaller
    // than the image's tile size).
    quint16 width() const { return quint16(m_width); }
    quint16 height() const { return quint16(m_height); }
    quint16 tilePad() const { return quint16(m_pad); }
    quint16 paddedWidth() const { return quint16(m_paddedSize.width()); }
    quint16 paddedHeight() const { return quint16(m_paddedSize.height()); }
    int channels() const { return m_channels; }
    int bytesPerChannel() const { return m_bytesPerChannel; }
    bool planar() const { return m_planar; }
    BaseTiledImageAsset *parentImage() const { return m_parentImage; }

protected:
    quint16 m_x;
    quint16 m_y;
    int m_width;
    int m_height;
    int m_channels;
    int m_bytesPerChannel;
    bool m_planar;
    QSize m_paddedSize;
    int m_pad;
    // Not counted here: the asset parent pointer holds the image.
    BaseTiledImageAsset *m_parentImage;
    std::atomic<bool> m_valid{false};
};

// A tile that owns one pixel buffer, made on first use and dropped when the tile is purged.
//
// The buffer is at least one image tile size wide and high (also for the narrower tiles at the
// right and bottom edges), so every buffer of an image has the same size and the image pool
// recycles them; the tile's own width and height say how much of it is image.
class MImageTileAsset : public BaseTileAsset
{
public:
    using BaseTileAsset::BaseTileAsset;
    ~MImageTileAsset() override;

    // The buffer, made (unfilled) when the tile has none; while it exists the tile holds a
    // counted reference to its image. Its pixels stay only while somebody uses the tile (an
    // AutoUser, or a blocking wait for it): without a use the allocator may purge it at any
    // time. Null, with a debug line, for a format that makes no buffer.
    MImage *image() override { return allocImage(); }
    // Drops the buffer and the reference to the image; the tile is computed again when next
    // needed. Its image hears of it (MTiledImageAsset::tilePurged) when pixels were dropped.
    void purge() override;

    // Whether the tile has a buffer now.
    bool hasImage();

private:
    MImage *allocImage();

    MImage *m_image = nullptr;
    BaseAssetPtr m_parentRef;
};

// A counted pointer to a tiled image.
class ImageAssetPtr : public BaseAssetPtr
{
public:
    ImageAssetPtr() = default;
    ImageAssetPtr(BaseTiledImageAsset *image);
    ImageAssetPtr(const ImageAssetPtr &other) = default;
    ImageAssetPtr(ImageAssetPtr &&other) noexcept = default;
    // Empty when the other's target is not a tiled image.
    explicit ImageAssetPtr(const BaseAssetPtr &other);
    ImageAssetPtr &operator=(const ImageAssetPtr &other) = default;
    ImageAssetPtr &operator=(ImageAssetPtr &&other) noexcept = default;
    ImageAssetPtr &operator=(BaseTiledImageAsset *image);

    BaseTiledImageAsset *operator->() const { return get(); }
    BaseTiledImageAsset *get() const;
};

// The tiled image: its size, pixel format, tile size and pad, its source image and source
// rectangle, and the grid of its tiles.
//
// The grid and the format are published together as one immutable snapshot: newImage, setSize
// and setTileSize build a new snapshot under the asset mutex and swap it in, and the readers
// (tileAtXY, tilesIn, the accessors) read the current snapshot without a lock. Replaced
// snapshots stay until the image goes, so a reader never reads freed memory; the tiles of a
// replaced grid, though, are let go by newImage (see the rule for readers above).
class BaseTiledImageAsset : public Asset
{
public:
    // The default allocators of tiled images and of their tiles ("MTiledImage" and
    // "MImageTile"), filled when the memory manager makes its allocators.
    static Allocator *s_allocator;
    static Allocator *s_tileAllocator;

    // A null allocator means s_allocator. The tiles get s_tileAllocator unless
    // setTileAllocator names another one.
    explicit BaseTiledImageAsset(const BaseAssetPtr &parent, Allocator *allocator = nullptr);
    // Every tile must have been let go (which is the case whenever the last reference went).
    ~BaseTiledImageAsset() override;

    // Builds the tile grid: width x height pixels in tiles of tileSize x tileSize, each tile's
    // buffer of that channel count, bytes per channel (1, 2, or 4 for float), layout and pad.
    // The previous tiles are let go. False, with nothing changed, for sizes outside
    // 0..65535, a tile size outside 1..65535, or a format that makes no buffer.
    virtual bool newImage(int width, int height, int channels, int bytesPerChannel, bool planar, int tileSize,
                          int pad) = 0;
    // Prepares the image (size, source rectangle, format) and builds its tiles; supplied by the
    // concrete images.
    virtual bool allocate() = 0;
    // The asset when it is a tiled image; false, with nothing changed, otherwise.
    virtual bool setSourceImage(const BaseAssetPtr &source);
    // False, with nothing changed, for an empty pointer.
    virtual bool setSourceImage(const ImageAssetPtr &source);
    // Only while the image has no tiles (and for sizes of 0..65535); false otherwise.
    virtual bool setSize(int width, int height);
    // Only while the image has no tiles, since the lookups must use the size the grid was built
    // with; ignored, with a debug line, otherwise and for sizes below 1.
    virtual void setTileSize(int width, int height);
    // Computes one tile's pixels and answers the run result; supplied by the concrete images.
    virtual TMReturnStatus runTile(BaseTileAsset *tile) = 0;
    // Called once for every new tile, after the new grid is in place.
    virtual bool associateTile(BaseTileAsset *tile);

    // The tile holding the pixel, with the coordinates clamped into the image; null for an
    // image without tiles.
    BaseTileAsset *tileAtXY(int x, int y) const;
    // The tiles a rectangle touches, row by row from the top, left to right within a row. The
    // column and row numbers are divisions that truncate toward zero, so a rectangle that ends
    // less than a tile left of (or above) the image still touches the first column (row).
    QList<BaseTileAsset *> tilesIn(const QRect &rect) const;

    quint16 width() const { return quint16(grid().m_width); }
    quint16 height() const { return quint16(grid().m_height); }
    int channels() const { return grid().m_channels; }
    int bytesPerChannel() const { return grid().m_bytesPerChannel; }
    bool planar() const { return grid().m_planar; }
    QSize tileSize() const { return grid().m_tileSize; }
    quint16 tilePad() const { return quint16(grid().m_tilePad); }
    // Every tile, row by row from the top; a tile that could not be made is null.
    const QList<BaseTileAsset *> &tiles() const { return grid().m_tiles; }
    // For each tile row the index of its first tile; (height / tile height) + 1 entries, those
    // after the last row holding the tile count.
    const std::vector<int> &rowStart() const { return grid().m_rowStart; }
    QRect srcROI() const;
    ImageAssetPtr getSourceImage();

    Allocator *tileAllocator();
    // The allocator given to the tiles that newImage makes from now on.
    void setTileAllocator(Allocator *allocator);

protected:
    struct Grid {
        int m_width = 0;
        int m_height = 0;
        int m_channels = 0;
        int m_bytesPerChannel = 0;
        bool m_planar = false;
        QSize m_tileSize{256, 256};
        int m_tilePad = 0;
        int m_tilesPerRow = 0;
        int m_tileRows = 0;
        // log2 of the tile width and height, or -1 when that is not a power of two.
        int m_shiftX = 8;
        int m_shiftY = 8;
        QList<BaseTileAsset *> m_tiles;
        std::vector<int> m_rowStart;
    };

    const Grid &grid() const { return *m_grid.load(std::memory_order_acquire); }
    // Makes the grid the current one; the caller holds the asset mutex.
    void publish(std::unique_ptr<Grid> grid);
    static int log2Exact(int n);

    // The rectangle of the source image that this image covers; set by the concrete images
    // before they build the grid.
    QRect m_srcROI;
    // The image as a whole is computed; set and read by the concrete images.
    std::atomic<bool> m_valid{false};
    // One child pointer per tile, in the order of the tiles (empty for a tile that could not be
    // made). A deque, so that adding pointers never moves (and so never re-counts) the others.
    // Guarded by the asset mutex.
    std::deque<ChildAssetPtr<BaseTileAsset>> m_tileRefs;
    // The child-reference count at the last pass that let tiles go, -1 once a tile was kept
    // because the image was still in use.
    std::atomic<int> m_lastChildRefs{0};
    // Guarded by the asset mutex.
    Allocator *m_tileAllocator;

private:
    ImageAssetPtr m_source;
    std::atomic<const Grid *> m_grid{nullptr};
    // Every snapshot made, the current one last.
    std::vector<std::unique_ptr<const Grid>> m_grids;
};

// The tiled image whose tiles own pixel buffers (MImageTileAsset). It builds the tile grid and
// lets tiles go when nobody else uses them.
class MTiledImageAsset : public BaseTiledImageAsset
{
public:
    explicit MTiledImageAsset(const BaseAssetPtr &parent, Allocator *allocator = nullptr);

    // A tile that its last outside holder let go leaves the table when the image itself is
    // not in use from outside its family; otherwise it stays for the image's next use.
    void singleRefChild(Asset *child) override;
    // Only the tiles hold the image: every tile that nobody else holds is let go.
    void effectiveZeroRefs() override;
    bool newImage(int width, int height, int channels, int bytesPerChannel, bool planar, int tileSize,
                  int pad) override;
    // Tiles of this kind need no association: does nothing and answers false. Images whose
    // tiles belong to tiles of their source image supply their own.
    bool associateTile(BaseTileAsset *tile) override;

    // A new tile of this image's kind; null when it cannot be made.
    virtual BaseTileAsset *newTile(BaseTiledImageAsset *image, Allocator *allocator, int x, int y, int width,
                                   int height, int channels, int bytesPerChannel, bool planar, int pad);
    // One of the tiles lost its pixels; concrete images override it to learn of it.
    virtual void tilePurged();

private:
    // Clears the table's child pointer to the tile, when it holds it. Asset mutex held.
    void releaseTile(Asset *tile);
};

// A counted pointer typed to one kind of tiled image. Assigned a pointer to another kind, it
// ends empty.
template<class T>
class ImagePtr : public ImageAssetPtr
{
public:
    ImagePtr() = default;
    ImagePtr(T *image) : ImageAssetPtr(static_cast<BaseTiledImageAsset *>(image)) {}
    ImagePtr(const ImagePtr &other) = default;
    ImagePtr(ImagePtr &&other) noexcept = default;
    ImagePtr(const ImageAssetPtr &other) { reset(downcast(other.asset())); }
    ImagePtr &operator=(const ImagePtr &other) = default;
    ImagePtr &operator=(ImagePtr &&other) noexcept = default;
    ImagePtr &operator=(const ImageAssetPtr &other)
    {
        reset(downcast(other.asset()));
        return *this;
    }

    T *operator->() const { return get(); }
    T *get() const { return static_cast<T *>(static_cast<BaseTiledImageAsset *>(m_asset)); }

private:
    static Asset *downcast(Asset *asset) { return asset && dynamic_cast<T *>(asset) ? asset : nullptr; }
};

inline ImageAssetPtr::ImageAssetPtr(BaseTiledImageAsset *image) : BaseAssetPtr(static_cast<Asset *>(image)) {}

inline ImageAssetPtr::ImageAssetPtr(const BaseAssetPtr &other)
    : BaseAssetPtr(dynamic_cast<BaseTiledImageAsset *>(other.asset()) ? other.asset() : nullptr)
{
}

inline ImageAssetPtr &ImageAssetPtr::operator=(BaseTiledImageAsset *image)
{
    reset(static_cast<Asset *>(image));
    return *this;
}

inline BaseTiledImageAsset *ImageAssetPtr::get() const
{
    return static_cast<BaseTiledImageAsset *>(m_asset);
}
