// The version's settings snapshots for the pipeline, and the crop rules that follow a rotation.

#include "VersionAsset.h"

#include "CameraReaderAsset.h"
#include "MAssert.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "ImagePipeline.h"
#include "PipeFilter.h"
#include "Pipes.h"
#include "RotatedCropFit.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TMMangler.h"
#include "TMWaitList.h"
#include "TileStack.h"

#include <QDebug>
#include <QPointF>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

// Rotation about the origin by the angle (radians), then the shift that brings the rotated
// rectangle's bounding box to non-negative coordinates.
QTransform frameOf(const QSizeF &size, double angle)
{
    // Qt maps points as row vectors, so with y pointing down a positive angle turns the picture
    // clockwise.
    QTransform rotation(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
    const QRectF bounds = rotation.map(QPolygonF(QRectF(QPointF(0, 0), size))).boundingRect();
    // The left factor applies first: rotate, then shift. A 100 x 50 rectangle turned by 90 degrees
    // spans -50 to 0 in x, so it moves right by 50 and fills 50 x 100 from the origin.
    return rotation * QTransform::fromTranslate(std::max(0.0, -bounds.left()), std::max(0.0, -bounds.top()));
}

bool positive(double value)
{
    // NaN fails the comparison anyway; isfinite is what refuses infinity.
    return std::isfinite(value) && value > 0.0;
}

} // namespace

// --- snapshots --------------------------------------------------------------------------------

ProcessingSettings *VersionAsset::processingSettingsAcquire()
{
    // No use of the version here: a stack being built under the version's mutex acquires, and a
    // use must not be added under that mutex. The callers hold the version.
    AutoUser user;
    const AssetPtr<SettingsAsset> settings = settingsChild();
    // The GUI thread blocks until the settings are there. Other threads must not block: they throw
    // a wait status, with the list still locked, and are run again later.
    if (TMMangler::instance().isGui()) {
        AutoUser waiter;
        settings->waitBlock(waiter);
    } else {
        user.use(BaseAssetPtr(settings.get()));
        TMWaitList *list = settings->waitRedispatch();
        if (!settings->valid())
            throw TMReturnStatus(TmTask::Wait, list);
        list->lock()->unlock();
    }
    ProcessingSettings *snapshot = nullptr;
    bool built = false;
    {
        // One snapshot is shared by its users and built when there is none. The use is added under
        // the same mutex that release takes, so the snapshot cannot be deleted between being found
        // and being counted.
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        if (!m_processingSettings) {
            {
                // Writers of the settings asset change them under its data lock, which therefore
                // comes after this version's settings mutex.
                QMutexLocker<AssetMutex> settingsLock(settings->assetMutex());
                m_processingSettings = new ProcessingSettings(settings->settings());
            }
            built = true;
            // Tables made from the old curves are marked for rebuilding before the flag is
            // cleared; the other way round the change would be lost.
            if (m_curvesChanged) {
                std::unique_lock<std::shared_mutex> lutLock(m_lutLock);
                for (auto &entry : m_lutsDirty)
                    entry.second = true;
            }
            m_curvesChanged = false;
        }
        M_ASSERT(m_processingSettings != nullptr, "NULL processing settings... not an option");
        m_processingSettings->addUse();
        snapshot = m_processingSettings;
    }
    // Every new snapshot may change what the histogram saw.
    const auto &invalidate = VersionChildMakers::installed().invalidateHistogram;
    // The settings mutex is free again by now, so this method does not hold it together with the
    // slot mutex.
    if (built && invalidate) {
        std::lock_guard<std::recursive_mutex> slotLock(m_slotMutex);
        if (m_histogram)
            invalidate(m_histogram.get());
    }
    return snapshot;
}

// Each acquire needs exactly one release, and the pointer must not be used after it. The current
// snapshot stays even with no uses, ready for the next acquire; one that has been replaced is
// deleted with its last use.
void VersionAsset::processingSettingsRelease(ProcessingSettings *settings)
{
    if (!settings)
        return;
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    if (settings->releaseUse() == 0 && settings != m_processingSettings)
        delete settings;
}

bool VersionAsset::curvesChanged()
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    // The flag is cleared when the next snapshot is built, so the answer may be out of date as
    // soon as the lock is gone.
    return m_curvesChanged;
}

