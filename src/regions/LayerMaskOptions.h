#pragma once

class SettingsLayer;

// The two options of a settings layer that every region kind's mask reads.
struct LayerMaskOptions {
    // "layerOpacity", kept to 0 .. 1: above 1 the masks' 32-bit products would overflow, and a
    // value that is not a number acts as 0. 1 when the layer holds none.
    double opacity = 1.0;
    // "invertRegions": the layer applies outside its regions. False when the layer holds none.
    bool invertRegions = false;
};

// The options of the layer; the defaults for a null layer or one without an option list.
LayerMaskOptions layerMaskOptions(const SettingsLayer *layer);
