/*
 * Checks the tile's layout and the settings, then runs a two-profile ICC transform from Lab to the
 * working space over the image in place. For raw files with an ERIMM input profile the dark tones
 * are treated first, while the data is still Lab. A bad tile, missing settings or a missing
 * transform throws before the transform touches the pixels.
 */
#include "CMLabToRgbFilter.h"

#include "CMRgbToLabFilter.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTransform.h"
#include "LabFilterSupport.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "Zezurude.h"

#include <QCoreApplication>

namespace {

// The dark-tone desaturation of ERIMM sources: below L 0.3, fading out over 1.55 L.
constexpr double kDarkThreshold = 0.3;
constexpr double kDarkRamp = 1.55;

// The null test must stay first, since the rest dereferences the image. Visible and padded sizes
// must both equal the pipe's, so a smaller image is refused.
bool isPipelineTile(const MImage *image, const PipeSettings &pipe)
{
    return image && !image->isNull() && image->numChannels() == 3 && image->bytesPerChannel() == 2
           && image->planer() && image->width() == pipe.tileSize().width()
           && image->height() == pipe.tileSize().height() && image->paddedWidth() == pipe.paddedWidth()
           && image->paddedHeight() == pipe.paddedHeight();
}

} // namespace

QString CMLabToRgbFilter::name() const
{
    return QStringLiteral("LabToRgb");
}

bool CMLabToRgbFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &) const
{
    // CMRgbToLabFilter asks the same question, so for given settings both directions want to run
    // or neither does.
    return labfilters::colourManaged(settings);
}

bool CMLabToRgbFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

void CMLabToRgbFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    MImage *image = tile.image();
    if (!isPipelineTile(image, pipe))
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
    SettingsLayer *main = settings.mainLayer();
    if (!main)
        THROW_MERROR(QStringLiteral("Current settings layer is NULL"), MError::eNullLayer);
    const OptionList *options = main->options();
    if (!options)
        THROW_MERROR(QStringLiteral("Current option list is NULL"), MError::eNullOptionList);

    // Looked up only to decide on the dark-tone step: without a profile that step is skipped and
    // the conversion goes on.
    const QSharedPointer<ICCProfile> input = CMRgbToLabFilter::getInputProfile(settings, pipe);
    if (input && pipe.fileType() == PipeSettings::RawFile && input->isErimm())
        Zezurude::desaturateBlackLab16(image, kDarkThreshold, kDarkRamp);

    bool found = false;
    const MString workingSpace = ICCManager::workingSpace(options->getInt(optionid::workingspace, 0, found));
    // Source first, destination second: doRgbToLab puts zovid.icm last, and here the chain runs
    // the other way.
    const MString names[2] = {MString("zovid.icm"), workingSpace};
    const QSharedPointer<ICCTransform> transform =
        ICCManager::instance()->getTransform(2, names, true, iccflags::kPipeline, nullptr);
    if (!transform)
        THROW_MERROR(QCoreApplication::translate("CMLabToRgbFilter", "Transform fails for working profile %1")
                         .arg(workingSpace.qstring()),
                     MError::eIccTransform);
    // The call takes a cancel flag; nothing here sets this one.
    volatile bool cancel = false;
    transform->ApplyFast(image, cancel, 0, 0, true, 0);
    transform->releaseTransform();
}
