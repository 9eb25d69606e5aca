#pragma once

// The data block of the test pipe plug-in: what the test asks of it, and what it saw. The plug-in
// reads the record by byte offset, so a layout that moved shows as wrong values.

#include <cstdint>

struct TestPipePluginState {
    // Asked of the plug-in.
    int wantsMainCopy = 0; // the query's int on the empty record
    int acceptsLayers = 1; // the query's answer for a layer
    int blend = 1;         // alphaBlend written by the stage routine
    // Seen by the plug-in.
    int queries = 0;
    int emptyQueries = 0;
    int runs = 0;
    void *tile = nullptr;
    void *alphaImage = nullptr;
    void *tempImage = nullptr;
    void *mainLayerImage = nullptr;
    void *mainOptions = nullptr;
    void *layerOptions = nullptr;
    int32_t layerPos = -1, numLayers = -1, stage = -1, mip = -1, imageWidth = -1, imageHeight = -1;
    int crop = -1;
    int reservedZero = 0; // 1 when the 255 reserved bytes and the padding were all zero
};
