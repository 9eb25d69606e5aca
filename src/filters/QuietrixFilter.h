#pragma once

#include "AssetPtr.h"
#include "LayerFilter.h"
#include "Quietrix.h"

#include <QRect>

#include <functional>

class MImage;
class NoiseEngineAsset;
class OptionList;
class QProgressDialog;
class TileProcessingRect;

// What the noise engine hands back to the row callbacks on every call: where rows are read from
// and written to. It lives on the stack of the call that starts the denoise.
struct QZCallerData_tag {
    // Set by the caller to stop the engine; the tile step never stops it.
    bool *cancel = nullptr;
    // The plain callbacks read this image and write the destination (through the mask when set).
    MImage *source = nullptr;
    MImage *destination = nullptr;
    MImage *mask = nullptr;
    // The tiles of the step before that cover the region; with them the tiled callbacks serve.
    TileProcessingRect *processingRect = nullptr;
    // The region handed to the engine, in image coordinates of the step; the engine's rows and
    // columns count from its corner.
    QRect sourceROI;
    // The tile's active area in image coordinates.
    QRect tileRect;
    QProgressDialog *progress = nullptr;
    int level = 0;
    int padSize = 0;
    // How the plain callbacks count rows and columns: from the start of the image buffer
    // (data16, the padding's corner) when set, else from the first active pixel of row 0.
    bool bufferAddressing = false;
};

// The noise-reduction step ("Quietrix"): it hands the region around a tile to the noise engine
// of the version's noise profile (NoiseEngineAsset), which pulls rows through readTiledScanline
// from the kept tiles of the step before, reaching into the neighbouring tiles, and pushes the
// denoised rows back through writeTiledScanline, which keeps only the tile's padded area.
//
// A per-layer step: the main layer writes the tile's image; a further layer reads the same input
// (the step before) and writes the scratch image, which the layer loop blends in through the
// layer's mask. Stateless; the caller data, settings block and tile index live on the stack of
// each run, so tiles denoise in parallel, each through a context of its own from the engine's
// pool. The step installs its row callbacks as the engines' callbacks when its layer loads.
class QuietrixFilter : public LayerFilter
{
public:
    // The engine of the settings' noise profile at the pipe's mip level; empty when there is none.
    using EngineSource = std::function<AssetPtr<NoiseEngineAsset>(const ProcessingSettings &settings,
                                                                  const PipeSettings &pipe)>;
    static void setEngineSource(EngineSource source);
    // The pipe settings' version's engine (VersionAsset::noiseEngineAsset).
    static EngineSource versionEngineSource();

    QString name() const override;
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The engine reads around the tile whenever the step runs.
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The layer filter's list, then the tiles of the step before that cover the region.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    bool needsMainLayerCopy() const override;
    // Whether the layer asks for noise reduction ("mqz_enabled") and the noise library is loaded; a
    // layer that asks without the library does not run, and the user is told once per process.
    // MError 1001 for a null layer, 1002 for one without options.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         SettingsLayer *layer) const override;
    // Denoises the tile's padded area for the layer; waits for the tiles around it and for the
    // engine. Without an engine the tile keeps its input. MError -1 when the engine fails.
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;

    // The tile's active area grown by the pad plus 16 pixels (32 when any layer asks for coarse
    // processing) on every side, clipped to the image of this step.
    virtual QRect calculateROI(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const;

    // The engine's settings for a layer's options at a mip level over a region of the given size.
    static _QxQuietrixSettings engineSettings(const OptionList &options, int mip, const QSize &region);

    // The engine's row callbacks (rows and inclusive column ranges relative to the region). The
    // read callback takes each column from the tile of the step before that holds it; the write
    // callback keeps what falls in the tile's padded area and repeats the edge records into the
    // padding outside the image. Without a tile index both hand over to the plain callbacks.
    static void readTiledScanline(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels);
    static void writeTiledScanline(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels);
};

// The plain callbacks over whole images, addressed as the caller data's bufferAddressing says;
// without it rows and columns count from the first active pixel and may reach into the padding
// (negative indexes). A request outside the buffer breaks an assertion.
void quietrixReadScanline(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels);
// Writes the records into the destination. When the source is another image and a mask is set,
// the mask's first channel (a, same addressing) weighs each record against the destination's
// pixel: 0 keeps it, 65535 takes the record, otherwise (old x (65535 - a) + new x a) >> 16 in
// unsigned 32-bit arithmetic.
void quietrixWriteScanline(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels);
// The engines' progress callback: the caller data's cancel flag (0 without), 1 once its dialog
// was cancelled (which sets the flag); otherwise the dialog shows ((4 - level) + fraction) x 100.
// From a thread other than the dialog's the dialog is reached as noiseProgressUpdate says.
int quietrixProgressStatus(void *callerData, const char *stage, float fraction);
