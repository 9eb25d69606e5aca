#pragma once

#include "Demosaic.h"

#include <QSize>

#include <memory>
#include <mutex>

// What the directional demosaicer needs of a sensor: its raw size, the clip origin of the image
// in it and the colour-filter phase at the sensor's origin (grx, gry as the reader gives them).
struct DirectionalSensor
{
    int rawWidth = 0;
    int rawHeight = 0;
    int clipX = 0;
    int clipY = 0;
    int grx = 0;
    int gry = 0;
};

// An edge-directed, colour-difference demosaicer, beside the gradient demosaicer that the
// pipeline's step runs (no step runs this one). It streams a tile's raw window through thirteen
// line stages (raw lines, horizontal and vertical green estimates, colour differences and their
// gradients, direction classifiers, green, red and blue, their refinements), each keeping only
// the few lines its neighbourhood needs in a ring, and writes the finished lines into the tile's
// three-plane image. It reads the decoded mosaic directly from the raw asset's buffered pointer.
//
// The window starts on a red site (one column later when the tile's first padded column is not a
// red column, one row later when its first padded row is not a red row); site colours always
// follow the sensor coordinates, so a window clipped at the sensor's edge keeps them. Results are
// written where their sensor positions fall in the tile's padded area. Rows and columns outside
// the sensor stay 0; samples past the right sensor edge mirror about it.
//
// One object serves one run at a time (its mutex is held for a whole run); the rings are sized
// afresh for each.
class CDirectionalDemosaic : public IDemosaic
{
public:
    // The window of a tile in sensor coordinates: its first column and row (a red site) and its
    // end (exclusive), before any clipping.
    struct Window
    {
        int startColumn = 0;
        int startRow = 0;
        int endColumn = 0;
        int endRow = 0;
    };

    CDirectionalDemosaic();
    ~CDirectionalDemosaic() override;

    // The former tile-asset interface: not supported, false.
    bool runDemosaic(const AssetPtr<UnCompressedRawDataAsset> &raw, CameraReader *reader, MImageTileAsset *tile,
                     SettingsLayer *layer, MImage *a, MImage *b, MImage *c) override;
    // Demosaics the tile's window into its current image (three planes, 16 bits, the pipeline's
    // tile size and pad). False for a null tile, a tile without image, a null raw asset, one
    // without a buffered pointer or without data; MError "Bad tile format" (StackTile::kFailed)
    // for an image of another format.
    virtual bool runDemosaic(const AssetPtr<UnCompressedRawDataAsset> &raw, CameraReader *reader, StackTile *tile);
    // The same from the samples themselves, into image (tile position and size in image
    // coordinates); the seam of the tests and benchmarks. False without samples.
    bool runDemosaic(TBufferedPointer<unsigned short> raw, const DirectionalSensor &sensor, MImage &image, int tileX,
                     int tileY, const QSize &tileSize);

    static Window windowOf(const DirectionalSensor &sensor, int tileX, int tileY, const QSize &tileSize, int pad);

private:
    std::mutex m_mutex;
};
