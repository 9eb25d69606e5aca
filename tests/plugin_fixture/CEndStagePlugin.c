/* A routine plug-in in plain C, built against the records' header alone, whose one pipe routine
 * runs after the last step (stage 650) when its option "endStageOn" is set on the layer: every
 * sample of the tile's image becomes three quarters of itself, rounded down, read and written
 * through the image functions only. */

#include "PluginRecords.h"

#define EXPORT __attribute__((visibility("default")))

static int darken(MarletPluginData *data, MPluginPipeData *record)
{
    const MImageFunctions *image = &data->image;
    MHandle tileImage = data->tile.MTileImage((MHandle)record->tile);
    const int width = image->MImageWidth(tileImage);
    const int height = image->MImageHeight(tileImage);
    const int channels = image->MImageNumChannels(tileImage);
    const long planeWords = image->MImagePlaneWords(tileImage);
    const int step = image->MImageNextPixel(tileImage) / 2;
    if (image->MImageBytesPerChannel(tileImage) != 2 || !image->MImagePlaner(tileImage))
        return 1;
    for (int y = 0; y < height; ++y) {
        unsigned short *row = image->MImageScanline16(tileImage, y);
        for (int c = 0; c < channels; ++c)
            for (int x = 0; x < width; ++x) {
                unsigned short *sample = row + c * planeWords + x * step;
                *sample = (unsigned short)((unsigned)*sample * 3u / 4u);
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
    data->string.MStringFromAscii(data->name, "CEndStage");
    data->string.MStringFromAscii(data->group, "CEndStage");
    data->registration.MRegisterPipeRoutines(data->id, darken, 650, 1);
    /* Above the highest stage: dropped. */
    data->registration.MRegisterPipeRoutines(data->id, darken, 651, 1);
    data->registration.MRegisterNeedsToRun(data->id, whenOn);
    return 0;
}

EXPORT int buildDefaults(MarletPluginData *data, MAddOptionFunctions *add)
{
    return add->MAddBoolOption(data->id, kOn, "endStageOn", "Darken", "End", "Darkens the developed image", 0, 0);
}
