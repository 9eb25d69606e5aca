/*
 * Converts a tile from linear RGB to Lab ahead of the steps that need it and back afterwards, or
 * leaves it alone when none of them runs. The decision has one home, RgbToLabFilter::needsToRun:
 * the closing filter finds its partner and asks it, so both get the same answer. It is taken first
 * from step positions alone, then again inside run from what the tile's stack really runs. Both
 * conversions work on the tile's own image, once its layout has been checked.
 */
#include "LabSteps.h"

#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTransform.h"
#include "ImagePipeline.h"
#include "LabFilterSupport.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "TileStack.h"
#include "TonnixParam.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

const struct LabStepsRegistration {
    LabStepsRegistration()
    {
        // Both makers pass no pipeline, so filters made here look for each other in
        // Pipe::instance().
        PipeFilterMakers::registerMaker(QStringLiteral("RgbToLab"), [](bool) -> PipeFilter * { return new RgbToLabFilter; });
        PipeFilterMakers::registerMaker(QStringLiteral("LabToRgb"), [](bool) -> PipeFilter * { return new LabToRgbFilter; });
    }
} s_labStepsRegistration;

// A missing image is refused like one whose size, padding or sample layout differs from the tile's
// pipe settings.
void requireLabTile(const StackTile &tile)
{
    const MImage *image = tile.image();
    const PipeSettings &pipe = tile.pipeSettings();
    const QSize size = pipe.tileSize();
    if (!image || !image->isFormat(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()))
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
}

} // namespace

QString RgbToLabFilter::name() const
{
    return QStringLiteral("RgbToLab");
}

const ImagePipeline &RgbToLabFilter::pipeline() const
{
    // The default is fetched at each call, so constructing the filter does not touch
    // Pipe::instance().
    return m_pipeline ? *m_pipeline : Pipe::instance();
}

bool RgbToLabFilter::needsToRun(const ProcessingSettings &, const PipeSettings &) const
{
    const PipeFilter *back = pipeline().filter(QStringLiteral("LabToRgb"));
    M_ASSERT(back, "If there's one Lab filter we must have the other.");
    // With this step at 4, a partner at 5 encloses nothing and gives false; one at 7 gives true.
    return back->step() != step() + 1;
}

bool RgbToLabFilter::needsToRun(const StackTile &tile) const
{
    const ImagePipeline &steps = pipeline();
    const PipeFilter *front = steps.filter(QStringLiteral("RgbToLab"));
    const PipeFilter *back = steps.filter(QStringLiteral("LabToRgb"));
    M_ASSERT(front && back, "Must have both Lab filters.");
    const AssetPtr<TileStack> stack = tile.stack();
    if (!stack)
        return false;
    // Both ends are excluded, since the pair itself must not count: at 4 and 7 only steps 5 and 6
    // are asked.
    for (int s = front->step() + 1; s < back->step(); ++s)
        if (stack->isRunStep(s))
            return true;
    return false;
}

void RgbToLabFilter::run(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const
{
    // A step may stand between the pair and still not run for this stack, so the position test
    // alone is not enough.
    if (!needsToRun(tile))
        return;
    requireLabTile(tile);
    const QSharedPointer<ICCProfile> working =
        ICCManager::instance()->getProfile(ICCManager::workingSpace(-1), nullptr, kDefaultColorManager);
    if (!working) {
        qDebug() << "RgbToLabFilter::run - working space profile is NULL.";
        return;
    }
    const STonnixParam *param = working->rgbToXyzParam();
    if (!param) {
        qDebug() << "RgbToLabFilter::run - couldn't load tonnix param.";
        return;
    }
    labfilters::convertToLab(*param, tile);
}

QString LabToRgbFilter::name() const
{
    return QStringLiteral("LabToRgb");
}

const RgbToLabFilter &LabToRgbFilter::partner() const
{
    const ImagePipeline &steps = m_pipeline ? *m_pipeline : Pipe::instance();
    const auto *front = dynamic_cast<const RgbToLabFilter *>(steps.filter(QStringLiteral("RgbToLab")));
    M_ASSERT(front, "Must have both Lab filters.");
    return *front;
}

bool LabToRgbFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    return partner().needsToRun(settings, pipe);
}

void LabToRgbFilter::run(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const
{
    if (!partner().needsToRun(tile))
        return;
    requireLabTile(tile);
    const MString working = ICCManager::workingSpace(-1);
    // The order sets the direction: from the Lab profile to the working space.
    const MString names[2] = {MString("zovid.icm"), working};
    const QSharedPointer<ICCTransform> transform =
        ICCManager::instance()->getTransform(2, names, true, iccflags::kPipeline, nullptr);
    if (!transform)
        THROW_MERROR(QCoreApplication::translate("LabToRgbFilter", "Transform fails for working profile %1")
                         .arg(working.qstring()),
                     MError::eIccTransform);
    // Nothing here sets this flag, so the conversion is not cancelled from this side.
    volatile bool cancel = false;
    transform->ApplyFast(tile.image(), cancel, 0, 0, true, 0);
    transform->releaseTransform();
}
