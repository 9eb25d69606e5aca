#include "CurvesFilter.h"

#include "CGammaLut.h"
#include "CurveArrays.h"
#include "MError.h"
#include "MImage.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "Spline.h"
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

using namespace curveoptions;
constexpr int kSplineKnots = 299;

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
    return options.getBool(kCurvesOn, 0, found);
}

const uint16_t *sRgbDecoding()
{
    const CGammaLut *lut = Zezurude::sRgbLut();
    if (!lut || !lut->deGammaLut())
        THROW_MERROR(QStringLiteral("The sRGB tone tables could not be built"), MError::eNullCluts);
    return lut->deGammaLut();
}

// A table entry from a curve's value: rounded half up, limited to 0 .. 65535. A value that is not
// a number (a curve through two knots at one x) gives 0.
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
                CurvesFilter::buildTable(options, sRgbDecoding(), table);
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
        buildTable(options, sRgbDecoding(), table.data());
        applyTable(table.data(), *source, *destination, width, height);
        return;
    }
    std::shared_lock<std::shared_mutex> read(version->lutLock());
    const uint16_t *table = cachedTable(*version, layer->layerID(), options, read);
    if (!table)
        THROW_MERROR(QStringLiteral("cluts is NULL"), MError::eNullCluts);
    applyTable(table, *source, *destination, width, height);
}

void CurvesFilter::buildTable(const OptionList &options, const uint16_t *deGamma, uint16_t *table)
{
    g_tableBuilds.fetch_add(1, std::memory_order_relaxed);
    const int2Array xs = intArray(options, kPointsX), ys = intArray(options, kPointsY);
    const int2Array counts = intArray(options, kPointCount);
    const int2Array inHigh = intArray(options, kInputHigh), inLow = intArray(options, kInputLow);
    const int2Array outHigh = intArray(options, kOutputHigh), outLow = intArray(options, kOutputLow);
    const float2Array gammas = floatArray(options, kGamma);
    Spline spline(kSplineKnots);
    for (int c = 0; c < kCurves; ++c) {
        uint16_t *curve = table + std::size_t(c) * kEntries;
        const int n = counts.get(0, c);
        if (n < 2 || n > kSplineKnots || n > xs.cols() || n > ys.cols()) {
            identityCurve(curve);
            continue;
        }
        for (int i = 1; i <= n; ++i) {
            spline.x[i] = deGamma[xs.get(i - 1, c)];
            spline.y[i] = deGamma[ys.get(i - 1, c)];
        }
        spline.initSpline(n);
        const double ihi = deGamma[inHigh.get(0, c)], ilo = deGamma[inLow.get(0, c)];
        const double ohi = deGamma[outHigh.get(0, c)], olo = deGamma[outLow.get(0, c)];
        // A gamma that no array row holds (read as -1), or any other that is not a positive
        // number, would send every input to infinity or nowhere: it counts as no gamma.
        double gamma = gammas.get(0, c);
        if (!(gamma > 0.0) || !std::isfinite(gamma))
            gamma = 1.0;
        const double inRange = ihi - ilo, outRange = ohi - olo;
        for (int v = 0; v < kEntries; ++v) {
            double t = v - ilo;
            // The stretch takes the input max level to 65536, the top of the 16.16 scale that the
            // output's outRange / 65536 undoes; limiting it to 65535 instead would leave every
            // level at or above it one short of the output max level (white at 65534 with the
            // default curves).
            t = inRange != 0.0 ? t * 65536.0 / inRange : 65535.0;
            t = std::clamp(t, 0.0, 65536.0);
            if (gamma != 1.0)
                t = std::pow(t * (1.0 / 65535.0), gamma) * 65535.0;
            double y = 0.0;
            spline.applySpline(n, t, y);
            curve[v] = entryOf(y * outRange / 65536.0 + olo);
        }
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