// --- the crop rules ---------------------------------------------------------------------------

void VersionAsset::doDependencies(OptionList *changes)
{
    // Just a new rotation angle moves the crop. The crop values that follow from it are added to
    // the same change list, so they are stored together with the angle.
    if (!changes || !changes->contains(optionid::rotateangle, 0))
        return;
    ProcessingSettings *snapshot = processingSettingsAcquire();
    // Gives the snapshot back on each way out, the early returns included.
    struct Release {
        VersionAsset *version;
        ProcessingSettings *snapshot;
        ~Release() { version->processingSettingsRelease(snapshot); }
    } release{this, snapshot};
    const SettingsLayer *main = snapshot->mainLayer();
    if (!main || !main->options()) {
        qDebug() << "VersionAsset::doDependencies: no main layer";
        return;
    }
    const OptionList &current = *main->options();
    bool found = false;
    // a1 is the new angle and a0 the one in force, both turned from degrees into radians.
    const double a1 = changes->getDouble(optionid::rotateangle, 0, found) * M_PI / 180.0;
    const double a0 = current.getDouble(optionid::rotateangle, 0, found) * M_PI / 180.0;
    const bool free = current.getInt(optionid::cropstyle, 0, found) == 0;
    double w = current.getDouble(optionid::cropwidth, 0, found);
    double h = current.getDouble(optionid::cropheight, 0, found);
    double s = current.getDouble(optionid::cropdpi, 0, found);
    const double ss = current.getDouble(optionid::cropstickydpi, 0, found);
    QPointF c(current.getDouble(optionid::cropstickyx, 0, found), current.getDouble(optionid::cropstickyy, 0, found));

    const AssetPtr<TileStack> uncropped = tileStack(0, false);
    const int distortion = mainStep("SpatialDistortion");
    // The picture is measured as it enters the distortion step, so that step needs one before it;
    // otherwise the size stays empty and is refused below.
    const QSize S = (uncropped.isNull() || distortion < 1) ? QSize() : uncropped->size(distortion - 1);
    // Every division below needs a finite angle, a real crop and an image.
    if (!std::isfinite(a0) || !std::isfinite(a1) || !positive(w) || !positive(h) || S.isEmpty()) {
        qDebug() << "VersionAsset::doDependencies: no crop follows the rotation" << a1 << w << h << S;
        return;
    }
    const QRectF R(QPointF(0, 0), QSizeF(S));

    // A negative scale means that none has been set yet. On an upright picture the crop is then
    // turned upright too, and the swapped sides are stored.
    if (s < 0 && S.width() < S.height()) {
        std::swap(w, h);
        changes->setDouble(optionid::cropwidth, 0, w, false);
        changes->setDouble(optionid::cropheight, 0, h, false);
    }
    const double k = w / h;
    // For a fixed style the sticky value is a width, the one the crop had before a rotation shrank
    // it. With w 800, h 600 and a sticky 1000 the crop starts again from 1000 x 750.
    if (!free && ss > w) {
        w = ss;
        h = w / k;
    }
    const QTransform F1 = frameOf(R.size(), a1);
    // The corners must stay in order around the rectangle, since the crossing search takes them as
    // the outline of the turned picture.
    const std::array<QPointF, 4> P = {F1.map(R.topLeft()), F1.map(R.topRight()), F1.map(R.bottomRight()),
                                      F1.map(R.bottomLeft())};
    const QSizeF B = QPolygonF(QList<QPointF>(P.begin(), P.end())).boundingRect().size();

    // A negative x means that no centre is kept yet. The present crop's centre is taken back
    // through the old angle into the unturned picture and stored, so that later rotations start
    // from the same point and the crop does not drift.
    if (c.x() < 0) {
        const QPoint centre = cropRect().center();
        c = frameOf(R.size(), a0).inverted().map(QPointF(centre));
        changes->setDouble(optionid::cropstickyx, 0, c.x(), false);
        changes->setDouble(optionid::cropstickyy, 0, c.y(), false);
    }
    // Written as a negation so that a NaN centre, which fails every comparison, also falls back to
    // the middle.
    if (!(c.x() >= R.left() && c.x() <= R.right() && c.y() >= R.top() && c.y() <= R.bottom()))
        c = R.center();
    const QPointF c1 = F1.map(c);

    const double d = cropfit::nearestCrossing(c1, h / w, P);
    // f is the scale at which half the crop's diagonal just reaches the crossing. For 800 x 600
    // that half is 500, so a crossing at 400 gives 0.8.
    const double f = d / (std::sqrt(w * w + h * h) / 2.0);
    if (free) {
        if (s < 0)
            s = f;
        // Here the sticky value is a scale. A crop that was shrunk tries its old scale again: with
        // s 0.6, sticky 1.0 and f 0.8 it grows to 0.8, and the sticky 1.0 stays for the next
        // rotation.
        if (ss > s)
            s = ss;
        if (s > f) {
            if (s > ss)
                changes->setDouble(optionid::cropstickydpi, 0, s, false);
            s = f;
        }
        changes->setDouble(optionid::cropdpi, 0, s, false);
        // The longer side decides, as a share of the turned picture's bounding box.
        changes->setDouble(optionid::croppercent, 0, w > h ? w * s / B.width() : h * s / B.height(), false);
    } else {
        if (s > f) {
            if (w > ss)
                changes->setDouble(optionid::cropstickydpi, 0, w, false);
            s = f;
        }
        // A fixed style keeps its scale in the width and height, so the stored scale goes back to
        // 1. A 1000 x 750 crop at scale 1 with f 0.8 is stored as 800 x 600.
        changes->setDouble(optionid::cropdpi, 0, 1.0, false);
        changes->setDouble(optionid::croppercent, 0, 1.0, false);
        changes->setDouble(optionid::cropwidth, 0, w * s, false);
        changes->setDouble(optionid::cropheight, 0, h * s, false);
    }
    // The corner is stored as a fraction of the bounding box: a centre at 500, a width of 800 and
    // a box of 2000 give 100 / 2000 = 0.05.
    changes->setDouble(optionid::cropleft, 0, (c1.x() - w * s / 2.0) / B.width(), false);
    changes->setDouble(optionid::croptop, 0, (c1.y() - h * s / 2.0) / B.height(), false);
    changes->setBool(optionid::cropon, 0, true, false);
}

