#pragma once

#include "AssetHub.h"
#include "AssetPtr.h"

#include <QPointer>

#include <memory>

class ImageItem;
class Settings;
class SettingsAsset;
class VersionAsset;

// Brings a settings change that the change hub told an image item on the poster's thread to the
// GUI thread, where the item takes it up as a settings change after the merge. Constructing one
// sends a second one to the asset hub, which holds a deep copy of the change; the one built by
// the caller holds nothing. The item is watched, not owned: a copy that runs after the item went,
// or while the item no longer requests the version (inactive, showing another version), does
// nothing.
class NotifySettingsGrossHackChanged : public AssetNotification
{
public:
    NotifySettingsGrossHackChanged(ImageItem *item, const AssetPtr<SettingsAsset> &settings,
                                   const AssetPtr<VersionAsset> &version, Settings *change, bool before);
    ~NotifySettingsGrossHackChanged() override;

    void run() override;

private:
    NotifySettingsGrossHackChanged(bool, ImageItem *item, const AssetPtr<SettingsAsset> &settings,
                                   const AssetPtr<VersionAsset> &version, Settings *change, bool before);

    AssetPtr<VersionAsset> m_version;
    AssetPtr<SettingsAsset> m_settings;
    QPointer<ImageItem> m_item;
    std::unique_ptr<Settings> m_change;
    bool m_before = false;
};
