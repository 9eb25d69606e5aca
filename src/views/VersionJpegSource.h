#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <QSize>

#include <atomic>

class ImageMasterAsset;
class IoAsset;
class TileStack;
class VersionAsset;

// What the version's thumbnail and preview assets share: the run that picks the JPEG source (the
// version's cached JPEG, else the file's embedded one, else none), waits for its bytes and reads
// its pixel size, and the stack over it. A source that ends with an error moves the choice one
// step down; the run itself never ends with an error. A child of its version, run on the CPU
// resource.
//
// The wait-list lock serialises resets against the end of a run and the stacks handed out
// against resets; the run writes the fields without it, since a reset that meets an active run
// only marks itself pending and the run then starts over from Unknown.
class VersionJpegSource : public Asset
{
public:
    // The mode numbers of the subclass; Unknown is 0 in both.
    struct Modes {
        int embedded;
        int cached;
        int noJpeg;
    };

    TMReturnStatus run() override;
    bool valid() override;
    int mode() const { return m_mode.load(std::memory_order_acquire); }

protected:
    static constexpr int kUnknown = 0;

    VersionJpegSource(const AssetPtr<VersionAsset> &version, Allocator *allocator, Modes modes);
    ~VersionJpegSource() override;

    // The mode a run starts from when it is Unknown.
    virtual int firstMode(VersionAsset &version) const = 0;
    // The version's cached JPEG asset and the master's embedded one.
    virtual BaseAssetPtr cachedJpeg(VersionAsset &version) const = 0;
    virtual BaseAssetPtr embeddedJpeg(ImageMasterAsset &master) const = 0;
    // What the choice of the embedded JPEG reads besides the master, waited for before
    // embeddedJpeg is asked; none in the base.
    virtual BaseAssetPtr embeddedNeeds(ImageMasterAsset &) const { return BaseAssetPtr(); }
    // Whether a JPEG whose header cannot be read ends in NoJpeg (else the mode stays, stackless).
    virtual bool unreadableIsNoJpeg() const = 0;

    // A new stack for the chosen JPEG, or empty; the caller holds the wait-list lock. Decoded at
    // the smallest DCT scale that still covers the wanted size (whole without one).
    AssetPtr<TileStack> jpegStackLocked(const QSize &wanted = QSize()) const;
    // The idle part of a reset, under the wait-list lock: not valid, the JPEG let go into dropped
    // (to be released after the lock), the mode set. False when the run is active: the reset
    // is then pending.
    bool resetLocked(AssetPtr<IoAsset> &dropped, int mode);

    std::atomic<bool> m_valid{false};
    bool m_resetPending = false; // under the wait-list lock
    std::atomic<int> m_mode{kUnknown};

private:
    void stepDown();
    // Sets m_jpegAsset for the mode, keeping the one a previous run chose for it; true when the
    // run must end with status (a wait).
    bool mustWaitChoosing(int mode, AutoUser &user, TMReturnStatus &status);

    const Modes m_modes;
    AssetPtr<IoAsset> m_jpegAsset;
    int m_jpegMode = kUnknown; // the mode m_jpegAsset was chosen for
    QSize m_jpegSize;
    int m_colorSpace = 0;
    AssetPtr<VersionAsset> m_version; // only while a run lasts
};
