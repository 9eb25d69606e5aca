/*
 * Keeps one version and its settings registered as assets of interest and turns their changes into
 * calls of the refresh function. follow() swaps the pair and ends in settingsChanged(), the same
 * path that later notices take.
 */
#include "HotSettingsFollower.h"

#include "Commander.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "VersionAsset.h"

HotSettingsFollower::~HotSettingsFollower()
{
    letGo();
}

void HotSettingsFollower::letGo()
{
    // m_version is not cleared here: follow() overwrites it at once, and the destructor needs it
    // no more.
    if (!m_version.isNull())
        removeAsset(m_version);
    if (!m_settings.isNull())
        removeAsset(m_settings);
    m_settings = AssetPtr<SettingsAsset>();
}

void HotSettingsFollower::follow(const AssetPtr<VersionAsset> &version)
{
    AutoUser user;
    letGo();
    m_version = version;
    if (version.isNull()) {
        m_refresh(nullptr);
        return;
    }
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    addAsset(version, 0);
    if (!settings.isNull()) {
        addAsset(settings, 0);
        m_settings = settings;
    }
    if (version->waitBlock(user) != 0 || settings.isNull() || settings->waitBlock(user) != 0) {
        m_refresh(nullptr);
        return;
    }
    settingsChanged(settings, version, settings->settings(), false);
}

void HotSettingsFollower::settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &,
                                          Settings *, bool before)
{
    // The notice before the merge is skipped, as the settings do not hold the change yet.
    if (before || settings.isNull())
        return;
    AutoUser user;
    if (settings->waitBlock(user) != 0) {
        m_refresh(nullptr);
        return;
    }
    m_refresh(settings->settings());
}

void HotSettingsFollower::post(Settings *change, const QString &caption) const
{
    // post() takes over the change, so it must delete what it does not push.
    if (m_version.isNull()) {
        delete change;
        return;
    }
    Commander::the()->push(new SettingsChangedCmd({m_version->getID()}, change, caption));
}
