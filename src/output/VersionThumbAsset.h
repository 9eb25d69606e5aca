#pragma once

#include "Asset.h"
#include "AssetPtr.h"
#include "VersionAsset.h"

#include <QSize>

#include <atomic>
#include <functional>

class IoAsset;
class TileStack;

// Decides where a version's thumbnail comes from and offers a tile stack over that JPEG: the
// version's cached thumbnail blob, else the JPEG embedded in the image file, else nothing; or,
// for the confirmed hot version whose file exists, no JPEG at all (the thumbnail is then rendered
// from the version's own stacks). A run reads only the JPEG's header; the stacks it hands out
// decode it. A child of its version in the "Asset" allocator, run on the CPU resource.
//
// The wait-list lock serialises reset() against the end of a run and tileStack() against
// resets; the run writes its fields without it, since a reset that meets an active run only
// marks itself pending. The run never ends with an error: a JPEG that cannot be had shows as
// the mode NoJpeg and an empty stack.
class VersionThumbAsset : public Asset
{
public:
    enum Mode { Unknown = 0, Hot = 1, Embedded = 2, Cached = 3, NoJpeg = 4 };

    explicit VersionThumbAsset(const AssetPtr<VersionAsset> &version);
    ~VersionThumbAsset() override;

    TMReturnStatus run() override;
    bool valid() override;
    int mode() const { return m_mode.load(std::memory_order_acquire); }
    // A new stack for the chosen JPEG, or empty (Hot, NoJpeg, no readable size). The caller holds
    // the wait-list lock, as right after waitRedispatch found the asset valid.
    AssetPtr<TileStack> tileStack();
    // From any thread. Sets or clears the hot flag for the hot kinds; an idle asset becomes not
    // valid and chooses afresh (notifying its requestors unless the kind leaves the picture as
    // it is), an active one runs again.
    void reset(VersionAsset::ThumbChangeType kind);

    // The version the command stack names hot; installed by the command stack, empty otherwise.
    using HotVersionSource = std::function<AssetPtr<VersionAsset>()>;
    static void setHotVersionSource(HotVersionSource source);
    static AssetPtr<VersionAsset> hotVersion();

private:
    // Whether an idle reset of the kind changes what the requestors see.
    bool resetNotifies(VersionAsset::ThumbChangeType kind) const;
    int chooseMode(VersionAsset &version) const;
    // Cached to Embedded, Embedded to NoJpeg; other modes stay.
    void stepDown();

    std::atomic<bool> m_valid{false};
    bool m_resetPending = false; // under the wait-list lock
    std::atomic<bool> m_isHot{false};
    std::atomic<int> m_mode{Unknown};
    AssetPtr<IoAsset> m_jpegAsset;
    QSize m_jpegSize;
    int m_colorSpace = 0;
    AssetPtr<VersionAsset> m_version; // only while a run lasts
};
