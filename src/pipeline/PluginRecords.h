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

class MString;
class OptionList;
class QWidget;

extern "C" {

// What a tool panel tells a plug-in's panel callbacks (a new hot version, a button, a change to
// follow): the current layer with its options and the main layer's, the widget the call is
// about and, for buttons and changes, a name. Everything else is zero.
struct OptionData {
    int32_t layer;           // the settings' current layer id
    int32_t padding;
    OptionList *changes;     // the change list; null when the call carries no change
    OptionList *layerOptions; // the current layer's options; null when the settings lack it
    OptionList *mainOptions; // the main layer's options
    QWidget *widget;         // the form's root for a new hot version, else the tools dock
    MString *name;           // the button's or the changed option's name; null when none
    uint8_t reserved[256];
};

// A plug-in panel callback: the plug-in's data block and the record; its result is not used.
typedef int (*MPluginOptionCallback)(void *data, OptionData *record);
}

static_assert(offsetof(OptionData, layer) == 0);
static_assert(offsetof(OptionData, changes) == 8);
static_assert(offsetof(OptionData, layerOptions) == 16);
static_assert(offsetof(OptionData, mainOptions) == 24);
static_assert(offsetof(OptionData, widget) == 32);
static_assert(offsetof(OptionData, name) == 40);
static_assert(offsetof(OptionData, reserved) == 48);
static_assert(sizeof(OptionData) == 304);
