/*
 * Counts samples into four sets of bins, reads a black and a white level out of the luminance
 * counts, and spreads samples between two levels. reset() fixes the depth and the tables and has
 * to come before tabulate(), which adds to whatever is already counted. apply() goes from the bins
 * to the levels, through toLinear() for encoded bins, and on to applyDataSIMD(). Both stretches
 * share stretchable() and stretchScale(), so they accept the same input and use the same factor.
 */
#include "HistogramAssetData.h"

#include "MImage.h"
#include "SIMDUtils.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

int HistogramAssetData::m_snSIMDVersion = CSIMDUtils::getSIMDVersion();

void HistogramAssetData::setBits(int bits)
{
    // The limits keep shift() and 16 - m_bits within 0..8, so no shift count goes negative. Bins
    // already counted are left as they are.
    m_bits = std::clamp(bits, 8, 16);
}

void HistogramAssetData::reset(int bits, const uint16_t *gamma, const uint16_t *deGamma)
{
    setBits(bits);
    std::fill(std::begin(m_bins), std::end(m_bins), 0u);
    m_samples = 0;
    // One table alone counts as none: tabulate() reads m_gamma and toLinear() reads m_deGamma, yet
    // linearGamma() tests just the first.
    const bool encoded = gamma && deGamma;
    m_gamma = encoded ? gamma : nullptr;
    m_deGamma = encoded ? deGamma : nullptr;
}

bool HistogramAssetData::tabulate(const MImage &image, const QRect &area)
{
    if (image.isNull() || image.bytesPerChannel() != 2 || !image.planer() || image.numChannels() < 3 ||
        image.strips() != 1) {
        qDebug("HistogramAssetData::tabulate: only planar 16-bit images of three channels are counted");
        return false;
    }
    const int padLines = (image.paddedHeight() - image.height()) / 2;
    const QRect padded(-image.pad(), -padLines, image.paddedWidth(), image.paddedHeight());
    // Tested before the containment, since QRect::contains answers false for a null rectangle;
    // having nothing to count is a success.
    if (area.isEmpty())
        return true;
    if (!padded.contains(area)) {
        qDebug("HistogramAssetData::tabulate: the area is not inside the padded image");
        return false;
    }
    uint32_t *red = m_bins, *green = red + kBins, *blue = green + kBins, *luma = blue + kBins;
    const int top = (1 << m_bits) - 1;
    const int shift = m_bits - 8;
    const int up = 16 - m_bits;
    const std::ptrdiff_t plane = image.planeWords();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uint16_t *row = image.data16() + std::ptrdiff_t(y + padLines) * image.rowWords() + image.pad();
        for (int x = area.left(); x <= area.right(); ++x) {
            const int r = row[x], g = row[x + plane], b = row[x + 2 * plane];
            // At 14 bits a stray sample of 20000 shifts to 80000; the cap at 65535 keeps the index
            // inside the table.
            if (m_gamma) {
                // Encoded values on the 16-bit scale; the bin is their top byte at any depth.
                const unsigned er = m_gamma[std::min(r << up, 65535)], eg = m_gamma[std::min(g << up, 65535)],
                               eb = m_gamma[std::min(b << up, 65535)];
                ++red[er >> 8];
                ++green[eg >> 8];
                ++blue[eb >> 8];
                ++luma[(299 * er + 587 * eg + 114 * eb + 500) / 1000 >> 8];
            } else {
                const unsigned cr = unsigned(std::min(r, top)), cg = unsigned(std::min(g, top)),
                               cb = unsigned(std::min(b, top));
                ++red[cr >> shift];
                ++green[cg >> shift];
                ++blue[cb >> shift];
                // The division comes before the shift: at 14 bits, pure red 16383 gives 34835258 /
                // 10000 = 3483, and 3483 >> 6 is bin 54.
                ++luma[(2126 * cr + 7152 * cg + 722 * cb + 5000) / 10000 >> shift];
            }
        }
    }
    m_samples += uint32_t(area.width()) * uint32_t(area.height());
    return true;
}

