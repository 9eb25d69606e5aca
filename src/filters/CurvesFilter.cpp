#include "CurvesFilter.h"

#include "CGammaLut.h"
#include "CurveArrays.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "ToneCurve.h"
#include "StackTile.h"
#include "VersionAsset.h"
#include "Zezurude.h"

#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

namespace {

const struct CurvesRegistration {
    CurvesRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Curves"), [](bool) -> PipeFilter * { return new CurvesFilter; });
    }
} s_curvesRegistration;

std::atomic<int> g_tableBuilds{0};

int2Array intArray(const OptionList &options, int id)
{
    bool found = false;
    const QVariant value = options.getVariant(id, 0, found);
    return value.userType() == int2Array::s_vtype ? value.value<int2Array>() : int2Array();
}

float2Array floatArray(const OptionList &options, int id)
{
    bool found = false;
    const QVariant value = options.getVariant(id, 0, found);
    return value.userType() == float2Array::s_vtype ? value.value<float2Array>() : float2Array();
}

const OptionList &optionsOf(SettingsLayer *layer)
{
    if (!layer || !layer->options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    return *layer->options();
}

bool curvesOn(const OptionList &options)
{
    bool found = false;
    return options.getBool(optionid::curveson, 0, found);
}

const uint16_t *sRgbDecoding()
{
    const CGammaLut *lut = Zezurude::sRgbLut();
    if (!lut || !lut->deGammaLut())
        THROW_MERROR(QStringLiteral("The sRGB tone tables could not be built"), MError::eNullCluts);
    return lut->deGammaLut();
}

void buildSRgbTable(const OptionList &options, uint16_t *table)
{
    CurvesFilter::buildTable(options, sRgbDecoding(), table);
}

// The encoded value of every linear one, as the decoding table read backwards: between the two
// entries around it, in proportion. Reading the table back and forth this way gives every linear
// value its own value again, so a straight curve leaves the picture as it was.
std::vector<double> encodingOf(const uint16_t *decode)
{
    std::vector<double> encoded(CurvesFilter::kEntries);
    int k = 0; // the last entry whose linear value is at most v
    for (int v = 0; v < CurvesFilter::kEntries; ++v) {
        while (k + 1 < CurvesFilter::kEntries && decode[k + 1] <= v)
            ++k;
        if (decode[k] > v) // below the table's first value
            encoded[size_t(v)] = 0.0;
        else if (k + 1 >= CurvesFilter::kEntries)
            encoded[size_t(v)] = k;
        else
            encoded[size_t(v)] = k + double(v - decode[k]) / double(decode[k + 1] - decode[k]);
    }
    return encoded;
}

// The linear value of a fractional encoded one, between the table's entries.
double decodingOf(const uint16_t *decode, double encoded)
{
    const int below = std::clamp(int(encoded), 0, CurvesFilter::kEntries - 2);
    const double fraction = encoded - below;
    return decode[below] + fraction * (double(decode[below + 1]) - decode[below]);
}

// A table entry from a linear value: rounded half up, limited to 0 .. 65535.
uint16_t entryOf(double y)
{
    y += 0.5;
    if (!(y >= 0.0))
        return 0;
    if (y >= 65535.0)
        return 65535;
    return uint16_t(y);
}

void identityCurve(uint16_t *curve)
{
    for (int v = 0; v < CurvesFilter::kEntries; ++v)
        curve[v] = uint16_t(v);
}

// The layer's table from the version's cache. Returns with `read` held; the table stays valid
// while it is. Of several tiles that find the table missing or stale only the first builds it;
// after taking the read lock back the table is looked up again, since a purge may have freed it
// (or a change marked it stale) between the write lock and the read lock.
uint16_t *cachedTable(VersionAsset &version, int layerId, const OptionList &options,
                      std::shared_lock<std::shared_mutex> &read)
{
    for (;;) {
        uint16_t *table = version.luts(layerId);
        if (table && !version.lutsDirty(layerId))
            return table;
        read.unlock();
        {
            std::unique_lock<std::shared_mutex> write(version.lutLock());
            table = version.luts(layerId);
            if (!table) {
                table = new (std::nothrow) uint16_t[std::size_t(CurvesFilter::kCurves) * CurvesFilter::kEntries];
                if (!table) {
                    write.unlock();
                    read.lock();
                    return nullptr;
                }
                version.setLuts(layerId, table);
                version.setLutsDirty(layerId, true);
            }
            if (version.lutsDirty(layerId)) {
                buildSRgbTable(options, table);
                version.setLutsDirty(layerId, false);
            }
        }
        read.lock();
    }
}

} // namespace

