/*
 * Follows the hot version: each change drops the previous version, settings and master through
 * letGo(), then registers the new ones and shows them through settingsChanged() and
 * assetChanged().
 */
#include "HotnessToolBar.h"

#include "Commander.h"
#include "ImageMasterAsset.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"

HotnessToolBar::HotnessToolBar(QWidget *parent) : QToolBar(parent)
{
    connect(Commander::the(), &Commander::hotnessChanged, this, &HotnessToolBar::hotnessChanged);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

HotnessToolBar::~HotnessToolBar()
{
    letGo();
}

void HotnessToolBar::letGo()
{
    // m_hot is not cleared here, unlike the other two; hotnessChanged() assigns it straight
    // afterwards.
    if (!m_hot.isNull())
        removeAsset(m_hot);
    if (!m_hotSettings.isNull())
        removeAsset(m_hotSettings);
    if (!m_hotMaster.isNull())
        removeAsset(m_hotMaster);
    m_hotSettings = AssetPtr<SettingsAsset>();
    m_hotMaster = AssetPtr<ImageMasterAsset>();
}

void HotnessToolBar::hotnessChanged(AssetPtr<VersionAsset> version)
{
    letGo();
    m_hot = version;
    if (version.isNull())
        return;

    addAsset(version, 0);
    AssetPtr<SettingsAsset> settings = version->settingsAsset();
    if (!settings.isNull()) {
        addAsset(settings, 0);
        m_hotSettings = settings;
    }
    // Shared by both waits below, which block this call until the version and then its settings
    // have loaded or failed.
    AutoUser user;
    if (!version->valid())
        version->waitBlock(user);
    if (!settings.isNull()) {
        if (!settings->valid())
            settings->waitBlock(user);
        // A settings asset whose load failed has no settings to show.
        if (settings->valid())
            settingsChanged(settings, version, settings->settings(), false);
    }
    AssetPtr<ImageMasterAsset> master = version->imageMaster();
    if (!master.isNull()) {
        addAsset(master, 0);
        m_hotMaster = master;
        // Called directly to show the master at once; unlike the settings, it is not waited for
        // here.
        assetChanged(BaseAssetPtr(master.get()));
    }
}