uint32_t HistogramAssetData::clipTarget(float percent) const
{
    const float target = float(m_samples) * percent * 0.01f;
    // Not a number, or below one pixel, clips nothing; more than the image, every pixel.
    if (!(target >= 1.0f))
        return 0;
    // Comparing first keeps infinity and values past the uint32_t range out of the cast, where the
    // result would be undefined.
    return target >= float(m_samples) ? m_samples : uint32_t(target);
}

int HistogramAssetData::calculatedInLow(float percent) const
{
    const uint32_t target = clipTarget(percent);
    if (target == 0)
        return 0;
    uint64_t sum = 0;
    for (int k = 0; k < kBins; ++k) {
        sum += s()[k];
        // Strictly more than the target: with target 10 and bins 4, 6, 5 the count runs 4, 10, 15,
        // so bin 2 is taken, level 128 at 14 bits.
        if (sum > target)
            return k << shift();
    }
    return 0;
}

int HistogramAssetData::calculatedInHigh(float percent) const
{
    const int top = (kBins << shift()) - 1;
    const uint32_t target = clipTarget(percent);
    if (target == 0)
        return top;
    uint64_t sum = 0;
    for (int k = kBins - 1; k >= 0; --k) {
        sum += s()[k];
        // The level returned is the last one of the bin, so the whole bin stays at or below white:
        // bin 253 at 14 bits gives (254 << 6) - 1 = 16255.
        if (sum > target)
            return ((k + 1) << shift()) - 1;
    }
    return top;
}

int HistogramAssetData::toLinear(int level) const
{
    const int up = 16 - m_bits;
    return m_deGamma[std::min(level << up, 65535)] >> up;
}

bool HistogramAssetData::apply(MImage *image, QSize size, float lowPercent, float highPercent) const
{
    int low = calculatedInLow(lowPercent);
    int high = calculatedInHigh(highPercent);
    if (!linearGamma()) {
        low = toLinear(low);
        high = toLinear(high);
    }
    return applyDataSIMD(image, size, low, high, m_bits);
}

float HistogramAssetData::stretchScale(int low, int high, int bits)
{
    // Both stretches check high > low before calling, or this would divide by zero. Levels 192 and
    // 16063 at 14 bits give 16383 / 15871, about 1.032, which takes sample 8000 to 8060.
    return float((1 << bits) - 1) / float(high - low);
}

uint16_t HistogramAssetData::stretchSample(uint16_t sample, int low, float scale)
{
    const float v = float(int(sample) - low) * scale;
    const float positive = v > 0.0f ? v : 0.0f;
    // nearbyint follows the current rounding mode, as _mm_cvtps_epi32 does in the SSE2 form;
    // std::round would take 2.5 to 3 instead of 2.
    return uint16_t(std::nearbyint(positive < 65535.0f ? positive : 65535.0f));
}

bool HistogramAssetData::stretchable(const MImage *image, QSize size, int low, int high, int bits, const char *who)
{
    if (!image || image->isNull() || image->bytesPerChannel() != 2 || !image->planer() || image->strips() != 1) {
        qDebug("%s: only planar 16-bit images of one strip are stretched", who);
        return false;
    }
    if (size.width() > image->paddedWidth() || size.height() > image->paddedHeight()) {
        qDebug("%s: the region %dx%d is larger than the padded image", who, size.width(), size.height());
        return false;
    }
    if (low < 0 || high > 65535 || high <= low || bits < 1 || bits > 16) {
        qDebug("%s: no stretch from levels %d..%d to %d bits", who, low, high, bits);
        return false;
    }
    return true;
}

bool HistogramAssetData::applyData(MImage *image, QSize size, int low, int high, int bits) const
{
    if (!stretchable(image, size, low, high, bits, "HistogramAssetData::applyData"))
        return false;
    const float scale = stretchScale(low, high, bits);
    for (int k = 0; k < image->numChannels(); ++k)
        for (int y = 0; y < size.height(); ++y) {
            uint16_t *row = image->data16() + k * image->planeWords() + std::ptrdiff_t(y) * image->rowWords();
            for (int x = 0; x < size.width(); ++x)
                row[x] = stretchSample(row[x], low, scale);
        }
    return true;
}
