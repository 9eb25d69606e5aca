// The colour, selective colour, invert and auto-level steps on one 512 x 512 tile (padding 4),
// one thread, beside their peers: a plain loop of the same double-precision formulas written out
// inline, ImageMagick's -modulate (hue, saturation, brightness) on one thread, and memcpy. The
// histogram count that auto-level waits for is timed on the same tile.

#include "BenchSupport.h"
#include "BenchTile.h"
#include "CGammaLut.h"
#include "ColourKernels.h"
#include "HistogramAssetData.h"
#include "MImage.h"
#include "SelectiveColorKernel.h"
#include "Zezurude.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Times colour steps on a synthetic planar 16-bit RGB tile and sets simple loops, a copy or an
// external tool beside them as yardsticks. Every benchmark builds its own tile before the timed
// loop, so none depends on what another left behind. The colour and auto-level passes work in
// place and feed on their own previous output, the selective colour passes start from a reset
// tile, and the invert passes write to a second image. Rates count padded pixels, 520 x 520,
// except for the histogram, which covers just the 512 x 512 active part.
constexpr int kTile = 512;
constexpr int kPad = 4;
constexpr int kPadded = kTile + 2 * kPad;

// Smooth colour ramps with some texture: every hue, a spread of saturation and lightness.
std::vector<uint16_t> rampPlanes()
{
    // Samples per plane, 520 x 520 = 270,400. The three planes lie back to back without row gaps,
    // so channel c of pixel (x, y) is at c * plane + y * kPadded + x.
    const std::size_t plane = std::size_t(kPadded) * kPadded;
    std::vector<uint16_t> planes(3 * plane);
    for (int y = 0; y < kPadded; ++y)
        for (int x = 0; x < kPadded; ++x) {
            const double u = double(x) / kPadded, v = double(y) / kPadded;
            const double texture = 0.05 * std::sin(x * 0.7) * std::cos(y * 0.3);
            // Red and green run through one sine cycle across the width. Green starts in phase
            // with red at the top and drifts towards a third of a cycle ahead at the bottom, while
            // blue rises with the row; that drift is what spreads the hues.
            const double rgb[3] = {0.5 + 0.45 * std::sin(6.28 * u) + texture, 0.5 + 0.45 * std::sin(6.28 * (u + v / 3)),
                                   0.2 + 0.7 * v + texture};
            for (int c = 0; c < 3; ++c)
                planes[c * plane + std::size_t(y) * kPadded + x] = uint16_t(std::clamp(rgb[c], 0.0, 1.0) * 65535);
        }
    return planes;
}

struct TileImage : lumorabench::PaddedTile {
    TileImage() : PaddedTile(kTile, kPad, rampPlanes()) {}
};

// For passes that cover the padding too: one iteration counts as 270,400 pixels, or 0.2704 MP. A
// benchmark that touches a smaller area must do its own count, as BM_HistogramCount does, or its
// rate comes out too high.
void countPixels(benchmark::State &state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kPadded * kPadded);
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * kPadded * kPadded / 1e6,
                                                benchmark::Counter::kIsRate);
}

// The plain loop and the -modulate arguments hold their own constants instead of reading these, so
// a change here has to be carried over to both by hand for the timings to stay comparable.
ColourAdjustment benchAdjustment()
{
    ColourAdjustment a;
    a.red = 5;
    a.hue = 20;
    a.sat = 30;
    a.vibe = 25;
    return a;
}

