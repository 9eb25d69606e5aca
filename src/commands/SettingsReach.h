#pragma once

#include "AssetPtr.h"
#include "DbID.h"

class SettingsAsset;
class VersionAsset;

// A version and its settings asset, fetched and waited for on the calling (GUI) thread and held
// in use while the object lives, as the settings commands reach them for each step. Empty when
// the version cannot be fetched or either wait failed.
class SettingsReach
{
public:
    explicit SettingsReach(const DbID &version);
    ~SettingsReach();
    SettingsReach(const SettingsReach &) = delete;
    SettingsReach &operator=(const SettingsReach &) = delete;

    explicit operator bool() const { return !m_settings.isNull(); }
    const AssetPtr<VersionAsset> &version() const { return m_version; }
    const AssetPtr<SettingsAsset> &settings() const { return m_settings; }
    SettingsAsset *operator->() const { return m_settings.get(); }

private:
    AutoUser m_user;
    AssetPtr<VersionAsset> m_version;
    AssetPtr<SettingsAsset> m_settings;
};
