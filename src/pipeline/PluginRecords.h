#pragma once

/* The binary records the host shares with routine (C) plug-ins, in their natural 64-bit layout:
 * handles, pointers and table entries are 8 bytes, integers 32 bits. Plug-ins are built against
 * this header alone, in C or C++; the offsets are fixed and checked at the end. */

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
class MString;
class OptionList;
class QWidget;
/* The host's own view of a record field; a C plug-in sees an opaque pointer. */
#define MPLUGIN_OBJECT(type) type *
#else
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#define MPLUGIN_OBJECT(type) void *
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface, which a plug-in's getVersion answers. */
#define MPLUGIN_INTERFACE_VERSION 7

/* What a plug-in's pipe routine (and its needs-to-run routine) is told about one tile and one
 * layer. Everything is zero except the fields the host fills; the routine writes alphaBlend. */
typedef struct MPluginPipeData {
    void *tile;           /* the stack tile */
    void *alphaImage;     /* the layer's alpha image in the tile */
    void *tempImage;      /* the tile's scratch image, where a further layer's result goes */
    void *mainLayerImage; /* the step's input, when the plug-in asked for it and the tile has it */
    void *mainOptions;    /* the main layer's option list */
    void *layerOptions;   /* this layer's option list */
    int32_t layerPos;
    int32_t numLayers;
    int32_t stage;
    int32_t mip;
    uint8_t alphaBlend; /* set by the routine: blend the scratch image through the alpha image */
    uint8_t padding[3];
    int32_t imageWidth; /* the image entering the step, at full resolution */
    int32_t imageHeight;
    uint8_t crop;
    uint8_t reserved[255];
} MPluginPipeData;

/* A pipe routine: the plug-in's data block and the record; its result is ignored. */
typedef int (*MPluginPipeRoutine)(void *data, MPluginPipeData *record);
/* A needs-to-run routine: the answer is the lowest bit of the result; *wants is set when the
 * plug-in needs the step's input image. */
typedef int (*MPluginQueryRoutine)(void *data, MPluginPipeData *record, int *wants);

/* What a tool panel tells a plug-in's panel callbacks (a new hot version, a button, a change to
 * follow): the current layer with its options and the main layer's, the widget the call is
 * about and, for buttons and changes, a name. Everything else is zero. */
typedef struct OptionData {
    int32_t layer; /* the settings' current layer id; -1 without a hot version */
    int32_t padding;
    MPLUGIN_OBJECT(OptionList) changes;      /* the change list; null when the call carries none */
    MPLUGIN_OBJECT(OptionList) layerOptions; /* the current layer's options; null when missing */
    MPLUGIN_OBJECT(OptionList) mainOptions;  /* the main layer's options */
    MPLUGIN_OBJECT(QWidget) widget;          /* the form's root for a new hot version, else the dock */
    MPLUGIN_OBJECT(MString) name;            /* the button's or the changed option's name; null when none */
    uint8_t reserved[256];
} OptionData;

/* A plug-in panel callback: the plug-in's data block and the record; its result is not used. */
typedef int (*MPluginOptionCallback)(void *data, OptionData *record);

typedef struct MarletPluginData MarletPluginData;

/* A tile's active area, width first. */
typedef struct MTileSize {
    int width;
    int height;
} MTileSize;

/* Every object passes as a handle: a string, image, tile, option list, widget, combo box or
 * memory block of the host. 0 is the null handle; a handle the host does not know is answered
 * as the null handle. */
typedef long MHandle;

typedef int (*MPipeRoutine)(MarletPluginData *data, MPluginPipeData *record);
typedef int (*MNeedsToRunRoutine)(MarletPluginData *data, MPluginPipeData *record, int *needsMainLayer);
typedef int (*MOptionCallback)(MarletPluginData *data, OptionData *record);
typedef int (*MOptionsInitCallback)(MarletPluginData *data, MHandle widget);

/* The tables of host functions. Each ends in zero slots kept for later entries. */
typedef struct MUtilityFunctions {
    void (*MPluginMessageBoxFunction)(const char *title, const char *text);
    void (*MDebugTrace)(const char *text);
    MHandle (*MPluginGetOpenFileName)(const char *caption, const char *folder, const char *filter);
    void *spare[64];
} MUtilityFunctions;