void BM_Colour(benchmark::State &state)
{
    TileImage tile;
    const ColourKernel kernel(benchAdjustment());
    for (auto _ : state) {
        kernel.apply(tile.image, nullptr);
        // Makes the compiler treat the pixels as read here, so the stores of a pass cannot be
        // dropped or merged with those of the next.
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_Colour)->Unit(benchmark::kMillisecond);

// The peer: the same gains, HSV round trip, vibrance, saturation and hue in doubles, written out.
void BM_Colour_PlainLoop(benchmark::State &state)
{
    TileImage tile;
    const double gain[3] = {1.05, 1.0, 1.0}, hueShift = 20, satScale = 1.3, vibe = 0.2;
    // The loops start at data16() and run to kPadded both ways, so the pointer stands at the
    // corner of the padding, not at the first active pixel.
    uint16_t *data = tile.image.data16();
    const std::ptrdiff_t plane = tile.image.planeWords();
    for (auto _ : state) {
        for (int y = 0; y < kPadded; ++y) {
            uint16_t *row = data + std::ptrdiff_t(y) * tile.image.rowWords();
            for (int x = 0; x < kPadded; ++x) {
                double c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = row[x + k * plane] * gain[k] / 65535.0;
                const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]}), d = mx - mn;
                // A grey pixel keeps h = 0 and s = 0, which makes p, q and t equal v below, so the
                // hue shift leaves it grey. The test on mx avoids 0 / 0 for black.
                double h = 0, s = mx > 0 ? d / mx : 0, v = mx;
                if (d > 0) {
                    // The sector offset 0, 2 or 4 follows the largest channel. For (0.5, 0.25,
                    // 0.75), d is 0.5 and h = 4 + 0.25 / 0.5 = 4.5, which is 270 degrees. Negative
                    // values arise just in the red sector and are wrapped below.
                    h = mx == c[0] ? (c[1] - c[2]) / d : mx == c[1] ? 2 + (c[2] - c[0]) / d : 4 + (c[0] - c[1]) / d;
                    h *= 60;
                    if (h < 0)
                        h += 360;
                }
                // The vibrance term s * (1 - s) vanishes at both ends and peaks at half
                // saturation: s = 0.5 becomes 0.55, then 0.715 after the scale of 1.3.
                s = std::min((s + s * (1 - s) * vibe) * satScale, 1.0);
                // The red gain of 1.05 can lift the largest channel above 1.
                v = std::min(v, 1.0);
                h = std::fmod(h + hueShift, 360.0);
                const double hh = h / 60, f = hh - std::floor(hh);
                const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
                double out[3];
                switch (int(hh) % 6) {
                case 0: out[0] = v, out[1] = t, out[2] = p; break;
                case 1: out[0] = q, out[1] = v, out[2] = p; break;
                case 2: out[0] = p, out[1] = v, out[2] = t; break;
                case 3: out[0] = p, out[1] = q, out[2] = v; break;
                case 4: out[0] = t, out[1] = p, out[2] = v; break;
                default: out[0] = v, out[1] = p, out[2] = q; break;
                }
                for (int k = 0; k < 3; ++k)
                    row[x + k * plane] = uint16_t(std::clamp(out[k], 0.0, 1.0) * 65535.0);
            }
        }
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_Colour_PlainLoop)->Unit(benchmark::kMillisecond);

// The peer: ImageMagick's -modulate on the tile, one thread, less the time it takes to read it.
void BM_Colour_ImageMagickModulate(benchmark::State &state)
{
    // In ImageMagick's scale 100 means no change and 100 steps of hue make 180 degrees, so 111
    // turns the hue by 19.8 degrees, close to the 20 used elsewhere. The red gain and vibrance
    // have no counterpart here.
    lumorabench::timeMagickOperators(state, rampPlanes(), kPadded, "-modulate 100,130,111");
    countPixels(state);
}
// The time comes from the helper's own measurement, hence UseManualTime.
BENCHMARK(BM_Colour_ImageMagickModulate)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

CSelectiveColorData benchWindows(int active)
{
    CSelectiveColorData data;
    for (int i = 0; i < active; ++i) {
        CColorParam &p = *data.param(i);
        // The first six windows keep their default centres; numbers 6 to 11 are set to 30, 90,
        // 150, 210, 270 and 330 degrees.
        if (i >= 6)
            p.deg = 30 + 60 * (i - 6);
        p.hue = 10;
        p.sat = 20;
        p.lum = 10;
    }
    return data;
}

