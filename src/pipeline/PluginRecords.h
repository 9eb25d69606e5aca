#pragma once

// The binary records the host shares with routine plug-ins, in their natural 64-bit layout:
// handles are 8 bytes, integers 32 bits. Plug-ins are built against this header; the offsets are
// fixed and checked here.

#include <cstddef>
#include <cstdint>

extern "C" {

// What a plug-in's pipe routine (and its query routine) is told about one tile and one layer.
// Everything is zero except the fields the host fills; the routine writes alphaBlend.
struct MPluginPipeData {
    void *tile;           // the stack tile
    void *alphaImage;     // the layer's alpha image in the tile
    void *tempImage;      // the tile's scratch image, where a further layer's result goes
    void *mainLayerImage; // the step's input, when the plug-in asked for it and the tile has it
    void *mainOptions;    // the main layer's option list
    void *layerOptions;   // this layer's option list
    int32_t layerPos;
    int32_t numLayers;
    int32_t stage;
    int32_t mip;
    uint8_t alphaBlend; // set by the routine: blend the scratch image through the alpha image
    uint8_t padding[3];
    int32_t imageWidth; // the image entering the step, at full resolution
    int32_t imageHeight;
    uint8_t crop;
    uint8_t reserved[255];
};

// A pipe routine: the plug-in's data block and the record; its result is ignored.
typedef int (*MPluginPipeRoutine)(void *data, MPluginPipeData *record);
// A query routine: the answer is the lowest bit of the result; *wants is set when the plug-in
// needs the step's input image.
typedef int (*MPluginQueryRoutine)(void *data, MPluginPipeData *record, int *wants);
}

static_assert(offsetof(MPluginPipeData, tile) == 0);
static_assert(offsetof(MPluginPipeData, alphaImage) == 8);
static_assert(offsetof(MPluginPipeData, tempImage) == 16);
static_assert(offsetof(MPluginPipeData, mainLayerImage) == 24);
static_assert(offsetof(MPluginPipeData, mainOptions) == 32);
static_assert(offsetof(MPluginPipeData, layerOptions) == 40);
static_assert(offsetof(MPluginPipeData, layerPos) == 48);
static_assert(offsetof(MPluginPipeData, numLayers) == 52);
static_assert(offsetof(MPluginPipeData, stage) == 56);
static_assert(offsetof(MPluginPipeData, mip) == 60);
static_assert(offsetof(MPluginPipeData, alphaBlend) == 64);
static_assert(offsetof(MPluginPipeData, imageWidth) == 68);
static_assert(offsetof(MPluginPipeData, imageHeight) == 72);
static_assert(offsetof(MPluginPipeData, crop) == 76);
static_assert(offsetof(MPluginPipeData, reserved) == 77);
static_assert(sizeof(MPluginPipeData) == 336);
