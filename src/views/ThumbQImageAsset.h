#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <atomic>

class StackTile;
class ThumbQImageAsset;
class TileStack;
class VersionAsset;
class VersionThumbAsset;

// What the browser's bulk thumbnail asset hears of a thumbnail image asset it attached itself
// to: its tiles are ready, or its run ended. Called under the image asset's wait-list lock, which
// comes before the bulk asset's own.
class ThumbQImageListener
{
public:
    virtual ~ThumbQImageListener();
    virtual void thumbComplete(ThumbQImageAsset *asset) = 0;
};

// The 32-bit QImage of one version's thumbnail for the browser, packed from the 16-bit tiles of
// a stack's last step (the high byte of each sample). The stack follows the version's thumbnail
// asset: for the live (hot) thumbnail the version's own stack at the first mip level whose longer
// side is 512 or less (never above 4), otherwise the thumbnail asset's JPEG stack at full size.
// An asset makes its picture once; a new picture needs a new asset. No parent, "Asset"
// allocator, CPU resource.
//
// The run takes no asset mutex. m_thumbThumb is set, read, told and nulled only under the own
// wait-list lock. Every tile gets this asset as a dependant (offset -1) while the run waits for
// it, and loses it before the asset completes or passes an error on.
class ThumbQImageAsset : public Asset
{
public:
    explicit ThumbQImageAsset(const AssetPtr<VersionAsset> &version);
    ~ThumbQImageAsset() override;

    TMReturnStatus run() override;
    void dequeued() override;
    bool valid() override;
    const QImage &image() const { return m_image; }
    // The bulk asset to tell, which must implement ThumbQImageListener; set while the caller
    // holds this asset's wait-list lock.
    void setThumbThumbAsset(const BaseAssetPtr &bulk);

    // The mip level the live thumbnail reads for a version of that size: the written thumbnail's
    // (the first at which the longer side is 512 or less, at most 4).
    static int liveMip(const QSize &size);
    // Packs the rectangle of a stack's last step into the image (of the rectangle's size) from
    // the computed tiles that cover it, listed row by row as TileStack::tilesIn lists them.
    static void packTiles(QImage &image, const QRect &rect, const QList<AssetPtr<StackTile>> &tiles,
                          const QSize &tileSize);

private:
    // Chooses the stack and rectangle; true when the run must end with status.
    bool mustEndChoosing(AutoUser &user, TMReturnStatus &status);
    // Tells the bulk asset and forgets it; the caller holds the own wait-list lock.
    void notifyBulkLocked();
    void releaseTiles();
    // Passes a woken error on: the run's uses ended (before the own wait-list lock is taken), the
    // bulk asset told, the tiles released, the image null.
    TMReturnStatus passError(int error, AutoUser *user = nullptr);
    void copyPixels();

    AssetPtr<VersionAsset> m_version;
    AssetPtr<VersionThumbAsset> m_thumb;
    std::atomic<bool> m_done{false};
    QImage m_image;
    AssetPtr<TileStack> m_tileStack;
    QList<AssetPtr<StackTile>> m_tiles;
    QRect m_rect;
    BaseAssetPtr m_thumbThumb;
};
