#include "ThumbBulkAsset.h"

#include "TMMangler.h"
#include "ThumbItem.h"
#include "VersionAsset.h"

ThumbBulkView::~ThumbBulkView() = default;

bool ThumbItemData::contains(const HID &hid) const
{
    return settings.contains(hid) || names.contains(hid) || masters.contains(hid) || versions.contains(hid);
}

void ThumbItemData::merge(const ThumbItemData &other)
{
    for (auto it = other.settings.cbegin(); it != other.settings.cend(); ++it)
        settings.insert(it.key(), *it);
    for (auto it = other.names.cbegin(); it != other.names.cend(); ++it)
        names.insert(it.key(), *it);
    for (auto it = other.masters.cbegin(); it != other.masters.cend(); ++it)
        masters.insert(it.key(), *it);
    for (auto it = other.versions.cbegin(); it != other.versions.cend(); ++it)
        versions.insert(it.key(), *it);
}

QSet<ThumbItem *> ThumbItemData::applyTo(const QMap<HID, ThumbItem *> &items) const
{
    QSet<ThumbItem *> written;
    for (auto it = versions.cbegin(); it != versions.cend(); ++it) {
        ThumbItem *item = items.value(it.key(), nullptr);
        const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset *>(it->asset()));
        if (item && item->version().isNull() && !version.isNull()) {
            item->setVersion(version);
            written.insert(item);
        }
    }
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (ThumbItem *item = items.value(it.key(), nullptr)) {
            item->setSettings(it->first, it->second);
            written.insert(item);
        }
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (ThumbItem *item = items.value(it.key(), nullptr)) {
            item->setFilename(*it);
            written.insert(item);
        }
    }
    for (auto it = masters.cbegin(); it != masters.cend(); ++it) {
        if (ThumbItem *item = items.value(it.key(), nullptr)) {
            item->setMasterVersionHid(it->first, it->second);
            written.insert(item);
        }
    }
    return written;
}

ThumbBulkAsset::ThumbBulkAsset(ThumbBulkView *view) : Asset(BaseAssetPtr(), Asset::s_allocator), m_view(view) {}

ThumbBulkAsset::~ThumbBulkAsset() = default;

bool ThumbBulkAsset::valid()
{
    return m_valid.load(std::memory_order_acquire);
}

void ThumbBulkAsset::restart()
{
    // Under the wait-list lock, against the end of a run: a run about to complete sees the new
    // count and goes round again; one that completed is no longer active and is queued afresh.
    TMWaitList *list = waitList();
    std::lock_guard<TMMutex> lock(*list->lock());
    m_restarts.fetch_add(1, std::memory_order_acq_rel);
    m_valid.store(false, std::memory_order_release);
    if (!isActive())
        TMMangler::instance().run(this, true);
}

void ThumbBulkAsset::detachView()
{
    std::lock_guard<std::mutex> runLock(m_runLock);
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    m_view = nullptr;
}

TMReturnStatus ThumbBulkAsset::run()
{
    for (;;) {
        const int seen = m_restarts.load(std::memory_order_acquire);
        {
            std::lock_guard<std::mutex> runLock(m_runLock);
            if (m_view)
                runPass(*m_view);
        }
        TMWaitList *list = waitList();
        list->lock()->lock();
        // A detached run completes at once; an attached one goes round again for a restart that
        // came while it ran (a freed image slot restarts the image loader too), which would
        // otherwise be lost: the asset was active, so the restart queued nothing.
        if (m_view && m_restarts.load(std::memory_order_acquire) != seen) {
            list->lock()->unlock();
            continue;
        }
        m_valid.store(true, std::memory_order_release);
        return TMReturnStatus(TmTask::Complete, list);
    }
}
