#include "ProxyVersionAsset.h"

#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "ResourceManager.h"
#include "StepAssetWait.h"
#include "TMMangler.h"

#include <QDebug>

ProxyVersionAsset::ProxyVersionAsset(const AssetPtr<VersionAsset> &real)
    : VersionAsset(real.isNull() ? AssetPtr<ImageMasterAsset>() : real->imageMaster(), Asset::s_heavyAllocator)
{
    // The same identity as the real version, for the renamer and the log; the version allocator
    // does not know the proxy, so nothing finds it by that id.
    if (!real.isNull())
        setID(real->getID());
}

ProxyVersionAsset::~ProxyVersionAsset() = default;

SettingsAsset *ProxyVersionAsset::newSettingsChild()
{
    return new ProxySettingsAsset(AssetPtr<ProxyVersionAsset>(this));
}

bool ProxyVersionAsset::write(const BaseAssetPtr &)
{
    qDebug() << "WHHHHOO called ProxyVersionAsset::write";
    return false;
}

TMResource *ProxyVersionAsset::resource() const
{
    return proxyLoadResource();
}

bool ProxyVersionAsset::pushSettings()
{
    M_ASSERT(!TMMangler::instance().isGui(), "A proxy's settings are pushed on a worker");
    // The wait comes before any lock is taken: the calling task runs again from its top once the
    // settings are loaded.
    const AssetPtr<SettingsAsset> settings = settingsAsset();
    AutoUser user;
    if (!stepwait::awaitAsset(BaseAssetPtr(settings.get()), user))
        return false;
    settingsReplaced();
    return true;
}

bool ProxyVersionAsset::clearSettingsAsset()
{
    dropSettingsChild();
    return pushSettings();
}

ProxySettingsAsset::ProxySettingsAsset(const AssetPtr<ProxyVersionAsset> &version)
    : SettingsAsset(BaseAssetPtr(version.get()))
{
}

ProxySettingsAsset::~ProxySettingsAsset() = default;

TMResource *ProxySettingsAsset::resource() const
{
    return proxyLoadResource();
}

bool ProxySettingsAsset::write()
{
    qDebug() << "WHHHHOO called proxysettingsasset::write";
    return false;
}

TMResource *proxyLoadResource()
{
    TMResource *readers = ResourceManager::catalogReading();
    return readers ? readers : ResourceManager::cpu();
}
