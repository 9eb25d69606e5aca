/*
 * Runs a chain of asset requests, one mip level at a time, that gathers its results in one record.
 * request starts a level, its completion reaches levelDone, and levelDone either requests the next
 * lower level or writes the record and applies it. Success, failure and cancelling all end in
 * finish, which acts only once. Connect to finished before calling start, since start can end the
 * run at once.
 */
#include "QuietrixProfileGeneration.h"

#include "AutoNoiseProfileAsset.h"
#include "Commander.h"
#include "ImageMasterAsset.h"
#include "MError.h"
#include "SettingsReceiver.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QProgressDialog>

namespace {

// What the user waits for: above the panels' own work, below a blocking wait of the GUI thread.
constexpr int kBasePriority = 1000000;

} // namespace

QuietrixProfileGeneration::QuietrixProfileGeneration(const AssetPtr<VersionAsset> &version, const QString &path,
                                                     bool chart, QWidget *dialogParent, QObject *parent)
    : QObject(parent), m_version(version), m_path(path), m_chart(chart)
{
    setBasePriority(kBasePriority);
    m_record.name = path;
    m_progress = new QProgressDialog(dialogParent);
    m_progress->setWindowTitle(tr("Generate Quietrix Profile"));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setRange(0, kLevels);
    m_progress->setMinimumDuration(0);
    // The final setValue reaches the maximum, which would otherwise reset and hide the dialog
    // while the container is still to be written.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, &QuietrixProfileGeneration::cancel);
}

QuietrixProfileGeneration::~QuietrixProfileGeneration()
{
    if (!m_asset.isNull())
        removeAsset(m_asset);
    // The dialog's parent may have deleted it already; the QPointer is then null and the delete
    // does nothing.
    delete m_progress.data();
}

void QuietrixProfileGeneration::start()
{
    if (!m_version.isNull())
        m_master = m_version->imageMaster();
    if (m_master.isNull()) {
        finish(false);
        return;
    }
    m_progress->show();
    request(kLevels - 1);
}

void QuietrixProfileGeneration::request(int level)
{
    m_level = level;
    // With five levels, level 4 is step 1 with the bar at 0 and level 0 is step 5 with the bar at
    // 4, so the bar counts finished levels.
    const int step = kLevels - level;
    m_progress->setLabelText(tr("Building the noise profile: level %1 of %2").arg(step).arg(kLevels));
    m_progress->setValue(step - 1);
    m_asset = m_master->autoNoiseProfileAsset(level);
    const AssetPtr<AutoNoiseProfileAsset> profile(m_asset);
    if (profile.isNull()) {
        finish(false);
        return;
    }
    profile->setIsChart(m_chart);
    profile->setName(MString(m_path));
    addAsset(m_asset, 0);
    // The call is queued so that request returns first; otherwise levels that are already built
    // would nest request and levelDone inside each other.
    if (profile->valid()) {
        // Built before with the same flag and name: no completion notice will come.
        QMetaObject::invokeMethod(this, [this] { levelDone(0); }, Qt::QueuedConnection);
        return;
    }
    startAsset(m_asset);
}

void QuietrixProfileGeneration::assetComplete(const BaseAssetPtr &asset, int error)
{
    // A notice that arrives after the end, or for an asset other than the awaited one, must not
    // advance the chain.
    if (m_ended || asset.asset() != m_asset.asset())
        return;
    levelDone(error);
}

void QuietrixProfileGeneration::levelDone(int error)
{
    if (m_ended || m_asset.isNull())
        return;
    const AssetPtr<AutoNoiseProfileAsset> profile(m_asset);
    m_record.levels[m_level].clear();
    const bool built = error == 0 && profile->getProfile(m_record);
    removeAsset(m_asset);
    m_asset = BaseAssetPtr();
    if (!built) {
        qDebug("QuietrixProfileGeneration - level %d of the noise profile could not be built", m_level);
        finish(false);
        return;
    }
    if (m_level > 0) {
        request(m_level - 1);
        return;
    }
    m_progress->setValue(kLevels);
    try {
        writeNoiseProfileContainer(m_path, m_record);
    } catch (const MError &error) {
        qDebug().noquote() << "QuietrixProfileGeneration - the noise profile was not written:" << error.message();
        finish(false);
        return;
    }
    const bool applied = SettingsReceiver::applyQuietrixProfile(m_version, m_path);
    // Every panel, the profile display included, shows the version's new state.
    Commander::the()->setHotness(m_version);
    finish(applied);
}

void QuietrixProfileGeneration::cancel()
{
    if (m_ended)
        return;
    finish(false);
}

void QuietrixProfileGeneration::finish(bool written)
{
    if (m_ended)
        return;
    // Set before the signal goes out, so a receiver that calls cancel from its slot changes
    // nothing.
    m_ended = true;
    m_level = -1;
    if (!m_asset.isNull()) {
        removeAsset(m_asset);
        m_asset = BaseAssetPtr();
    }
    if (m_progress)
        m_progress->hide();
    emit finished(written);
    // Deletion is deferred because start, request or levelDone may still be on the stack below
    // this call.
    deleteLater();
}
