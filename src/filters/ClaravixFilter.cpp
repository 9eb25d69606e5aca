/*
 * Corrects tiles with an image library, using statistics measured beforehand and shared by all
 * tiles. The replaceable statistics source is the state that calls have in common: prerequisites()
 * asks it which asset to list, and runLayer() asks it again for the asset to use. runLayer() then
 * waits for the asset, picks a source and a destination image, copies the padded source into
 * planes, builds a blob from them, runs the library's pass and copies the planes back. Failures
 * leave as MError, and local owners free the planes and the blob on the way out.
 */
#include "ClaravixFilter.h"

#include "ClaravixAsset.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Pipes.h"
#include "Settings.h"
#include "StackTile.h"
#include "StepAssetWait.h"
#include "VersionAsset.h"

#include <QDebug>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

// The constructor of this static object does the registration, so the maker is known once the
// file's statics are initialised. The maker ignores its bool argument.
const struct ClaravixRegistration {
    ClaravixRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Claravix"), [](bool) -> PipeFilter * { return new ClaravixFilter; });
    }
} s_claravixRegistration;

// Group of the two options this filter reads itself; the other correction values come from the
// asset's variables.
constexpr int kClaravixGroup = 0;

std::mutex g_claravixSourceMutex;
// Built on first use, so it does not depend on the order in which statics of different files are
// initialised. It hands out a reference, so callers hold g_claravixSourceMutex while they copy or
// assign the function.
ClaravixFilter::StatisticsSource &claravixStatisticsSource()
{
    static ClaravixFilter::StatisticsSource source = ClaravixFilter::versionStatisticsSource();
    return source;
}

// Copies the function under the lock and calls it after the lock is released, so a slow source
// does not block others, and one that calls setStatisticsSource() does not deadlock. An empty
// function gives a null asset.
BaseAssetPtr claravixStatisticsOf(const PipeSettings &pipe)
{
    ClaravixFilter::StatisticsSource source;
    {
        std::lock_guard<std::mutex> lock(g_claravixSourceMutex);
        source = claravixStatisticsSource();
    }
    return source ? source(pipe) : BaseAssetPtr();
}

// The planes of one call, freed however the call ends.
struct OwnedTransfer {
    // Value-initialised, so the destructor passes defined members to freePlanes even when the copy
    // stops early.
    ClaravixImageTransfer transfer{};
    ~OwnedTransfer() { ClaravixImageCopy::freePlanes(&transfer); }
};

// unique_ptr skips its deleter for a null pointer, so a failed allocation does not reach
// FreeImageBlob.
struct BlobRelease {
    void operator()(CLARAVIXIMAGEBLOB *blob) const { FreeImageBlob(blob); }
};

} // namespace

// The next lookup sees the new source, while a call that has already copied the old one finishes
// with it. After an empty source is set, runLayer() throws eMissingStatistics.
void ClaravixFilter::setStatisticsSource(StatisticsSource source)
{
    std::lock_guard<std::mutex> lock(g_claravixSourceMutex);
    claravixStatisticsSource() = std::move(source);
}

ClaravixFilter::StatisticsSource ClaravixFilter::versionStatisticsSource()
{
    return [](const PipeSettings &pipe) {
        auto *version = dynamic_cast<VersionAsset *>(pipe.version().asset());
        return version ? version->claravix(pipe.crop()) : BaseAssetPtr();
    };
}

// For a tile at 512, 256 with pad 16 the origin is 496, 240, the first pixel of the padding; at
// the image's left edge it is negative. With statistics at mip 3 and the pipe at mip 1, mapScale
// is 2^2 = 4, so column 400 falls on statistics column 100, and resolution is 0.5.
ClaravixFilter::Placement ClaravixFilter::placement(int tileX, int tileY, int pad, int statisticsMip, int pipeMip)
{
    Placement placement;
    placement.originX = tileX - pad;
    placement.originY = tileY - pad;
    // Pixels of this level divided by the scale are pixels of the statistics image.
    placement.mapScale = float(std::ldexp(1.0, statisticsMip - pipeMip));
    placement.resolution = float(std::ldexp(1.0, -pipeMip));
    return placement;
}

QString ClaravixFilter::name() const
{
    return QStringLiteral("Claravix");
}

bool ClaravixFilter::isSlow(const ProcessingSettings &, const PipeSettings &) const
{
    return true;
}

// runLayer() reads the main-layer copy for layers with a non-zero ID and throws eNullImage when it
// is absent.
bool ClaravixFilter::needsMainLayerCopy() const
{
    return true;
}

QList<BaseAssetPtr> ClaravixFilter::prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                                  StackTile &tile) const
{
    QList<BaseAssetPtr> assets = LayerFilter::prerequisites(settings, pipe, tile);
    // A missing asset is left out of the list here without an error; runLayer() is the one that
    // reports it.
    const BaseAssetPtr statistics = claravixStatisticsOf(pipe);
    if (!statistics.isNull())
        assets.append(statistics);
    return assets;
}

