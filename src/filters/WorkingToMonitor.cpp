#include "WorkingToMonitor.h"

#include "WorkingToMonitorCL.h"

#include "Globals.h"
#include "ICCManager.h"
#include "ICCTransform.h"
#include "MError.h"
#include "MImage.h"
#include "Pipes.h"
#include "PipeSettings.h"

#include <QDebug>

namespace {

const struct WorkingToMonitorRegistration {
    WorkingToMonitorRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("WorkingToMonitor"), [](bool openCL) -> PipeFilter * {
            if (openCL)
                return new WorkingToMonitorCL;
            return new WorkingToMonitor;
        });
    }
} s_workingToMonitorRegistration;

} // namespace

std::atomic<bool> WorkingToMonitor::s_clipWarning{false};
std::atomic<int> WorkingToMonitor::s_shadowLevel{1};
std::atomic<int> WorkingToMonitor::s_highlightLevel{254};

void WorkingToMonitor::setWarnLevels(int shadow, int highlight)
{
    s_shadowLevel.store(shadow, std::memory_order_relaxed);
    s_highlightLevel.store(highlight, std::memory_order_relaxed);
}

QString WorkingToMonitor::name() const
{
    return QStringLiteral("WorkingToMonitor");
}

bool WorkingToMonitor::needsToRun(const ProcessingSettings &, const PipeSettings &) const
{
    MString name;
    return !ICCManager::instance()->getMonitorProfile(name, 0).isNull();
}

void WorkingToMonitor::run(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile) const
{
    MImage *image = tile.image();
    const QSize size = pipe.tileSize();
    if (!image || !image->isFormat(1, size.width(), size.height(), 3, 2, true, pipe.tilePad()))
        THROW_MERROR(QStringLiteral("Bad tile format!"), StackTile::kFailed);
    ICCManager *manager = ICCManager::instance();
    MString monitor;
    const bool haveMonitor = !manager->getMonitorProfile(monitor, 0).isNull();
    // On the working-space samples, before any conversion.
    if (clipWarning())
        image->warnImage(shadowLevel(), highlightLevel());
    if (!haveMonitor)
        return;
    MString proof;
    if (globals && globals->useSoftProofing())
        proof = globals->softProofingProfile();
    const MString source = ICCManager::workingSpace(tile.workingSpace());
    QSharedPointer<ICCTransform> transform;
    for (;;) {
        // The proofing profile twice: the device's rendering, then its appearance.
        const MString proofed[4] = {source, proof, proof, monitor};
        const MString plain[2] = {source, monitor};
        try {
            transform = proof.isEmpty() ? manager->getTransform(2, plain, true, iccflags::kPipeline, nullptr)
                                        : manager->getTransform(4, proofed, true, iccflags::kPipeline, nullptr);
        } catch (const MError &) {
            transform.reset();
        }
        if (transform || proof.isEmpty())
            break;
        proof = MString();
    }
    if (!transform)
        return;
    // A stand-in preview in sRGB shown on an sRGB monitor (the generated default among them)
    // converts nothing: the tile is left as it is instead of being taken through the engine.
    if (!transform->isIdentity()) {
        volatile bool cancel = false;
        transform->ApplyFast(image, cancel, 0, 0, false, 0);
    }
    transform->releaseTransform();
}
