#pragma once

#include "AssetPtr.h"
#include "BufferedPointer.h"

class CameraReader;
class MImage;
class MImageTileAsset;
class SettingsLayer;
class StackTile;
class UnCompressedRawDataAsset;

// A demosaicer: turns a one-plane colour-filter mosaic into three planes of camera RGB.
class IDemosaic
{
public:
    virtual ~IDemosaic();
    // The entry of the former tile-asset interface.
    virtual bool runDemosaic(const AssetPtr<UnCompressedRawDataAsset> &raw, CameraReader *reader, MImageTileAsset *tile,
                             SettingsLayer *layer, MImage *a, MImage *b, MImage *c) = 0;
};

// The gradient demosaicer of the pipeline's CPU step, and the raw window copy of the raw source
// step. Each estimate of a missing colour follows the weaker of the horizontal and vertical
// gradients around the site; in flat areas green is the four-neighbour average and red and blue
// are averages corrected by the green differences.
//
// Callers make one on the stack per call; it keeps only the reader of that call, whose
// demosaic threshold steers the green estimate. Integer arithmetic throughout.
class CDemosaic : public IDemosaic
{
public:
    CDemosaic() = default;

    // The former interface: not supported, false.
    bool runDemosaic(const AssetPtr<UnCompressedRawDataAsset> &raw, CameraReader *reader, MImageTileAsset *tile,
                     SettingsLayer *layer, MImage *a, MImage *b, MImage *c) override;
    // Fills the tile's one-plane image with its padded window of the decoded mosaic, offset by the
    // clip origin. Samples beyond a sensor edge mirror about that edge (-k reads k), which keeps
    // their colour-filter site (decision 411). False without a tile image or decoded data.
    virtual bool extractRawData(const AssetPtr<UnCompressedRawDataAsset> &raw, CameraReader *reader, StackTile *tile);
    // The same window into the tile's host-mapped OpenCL image (one 16-bit channel, the tile size
    // plus twice the pipeline's tile pad on every side), through its host pointer. False without
    // such an image or decoded data.
    virtual bool extractRawDataCL(const AssetPtr<UnCompressedRawDataAsset> &raw, CameraReader *reader,
                                  StackTile *tile);
    // Demosaics raw (one plane, 16-bit, its pad at least the output's + 4) into the tile's image
    // (three planes, the pipeline's tile size and pad) with the tile's "grx"/"gry" phase. False
    // when the tile has no image; MError "Bad tile format" (StackTile::kFailed) when the images
    // do not fit together.
    virtual bool runDemosaic(CameraReader *reader, StackTile *tile, MImage *raw);

    // The samples themselves; the raw source step's own seam for tests.
    bool extractRawData(TBufferedPointer<unsigned short> raw, CameraReader *reader, StackTile *tile);
    bool extractRawDataCL(TBufferedPointer<unsigned short> raw, CameraReader *reader, StackTile *tile);

    // Horizontal (plane 0) and vertical (plane 1) gradient strength of every raw site at least two
    // samples inside raw's padded area. False for a null image.
    bool calcD(const MImage *raw, MImage *gradient);
    // The three colour planes of out's padded area. Green is first estimated over one ring more,
    // so the colour differences of the outermost ring read real values; raw and gradient pads
    // must exceed out's by at least 4.
    bool rawInterpPlanar(MImage *out, MImage *raw, MImage *gradient, int grx, int gry);

    // The threshold used when no reader is given.
    static constexpr int kDefaultThreshold = 85;

private:
    CameraReader *m_reader = nullptr;
};
