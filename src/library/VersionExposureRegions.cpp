// The version's keyed children: the exposure table of each settings layer and the source and
// alpha images of each shape region.

#include "VersionAsset.h"

#include "ExposureLutAsset.h"
#include "RegionImageAssets.h"
#include "RegionImageShape.h"
#include "Settings.h"

#include <QDebug>

AssetPtr<ExposureLutAsset> VersionAsset::exposureLut(const SettingsLayer *layer, const CameraReader *reader, bool raw)
{
    // The exposure step asks on behalf of the pipe settings' reader, which a file without one
    // leaves null: the table form then leaves the layer alone.
    if (!layer || !layer->options()) {
        qDebug() << "VersionAsset::exposureLut - Layer cannot be NULL.";
        return AssetPtr<ExposureLutAsset>();
    }
    if (!reader) {
        qDebug() << "VersionAsset::exposureLut - CameraReader cannot be NULL.";
        return AssetPtr<ExposureLutAsset>();
    }
    AutoUser user;
    user.use(this);
    // A replaced table goes after the mutex, since its last reference reaches back into us.
    Dropped dropped;
    QMutexLocker<AssetMutex> locker(assetMutex());
    ChildAssetPtr<Asset> &slot = m_exposureLuts.try_emplace(layer->layerPos(), this).first->second;
    const auto *kept = dynamic_cast<ExposureLutAsset *>(slot.get());
    if (!kept || !kept->isIdentical(layer, reader, raw)) {
        if (slot)
            dropped.emplace_back(slot.get());
        slot = new ExposureLutAsset(layer, reader, raw, AssetPtr<VersionAsset>(this));
    }
    return AssetPtr<ExposureLutAsset>(BaseAssetPtr(slot.get()));
}

namespace {

// An image made while the picture's size was not known (a request before the master's row had
// it) covers the region's whole frame, and a shape far larger than the picture passes the
// images' bound with it and draws nothing: such an image is made again once the size is known.
bool madeForAnotherPicture(const ChildAssetPtr<Asset> &slot, QSize picture)
{
    const auto *image = dynamic_cast<const RegionImageAsset *>(slot.get());
    return image && picture.isValid() && !picture.isEmpty() && image->picture() != picture;
}

} // namespace

AssetPtr<CRegionSourceImgAsset> VersionAsset::regionSourceLocked(const RegionImageShape *region, const QString &key,
                                                                 QSize picture, Dropped &dropped)
{
    ChildAssetPtr<Asset> &slot = m_regionSources.try_emplace(key, this).first->second;
    if (madeForAnotherPicture(slot, picture)) {
        dropped.emplace_back(slot.get());
        slot = nullptr;
    }
    // Cut to the picture: a region's frame may pass it by far.
    if (!slot)
        slot = new CRegionSourceImgAsset(region, BaseAssetPtr(this), nullptr, picture);
    return AssetPtr<CRegionSourceImgAsset>(BaseAssetPtr(slot.get()));
}

AssetPtr<CRegionSourceImgAsset> VersionAsset::regionSourceImgAsset(const RegionImageShape *region)
{
    if (!region)
        return AssetPtr<CRegionSourceImgAsset>();
    const QString key = region->getCacheID().qstring();
    const QSize picture = masterFullSize();
    AutoUser user;
    user.use(this);
    // Replaced images go after the mutex, since their last reference reaches back into us.
    Dropped dropped;
    QMutexLocker<AssetMutex> locker(assetMutex());
    return regionSourceLocked(region, key, picture, dropped);
}

AssetPtr<CRegionAlphaImgAsset> VersionAsset::regionAlphaImgAsset(const RegionImageShape *region)
{
    if (!region)
        return AssetPtr<CRegionAlphaImgAsset>();
    const QString key = region->getCacheID().qstring();
    const QSize picture = masterFullSize();
    AutoUser user;
    user.use(this);
    Dropped dropped;
    QMutexLocker<AssetMutex> locker(assetMutex());
    ChildAssetPtr<Asset> &slot = m_regionAlphas.try_emplace(key, this).first->second;
    if (madeForAnotherPicture(slot, picture)) {
        dropped.emplace_back(slot.get());
        slot = nullptr;
    }
    if (!slot)
        slot = new CRegionAlphaImgAsset(region, regionSourceLocked(region, key, picture, dropped), BaseAssetPtr(this),
                                        nullptr, picture);
    return AssetPtr<CRegionAlphaImgAsset>(BaseAssetPtr(slot.get()));
}