QRect VersionAsset::cropRect()
{
    const int step = mainStep("Crop");
    const AssetPtr<TileStack> stack = tileStack(0);
    if (stack.isNull() || step < 1)
        return QRect();
    const QSize size = stack->size(step);
    // Undoing the transform before the crop and applying the one after it leaves the crop's own
    // step. It shifts the picture by minus the crop's corner, hence the changed signs: a dx of
    // -120 is a left edge at 120.
    const QTransform M = stack->transform(step - 1).inverted() * stack->transform(step);
    return QRect(int(-M.dx()), int(-M.dy()), size.width(), size.height());
}

// Changes nothing in the settings it is given. When they hold a crop option, it blocks until the
// master, its camera reader and the version's own settings have finished, so it must not be called
// with a lock that those need.
void VersionAsset::validateOptions(Settings *settings)
{
    const SettingsLayer *main = settings ? settings->layerByID(0) : nullptr;
    if (!main || !main->options())
        return;
    const OptionList &options = *main->options();
    bool crop = false;
    // One of these options is enough, whatever its value.
    for (const int id : {optionid::cropheight, optionid::cropwidth, optionid::cropleft, optionid::croptop,
                         optionid::cropstyle, optionid::cropdpi})
        crop = crop || options.contains(id, 0);
    if (!crop)
        return;
    AutoUser user;
    user.use(this);
    const AssetPtr<ImageMasterAsset> master = imageMaster();
    if (!master.isNull()) {
        // The master comes first because the reader is asked of it.
        AutoUser masterWait;
        master->waitBlock(masterWait);
        const BaseAssetPtr reader(master->cameraReaderAsset().get());
        AutoUser readerWait;
        reader->waitBlock(readerWait);
    }
    const AssetPtr<SettingsAsset> live = settingsAsset();
    AutoUser settingsWait;
    live->waitBlock(settingsWait);
    M_ASSERT(live->settings()->layerByID(0) != nullptr, "sa->settings().layerByID(0) != NULL");
    M_ASSERT(live->settings()->layerByID(0)->options() != nullptr,
             "sa->settings().layerByID(0)->options() != NULL");
}