typedef struct MStringFunctions {
    MHandle (*MStringAlloc)(void);
    MHandle (*MStringAllocFromAscii)(const char *text);
    MHandle (*MStringAllocFromUnicode)(unsigned short *text, int length);
    void (*MStringFree)(MHandle s);
    int (*MStringLength)(MHandle s);
    void (*MStringCopy)(MHandle dst, MHandle src);
    MHandle (*MStringDup)(MHandle s);
    const char *(*MStringAscii)(MHandle s);
    const unsigned short *(*MStringUnicode)(MHandle s);
    void (*MStringFromAscii)(MHandle s, const char *text);
    void (*MStringFromUnicode)(MHandle s, unsigned short *text, int length);
    int (*MStringCompare)(MHandle a, MHandle b);
    int (*MStringCompareCString)(MHandle s, const char *text);
    void (*MStringConcat)(MHandle dst, MHandle src);
    void (*MStringConcatCString)(MHandle s, const char *text);
    const unsigned short *(*MStringUCS2)(MHandle s);
    void (*MStringTranslate)(MHandle s, const char *context, const char *text);
    void *spare[64];
} MStringFunctions;

/* A tile's image: MImageWidth columns and MImageHeight rows of the tile's own pixels (row 0 at
 * the tile's MTileGetY), which the picture shows and writes. A tile at the picture's right or
 * bottom edge is as large as the others and reaches past the picture: the picture has its first
 * MTileActiveSize columns and rows, and shows nothing of the rest. Around them lie the pads,
 * MImagePadLines rows above and below and MImagePadWidth columns left and right, holding the
 * neighbouring tiles' pixels as the step's input had them: the steps after a pipe routine read
 * them for their neighbourhoods (sharpening), so a routine that changes pixels changes the pads
 * too, rows -MImagePadLines to MImageHeight + MImagePadLines - 1 and columns -MImagePadWidth to
 * MImageWidth + MImagePadWidth - 1 (MImageScanline answers every such row). A routine that does
 * the tile's own pixels alone is shown and written right where nothing after it reads a
 * neighbourhood (stage 650, or no sharpening). */
typedef struct MImageFunctions {
    unsigned char *(*MImageScanline)(MHandle image, int row);
    unsigned short *(*MImageScanline16)(MHandle image, int row);
    int (*MImagePlaner)(MHandle image);
    int (*MImageRowBytes)(MHandle image);
    int (*MImageRowWords)(MHandle image);
    long (*MImagePlaneBytes)(MHandle image);
    long (*MImagePlaneWords)(MHandle image);
    int (*MImagePadWidth)(MHandle image);
    int (*MImagePadLines)(MHandle image);
    int (*MImageNumChannels)(MHandle image);
    int (*MImageBytesPerChannel)(MHandle image);
    int (*MImageNextPixel)(MHandle image);
    int (*MImageWidth)(MHandle image);
    int (*MImageHeight)(MHandle image);
    void *spare[64];
} MImageFunctions;

typedef struct MTileFunctions {
    MHandle (*MTileImage)(MHandle tile);
    int (*MTileGetX)(MHandle tile);
    int (*MTileGetY)(MHandle tile);
    MTileSize (*MTileActiveSize)(MHandle tile);
    void *spare[64];
} MTileFunctions;

typedef struct MRegistrationFunctions {
    void (*MRegisterPipeRoutines)(MHandle block, MPipeRoutine routine, int stage, int priority);
    void (*MRegisterSettingsWidgetOptionAboutToChange)(MHandle block, MOptionCallback callback);
    void (*MRegisterSettingsWidgetDoDependancies)(MHandle block, MOptionCallback callback);
    void (*MRegisterOptionsInit)(MHandle block, MOptionsInitCallback callback);
    void (*MRegisterHotnessChanged)(MHandle block, MOptionCallback callback);
    int (*MRegisterButtonCallBackRoutine)(MHandle block, MOptionCallback callback, const char *button);
    void (*MRegisterSettingsChanged)(MHandle block, MOptionCallback callback);
    int (*MRegisterSettingsButtonCallBackRoutine)(MHandle block, MOptionCallback callback, const char *button,
                                                  int option);
    /* Whether the pipe routines run for a layer (and, asked once with an all-zero record,
     * whether they need the step's input image). Without it the routines never run. */
    void (*MRegisterNeedsToRun)(MHandle block, MNeedsToRunRoutine routine);
    void *spare[62];
} MRegistrationFunctions;

