#include "VersionThumbAsset.h"

#include "ImageMasterAsset.h"
#include "IoAsset.h"
#include "MAssert.h"
#include "TileStack.h"

#include <mutex>

namespace {

std::mutex s_hotSourceMutex;
VersionThumbAsset::HotVersionSource s_hotSource;

const struct VersionThumbMakerInstallation {
    VersionThumbMakerInstallation()
    {
        VersionChildMakers &makers = VersionChildMakers::installed();
        makers.thumb = [](const AssetPtr<VersionAsset> &version) -> Asset * { return new VersionThumbAsset(version); };
        makers.resetThumb = [](Asset *thumb, int kind) {
            if (auto *asset = dynamic_cast<VersionThumbAsset *>(thumb))
                asset->reset(VersionAsset::ThumbChangeType(kind));
        };
    }
} s_versionThumbMakerInstallation;

} // namespace

VersionThumbAsset::VersionThumbAsset(const AssetPtr<VersionAsset> &version)
    : VersionJpegSource(version, Asset::s_allocator, Modes{Embedded, Cached, NoJpeg})
{
}

VersionThumbAsset::~VersionThumbAsset() = default;

void VersionThumbAsset::setHotVersionSource(HotVersionSource source)
{
    std::lock_guard<std::mutex> lock(s_hotSourceMutex);
    s_hotSource = std::move(source);
}

AssetPtr<VersionAsset> VersionThumbAsset::hotVersion()
{
    HotVersionSource source;
    {
        std::lock_guard<std::mutex> lock(s_hotSourceMutex);
        source = s_hotSource;
    }
    return source ? source() : AssetPtr<VersionAsset>();
}

int VersionThumbAsset::firstMode(VersionAsset &version) const
{
    if (m_isHot.load(std::memory_order_acquire) && hotVersion().asset() == &version) {
        // The master's flag as it stands: the run does not wait for the master here.
        const AssetPtr<ImageMasterAsset> master = version.imageMaster();
        if (!master.isNull() && master->fileExists())
            return Hot;
    }
    return version.getThumbID().isValid() ? Cached : Embedded;
}

BaseAssetPtr VersionThumbAsset::cachedJpeg(VersionAsset &version) const
{
    return version.thumbJpeg();
}

BaseAssetPtr VersionThumbAsset::embeddedJpeg(ImageMasterAsset &master) const
{
    return master.originalThumbAsset();
}

AssetPtr<TileStack> VersionThumbAsset::tileStack()
{
    M_ASSERT(waitList()->lock()->isHeldByCurrentThread(), "Waitlist should be locked before calling tileStack()");
    M_ASSERT(m_valid.load(std::memory_order_acquire), "VersionThumbAsset has not been run yet");
    const int current = mode();
    M_ASSERT(current != Unknown, "Something is very wrong");
    return current == Hot ? AssetPtr<TileStack>() : jpegStackLocked();
}

bool VersionThumbAsset::resetNotifies(VersionAsset::ThumbChangeType kind) const
{
    if (!m_valid.load(std::memory_order_acquire))
        return true;
    switch (mode()) {
    case Hot:
        return kind == VersionAsset::SettingsEdited;
    case Cached:
        return kind == VersionAsset::HotSettled || kind == VersionAsset::VersionWritten;
    default:
        return true;
    }
}

void VersionThumbAsset::reset(VersionAsset::ThumbChangeType kind)
{
    bool notify = false;
    // Let go after the lock: dropping a reference may reach into the version's children.
    AssetPtr<IoAsset> dropped;
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        if (kind == VersionAsset::HotSettled)
            m_isHot.store(true, std::memory_order_release);
        else if (kind == VersionAsset::HotLost)
            m_isHot.store(false, std::memory_order_release);
        const bool notifies = resetNotifies(kind);
        notify = resetLocked(dropped, Unknown) && notifies;
    }
    if (notify)
        sendAssetChanged();
}
