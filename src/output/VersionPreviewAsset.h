#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <QSize>

#include <atomic>

class IoAsset;
class TileStack;
class VersionAsset;

// Decides where a version's preview comes from and offers a tile stack over that JPEG, which the
// view image shows until the developed frames arrive: the version's cached preview file, else
// the preview embedded in the image file, else nothing. A run reads only the JPEG's header. A
// child of its version in the "Heavy Asset" allocator, run on the CPU resource.
//
// The wait-list lock serialises reset() against the end of a run and tileStack() (which takes
// it) against resets. The run never ends with an error.
class VersionPreviewAsset : public Asset
{
public:
    enum Mode { Unknown = 0, Embedded = 1, Cached = 2, NoJpeg = 3 };

    explicit VersionPreviewAsset(const AssetPtr<VersionAsset> &version);
    ~VersionPreviewAsset() override;

    TMReturnStatus run() override;
    bool valid() override;
    int mode() const { return m_mode.load(std::memory_order_acquire); }
    // A new stack for the chosen JPEG, or empty; takes the wait-list lock, which the caller must
    // not hold. The asset must have run.
    AssetPtr<TileStack> tileStack();
    // From any thread: an idle asset becomes not valid and asks the same kind of source again
    // (a preview that found none chooses afresh); an active one runs again and chooses afresh.
    void reset();

private:
    void stepDown();

    std::atomic<bool> m_valid{false};
    bool m_resetPending = false; // under the wait-list lock
    std::atomic<int> m_mode{Unknown};
    AssetPtr<IoAsset> m_jpegAsset;
    QSize m_jpegSize;
    int m_colorSpace = 0;
    AssetPtr<VersionAsset> m_version; // only while a run lasts
};
