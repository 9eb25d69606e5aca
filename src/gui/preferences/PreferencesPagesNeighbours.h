#pragma once

#include <functional>

class CHudWidget;

// What the General, Display and Colour Management pages reach in the windows above this layer;
// src/app installs it at start-up. Until then a call does nothing: the values are stored and
// the open windows take them when they next read them. GUI thread.
struct PreferencesPagesNeighbours
{
    // The open image views redraw with the display preferences as they are now (background,
    // monitor and default profiles).
    std::function<void()> refreshViews;
    // The main window's magnifier, null without one.
    std::function<CHudWidget *()> magnifierHud;

    static PreferencesPagesNeighbours &installed()
    {
        static PreferencesPagesNeighbours neighbours;
        return neighbours;
    }
};
