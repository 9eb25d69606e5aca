#pragma once

#include "VersionAsset.h"
#include "VersionJpegSource.h"

#include <functional>

// Decides where a version's thumbnail comes from and offers a tile stack over that JPEG: the
// version's cached thumbnail blob (when its row names one), else the JPEG embedded in the image
// file, else nothing; or, for the confirmed hot version whose file exists, no JPEG at all (the
// thumbnail image is then rendered from the version's own stacks). The browser's thumbnail items
// hear of a change through its notices. In the "Asset" allocator.
//
// The hot flag persists across runs and resets; only the hot kinds of reset change it.
class VersionThumbAsset : public VersionJpegSource
{
public:
    enum Mode { Unknown = 0, Hot = 1, Embedded = 2, Cached = 3, NoJpeg = 4 };

    explicit VersionThumbAsset(const AssetPtr<VersionAsset> &version);
    ~VersionThumbAsset() override;

    // A new stack for the chosen JPEG, or empty (Hot, NoJpeg, no readable size). The caller holds
    // the wait-list lock, as right after waitRedispatch found the asset valid.
    AssetPtr<TileStack> tileStack();
    // From any thread. Sets or clears the hot flag for the hot kinds; an idle asset becomes not
    // valid and chooses afresh (notifying its requestors unless the kind leaves the picture as
    // it was), an active one runs again without a notice.
    void reset(VersionAsset::ThumbChangeType kind);

    // The version the command stack names hot; installed by the command stack, empty otherwise.
    using HotVersionSource = std::function<AssetPtr<VersionAsset>()>;
    static void setHotVersionSource(HotVersionSource source);
    static AssetPtr<VersionAsset> hotVersion();

protected:
    int firstMode(VersionAsset &version) const override;
    BaseAssetPtr cachedJpeg(VersionAsset &version) const override;
    BaseAssetPtr embeddedJpeg(ImageMasterAsset &master) const override;
    bool unreadableIsNoJpeg() const override { return true; }

private:
    // Whether an idle reset of the kind changes what the requestors see.
    bool resetNotifies(VersionAsset::ThumbChangeType kind) const;

    std::atomic<bool> m_isHot{false};
};
