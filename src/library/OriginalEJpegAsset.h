#pragma once

#include "ImageMasterAsset.h"
#include "IoAsset.h"

class QByteArray;

// The bytes of a JPEG embedded in an image master's file (its thumbnail or its preview), held as
// the master's child in the "Heavy Asset" allocator. The bytes are exactly the JPEG's, from
// position 0; nothing here decodes or checks them.
class OriginalEJpegAsset : public IoDataAsset
{
public:
    explicit OriginalEJpegAsset(const AssetPtr<ImageMasterAsset> &master);

    // The parent as an image master; empty when it is missing or of another kind.
    AssetPtr<ImageMasterAsset> imageMaster() const { return AssetPtr<ImageMasterAsset>(parent()); }

protected:
    // Copies the bytes into the buffer from position 0 and marks the asset loaded.
    void fillBuffer(const char *bytes, int length);
    void fillBuffer(const QByteArray &bytes);
};
