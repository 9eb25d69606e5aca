#pragma once

#include "PipeFilter.h"

#include <atomic>

// The last step of the main and the small JPEG pipelines ("WorkingToMonitor"): converts the tile
// from its working space (the stack's, else "Lumora Linear RGB.icc") to the monitor profile, in
// place, through the soft-proofing profile when that is on; a monitor profile that converts as
// the working space does (ICCManager::sameColorimetry) leaves the tile as it is. With the clipping
// warning on it first marks clipped highlights and shadows of the active area.
//
// The clipping warning and its levels are process-wide switches the main window sets (its
// "Toggle Clipping Warning" action and the display preferences); steps read them at each run.
class WorkingToMonitor : public PipeFilter
{
public:
    QString name() const override;
    // Whenever there is a monitor profile (the user's, else "DefaultMonitor.icm").
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // MError "Bad tile format!" (StackTile::kFailed) for an image other than the pipeline's tile.
    // A proofing profile the transform cannot take is dropped for the tile; a transform that cannot
    // be built leaves the tile in the working space.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    static void setClipWarning(bool on) { s_clipWarning.store(on, std::memory_order_relaxed); }
    static bool clipWarning() { return s_clipWarning.load(std::memory_order_relaxed); }
    // High-byte levels: below shadow is a clipped shadow, above highlight a clipped highlight
    // (defaults 1 and 254, the preferences "/Preferences/Display/shadowWarn" and "highlightWarn").
    static void setWarnLevels(int shadow, int highlight);
    static int shadowLevel() { return s_shadowLevel.load(std::memory_order_relaxed); }
    static int highlightLevel() { return s_highlightLevel.load(std::memory_order_relaxed); }

private:
    static std::atomic<bool> s_clipWarning;
    static std::atomic<int> s_shadowLevel;
    static std::atomic<int> s_highlightLevel;
};