typedef struct MMemoryFunctions {
    MHandle (*MMemoryAlloc)(int size);
    void (*MMemoryFree)(MHandle memory);
    void *(*MMemoryPtr)(MHandle memory);
    void *spare[64];
} MMemoryFunctions;

/* Options are addressed by id and plug-in id; plug-in id 0 stands for the program's own. */
typedef struct MOptionsFunctions {
    int (*MOptionListContains)(MHandle list, int id, MHandle plugin);
    int (*MSetOptionBool)(MHandle list, int id, MHandle plugin, bool value);
    int (*MGetOptionBool)(MHandle list, int id, MHandle plugin, bool *value);
    void (*MSetOptionString)(MHandle list, int id, MHandle plugin, MHandle string);
    int (*MGetOptionString)(MHandle list, int id, MHandle plugin, MHandle string);
    int (*MSetOptionDouble)(MHandle list, int id, MHandle plugin, double value);
    int (*MGetOptionDouble)(MHandle list, int id, MHandle plugin, double *value);
    int (*MSetOptionInt)(MHandle list, int id, MHandle plugin, int value);
    int (*MGetOptionInt)(MHandle list, int id, MHandle plugin, int *value);
    int (*MGetOptionIDByName)(MHandle name, MHandle group);
    void *spare[64];
} MOptionsFunctions;

typedef struct MComboBoxFunctions {
    int (*MComboBoxCount)(MHandle box);
    void (*MComboBoxClear)(MHandle box);
    void (*MComboBoxAppend)(MHandle box, const char *text, int index);
    void (*MComboBoxSetPos)(MHandle box, int index);
    int (*MComboBoxGetPos)(MHandle box);
    void (*MComboBoxGetText)(MHandle box, MHandle string);
    void (*MComboBoxGetTextItem)(MHandle box, MHandle string, int index);
    void (*MComboBoxSetText)(MHandle box, MHandle string);
    void *spare[64];
} MComboBoxFunctions;

typedef struct MSettingsWidgetFunctions {
    MHandle (*MSettingsWidgetGetCombo)(MHandle widget, const char *name);
    void (*MSettingsWidgetName)(MHandle widget, MHandle string);
    void (*MSettingsWidgetSetEnabled)(MHandle widget, const char *name, bool on);
    void (*MSettingsWidgetSetVisible)(MHandle widget, const char *name, bool on);
    void (*MSettingsWidgetSetLabelText)(MHandle widget, const char *name, const char *text);
    void *spare[128];
} MSettingsWidgetFunctions;

/* The data block the host hands to every exported function and callback of a plug-in. */
struct MarletPluginData {
    MHandle id;         /* the block's own address during RegisterPlugin; the plug-in id after */
    int32_t version;    /* MPLUGIN_INTERFACE_VERSION */
    int32_t size;       /* sizeof(MarletPluginData) */
    MHandle name;       /* the plug-in's name, set by the plug-in in RegisterPlugin */
    MHandle group;      /* the plug-in's option group name, likewise */
    MHandle userHome;   /* read only */
    MHandle systemHome; /* read only */
    MHandle reserved;
    MUtilityFunctions utility;
    MStringFunctions string;
    MImageFunctions image;
    MTileFunctions tile;
    MRegistrationFunctions registration;
    MMemoryFunctions memory;
    MOptionsFunctions options;
    MComboBoxFunctions comboBox;
    MSettingsWidgetFunctions settingsWidget;
};

/* The table handed to buildDefaults: each adds an option of the plug-in's group to the
 * program's option tables; 0 when both took it, -1 otherwise. */
typedef struct MAddOptionFunctions {
    int (*MAddBoolOption)(MHandle plugin, int id, const char *name, const char *label, const char *section,
                          const char *description, int defaultValue, int flags);
    int (*MAddIntOption)(MHandle plugin, int id, const char *name, const char *label, const char *section,
                         const char *description, int defaultValue, int flags);
    int (*MAddDoubleOption)(MHandle plugin, int id, const char *name, const char *label, const char *section,
                            const char *description, double defaultValue, int flags);
    int (*MAddStringOption)(MHandle plugin, int id, const char *name, const char *label, const char *section,
                            const char *description, const char *defaultValue, int flags);
} MAddOptionFunctions;

