#include "OptionIds.h"
#include "RawNoiseFilter.h"
#include "RawNoiseCLFilter.h"

#include "ExifAsset.h"
#include "ExifList.h"
#include "FilterAssetWait.h"
#include "ImageMasterAsset.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "MedianNetworks.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "TMMangler.h"
#include "VersionAsset.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

const struct RawNoiseRegistration {
    RawNoiseRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("RawNoise"), [](bool openCL) -> PipeFilter * {
            if (openCL)
                return new RawNoiseCLFilter;
            return new RawNoiseFilter;
        });
    }
} s_rawNoiseRegistration;

constexpr int kGroup = 0;

bool optionOn(const OptionList &options, int id)
{
    bool found = false;
    return options.contains(id, kGroup) && options.getBool(id, kGroup, found);
}

const OptionList &mainOptions(const ProcessingSettings &settings)
{
    const SettingsLayer *main = settings.mainLayer();
    if (!main)
        THROW_MERROR(QStringLiteral("Current settings layer is NULL"), MError::eNullLayer);
    if (!main->options())
        THROW_MERROR(QStringLiteral("Current option list is NULL"), MError::eNullOptionList);
    return *main->options();
}

// Offsets of a site's eight same-colour neighbours, and of the nine-value window in the order the
// median network takes it (centre on slot 4).
struct Window {
    std::ptrdiff_t neighbours[8];
    std::ptrdiff_t nine[9];
};

Window greenWindow(std::ptrdiff_t row)
{
    return {{-2 * row, -row - 1, -row + 1, -2, 2, row - 1, row + 1, 2 * row},
            {-2 * row, -row - 1, -row + 1, -2, 0, 2, row - 1, row + 1, 2 * row}};
}

Window redBlueWindow(std::ptrdiff_t row)
{
    return {{-2 * row - 2, -2 * row, -2 * row + 2, -2, 2, 2 * row - 2, 2 * row, 2 * row + 2},
            {-2 * row - 2, -2 * row, -2 * row + 2, -2, 0, 2, 2 * row - 2, 2 * row, 2 * row + 2}};
}

inline void clampToNeighbours(uint16_t *site, const Window &window)
{
    uint16_t mx = site[window.neighbours[0]];
    uint16_t mn = mx;
    for (int k = 1; k < 8; ++k) {
        const uint16_t v = site[window.neighbours[k]];
        mx = std::max(mx, v);
        mn = std::min(mn, v);
    }
    uint16_t c = *site;
    if (c > mx)
        c = mx;
    if (c < mn)
        c = mn;
    *site = c;
}

// The median network followed by the two exchanges that finish the minimum and maximum, unrolled
// at compile time so that the nine values stay in registers; min and max become conditional moves.
constexpr mediannetworks::Exchange kExtremes[] = {{0, 3}, {5, 8}};

inline void exchange(uint16_t *v, int low, int high)
{
    const uint16_t a = v[low], b = v[high];
    v[low] = std::min(a, b);
    v[high] = std::max(a, b);
}

template<std::size_t... I, std::size_t... J>
inline void runNetwork(uint16_t *v, std::index_sequence<I...>, std::index_sequence<J...>)
{
    (exchange(v, mediannetworks::kMedian9.exchanges[I].low, mediannetworks::kMedian9.exchanges[I].high), ...);
    (exchange(v, kExtremes[J].low, kExtremes[J].high), ...);
}

inline void sortNineInline(uint16_t *v)
{
    runNetwork(v, std::make_index_sequence<mediannetworks::kMedian9.exchanges.size()>(),
               std::make_index_sequence<std::size(kExtremes)>());
}

