/* A pointwise routine plug-in in plain C, built against the records' header alone, as a plug-in's
 * author writes one: when its bool option is set on the layer, its one pipe routine goes over
 * every row and column the pads announce (MImagePadLines, MImagePadWidth), through
 * MImageScanline16, and either
 * makes every sample three quarters of itself, rounded down (FIXTURE_FLAT 0), or sets every
 * sample to half scale (FIXTURE_FLAT 1). Its name, stage, priority and option come from compile
 * definitions. */

#include "PluginRecords.h"

#ifndef FIXTURE_NAME
#define FIXTURE_NAME "CPointwise"
#endif
#ifndef FIXTURE_OPTION
#define FIXTURE_OPTION "pointwiseOn"
#endif
#ifndef FIXTURE_STAGE
#define FIXTURE_STAGE 550
#endif
#ifndef FIXTURE_PRIORITY
#define FIXTURE_PRIORITY 1
#endif
#ifndef FIXTURE_FLAT
#define FIXTURE_FLAT 0
#endif

#define EXPORT __attribute__((visibility("default")))

static int pointwise(MarletPluginData *data, MPluginPipeData *record)
{
    const MImageFunctions *image = &data->image;
    MHandle tileImage = data->tile.MTileImage((MHandle)record->tile);
    const int width = image->MImageWidth(tileImage);
    const int height = image->MImageHeight(tileImage);
    const int pad = image->MImagePadLines(tileImage);
    const int padWidth = image->MImagePadWidth(tileImage);
    const int channels = image->MImageNumChannels(tileImage);
    const long planeWords = image->MImagePlaneWords(tileImage);
    const int step = image->MImageNextPixel(tileImage) / 2;
    int y, c, x;
    if (image->MImageBytesPerChannel(tileImage) != 2 || !image->MImagePlaner(tileImage))
        return 1;
    for (y = -pad; y < height + pad; ++y) {
        unsigned short *row = image->MImageScanline16(tileImage, y);
        if (!row) /* a host that hides a pad row */
            continue;
        for (c = 0; c < channels; ++c)
            for (x = -padWidth; x < width + padWidth; ++x) {
                unsigned short *sample = row + c * planeWords + x * step;
#if FIXTURE_FLAT
                *sample = 0x8000u;
#else
                *sample = (unsigned short)((unsigned)*sample * 3u / 4u);
#endif
            }
    }
    return 0;
}

enum { kOn = 1 };

static int whenOn(MarletPluginData *data, MPluginPipeData *record, int *needsMainLayer)
{
    bool on = false;
    *needsMainLayer = 0;
    data->options.MGetOptionBool((MHandle)record->layerOptions, kOn, data->id, &on);
    return on ? 1 : 0;
}

EXPORT int getVersion(void)
{
    return 7;
}

EXPORT int RegisterPlugin(MarletPluginData *data)
{
    data->string.MStringFromAscii(data->name, FIXTURE_NAME);
    data->string.MStringFromAscii(data->group, FIXTURE_NAME);
    data->registration.MRegisterPipeRoutines(data->id, pointwise, FIXTURE_STAGE, FIXTURE_PRIORITY);
    data->registration.MRegisterNeedsToRun(data->id, whenOn);
    return 0;
}

EXPORT int buildDefaults(MarletPluginData *data, MAddOptionFunctions *add)
{
    return add->MAddBoolOption(data->id, kOn, FIXTURE_OPTION, "Pointwise", "Pointwise", "Runs the pointwise routine", 0, 0);
}
