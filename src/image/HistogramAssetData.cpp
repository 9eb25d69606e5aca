#include "HistogramAssetData.h"

#include "MImage.h"
#include "SIMDUtils.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

int HistogramAssetData::m_snSIMDVersion = CSIMDUtils::getSIMDVersion();

void HistogramAssetData::setBits(int bits)
{
    m_bits = std::clamp(bits, 8, 16);
}

float HistogramAssetData::stretchScale(int low, int high, int bits)
{
    return float((1 << bits) - 1) / float(high - low);
}

uint16_t HistogramAssetData::stretchSample(uint16_t sample, int low, float scale)
{
    const float v = float(int(sample) - low) * scale;
    const float positive = v > 0.0f ? v : 0.0f;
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

bool HistogramAssetData::applyData(MImage *image, QSize size, int low, int high, int bits)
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