// The selective colour step with 1 and 12 active windows.
void BM_SelectiveColor(benchmark::State &state)
{
    TileImage tile;
    const SelectiveColor::Setup setup = SelectiveColor::prepare(benchWindows(int(state.range(0))), 0.005, true);
    for (auto _ : state) {
        state.PauseTiming();
        // Restarting from the same pixels matters because the window weights depend on hue,
        // saturation and lightness, which the pass itself changes. The pause keeps the reset out
        // of the measured time.
        tile.reset();
        state.ResumeTiming();
        SelectiveColor::apply(setup, tile.image, tile.image);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_SelectiveColor)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond);

// The peer: the same HSL round trip and window weights in doubles, written out in one loop.
void BM_SelectiveColor_PlainLoop(benchmark::State &state)
{
    TileImage tile;
    const int active = int(state.range(0));
    const CSelectiveColorData data = benchWindows(active);
    uint16_t *data16 = tile.image.data16();
    const std::ptrdiff_t plane = tile.image.planeWords();
    // Two parabolas that meet at half height: 0 at x = 0, 0.125 at a quarter of f, 0.5 at half of
    // f, and 1 from f upwards.
    auto sigmoid = [](double x, double f) {
        if (x > f)
            return 1.0;
        const double t = x / f;
        return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    };
    // Here t is a hue in turns. One wrap is enough, since the callers pass a hue in 0..1 shifted
    // by at most a third.
    auto hueToChannel = [](double p, double q, double t) {
        t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
        return t < 1.0 / 6 ? p + (q - p) * 6 * t : t < 0.5 ? q : t < 2.0 / 3 ? p + (q - p) * (2.0 / 3 - t) * 6 : p;
    };
    for (auto _ : state) {
        state.PauseTiming();
        tile.reset();
        state.ResumeTiming();
        for (int y = 0; y < kPadded; ++y) {
            uint16_t *row = data16 + std::ptrdiff_t(y) * tile.image.rowWords();
            for (int x = 0; x < kPadded; ++x) {
                const double r = row[x] / 65535.0, g = row[x + plane] / 65535.0, b = row[x + 2 * plane] / 65535.0;
                const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
                double l = (mx + mn) / 2, h = 0, s = 0;
                if (d > 0) {
                    // With d > 0 neither divisor can be zero: mx + mn is at least d, and 2 - mx -
                    // mn is positive because mn lies below mx.
                    s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
                    h = mx == r ? (g - b) / d : mx == g ? 2 + (b - r) / d : 4 + (r - g) / d;
                    h *= 60;
                    if (h < 0)
                        h += 360;
                }
                double dh = 0, ds = 0, dl = 0;
                for (int i = 0; i < active; ++i) {
                    const CColorParam &p = *data.param(i);
                    double lo = p.deg - p.window, hi = p.deg + p.window;
                    lo += lo < 0 ? 360 : 0;
                    hi -= hi > 360 ? 360 : 0;
                    // A window across 0 degrees ends up with lo above hi. Centre 0 and half-width
                    // 30 give lo = 330 and hi = 30, and a hue is then inside if it is below 30 or
                    // above 330.
                    const bool inside = lo > hi ? (h < hi || h > lo) : (h < hi && h > lo);
                    double gap = 0;
                    if (!inside) {
                        const double a = std::fabs(std::trunc(h - lo)), c = std::fabs(std::trunc(h - hi));
                        // The shorter way round the circle to the nearer edge, in whole degrees:
                        // hue 350 against an edge at 10 gives a = 340, so the gap is 20.
                        gap = std::min({a, 360 - a, c, 360 - c});
                    }
                    // Full weight inside, fading to nothing at p.dist outside; a gap of half that
                    // distance gives 0.5.
                    const double wh = inside ? 1 : gap > p.dist ? 0 : 1 - sigmoid(gap, p.dist);
                    const double w = sigmoid(s, p.satFalloff) * sigmoid(l, p.valFalloff) * wh;
                    dh += p.hue * w;
                    ds += p.sat * 0.01 * w;
                    // Cubed per window before summing, so lum = 10 at full weight adds 0.05 cubed,
                    // or 0.000125. The odd power keeps the sign of a negative setting.
                    dl += std::pow(p.lum * 0.005 * w, 3);
                }
                // The weights above all used the pixel's original hue, saturation and lightness,
                // so the order of the windows does not matter. Adding 360 first matters for
                // negative shifts, as fmod keeps the sign of its argument.
                h = std::fmod(h + dh + 360, 360.0);
                s = std::clamp(s + ds, 0.0, 1.0);
                l = std::clamp(l + dl, 0.0, 1.0);
                const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q, hk = h / 360;
                row[x] = uint16_t(std::clamp(hueToChannel(p, q, hk + 1.0 / 3), 0.0, 1.0) * 65535);
                row[x + plane] = uint16_t(std::clamp(hueToChannel(p, q, hk), 0.0, 1.0) * 65535);
                row[x + 2 * plane] = uint16_t(std::clamp(hueToChannel(p, q, hk - 1.0 / 3), 0.0, 1.0) * 65535);
            }
        }
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_SelectiveColor_PlainLoop)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_Invert(benchmark::State &state)
{
    TileImage tile;
    MImage out(1, kTile, kTile, 3, 2, true, kPad);
    for (auto _ : state) {
        invertArea(tile.image, out, kPadded, kPadded);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_Invert)->Unit(benchmark::kMicrosecond);

// The peer: copying the tile's three planes once.
void BM_Invert_Memcpy(benchmark::State &state)
{
    TileImage tile;
    MImage out(1, kTile, kTile, 3, 2, true, kPad);
    for (auto _ : state) {
        // Three planes of two-byte samples in a single block, which relies on both images having
        // the same plane size and padding.
        std::memcpy(out.data16(), tile.image.data16(), std::size_t(tile.image.planeWords()) * 3 * 2);
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_Invert_Memcpy)->Unit(benchmark::kMicrosecond);

// The tile's sRGB-encoded histogram, as the histogram asset counts a tile's active part.
HistogramAssetData tileHistogram(const MImage &image)
{
    const CGammaLut *sRgb = Zezurude::sRgbLut();
    HistogramAssetData data;
    // The tables and the 16-bit depth have to be set before the tile is tabulated.
    data.reset(16, sRgb->gammaLut(), sRgb->deGammaLut());
    data.tabulate(image, QRect(0, 0, kTile, kTile));
    return data;
}

void BM_HistogramCount(benchmark::State &state)
{
    TileImage tile;
    // Builds a fresh histogram per iteration, so its set-up is timed along with the count.
    for (auto _ : state)
        benchmark::DoNotOptimize(tileHistogram(tile.image).samples());
    state.SetItemsProcessed(int64_t(state.iterations()) * kTile * kTile);
    state.counters["MP/s"] =
        benchmark::Counter(double(state.iterations()) * kTile * kTile / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HistogramCount)->Unit(benchmark::kMicrosecond);

// Auto-level with 0.2 % clipped at each end, over the active part and its padding, in place (the
// stretched values are stretched again, which costs the same); its peer is BM_Invert_Memcpy.
void BM_AutoLevel(benchmark::State &state)
{
    TileImage tile;
    // Counted once, ahead of the timed loop; later passes reuse these counts although the pixels
    // have changed since.
    const HistogramAssetData data = tileHistogram(tile.image);
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.apply(&tile.image, QSize(kPadded, kPadded), 0.2f, 0.2f));
        benchmark::ClobberMemory();
    }
    countPixels(state);
}
BENCHMARK(BM_AutoLevel)->Unit(benchmark::kMicrosecond);

} // namespace