QString CurvesFilter::name() const
{
    return QStringLiteral("Curves");
}

bool CurvesFilter::needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &, SettingsLayer *layer) const
{
    const SettingsLayer *main = settings.mainLayer();
    if (!main || !main->options())
        return false;
    return curvesOn(optionsOf(layer));
}

void CurvesFilter::runLayer(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile,
                            SettingsLayer *layer) const
{
    const OptionList &options = optionsOf(layer);
    if (!curvesOn(options))
        return;
    MImage *source = tile.image();
    if (!source)
        THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
    requirePlanarRgb16(source);
    MImage *destination = source;
    if (layer->layerID() != 0) {
        destination = tile.tempImage();
        if (!destination)
            THROW_MERROR(QStringLiteral("image is NULL"), MError::eNullImage);
        requirePlanarRgb16(destination);
        tile.setAlphaBlending(true);
    }
    const int width = source->paddedWidth(), height = source->paddedHeight();
    if (destination->paddedWidth() < width || destination->paddedHeight() < height)
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);

    auto *version = dynamic_cast<VersionAsset *>(pipe.version().asset());
    if (!version) {
        std::vector<uint16_t> table(std::size_t(kCurves) * kEntries);
        buildSRgbTable(options, table.data());
        applyTable(table.data(), *source, *destination, width, height);
        return;
    }
    std::shared_lock<std::shared_mutex> read(version->lutLock());
    const uint16_t *table = cachedTable(*version, layer->layerID(), options, read);
    if (!table)
        THROW_MERROR(QStringLiteral("cluts is NULL"), MError::eNullCluts);
    applyTable(table, *source, *destination, width, height);
}

void CurvesFilter::buildTable(const OptionList &options, const uint16_t *decode, uint16_t *table)
{
    g_tableBuilds.fetch_add(1, std::memory_order_relaxed);
    const int2Array xs = intArray(options, optionid::curves_m_cx);
    const int2Array ys = intArray(options, optionid::curves_m_cy);
    const int2Array counts = intArray(options, optionid::curves_m_cn);
    const int2Array inHigh = intArray(options, optionid::curves_m_ihi);
    const int2Array inLow = intArray(options, optionid::curves_m_ilo);
    const int2Array outHigh = intArray(options, optionid::curves_m_ohi);
    const int2Array outLow = intArray(options, optionid::curves_m_olo);
    const float2Array gammas = floatArray(options, optionid::curves_m_imid);
    const ToneCurve::Arrays arrays{xs, ys, counts, inHigh, inLow, outHigh, outLow, gammas};
    std::vector<double> encoded;
    for (int c = 0; c < kCurves; ++c) {
        uint16_t *curve = table + std::size_t(c) * kEntries;
        const ToneCurve tone(arrays, c);
        if (tone.isIdentity()) {
            identityCurve(curve);
            continue;
        }
        // The curve is drawn on encoded values: a linear sample is encoded, taken through the
        // curve and decoded again, both ways between the table's entries, so that no level is
        // lost to rounding on the encoded scale.
        if (encoded.empty())
            encoded = encodingOf(decode);
        for (int v = 0; v < kEntries; ++v)
            curve[v] = entryOf(decodingOf(decode, tone.at(encoded[size_t(v)])));
    }
}

void CurvesFilter::applyTable(const uint16_t *table, const MImage &source, MImage &destination, int width, int height)
{
    const uint16_t *master = table;
    const std::ptrdiff_t fromPlane = source.planeWords(), toPlane = destination.planeWords();
    const int fromStep = source.nextPixel16(), toStep = destination.nextPixel16();
    for (int y = 0; y < height; ++y) {
        const uint16_t *from = source.data16() + std::ptrdiff_t(y) * source.rowWords();
        uint16_t *to = destination.data16() + std::ptrdiff_t(y) * destination.rowWords();
        for (int c = 0; c < 3; ++c) {
            const uint16_t *curve = table + std::size_t(c + 1) * kEntries;
            const uint16_t *f = from + c * fromPlane;
            uint16_t *t = to + c * toPlane;
            for (int x = 0; x < width; ++x)
                t[std::ptrdiff_t(x) * toStep] = master[curve[f[std::ptrdiff_t(x) * fromStep]]];
        }
    }
}

int CurvesFilter::tableBuilds()
{
    return g_tableBuilds.load(std::memory_order_relaxed);
}
