/*
 * Turns a rectangle of an image into one colour and noise measurement. The mean Lab colour comes
 * first, and the other two colour forms are derived from it. Each channel then runs through its
 * own five-level wavelet chain, whose mean absolute details become the noise values.
 */
#include "JNoiseSample.h"

#include "JColorRasters.h"
#include "JImageAdapter.h"
#include "JPixelRect.h"
#include "JWaveletRasters.h"

#include <algorithm>
#include <memory>

void JNoiseSample::analyze(JImageAdapter *image, const JRect<int> &rect)
{
    region = rect;
    JPixelRect window(3);
    window.loadLab(image, rect);
    lab = JLabCoord(window.mean(0), window.mean(1), window.mean(2));
    lab.toYCrCb(ycrcb[0], ycrcb[1], ycrcb[2]);
    lab.toRGB(rgb[0], rgb[1], rgb[2]);
    JImageRegionAdapter view(image, rect);
    for (int c = 0; c < 3; ++c)
        analyzeFreqs(&view, JImageLib::YCrCbIndex(c));
    used = true;
    state = 0;
}

void JNoiseSample::analyzeFreqs(JImageAdapter *view, JImageLib::YCrCbIndex channel)
{
    // Gaussian noise of sigma has a mean absolute detail of about 0.6875 sigma in these bands.
    constexpr float kMeanAbsPerSigma = 0.6875f;
    // The smallest window side at which each band is trusted.
    constexpr int kSmallestSide[5] = {0, 14, 22, 38, 54};
    const int width = view->width();
    auto rgbx = std::make_unique<JIncrRaster_AdapterToRGBX>(view, 0, width - 1);
    auto values = std::make_unique<JIncrRaster_RGBXToYCrCb>(rgbx.get(), channel);
    JIncrRaster *details[5], *lowPasses[5];
    buildIncrWavelet(values.get(), 5, details, lowPasses);
    std::unique_ptr<JIncrRaster_MeanAbs> means[5];
    for (int level = 0; level < 5; ++level) {
        means[level] = std::make_unique<JIncrRaster_MeanAbs>(*details[level]);
        noise[channel][level] = -1.0f;
    }
    const int side = std::min(width, view->height());
    // The bound is strict: a side of 54 still leaves level 4 at -1, and 55 measures it. The
    // division turns a mean of 0.01375 into a sigma of 0.02.
    for (int level = 0; level < 5; ++level)
        if (side > kSmallestSide[level])
            noise[channel][level] = means[level]->calcResult() / kMeanAbsPerSigma;
    // The ten wavelet rasters are owned here. Each mean goes before the detail raster it refers
    // to, and all of them before values and rgbx, which feed the chain.
    for (int level = 0; level < 5; ++level) {
        means[level].reset();
        delete details[level];
        delete lowPasses[level];
    }
}
