#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QString>

#include <functional>

class Settings;
class SettingsAsset;
class VersionAsset;

// What the small develop panels share: the interest in the hot version and its settings, moved
// at each hot-version change, and the refresh after each settings change (the notice after the
// merge, with the settings asset's whole settings; null when no version is hot). GUI thread
// only; following a version waits on the GUI thread until it and its settings are loaded.
class HotSettingsFollower : private AssetRequestor
{
public:
    using Refresh = std::function<void(Settings *settings)>;

    explicit HotSettingsFollower(Refresh refresh) : m_refresh(std::move(refresh)) {}
    ~HotSettingsFollower() override;

    HotSettingsFollower(const HotSettingsFollower &) = delete;
    HotSettingsFollower &operator=(const HotSettingsFollower &) = delete;

    AssetPtr<VersionAsset> version() const { return m_version; }
    // Follows the new hot version (null allowed) and refreshes once.
    void follow(const AssetPtr<VersionAsset> &version);

    // Pushes a change of the main layer (made with Settings(true)) for the followed version as one
    // settings command with the caption; without a version the change is dropped.
    void post(Settings *change, const QString &caption) const;

private:
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override;
    void letGo();

    Refresh m_refresh;
    AssetPtr<VersionAsset> m_version;
    AssetPtr<SettingsAsset> m_settings;
};
