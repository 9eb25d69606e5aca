#include "ExposureLutAsset.h"

#include "CameraReader.h"
#include "CameraToneCurve.h"
#include "MAssert.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"
#include "VersionAsset.h"

#include <QDebug>

#include <algorithm>
#include <bit>
#include <cmath>

ExposureTable::~ExposureTable() = default;

namespace {

constexpr int kExposureOptionGroup = 0;

constexpr int kRawWhite = 16383;
constexpr int kRenderedWhite = 65535;
// Exposure beyond ±16 EV takes every sample to 0 or 65535 anyway; the limit keeps the
// fixed-point product inside 64 bits.
constexpr double kExposureLimit = 16.0;
// Contrast is the slope of the log-log curve at mid grey: 1 ± contrast / 200.
constexpr double kMidGrey = 0.18;
constexpr double kContrastReach = 0.3; // log10 of the knots' distance from mid grey (about 1 EV)

double optionDouble(const OptionList &options, int id)
{
    if (!options.contains(id, kExposureOptionGroup))
        return 0.0;
    bool found = false;
    return options.getDouble(id, kExposureOptionGroup, found);
}

int optionInt(const OptionList &options, int id)
{
    if (!options.contains(id, kExposureOptionGroup))
        return 0;
    bool found = false;
    return options.getInt(id, kExposureOptionGroup, found);
}

uint16_t clampSample(double value)
{
    return uint16_t(std::clamp(std::lround(value), 0L, 65535L));
}

// Samples up to the pin stay; from there a monotone curve takes white down by the delta and the
// top level to white, so the headroom over white folds back into range; above the top all is
// white. The strength (0..100) mixes the curve with the identity.
void applyHighlightRecovery(const ExposureLutInputs &in, int white, uint16_t *lut)
{
    const double strength = std::clamp(in.highlightRecovery, 0, 100) / 100.0;
    if (strength == 0.0)
        return;
    const int pin = std::clamp(in.hiPin, 0, white - 1);
    const int delta = std::clamp(in.highDelta, 0, white - pin - 1);
    const int top = std::clamp(in.autohr ? white + in.highDelta : in.highTop, white + 1, 65535);
    // A knot on the identity below the pin makes the curve leave the identity smoothly.
    const int below = pin - std::min(pin, white - pin);
    QVector<QPointF> knots;
    if (below < pin)
        knots << QPointF(below, below);
    knots << QPointF(pin, pin) << QPointF(white, white - delta) << QPointF(top, white);
    const CameraToneCurve::CurveLut curve(knots);
    for (int i = 0; i < ExposureLutAsset::kEntries; ++i) {
        const double s = lut[i];
        if (s <= pin)
            continue;
        const double recovered = s >= top ? white : curve.value(s);
        lut[i] = clampSample(s + strength * (recovered - s));
    }
}

// The gain as 8-bit fixed point, trunc(256 x 2^ev); the product rounds to nearest.
void applyExposureGain(double ev, uint16_t *lut)
{
    const long long gain = static_cast<long long>(256.0 * std::exp2(std::clamp(ev, -kExposureLimit, kExposureLimit)));
    for (int i = 0; i < ExposureLutAsset::kEntries; ++i)
        lut[i] = uint16_t(std::min((lut[i] * gain + 128) >> 8, 65535LL));
}

// An offset of trunc(white x 0.06 x value / 100) is removed and the rest stretched back to
// white; a negative value lifts the blacks instead.
void applyBlackPoint(double value, int white, uint16_t *lut)
{
    const double offset =
        std::min(std::trunc(white * 0.06 * value * 0.01), double(white - 1)); // never divides by 0
    const double scale = white / (white - offset);
    for (int i = 0; i < ExposureLutAsset::kEntries; ++i)
        lut[i] = clampSample((lut[i] - offset) * scale);
}

// A monotone curve in log10 of the sample relative to white: through the darkest sample, mid grey
// and white, which stay, and two knots a factor of two either side of mid grey whose distance
// from it is scaled by the slope. Samples above white (a raw file's headroom) stay.
void applyContrast(int contrast, int white, uint16_t *lut)
{
    const double slope = 1.0 + std::clamp(contrast, -100, 100) / 200.0;
    const double darkest = std::log10(1.0 / white);
    const double grey = std::log10(kMidGrey);
    const CameraToneCurve::CurveLut curve({QPointF(darkest, darkest),
                                           QPointF(grey - kContrastReach, grey - slope * kContrastReach),
                                           QPointF(grey, grey),
                                           QPointF(grey + kContrastReach, grey + slope * kContrastReach),
                                           QPointF(0.0, 0.0)});
    for (int i = 0; i < ExposureLutAsset::kEntries; ++i) {
        const int s = lut[i];
        if (s == 0 || s >= white)
            continue;
        lut[i] = clampSample(white * std::pow(10.0, curve.value(std::log10(double(s) / white))));
    }
}

ExposureLutInputs checkedInputs(const SettingsLayer *layer, const CameraReader *reader, bool raw)
{
    M_ASSERT(layer != nullptr, "Layer cannot be NULL.");
    M_ASSERT(reader != nullptr, "CameraReader cannot be NULL.");
    return ExposureLutInputs::of(*layer, *reader, raw);
}

} // namespace

