/*
 * Fetches the version first, then its settings asset, waiting on each through m_user.
 */
#include "SettingsReach.h"

#include "AssetManager.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

SettingsReach::SettingsReach(const DbID &version)
{
    const AssetPtr<VersionAsset> found(AssetManager::instance().getAsset(version, ""));
    if (found.isNull() || found->waitBlock(m_user) != 0)
        return;
    const AssetPtr<SettingsAsset> settings = found->settingsAsset();
    if (settings.isNull() || settings->waitBlock(m_user) != 0)
        return;
    // Set only after both waits succeed, so an early return leaves both pointers null.
    m_version = found;
    m_settings = settings;
}

SettingsReach::~SettingsReach() = default;
