/* A routine plug-in in plain C, built against the records' header alone, as a plug-in's author
 * writes one from the header's account of a tile's image: when its bool option is set on the
 * layer, its one pipe routine blackens the left half of each tile, columns 0 to
 * MImageWidth / 2 - 1 of rows 0 to MImageHeight - 1, and leaves the pads as they are. Every tile
 * of a picture so shows black and unchanged stripes, their edges on the tiles' edges. Its name,
 * stage and option come from compile definitions. */

#include "PluginRecords.h"

#ifndef FIXTURE_NAME
#define FIXTURE_NAME "CHalfTile"
#endif
#ifndef FIXTURE_OPTION
#define FIXTURE_OPTION "halfTileOn"
#endif
#ifndef FIXTURE_STAGE
#define FIXTURE_STAGE 550
#endif

#define EXPORT __attribute__((visibility("default")))

static int blackenLeftHalf(MarletPluginData *data, MPluginPipeData *record)
{
    const MImageFunctions *image = &data->image;
    MHandle tileImage = data->tile.MTileImage((MHandle)record->tile);
    const int width = image->MImageWidth(tileImage);
    const int height = image->MImageHeight(tileImage);
    const int channels = image->MImageNumChannels(tileImage);
    const long planeWords = image->MImagePlaneWords(tileImage);
    const int step = image->MImageNextPixel(tileImage) / 2;
    int y, c, x;
    if (image->MImageBytesPerChannel(tileImage) != 2 || !image->MImagePlaner(tileImage))
        return 1;
    for (y = 0; y < height; ++y) {
        unsigned short *row = image->MImageScanline16(tileImage, y);
        for (c = 0; c < channels; ++c)
            for (x = 0; x < width / 2; ++x)
                row[c * planeWords + x * step] = 0;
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
    data->registration.MRegisterPipeRoutines(data->id, blackenLeftHalf, FIXTURE_STAGE, 1);
    data->registration.MRegisterNeedsToRun(data->id, whenOn);
    return 0;
}

EXPORT int buildDefaults(MarletPluginData *data, MAddOptionFunctions *add)
{
    return add->MAddBoolOption(data->id, kOn, FIXTURE_OPTION, "Half tile", "Half tile", "Blackens each tile's left half", 0, 0);
}
