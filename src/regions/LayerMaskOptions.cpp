/*
 * Reads a layer's invert flag and opacity from its option list, keeping the struct's defaults for
 * whatever is absent.
 */
#include "LayerMaskOptions.h"

#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"

#include <algorithm>

LayerMaskOptions layerMaskOptions(const SettingsLayer *layer)
{
    LayerMaskOptions options;
    const OptionList *list = layer ? layer->options() : nullptr;
    if (!list)
        return options;
    bool found = false;
    options.invertRegions = list->getBool(optionid::invertRegions, 0, found);
    if (!found)
        options.invertRegions = false;
    // Cleared so that the first lookup's answer cannot vouch for the opacity.
    found = false;
    const double opacity = list->getDouble(optionid::layerOpacity, 0, found);
    if (found)
        options.opacity = opacity >= 0.0 ? std::min(opacity, 1.0) : 0.0; // NaN fails the test too
    return options;
}
