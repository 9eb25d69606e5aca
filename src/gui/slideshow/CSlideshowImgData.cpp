/*
 * Loads a version into a slot and keeps the controller registered for that version and its
 * settings. setVersion() waits for the assets, works out the turned rectangle, registers and only
 * then hands the version to the view image. swapAndSetVersion() moves a loaded slot over without
 * loading it again, so the wait falls on the version that takes its place in the other slot.
 */
#include "CSlideshowImgData.h"

#include "AssetRequestor.h"
#include "CSlideshowController.h"
#include "CameraReaderAsset.h"
#include "ImageMasterAsset.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TileStack.h"
#include "VersionAsset.h"
#include "ViewImage.h"

#include <utility>

namespace {

// Above the thumbnails', below the viewer's image: the slides come before background work.
constexpr int kSlidePriority = 170000;
constexpr double kSlideCost = 10000;

BaseAssetPtr settingsOf(const AssetPtr<VersionAsset> &version)
{
    return BaseAssetPtr(version->settingsAsset().get());
}

} // namespace

CSlideshowImgData::CSlideshowImgData(CSlideshowController *controller)
    : m_controller(controller), m_viewImage(new ViewImage)
{
    m_viewImage->setBasePriority(kSlidePriority);
    m_viewImage->setCost(kSlideCost);
    // The connection belongs to the view image and goes with it in a swap. That is right because
    // both slots report to the same controller.
    QObject::connect(m_viewImage, &ViewImage::betterFrameAvailable, controller, &CSlideshowController::updateView);
}

CSlideshowImgData::~CSlideshowImgData()
{
    stopListening();
    // The view image may outlive this call, so it is cut off from the controller before its
    // deletion is requested.
    QObject::disconnect(m_viewImage, nullptr, m_controller, nullptr);
    m_viewImage->delayedDelete();
}

void CSlideshowImgData::stopListening()
{
    if (m_version.isNull())
        return;
    m_controller->removeAsset(BaseAssetPtr(m_version.get()));
    if (const BaseAssetPtr settings = settingsOf(m_version); !settings.isNull())
        m_controller->removeAsset(settings);
}

void CSlideshowImgData::setVersion(const AssetPtr<VersionAsset> &version)
{
    stopListening();
    m_version = version;
    if (version.isNull())
        return;
    // removeAsset of an asset the controller does not hold does nothing, so a version shown in
    // both slots is registered once.
    m_controller->removeAsset(BaseAssetPtr(version.get()));
    const BaseAssetPtr settings = settingsOf(version);
    if (!settings.isNull())
        m_controller->removeAsset(settings);

    {
        AutoUser user;
        // The order follows the chain: the master is taken from the loaded version, and the camera
        // reader from the loaded master.
        GuiRequestor::block(BaseAssetPtr(version.get()), user, nullptr);
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        if (!master.isNull()) {
            GuiRequestor::block(BaseAssetPtr(master.get()), user, nullptr);
            if (const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset(); !reader.isNull())
                GuiRequestor::block(BaseAssetPtr(reader.get()), user, nullptr);
        }
        if (!settings.isNull())
            GuiRequestor::block(settings, user, nullptr);
    }

    m_rect = QRect(QPoint(0, 0), m_controller->imageSize(version));
    m_orientation = 0;
    const AssetPtr<SettingsAsset> settingsAsset = version->settingsAsset();
    if (!settingsAsset.isNull() && settingsAsset->settings())
        if (const SettingsLayer *main = settingsAsset->settings()->layerByID(0); main && main->options()) {
            bool found = false;
            const int turns = main->options()->getInt(QStringLiteral("autorotate"), 0, found);
            // Without a stored value the image counts as unturned.
            m_orientation = found ? turns : 0;
        }
    // Counted in either direction: three turns back are one turn on.
    const int quarter = ((m_orientation % 4) + 4) % 4;
    if (quarter == 1 || quarter == 3)
        m_rect.setSize(m_rect.size().transposed());

    m_controller->addAsset(BaseAssetPtr(version.get()), 0);
    if (!settings.isNull())
        m_controller->addAsset(settings, 0);
    // The last slide's preview, shown in place of a refused raw, must not stand in for this one.
    m_viewImage->setAltImage(AssetPtr<TileStack>());
    m_viewImage->setVersion(version);
    m_viewImage->setOrientation(m_orientation);
}

// The version must not be a reference to the other slot's own version, which is emptied before the
// argument is read.
void CSlideshowImgData::swapAndSetVersion(CSlideshowImgData &other, const AssetPtr<VersionAsset> &version)
{
    stopListening();
    m_version = other.m_version;
    m_rect = other.m_rect;
    m_orientation = other.m_orientation;
    // The view images are exchanged, not copied, so each slot still owns exactly one.
    std::swap(m_viewImage, other.m_viewImage);
    // Its registration now serves this slot.
    other.m_version = AssetPtr<VersionAsset>();
    other.setVersion(version);
}
