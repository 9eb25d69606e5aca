// The development stages of the reader base: the scalar exposure and pre-colour stages, and the
// entries of the raw binning and the demosaicers, which the pipeline installs as hooks.
#include "CameraReader.h"

#include "MImage.h"
#include "MImageTile.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeData.h"
#include "Settings.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// One set of hooks serves the whole process, so a hook installed once applies to every reader. The
// lock guards both members, and they are touched only while it is held.
struct StageHooks
{
    std::mutex lock;
    CameraReader::BinHook bin;
    CameraReader::DemosaicHook demosaic;
};

// The function-local static is built on first use, so a hook can be installed even while other
// static objects are still being initialised.
StageHooks &stageHooks()
{
    static StageHooks hooks;
    return hooks;
}

// The tile's image when the stage can work on it: one strip of 16-bit samples.
MImage *stageImage(PipeData &pipe)
{
    // An image that fails one of these tests gives null, and the scalar stages then leave the tile
    // as it is.
    MImage *image = pipe.tile() ? pipe.tile()->image() : nullptr;
    if (!image || image->isNull() || image->bytesPerChannel() != 2 || image->strips() != 1)
        return nullptr;
    return image;
}

// Sample k of padded pixel i on padded row r: the same formula serves both layouts.
uint16_t *stageSample(const MImage &image, int r, int i, int k)
{
    return image.data16() + std::ptrdiff_t(r) * image.rowWords() + std::ptrdiff_t(i) * image.nextPixel16() +
           std::ptrdiff_t(k) * image.planeWords();
}

} // namespace

// Replaces the previous hook. A runBin already under way keeps the copy it took, and an empty hook
// takes the stage out again.
void CameraReader::setBinHook(BinHook hook)
{
    std::lock_guard guard(stageHooks().lock);
    stageHooks().bin = std::move(hook);
}

void CameraReader::setDemosaicHook(DemosaicHook hook)
{
    std::lock_guard guard(stageHooks().lock);
    stageHooks().demosaic = std::move(hook);
}

bool CameraReader::runBin(const AssetPtr<UnCompressedRawDataAsset> &raw, StackTile *tile)
{
    BinHook hook;
    {
        // The hook is copied under the lock and called after its release. A long binning thus
        // blocks no other reader, and a hook that reaches the setters does not deadlock on the
        // mutex.
        std::lock_guard guard(stageHooks().lock);
        hook = stageHooks().bin;
    }
    if (!hook) {
        qDebug().noquote() << QStringLiteral("CameraReader::runBin: no raw binning installed.");
        return false;
    }
    return hook(*this, raw, tile);
}

bool CameraReader::runDemosaic(BaseTileAsset *tile, int mode)
{
    DemosaicHook hook;
    {
        // Copied under the lock and called outside it, for the same reasons as in runBin.
        std::lock_guard guard(stageHooks().lock);
        hook = stageHooks().demosaic;
    }
    if (hook)
        hook(*this, tile, mode);
    return false;
}

// Precomputes the exposed value of each 16-bit sample, then runs the image through that table,
// blended by the alpha if there is one. Returns true on every path, also when it has nothing to
// do.
bool CameraReader::runExposure(PipeData &pipe)
{
    const OptionList *options = pipe.settingsLayer() ? pipe.settingsLayer()->options() : nullptr;
    if (!pipe.tile() || !options)
        return true;
    bool found = false;
    const double exposure = options->getDouble(optionid::exposureval, 0, found);
    // Each getter overwrites found, so its flag must be taken before the next option is read.
    const bool hasExposure = found && exposure != 0.0 && std::isfinite(exposure);
    const int recovery = options->getInt(optionid::highlightrecval, 0, found);
    const bool hasRecovery = found && recovery != 0 && isRAW();
    const int contrast = options->getInt(optionid::cont, 0, found);
    const bool hasContrast = found && contrast != 0;
    // Highlight recovery and contrast belong to the stages that follow; this one applies the
    // exposure alone.
    if (!hasExposure || hasRecovery || hasContrast)
        return true;
    MImage *image = stageImage(pipe);
    if (!image)
        return true;

    // The raw range: 12-bit data (white level 4096 or less) has been brought to 14 bits.
    long long range = std::max(m_whiteLevel - m_blackLevel, 0);
    // White 4095 over black 255 gives 3840, which becomes 15360 here.
    if (m_whiteLevel <= 4096)
        range *= 4;
    // The gain is fixed point with 8 fractional bits: +1 gives 512, so 1000 becomes 2000, and -1
    // gives 128. The cap at INT_MAX keeps the conversion defined for huge exposures and the
    // table's products within 64 bits.
    const double scaled = 256.0 * std::exp2(exposure);
    const long long factor = scaled >= double(INT_MAX) ? INT_MAX : (long long)scaled;
    std::vector<uint16_t> table(65536);
    for (long long v = 0; v < 65536; ++v)
        table[std::size_t(v)] = uint16_t(std::clamp((std::min(v, range) * factor) >> 8, 0LL, 65535LL));

    const MImage *alpha = pipe.alpha();
    // The padding is processed too, so it keeps the same exposure as the pixels beside it.
    const int rows = image->paddedHeight();
    const int pixels = image->paddedWidth();
    // Under an alpha only the first three channels change. Without one, every channel does; an
    // interleaved pixel counts its whole stride.
    const int channels = alpha ? 3 : (image->planer() ? image->numChannels() : image->nextPixel16());
    for (int r = 0; r < rows; ++r) {
        const uint16_t *weights = alpha ? alpha->data16() + std::ptrdiff_t(r) * alpha->rowWords() : nullptr;
        for (int i = 0; i < pixels; ++i) {
            const unsigned weight = weights ? weights[i] : 65535u;
            // Skipping weight 0 keeps the sample exact, since the blend's shift by 16 would turn
            // 1000 into 999.
            if (weight == 0)
                continue;
            for (int k = 0; k < channels; ++k) {
                uint16_t *sample = stageSample(*image, r, i, k);
                if (!weights)
                    *sample = table[*sample];
                else
                    *sample = uint16_t(((unsigned long long)(*sample) * (65535u - weight) +
                                        (unsigned long long)weight * table[*sample]) >> 16);
            }
        }
    }
    return true;
}

bool CameraReader::runPreColor(PipeData &pipe)
{
    if (pipe.alpha())
        return true;
    MImage *image = stageImage(pipe);
    if (!image || image->numChannels() < 3)
        return true;
    const int rows = image->paddedHeight();
    const int pixels = image->paddedWidth();
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < pixels; ++i)
            for (int k = 0; k < 3; ++k) {
                // Takes 14-bit values to the 16-bit scale: 5000 becomes 20000, and from 16384 up
                // the result is held at 65535 instead of wrapping. A fourth channel is left alone.
                uint16_t *sample = stageSample(*image, r, i, k);
                *sample = uint16_t(std::min(4u * *sample, 65535u));
            }
    return true;
}
