/*
 * Carries a settings change to an image item by way of the asset hub. The public constructor
 * serves only as a sender: it posts a second object built by the private constructor, and run() on
 * that one checks its targets and hands the change over.
 */
#include "NotifySettingsGrossHackChanged.h"

#include "ImageItem.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

NotifySettingsGrossHackChanged::NotifySettingsGrossHackChanged(ImageItem *item, const AssetPtr<SettingsAsset> &settings,
                                                               const AssetPtr<VersionAsset> &version, Settings *change,
                                                               bool before)
{
    // The leading bool only selects the private overload. This object's own version and item stay
    // null, so its run() would return at once.
    AssetHub::instance()->send(new NotifySettingsGrossHackChanged(true, item, settings, version, change, before));
}

NotifySettingsGrossHackChanged::NotifySettingsGrossHackChanged(bool, ImageItem *item,
                                                               const AssetPtr<SettingsAsset> &settings,
                                                               const AssetPtr<VersionAsset> &version, Settings *change,
                                                               bool before)
    : m_version(version), m_settings(settings), m_item(item),
      m_change(change ? std::make_unique<Settings>(change) : nullptr), m_before(before)
{
}

NotifySettingsGrossHackChanged::~NotifySettingsGrossHackChanged() = default;

void NotifySettingsGrossHackChanged::run()
{
    // The QPointer reads null once the item has been destroyed.
    if (m_version.isNull() || m_item.isNull())
        return;
    {
        // Only the requestors' list tells whether the item still shows this version actively;
        // the lock it holds is let go before the item works.
        AssetCallbackList requestors(BaseAssetPtr(m_version.get()));
        if (!requestors.contains(m_item.data()))
            return;
    }
    // The change stays owned by this notification; the item gets a bare pointer, null when none
    // was given.
    m_item->takeSnoopedChange(m_settings, m_version, m_change.get());
}