#ifdef __cplusplus
}
#endif

#undef MPLUGIN_OBJECT

#ifdef __cplusplus
#define MPLUGIN_LAYOUT(condition) static_assert(condition, #condition)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define MPLUGIN_LAYOUT(condition) _Static_assert(condition, #condition)
#else
// C99 has no static assertion: an array of negative size stops the build instead.
#define MPLUGIN_LAYOUT_JOIN2(a, b) a##b
#define MPLUGIN_LAYOUT_JOIN(a, b) MPLUGIN_LAYOUT_JOIN2(a, b)
#define MPLUGIN_LAYOUT(condition) typedef char MPLUGIN_LAYOUT_JOIN(mplugin_layout_, __LINE__)[(condition) ? 1 : -1]
#endif

MPLUGIN_LAYOUT(sizeof(MHandle) == 8);
MPLUGIN_LAYOUT(sizeof(void *) == 8);

MPLUGIN_LAYOUT(offsetof(MPluginPipeData, tile) == 0);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, alphaImage) == 8);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, tempImage) == 16);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, mainLayerImage) == 24);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, mainOptions) == 32);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, layerOptions) == 40);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, layerPos) == 48);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, numLayers) == 52);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, stage) == 56);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, mip) == 60);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, alphaBlend) == 64);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, imageWidth) == 68);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, imageHeight) == 72);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, crop) == 76);
MPLUGIN_LAYOUT(offsetof(MPluginPipeData, reserved) == 77);
MPLUGIN_LAYOUT(sizeof(MPluginPipeData) == 336);

MPLUGIN_LAYOUT(offsetof(OptionData, layer) == 0);
MPLUGIN_LAYOUT(offsetof(OptionData, changes) == 8);
MPLUGIN_LAYOUT(offsetof(OptionData, layerOptions) == 16);
MPLUGIN_LAYOUT(offsetof(OptionData, mainOptions) == 24);
MPLUGIN_LAYOUT(offsetof(OptionData, widget) == 32);
MPLUGIN_LAYOUT(offsetof(OptionData, name) == 40);
MPLUGIN_LAYOUT(offsetof(OptionData, reserved) == 48);
MPLUGIN_LAYOUT(sizeof(OptionData) == 304);

MPLUGIN_LAYOUT(sizeof(MTileSize) == 8);

MPLUGIN_LAYOUT(offsetof(MarletPluginData, id) == 0);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, version) == 8);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, size) == 12);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, name) == 16);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, group) == 24);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, userHome) == 32);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, systemHome) == 40);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, reserved) == 48);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, utility) == 56);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, string) == 592);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, image) == 1240);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, tile) == 1864);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, registration) == 2408);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, memory) == 2976);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, options) == 3512);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, comboBox) == 4104);
MPLUGIN_LAYOUT(offsetof(MarletPluginData, settingsWidget) == 4680);
MPLUGIN_LAYOUT(sizeof(MarletPluginData) == 5744);

MPLUGIN_LAYOUT(offsetof(MRegistrationFunctions, MRegisterSettingsButtonCallBackRoutine) == 56);
MPLUGIN_LAYOUT(offsetof(MRegistrationFunctions, MRegisterNeedsToRun) == 64);
MPLUGIN_LAYOUT(offsetof(MStringFunctions, MStringTranslate) == 128);
MPLUGIN_LAYOUT(offsetof(MImageFunctions, MImageHeight) == 104);
MPLUGIN_LAYOUT(offsetof(MOptionsFunctions, MGetOptionIDByName) == 72);
MPLUGIN_LAYOUT(offsetof(MComboBoxFunctions, MComboBoxSetText) == 56);
MPLUGIN_LAYOUT(offsetof(MAddOptionFunctions, MAddStringOption) == 24);
MPLUGIN_LAYOUT(sizeof(MAddOptionFunctions) == 32);

#undef MPLUGIN_LAYOUT
