#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "NoiseProfileContainer.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

class ImageMasterAsset;
class QWidget;
class VersionAsset;

// Builds a noise profile container from the hot image and makes it the version's profile. The
// master's automatic noise profile assets of mip levels 4 down to 0 are requested one after the
// other, each from the completion notice of the one before, so the GUI thread never waits for
// them; a progress dialog names the level and offers Cancel. When all five are built the
// container is written under the path and one settings change sets the profile option, then the
// version is made hot again so every panel shows it. Cancel, a level that cannot be built or a
// write that fails ends it with nothing written and nothing pushed.
//
// Made by the noise form's receiver as its child; it deletes itself when it ends. GUI thread.
class QuietrixProfileGeneration : public QObject, public AssetRequestor
{
    Q_OBJECT

public:
    static constexpr int kLevels = NoiseProfileContainer::LevelCount;

    QuietrixProfileGeneration(const AssetPtr<VersionAsset> &version, const QString &path, bool chart,
                              QWidget *dialogParent, QObject *parent);
    ~QuietrixProfileGeneration() override;

    // Requests the first level and shows the progress.
    void start();
    // The mip level being built; -1 once it has ended.
    int level() const { return m_level; }
    QProgressDialog *progress() const { return m_progress; }

    void assetComplete(const BaseAssetPtr &asset, int error) override;

public slots:
    // Withdraws the level's request; nothing is written.
    void cancel();

signals:
    // Emitted once, as it ends; written tells whether the profile was written and applied.
    void finished(bool written);

private:
    void request(int level);
    void levelDone(int error);
    void finish(bool written);

    AssetPtr<VersionAsset> m_version;
    AssetPtr<ImageMasterAsset> m_master;
    QString m_path;
    bool m_chart;
    NoiseProfileContainer m_record;
    BaseAssetPtr m_asset;
    int m_level = -1;
    QPointer<QProgressDialog> m_progress;
    bool m_ended = false;
};
