#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QToolBar>

class ImageMasterAsset;
class SettingsAsset;
class VersionAsset;

// The base of the tool bars whose controls show the hot version (the version the user works
// on). It follows the command stack's hot version, keeps the asset system interested in that
// version, its settings and its master while it is hot, and hands the subclass the version's
// whole settings (settingsChanged, before flag false) and its master (assetChanged) once at each
// change of the hot version; afterwards the asset system calls the same two callbacks whenever
// they change. The requestor part is the class's own business, so it is inherited privately;
// subclasses override its two callbacks. GUI thread only: following a new version waits on the
// GUI thread until the version and its settings are loaded.
class HotnessToolBar : public QToolBar, protected AssetRequestor
{
    Q_OBJECT

public:
    // Withdraws the interest in the followed version, its settings and its master.
    ~HotnessToolBar() override;

    AssetPtr<VersionAsset> hot() const { return m_hot; }

public slots:
    // Follows the new hot version, which may be null.
    virtual void hotnessChanged(AssetPtr<VersionAsset> version);

protected:
    explicit HotnessToolBar(QWidget *parent);

private:
    // Withdraws the interest registered for the followed version.
    void letGo();

    AssetPtr<VersionAsset> m_hot;
    // What the interest was registered in, so that exactly that is withdrawn even when the
    // version's settings or master asset changed meanwhile.
    AssetPtr<SettingsAsset> m_hotSettings;
    AssetPtr<ImageMasterAsset> m_hotMaster;
};
