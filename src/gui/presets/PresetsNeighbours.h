#pragma once

#include <functional>

// What the presets controller asks of the windows above it; src/app installs it at start-up.
// Without it a preset goes to the thumbnail view's selected versions. GUI thread only.
struct PresetsNeighbours
{
    // Whether the main window shows only thumbnails (its view mode 1): then a preset goes to
    // the selected versions even when several are shown side by side.
    std::function<bool()> showsThumbnailsOnly;

    static PresetsNeighbours &installed();
};