// The site's smoothed value, or false when its range reaches the threshold. The blend products
// reach threshold × 65535, past 32 bits for the thresholds of high ISO ratings.
inline bool smoothed(const uint16_t *site, const Window &window, const RawNoiseFilter::Smoothing &smoothing,
                     uint16_t &out)
{
    uint16_t v[9];
    for (int k = 0; k < 9; ++k)
        v[k] = site[window.nine[k]];
    sortNineInline(v);
    const int range = v[8] - v[0];
    const int t = smoothing.threshold;
    if (range >= t)
        return false;
    const int e = std::max(range, smoothing.lowerLimit);
    // The sum is at most t x 65535: 32 unsigned bits hold it up to t = 65537, and their division
    // is the cheaper one.
    if (t <= 65537)
        out = uint16_t((uint32_t(t - e) * v[4] + uint32_t(e) * *site) / uint32_t(t));
    else
        out = uint16_t((uint64_t(t - e) * v[4] + uint64_t(e) * *site) / uint64_t(t));
    return true;
}

// Calls visit(x, y, green) for every processed padded site in the visiting order: rows top to
// bottom, columns in pairs (2, 3), (4, 5), … with the red/blue site of each pair before the green
// one. A pair cut by an odd width visits its one site.
template<typename Visit>
void forEachPair(const MImage &image, int grx, int gry, Visit &&visit)
{
    const int lastX = image.paddedWidth() - 3;
    const int lastY = image.paddedHeight() - 3;
    for (int y = 2; y <= lastY; ++y)
        for (int x = 2; x <= lastX; x += 2) {
            // The pair's green site: the one where x + y + grx + gry is even.
            const int green = ((x + y + grx + gry) & 1) == 0 ? x : x + 1;
            const int redBlue = green == x ? x + 1 : x;
            visit(y, redBlue <= lastX ? redBlue : -1, green <= lastX ? green : -1);
        }
}

} // namespace

QString RawNoiseFilter::name() const
{
    return QStringLiteral("RawNoise");
}

bool RawNoiseFilter::needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const
{
    const OptionList &options = mainOptions(settings);
    return pipe.mip() == 0 && optionOn(options, optionid::rn_enabled);
}

bool RawNoiseFilter::isPixelSource(const ProcessingSettings &, const PipeSettings &) const
{
    return false;
}

QSize RawNoiseFilter::size(const ProcessingSettings &, const PipeSettings &, const QSize &input) const
{
    return input;
}

int RawNoiseFilter::activationThreshold(int iso, int strength)
{
    const double factor = std::pow(2.0, std::clamp(strength, -100, 100) / 50.0);
    return int(std::trunc(double(iso / 2) * factor));
}

RawNoiseFilter::Smoothing RawNoiseFilter::smoothingFor(const OptionList &options, const int *iso)
{
    Smoothing smoothing;
    int strength = 0;
    int percent = 50;
    bool found = false;
    smoothing.enabled = optionOn(options, optionid::rn_smooth_enabled);
    if (smoothing.enabled) {
        if (options.contains(optionid::rn_threshold, kGroup))
            strength = std::clamp(options.getInt(optionid::rn_threshold, kGroup, found), -100, 100);
        if (options.contains(optionid::rn_limit, kGroup))
            percent = std::clamp(100 - options.getInt(optionid::rn_limit, kGroup, found), 0, 100);
    }
    smoothing.threshold = iso ? activationThreshold(*iso, strength) : kNoExifThreshold;
    smoothing.lowerLimit = int(int64_t(smoothing.threshold) * percent / 100);
    return smoothing;
}

void RawNoiseFilter::sortNine(uint16_t v[9])
{
    sortNineInline(v);
}

void RawNoiseFilter::suppressImpulses(MImage &mosaic, int grx, int gry)
{
    const std::ptrdiff_t row = mosaic.rowWords();
    const Window green = greenWindow(row);
    const Window redBlue = redBlueWindow(row);
    uint16_t *const base = mosaic.data16();
    forEachPair(mosaic, grx, gry, [&](int y, int rbX, int gX) {
        uint16_t *line = base + y * row;
        if (rbX >= 0)
            clampToNeighbours(line + rbX, redBlue);
        if (gX >= 0)
            clampToNeighbours(line + gX, green);
    });
}

