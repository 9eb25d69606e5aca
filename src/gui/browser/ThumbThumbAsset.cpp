#include "ThumbDataAsset.h"

#include "ThumbItem.h"

#include <QList>

#include <mutex>

ThumbThumbAsset::ThumbThumbAsset(ThumbBulkView *view) : ThumbBulkAsset(view) {}

ThumbThumbAsset::~ThumbThumbAsset() = default;

QList<HID> ThumbThumbAsset::pendingHids()
{
    std::lock_guard<TMMutex> lock(*waitList()->lock());
    QList<HID> hids;
    hids.reserve(m_pending.size());
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        hids.append(it.key());
    return hids;
}

void ThumbThumbAsset::thumbComplete(ThumbQImageAsset *asset)
{
    QList<AssetPtr<ThumbQImageAsset>> released;
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        asset->removeDependent(this);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it->second.get() == asset) {
                released.append(it->second);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    restart();
    // The image's last reference may go here only once the restart is done; the image itself
    // still holds its own (its run or its completion called us).
    released.clear();
}

QList<ThumbItem *> ThumbThumbAsset::workList(const ThumbBulkView &view, int freeSlots, bool &visibleFound)
{
    const QMap<HID, ThumbItem *> &items = view.bulkItems();
    QList<ThumbItem *> work;
    int visibleFinds = 0;
    visibleFound = false;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        ThumbItem *item = it.value();
        if (!item->hasThumb()) {
            if (view.hidVisible(it.key())) {
                work.prepend(item);
                ++visibleFinds;
                visibleFound = true;
            } else {
                work.append(item);
            }
        }
        // With no free slot this stops after the first item, whatever it is.
        if (visibleFinds == freeSlots)
            break;
    }
    return work;
}

void ThumbThumbAsset::runPass(ThumbBulkView &view)
{
    int freeSlots = 0;
    {
        std::lock_guard<TMMutex> lock(*waitList()->lock());
        freeSlots = kSlots - int(m_pending.size());
    }
    std::lock_guard<std::mutex> guard(view.lock());
    // The walk stops after as many items on screen as there are free slots; when some of them
    // had their images ready already (taking no slot), slots are left over and the walk goes
    // again over what is still unstarted. Nothing else would fill them: no image ends into a slot
    // left free, so no restart comes.
    bool readyAlready = true;
    while (freeSlots > 0 && readyAlready) {
        readyAlready = false;
        bool visibleFound = false;
        QList<ThumbItem *> work = workList(view, freeSlots, visibleFound);
        while (freeSlots > 0 && !work.isEmpty()) {
            ThumbItem *item = work.takeFirst();
            const AssetPtr<ThumbQImageAsset> image = item->startImage(visibleFound);
            if (image.isNull())
                continue;
            image->addDependent(this, kImagePriority - priority());
            TMWaitList *list = image->waitRedispatch();
            bool slotTaken = false;
            if (!image->valid()) {
                std::lock_guard<TMMutex> lock(*waitList()->lock());
                image->setThumbThumbAsset(BaseAssetPtr(this));
                m_pending.insert(item->hid(), {item, image});
                --freeSlots;
                slotTaken = true;
            }
            list->lock()->unlock();
            // An image that is ready already takes no slot and keeps no link to this asset. Its
            // item counts as started from now on, so the next walk leaves it out.
            if (!slotTaken) {
                image->removeDependent(this);
                readyAlready = readyAlready || item->hasThumb();
            }
        }
    }
}