bool ClaravixFilter::needsToRunLayer(const ProcessingSettings &, const PipeSettings &, SettingsLayer *layer) const
{
    if (!layer)
        THROW_MERROR(QStringLiteral("Current settings layer is NULL"), MError::eNullLayer);
    const OptionList *options = layer->options();
    if (!options)
        THROW_MERROR(QStringLiteral("Current option list is NULL"), MError::eNullOptionList);
    bool found = false;
    return options->contains(optionid::cvxenabled, kClaravixGroup) && options->getBool(optionid::cvxenabled, kClaravixGroup, found);
}

void ClaravixFilter::runLayer(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile,
                              SettingsLayer *layer) const
{
    if (!layer)
        THROW_MERROR(QStringLiteral("Settings layer is NULL"), MError::eNullLayer);
    const OptionList *options = layer->options();
    if (!options)
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);

    const AssetPtr<ClaravixAsset> asset(claravixStatisticsOf(pipe));
    if (asset.isNull())
        THROW_MERROR(QStringLiteral("Claravix is missing image statistics"), MError::eMissingStatistics);
    // Lives to the end of the function, so uses recorded in it span the library's pass.
    AutoUser user;
    // Throws the wait while the statistics are being gathered, so no tile sees a partial block.
    if (!stepwait::awaitAsset(BaseAssetPtr(asset.get()), user) || !asset->valid())
        THROW_MERROR(QStringLiteral("Claravix failed to collect image statistics"), MError::eMissingStatistics);
    // Kept in a local because the pass gets only the raw pointer. The early return below comes
    // before the tile's blending flag or images are touched.
    const ClaravixData::Statistics statistics = asset->statistics();
    if (!statistics)
        return;
    const int statisticsMip = asset->mip();
    const ClaravixVariables variables = asset->claravixVariables();

    // The progress callback gets this object's address, so it must outlive the pass. The rectangle
    // is the active area without padding.
    CvxCallerData_tag data;
    data.rect = QRect(QPoint(tile.x(), tile.y()), tile.activeSize());
    MImage *source = tile.image();
    MImage *destination = source;
    if (layer->layerID() != 0) {
        tile.setAlphaBlending(true);
        source = tile.hasMainLayerImage() ? tile.mainLayerImage() : nullptr;
        destination = tile.tempImage();
    }
    if (!source || !destination)
        THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
    requirePlanarRgb16(source);
    requirePlanarRgb16(destination);
    const int pad = pipe.tilePad();
    const QSize active = tile.activeSize();
    // Padding is needed on both sides: an active area of 256 x 256 with pad 16 takes at least 288
    // x 288 samples.
    if (source->paddedWidth() < active.width() + 2 * pad || source->paddedHeight() < active.height() + 2 * pad)
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);

    // Declared before the blob, so it is destroyed after it: the blob made from these planes goes
    // first, also when an exception is thrown.
    OwnedTransfer planes;
    if (copyToCvxImage(&planes.transfer, source, active, pad) != 0)
        THROW_MERROR(QStringLiteral("Failed to create image for Claravix"), MError::eNullImage);
    const std::unique_ptr<CLARAVIXIMAGEBLOB, BlobRelease> blob(AllocImageBlob(&planes.transfer));
    if (!blob)
        THROW_MERROR(QStringLiteral("Failed to create image blob for Claravix"), MError::eNullImage);

    const Placement where = placement(tile.x(), tile.y(), pad, statisticsMip, pipe.mip());
    bool found = false;
    const int tintMode = ClaravixAsset::mapTintOption(options->getInt(optionid::cvxtintmeta, kClaravixGroup, found));
    // Modes 0 and 2 turn the correction on; mode 1, for instance, is passed on with the flag
    // false.
    const bool tintCorrection = tintMode == 0 || tintMode == 2;
    int strength = 0; // the library's answer, not used here
    int result = -1;
    try {
        // The block is only read by a pass; several tiles share it.
        result = ApplyImageBlobParam(&planes.transfer, blob.get(), statistics.get(), where.originX, where.originY,
                                     where.mapScale, where.resolution, tintCorrection, tintMode, variables.tintScale,
                                     variables.vibrancy, variables.vibrancyLevel, variables.autoStrength,
                                     variables.autoStrengthTarget, variables.autoStrengthCeiling, &strength,
                                     variables.contrast, variables.contrastDegree, variables.contrastMode,
                                     variables.blackEnhancement, variables.skinToneBias, variables.skinToneBiasScale,
                                     variables.sharpen, variables.sharpenScale, variables.skinTone, 0,
                                     variables.skinToneScale, variables.dcf, variables.dcfMode, variables.diffusion,
                                     &ClaravixImageCopy::claravixProgress, &data);
    } catch (...) {
        qDebug("ClaravixFilter::runLayer ApplyImageBlobParam error");
        result = -1;
    }
    // The pass works on the copied planes, so throwing before the copy back leaves the
    // destination's pixels as they were.
    if (result != 0)
        THROW_MERROR(QStringLiteral("Failed to apply Claravix"), MError::eExternal);
    if (copyFromCvxImage(&planes.transfer, destination) != 0)
        THROW_MERROR(QStringLiteral("Failed to copy Claravix image to tile"), MError::eNullImage);
}