void RawNoiseFilter::smooth(const MImage &input, MImage &output, int grx, int gry, const Smoothing &smoothing)
{
    M_ASSERT(input.rowWords() == output.rowWords() && input.paddedHeight() == output.paddedHeight(),
             "the smoothing pass needs images of one geometry");
    if (smoothing.threshold <= 0)
        return; // no range lies below it
    const std::ptrdiff_t row = input.rowWords();
    const Window green = greenWindow(row);
    const Window redBlue = redBlueWindow(row);
    forEachPair(input, grx, gry, [&](int y, int rbX, int gX) {
        const uint16_t *in = input.data16() + y * row;
        uint16_t *out = output.data16() + y * row;
        // The red/blue site is smoothed only where its pair's green site is: a green range at the
        // threshold marks an edge that the sparser red/blue grid may not see.
        if (gX < 0 || !smoothed(in + gX, green, smoothing, out[gX]))
            return;
        uint16_t value = 0;
        if (rbX >= 0 && smoothed(in + rbX, redBlue, smoothing, value))
            out[rbX] = value;
    });
}

void RawNoiseFilter::process(MImage &mosaic, int grx, int gry, const Smoothing &smoothing)
{
    suppressImpulses(mosaic, grx, gry);
    if (!smoothing.enabled)
        return;
    MImage copy(1, mosaic.width(), mosaic.height(), 1, 2, true, mosaic.pad());
    std::copy(mosaic.data16(), mosaic.data16() + mosaic.totalBytes() / 2, copy.data16());
    smooth(copy, mosaic, grx, gry, smoothing);
}

bool RawNoiseFilter::holdsMosaic(StackTile &tile)
{
    std::lock_guard<TMMutex> lock(*tile.propertyLock());
    const auto format = tile.properties().constFind(QStringLiteral("dataFormat"));
    return format == tile.properties().constEnd() || format->toInt() == 0;
}

RawNoiseFilter::Smoothing RawNoiseFilter::tileSmoothing(const ProcessingSettings &settings, const PipeSettings &pipe)
{
    const OptionList &options = mainOptions(settings);

    // The ISO rating comes from the master's metadata, waited for like any asset; a version
    // without a master has none.
    int iso = 0;
    bool haveIso = false;
    AutoUser user;
    auto *version = dynamic_cast<VersionAsset *>(pipe.version().asset());
    const AssetPtr<ImageMasterAsset> master = version ? version->imageMaster() : AssetPtr<ImageMasterAsset>();
    if (master) {
        M_ASSERT(TMMangler::instance().isGui() == false, "(TMMangler::instance().isGui() == false)");
        const AssetPtr<ExifAsset> exif = master->exifAsset();
        haveIso = true;
        if (filterassetwait::awaitAsset(BaseAssetPtr(exif.get()), user) && exif->exifList()) {
            bool found = false;
            iso = exif->exifList()->getInt(QStringLiteral("TIFFTAG_ISO"), 0, found);
            if (!found)
                iso = 0;
        }
    }
    return smoothingFor(options, haveIso ? &iso : nullptr);
}

void RawNoiseFilter::filterPhase(StackTile &tile, int &grx, int &gry)
{
    std::lock_guard<TMMutex> lock(*tile.propertyLock());
    grx = tile.properties().value(QStringLiteral("grx"), 0).toInt() & 1;
    gry = tile.properties().value(QStringLiteral("gry"), 0).toInt() & 1;
}

void RawNoiseFilter::run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const
{
    if (!holdsMosaic(tile))
        return;
    MImage *image = tile.image();
    if (!image || image->numChannels() != 1 || image->bytesPerChannel() != 2)
        THROW_MERROR(QStringLiteral("Bad tile format"), MError::eNullImage);
    const Smoothing smoothing = tileSmoothing(settings, pipe);
    int grx = 0, gry = 0;
    filterPhase(tile, grx, gry);
    process(*image, grx, gry, smoothing);
}
