#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <QList>
#include <QSize>

#include <atomic>

class StackTile;
class TileStack;
class VersionAsset;

// The early decoding of a JPEG or TIFF image about to be output: it has the version's mip-0 tile
// stack compute the tile that holds the image's last pixel, which makes the source step decode
// the whole file, and keeps the source step's tiles while it exists. The batch controller starts
// it above the batch asset's priority, so the file is decoded, or well under way, when the item's
// turn comes. When nobody wants it any more (priority 0 or below) it becomes valid without
// computing anything.
class JpegBatchPreflightAsset : public Asset
{
public:
    explicit JpegBatchPreflightAsset(const AssetPtr<VersionAsset> &version);
    ~JpegBatchPreflightAsset() override;

    TMReturnStatus run() override;
    bool valid() override;

    // The source step the tiles come from ("TiffSrc" for a TIFF, else "JpegSrc"), -1 before the
    // first run; for inspection.
    int sourceStep() const { return m_sourceStep; }
    QSize sourceSize() const { return m_sourceSize; }
    int sourceTileCount() const { return int(m_sourceTiles.size()); }
    // How many of those are decoded.
    int decodedSourceTiles();

private:
    TMReturnStatus completeWith(int error);

    AssetPtr<VersionAsset> m_version;
    AssetPtr<TileStack> m_tileStack;
    QList<AssetPtr<StackTile>> m_sourceTiles;
    QSize m_sourceSize;
    int m_sourceStep = -1;
    std::atomic<bool> m_valid{false};
};
