#pragma once

#include "AssetPtr.h"
#include "DbID.h"

#include <QSize>

class Settings;
class VersionAsset;

// What a version's settings asset needs of its version. The version asset implements it beside
// its asset base; the settings asset reaches it by a cross-cast from its parent, so that it
// depends on nothing else of that class. A settings asset whose parent does not implement it
// works without a version: it loads, changes and writes its settings, tells no version and
// converts no regions.
class SettingsVersion
{
public:
    virtual ~SettingsVersion();

    // The id of the version's settings set (its Settings row).
    virtual DbID getSettingsID() = 0;
    // The version as the settings notices carry it to requestors and the change hub.
    virtual AssetPtr<VersionAsset> versionAsset() = 0;
    // The version's image master asset; empty when it has none.
    virtual BaseAssetPtr masterAsset() = 0;
    // The image master's full-size dimensions (mip level 0); read once the master is valid.
    virtual QSize masterFullSize() = 0;
    // Marks the image master's sidecar out of date and the master dirty: its settings changed.
    virtual void markMasterDirty() = 0;
    // A change of the version's settings, on the GUI thread, once the settings asset applied it:
    // the version schedules the refresh of its pipeline for it.
    virtual void settingsChanged(Settings *change) = 0;
};
