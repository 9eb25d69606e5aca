// The camera reader's SSE2 exposure and pre-colour stages; their sample kernels and the kernels'
// scalar twins are in ExposureKernels.cpp.
#include "CameraReader.h"

#include "ExposureKernels.h"
#include "MImage.h"
#include "MImageKernels.h"
#include "MImageTile.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeData.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>

namespace {

// The tile's image when a vector stage can work on it: one strip of 16-bit samples.
MImage *vectorStageImage(BaseTileAsset *tile)
{
    MImage *image = tile ? tile->image() : nullptr;
    if (!image || image->isNull() || image->bytesPerChannel() != 2 || image->strips() != 1)
        return nullptr;
    return image;
}

// Whether the weights cover `rows` rows of `columns` samples at the tile image's row pitch.
bool weightsCover(const MImage *alpha, const MImage *image, int rows, int columns)
{
    if (alpha->isNull() || alpha->bytesPerChannel() != 2 || alpha->strips() != 1)
        return false;
    const std::ptrdiff_t needed = rows > 0 ? std::ptrdiff_t(rows - 1) * image->rowWords() + columns : 0;
    return needed <= alpha->totalBytes() / 2;
}

} // namespace

bool CameraReader::runExposureSIMD(PipeData &pipe)
{
    if (!m_sbHasSIMD)
        return runExposure(pipe);
    BaseTileAsset *tile = pipe.tile();
    MImage *alpha = pipe.alpha();
    if (alpha && tile && tile->image() && !tile->image()->planer())
        return runExposure(pipe);
    const OptionList *options = pipe.settingsLayer() ? pipe.settingsLayer()->options() : nullptr;
    if (!options)
        return true;
    bool ok = false;
    if (options->contains(optionid::highlightrecval, 0) && options->getInt(optionid::highlightrecval, 0, ok) != 0
        && isRAW())
        return runExposure(pipe);
    if (options->contains(optionid::cont, 0) && options->getInt(optionid::cont, 0, ok) != 0)
        return runExposure(pipe);
    if (!options->contains(optionid::exposureval, 0))
        return true;
    const double exposure = options->getDouble(optionid::exposureval, 0, ok);
    // An exposure that is not a finite number changes nothing, as in the scalar stage.
    if (!tile || exposure == 0.0 || !ok || !std::isfinite(exposure))
        return true;
    MImage *image = vectorStageImage(tile);
    if (!image)
        return true;

    long long range = (long long)m_whiteLevel - m_blackLevel;
    if (m_whiteLevel <= 4096)
        range *= 4;
    const exposurekernels::ExposureGain gain = exposurekernels::exposureGain(exposure, range);
    // The tile's padded width up to the next multiple of eight above it, within the image's
    // padded width; the tile's padded height, within the image's.
    const int width = std::min(int(tile->paddedWidth()) / 8 * 8 + 8, image->paddedWidth());
    const int height = std::min(int(tile->paddedHeight()), image->paddedHeight());
    if (alpha && !weightsCover(alpha, image, height, width))
        return runExposure(pipe);
    const bool vectors = mimagekernels::vectorKernelsEnabled();

    if (!image->planer()) {
        // No alpha here: the whole buffer is one run.
        const std::ptrdiff_t n = std::ptrdiff_t(image->rowWords()) * image->paddedHeight();
        vectors ? exposurekernels::exposureRunSse2(image->data16(), n, gain)
                : exposurekernels::exposureRunScalar(image->data16(), n, gain);
        return true;
    }
    for (int k = 0; k < image->numChannels(); ++k)
        for (int y = 0; y < height; ++y) {
            uint16_t *row = image->data16() + k * image->planeWords() + std::ptrdiff_t(y) * image->rowWords();
            if (!alpha) {
                vectors ? exposurekernels::exposureRunSse2(row, width, gain)
                        : exposurekernels::exposureRunScalar(row, width, gain);
                continue;
            }
            // Weight row y serves row y of every plane.
            const uint16_t *weights = alpha->data16() + std::ptrdiff_t(y) * image->rowWords();
            vectors ? exposurekernels::exposureBlendRunSse2(row, weights, width, gain)
                    : exposurekernels::exposureBlendRunScalar(row, weights, width, gain);
        }
    return true;
}

bool CameraReader::runPreColorSIMD(PipeData &pipe)
{
    if (m_snSIMDVersion < 2)
        return runPreColor(pipe);
    if (pipe.alpha() || !pipe.tile())
        return true;
    MImage *image = pipe.tile()->image();
    if (!image)
        return true;
    if (!image->planer())
        return runPreColor(pipe);
    image = vectorStageImage(pipe.tile());
    if (!image)
        return true;
    const int width = std::min(int(pipe.tile()->paddedWidth()), image->paddedWidth());
    const int height = std::min(int(pipe.tile()->paddedHeight()), image->paddedHeight());
    const bool vectors = mimagekernels::vectorKernelsEnabled();
    for (int k = 0; k < image->numChannels(); ++k)
        for (int y = 0; y < height; ++y) {
            uint16_t *row = image->data16() + k * image->planeWords() + std::ptrdiff_t(y) * image->rowWords();
            vectors ? exposurekernels::preColorRunSse2(row, width) : exposurekernels::preColorRunScalar(row, width);
        }
    return true;
}
