#pragma once

#include "VersionJpegSource.h"

// Decides where a version's preview comes from and offers a tile stack over that JPEG, which the
// view image shows until the developed frames arrive: the version's cached preview file, else the
// preview embedded in the image file, else nothing. A JPEG file's embedded preview is the large
// thumbnail the camera stored after the picture; a JPEG file without one has no preview apart
// from itself, which is no stand-in, so without a cached preview it has none. In the "Heavy
// Asset" allocator.
class VersionPreviewAsset : public VersionJpegSource
{
public:
    enum Mode { Unknown = 0, Embedded = 1, Cached = 2, NoJpeg = 3 };

    explicit VersionPreviewAsset(const AssetPtr<VersionAsset> &version);
    ~VersionPreviewAsset() override;

    // A new stack for the chosen JPEG, or empty; takes the wait-list lock, which the caller must
    // not hold. The asset must have run.
    AssetPtr<TileStack> tileStack();
    // The same, decoded at the smallest DCT scale (1/2, 1/4, 1/8) at which the JPEG still covers
    // the wanted size, for a stand-in shown at that size.
    AssetPtr<TileStack> tileStack(const QSize &wanted);
    // From any thread, without a notice: an idle asset becomes not valid and asks the same kind
    // of source again (one that found none chooses afresh); an active one runs again and chooses
    // afresh.
    void reset();

protected:
    int firstMode(VersionAsset &) const override { return Cached; }
    BaseAssetPtr cachedJpeg(VersionAsset &version) const override;
    BaseAssetPtr embeddedJpeg(ImageMasterAsset &master) const override;
    // A JPEG file's camera reader, which says whether the file has a preview apart from itself.
    BaseAssetPtr embeddedNeeds(ImageMasterAsset &master) const override;
    bool unreadableIsNoJpeg() const override { return false; }
};