ExposureLutInputs ExposureLutInputs::of(const SettingsLayer &layer, const CameraReader &reader, bool raw)
{
    M_ASSERT(layer.options() != nullptr, "The layer has no options");
    const OptionList &options = *layer.options();
    ExposureLutInputs in;
    in.exposure = optionDouble(options, optionid::exposureval);
    in.highlightRecovery = optionInt(options, optionid::highlightrecval);
    in.contrast = optionInt(options, optionid::cont);
    in.blackPoint = optionDouble(options, optionid::blackPoint);
    in.hiPin = reader.hiPin();
    in.highTop = reader.highTop();
    in.highDelta = reader.highDelta();
    in.autohr = reader.autohr();
    in.raw = raw;
    return in;
}

bool ExposureLutInputs::operator==(const ExposureLutInputs &other) const
{
    return std::bit_cast<quint64>(exposure) == std::bit_cast<quint64>(other.exposure)
        && highlightRecovery == other.highlightRecovery && contrast == other.contrast
        && std::bit_cast<quint64>(blackPoint) == std::bit_cast<quint64>(other.blackPoint) && hiPin == other.hiPin
        && highTop == other.highTop && highDelta == other.highDelta && autohr == other.autohr && raw == other.raw;
}

ExposureLutAsset::ExposureLutAsset(const SettingsLayer *layer, const CameraReader *reader, bool raw,
                                   const AssetPtr<VersionAsset> &version)
    : Asset(version, Asset::s_allocator),
      m_inputs(checkedInputs(layer, reader, raw))
{
}

ExposureLutAsset::~ExposureLutAsset()
{
    delete[] m_lut.load(std::memory_order_acquire);
}

const uint16_t *ExposureLutAsset::lut() const
{
    return m_lut.load(std::memory_order_acquire);
}

bool ExposureLutAsset::isIdentical(const SettingsLayer *layer, const CameraReader *reader, bool raw) const
{
    if (!layer || !layer->options() || !reader)
        return false;
    return ExposureLutInputs::of(*layer, *reader, raw) == m_inputs;
}

bool ExposureLutAsset::valid()
{
    return lut() != nullptr;
}

QString ExposureLutAsset::caption()
{
    return QStringLiteral("ExposureLut");
}

void ExposureLutAsset::buildLut(const ExposureLutInputs &in, uint16_t *lut)
{
    const int white = in.raw ? kRawWhite : kRenderedWhite;
    for (int i = 0; i < kEntries; ++i)
        lut[i] = uint16_t(i);
    if (in.raw && in.highlightRecovery != 0)
        applyHighlightRecovery(in, white, lut);
    if (in.exposure != 0.0) {
        if (std::isfinite(in.exposure))
            applyExposureGain(in.exposure, lut);
        else
            qDebug() << "ExposureLutAsset: exposure" << in.exposure << "ignored";
    }
    if (in.blackPoint != 0.0) {
        if (std::isfinite(in.blackPoint))
            applyBlackPoint(in.blackPoint, white, lut);
        else
            qDebug() << "ExposureLutAsset: black point" << in.blackPoint << "ignored";
    }
    if (in.contrast != 0)
        applyContrast(in.contrast, white, lut);
}

TMReturnStatus ExposureLutAsset::run()
{
    if (!lut()) {
        auto table = std::make_unique<uint16_t[]>(kEntries);
        buildLut(m_inputs, table.get());
        m_lut.store(table.release(), std::memory_order_release);
    }
    touch();
    TMWaitList *list = waitList();
    list->lock()->lock();
    list->setError(0);
    return TMReturnStatus(TmTask::Complete, list);
}

void ExposureLutAsset::purge()
{
    delete[] m_lut.exchange(nullptr, std::memory_order_acq_rel);
}
