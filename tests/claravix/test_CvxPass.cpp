// The correction pass: its plain formula, progress and stops, the contrast map and its sampling,
// the local form and the guards on settings and statistics.

#include "ClaravixTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace cvxtest;

namespace {

struct ProgressLog
{
    int stopAt = 0; // 0: never
    std::vector<int> steps;
};

int logProgress(int step, int total, void *data)
{
    auto *log = static_cast<ProgressLog *>(data);
    EXPECT_EQ(total, 6);
    log->steps.push_back(step);
    return step == log->stopAt;
}

// A block made by hand: statistics of a spread image (black 0, white at the top level) and a
// ready contrast map of zeros of the given size.
struct HandBlock
{
    CVXIMAGEPARAM param{};
    std::vector<float> map;

    HandBlock(int width, int height, int white)
    {
        param.iWidth = width;
        param.iHeight = height;
        for (int r = 0; r < 5; ++r)
            param.iTopClip[r] = white;
        map.assign(std::size_t(width) * std::size_t(height), 0.0f);
        param.pContrastMap = map.data();
        param.bContrastMapReady = 1;
        param.iContrastMapLow = -100;
        param.iContrastMapHigh = 100;
    }
};

int maxSample(const Planar &p)
{
    int m = 0;
    for (const auto &plane : p.plane)
        m = std::max(m, int(*std::max_element(plane.begin(), plane.end())));
    return m;
}

bool samePlanes(const Planar &a, const Planar &b)
{
    return a.width == b.width && a.height == b.height && a.plane[0] == b.plane[0] && a.plane[1] == b.plane[1]
           && a.plane[2] == b.plane[2];
}

} // namespace

TEST(CvxPassTest, AllOptionsOffIsThePlainFormula)
{
    // Each sample s becomes (g x (s - black offset)) / 1000 within 0..F, g = (F / white) x 1000;
    // then the channels of a pixel are scaled by v' / m, m their largest and v' = m x first[m]
    // (mode 2's first curve at the given strength), at most F.
    for (const int depth : {0, 1}) {
        const int full = depth ? 65280 : 255;
        const Planar image = randomImage(61, 47, depth, 41, depth ? 4000 : 16, depth ? 60000 : 234);
        ParamPtr p = statisticsOf(image);
        ASSERT_TRUE(p);
        for (const int strength : {0, 40, 150}) {
            SCOPED_TRACE(std::to_string(depth ? 16 : 8) + "-bit, strength " + std::to_string(strength));
            Settings s = Settings::allOff();
            s.strength = strength;
            const Planar out = correct(image, p.get(), s);
            ASSERT_EQ(out.width, image.width);
            const int n = depth ? 65536 : 256;
            std::vector<float> first(static_cast<std::size_t>(n)), second(static_cast<std::size_t>(n));
            s_vfsp_dual_cor5_univ_1a(first.data(), second.data(), depth ? 12 * 256 : 12, 1, strength, s.contrastDegree, n);
            const int white = p->iTopClip[0];
            const int64_t g = int64_t((float(full) / float(white)) * 1000.0f);
            for (std::size_t i = 0; i < image.plane[0].size(); ++i) {
                int64_t level[3];
                for (int c = 0; c < 3; ++c)
                    level[c] = std::clamp<int64_t>(g * (image.plane[c][i] - p->iBlackOffset) / 1000, 0, full);
                const int64_t m = std::max({level[0], level[1], level[2]});
                const float v = std::min(float(full), float(m) * first[std::size_t(m)]);
                const float ratio = v != 0.0f ? v / float(m) : 0.0f;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out.plane[c][i], std::min<int64_t>(full, int64_t(float(level[c]) * ratio))) << i;
            }
        }
    }
}

TEST(CvxPassTest, SixteenBitResultsStayAtFullScale)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QStringList jpegs = corpusJpegs(0);
    ASSERT_FALSE(jpegs.isEmpty());
    const Planar corpus = jpegRendition(jpegs.front(), 200000);
    const Planar noise = randomImage(160, 120, 1, 77, 0, 65535);
    for (const Planar *image : {&corpus, &noise}) {
        ParamPtr p = statisticsOf(*image);
        ASSERT_TRUE(p);
        for (int variant = 0; variant < 4; ++variant) {
            Settings s;
            s.tintVariant = variant;
            s.tintStrength = 1.8f;
            s.sharpen = 1;
            s.sharpenScale = 3.0f;
            s.biasCurve = variant % 3 + 1;
            s.skinTone = 1;
            s.skinToneScale = -1.0f;
            s.strengthCeiling = 300;
            const Planar out = correct(*image, p.get(), s);
            ASSERT_EQ(out.width, image->width);
            EXPECT_LE(maxSample(out), 65280) << variant;
        }
    }
}

TEST(CvxPassTest, AutomaticStrengthIsCappedAndWrittenBack)
{
    // A dark image asks for a strong curve: the ceiling caps it, and the strength used is what
    // the caller finds afterwards.
    const Planar dark = randomImage(80, 60, 1, 5, 0, 14000);
    ParamPtr p = statisticsOf(dark);
    ASSERT_TRUE(p);
    const int recommended = p->iRecommendedStrength[1][1]; // target 1, variant 0's row
    ASSERT_GT(recommended, 65);
    struct Case
    {
        int ceiling, expected;
    } cases[] = {{65, 65}, {recommended + 1000, recommended}};
    for (const Case &c : cases) {
        Settings s;
        s.strengthCeiling = c.ceiling;
        s.strength = -7;
        BlobPtr blob = makeBlob(dark);
        TransferPlanes out(80, 60, 1);
        ASSERT_EQ(apply(&out.transfer, blob.get(), p.get(), s), 0);
        EXPECT_EQ(s.strength, c.expected);
    }
}

TEST(CvxPassTest, ProgressAndAStopAtEachStep)
{
    const Planar image = randomImage(30, 20, 1, 9, 100, 65000);
    ParamPtr p = statisticsOf(image);
    ASSERT_TRUE(p);
    BlobPtr blob = makeBlob(image);
    Settings s;
    s.skinTone = 1;
    s.skinToneScale = 1.0f;
    auto run = [&](int stopAt, int skinTone, int *result) {
        ProgressLog log;
        log.stopAt = stopAt;
        Settings settings = s;
        settings.skinTone = skinTone;
        settings.progress = logProgress;
        settings.callerData = &log;
        TransferPlanes out(image.width, image.height, 1);
        *result = apply(&out.transfer, blob.get(), p.get(), settings);
        const std::vector<int> expected = [&] {
            std::vector<int> steps;
            for (int k = 1; k <= (stopAt ? stopAt : 6); ++k)
                steps.push_back(k);
            return steps;
        }();
        EXPECT_EQ(log.steps, expected) << "stop at " << stopAt;
        return out.toPlanar();
    };
    int result = 0;
    const Planar complete = run(0, 1, &result);
    EXPECT_EQ(result, 0);
    const Planar withoutSkin = run(0, 0, &result);
    ASSERT_FALSE(samePlanes(complete, withoutSkin));
    const Planar normalised = run(1, 1, &result);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(samePlanes(normalised, withoutSkin));
    for (int stop = 2; stop <= 6; ++stop) {
        SCOPED_TRACE(stop);
        const Planar stopped = run(stop, 1, &result);
        EXPECT_EQ(result, -1);
        // stopped at 2 or 3: the normalised levels; at 4: the tone-mapped result without skin
        // tones; at 5 and 6 the finished planes, and still a failure
        const Planar &expected = stop <= 3 ? normalised : (stop == 4 ? withoutSkin : complete);
        EXPECT_TRUE(samePlanes(stopped, expected));
    }
}

TEST(CvxPassTest, OtherDepthsAreRefusedUntouched)
{
    const Planar image = randomImage(8, 6, 1, 3, 0, 65535);
    ParamPtr p = statisticsOf(image);
    BlobPtr blob = makeBlob(image);
    TransferPlanes out(8, 6, 1);
    for (auto &bytes : out.bytes)
        std::fill(bytes.begin(), bytes.end(), uint8_t(0xA5));
    out.transfer.depth = 2;
    Settings s;
    EXPECT_EQ(apply(&out.transfer, blob.get(), p.get(), s), -1);
    int strength = 0;
    EXPECT_EQ(ApplyImageBlobParamLocal(&out.transfer, blob.get(), p.get(), 0, 0, 1.0f, 0, 0, 8, 6, 1, 0, 1.0f, 1, 5, 1,
                                       1, 65, &strength, 1, 0.95f, 1, 12, 0, 1.0f, 0, 0.5f, 0, 0, 0.75f, 0, 0, 0, nullptr,
                                       nullptr),
              0);
    // A blob of the other width than the transfer's is refused too.
    out.transfer.depth = 0;
    EXPECT_EQ(apply(&out.transfer, blob.get(), p.get(), s), -1);
    for (const auto &bytes : out.bytes)
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xA5; }));
}

TEST(CvxPassTest, TinyStatisticsImagesGiveAnEmptyMap)
{
    // A long side of 2 to 4 pixels gives a smoothing radius of 0: every deviation is 0, the map
    // points are -1 and -3, and t is 0 everywhere (the second curve). One pixel still builds.
    struct Case
    {
        int width, height, low, high;
    } cases[] = {{2, 1, -1, -3}, {1, 3, -1, -3}, {4, 4, -1, -3}, {3, 2, -1, -3}, {1, 1, -1, -3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Planar image = randomImage(c.width, c.height, 1, 4, 0, 65535);
        ParamPtr p = statisticsOf(image);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->bContrastMapReady, 1);
        EXPECT_EQ(p->iContrastMapLow, c.low);
        EXPECT_EQ(p->iContrastMapHigh, c.high);
        for (int i = 0; i < c.width * c.height; ++i)
            EXPECT_EQ(p->pContrastMap[i], 0.0f);
    }
}

TEST(CvxPassTest, ContrastRatioAtEdgesAndBeyond)
{
    const float map[] = {0, 10, 20, 100, 110, 120}; // 3 x 2
    struct Case
    {
        const char *name;
        float scale;
        int ox, oy, x, y;
        float expected;
    } cases[] = {
        {"a sample", 1, 0, 0, 1, 1, 110},
        {"between columns", 2, 0, 0, 1, 0, 5},
        {"between rows and columns", 2, 0, 0, 1, 1, 55},
        {"offsets", 1, 2, 1, 0, 0, 120},
        {"the last column", 1, 0, 0, 2, 0, 20},
        {"beyond the right edge", 1, 0, 0, 9, 1, 120},
        {"beyond the bottom edge", 2, 0, 0, 2, 9, 110},
        {"between -1 and 0: extrapolated", 2, -1, 0, 0, 0, -5},
        {"a pixel beyond the left edge", 2, -3, 0, 0, 0, 0},
        {"far beyond the top left", 0.5f, -100, -100, 0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(GetContrastRatio(map, c.scale, 3, 2, c.ox, c.oy, c.x, c.y), c.expected) << c.name;
}

TEST(CvxPassTest, ImagesWithoutSpreadKeepTheirLevels)
{
    // Statistics without spread (white at or below black) must leave the levels as they are,
    // black offset included: a flat image, of any size, is not turned black.
    struct Case
    {
        const char *name;
        Planar image;
    };
    const auto flat = [](int width, int height, int depth, int value) {
        Planar p(width, height, depth);
        for (auto &plane : p.plane)
            std::fill(plane.begin(), plane.end(), uint16_t(value));
        return p;
    };
    const Case cases[] = {
        {"flat 8-bit", flat(64, 48, 0, 120)},
        {"flat 16-bit", flat(64, 48, 1, 30000)},
        {"1 x 1 8-bit", flat(1, 1, 0, 77)},
        {"1 x 1 16-bit", flat(1, 1, 1, 51234)},
        {"3 x 2 8-bit", flat(3, 2, 0, 250)},
        {"3 x 2 16-bit", flat(3, 2, 1, 9000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParamPtr p = statisticsOf(c.image);
        ASSERT_TRUE(p);
        const int full = c.image.depth ? 65280 : 255;
        const Planar out = correct(c.image, p.get(), Settings::allOff());
        ASSERT_EQ(out.width, c.image.width);
        for (int ch = 0; ch < 3; ++ch)
            for (std::size_t i = 0; i < out.plane[ch].size(); ++i)
                EXPECT_NEAR(out.plane[ch][i], std::min<int>(full, c.image.plane[ch][i]), 1) << ch << "," << i;
    }
}

TEST(CvxPassTest, ImagesWithNothingInTheTintWindowStayGrey)
{
    // A foggy picture spanning 30 levels, and a linear 16-bit one far under exposed: no sampled
    // pixel lies in the tint analysis's window, so no variant may find a cast.
    const auto grey = [](int depth, unsigned seed, int lo, int hi) {
        Planar p = randomImage(96, 64, depth, seed, lo, hi);
        p.plane[1] = p.plane[0];
        p.plane[2] = p.plane[0];
        return p;
    };
    const Planar images[] = {grey(0, 3, 180, 210), grey(1, 4, 0, 7000)};
    for (const Planar &image : images) {
        ParamPtr p = statisticsOf(image);
        ASSERT_TRUE(p);
        for (int variant = 0; variant < 4; ++variant) {
            SCOPED_TRACE(std::to_string(image.depth ? 16 : 8) + "-bit, variant " + std::to_string(variant));
            EXPECT_EQ(p->tint_corr_1a[variant][0], 1.0f);
            EXPECT_EQ(p->tint_corr_1a[variant][1], 1.0f);
            EXPECT_EQ(p->tint_corr_1a[variant][2], 1.0f);
            EXPECT_FALSE(p->bNeedTintCorrectionArray[variant]);
            Settings s;
            s.tintVariant = variant;
            const Planar out = correct(image, p.get(), s);
            ASSERT_EQ(out.width, image.width);
            for (std::size_t i = 0; i < out.plane[0].size(); ++i) {
                ASSERT_NEAR(out.plane[1][i], out.plane[0][i], 1) << i;
                ASSERT_NEAR(out.plane[2][i], out.plane[0][i], 1) << i;
            }
        }
    }
}

TEST(CvxPassTest, GuardsOnStatistics)
{
    const int full = 65280;
    const Planar image = [] {
        Planar p(4, 1, 1);
        p.set(0, 0, 0, 0, 0);
        p.set(1, 0, 1, 1, 1);
        p.set(2, 0, 2, 700, 2);
        p.set(3, 0, 65535, 30000, 3);
        return p;
    }();
    Settings off = Settings::allOff();

    // white <= black: no stretch, the levels stay (the strength-0 curve is the identity)
    HandBlock flat(4, 1, 0);
    const Planar same = correct(image, &flat.param, off);
    ASSERT_EQ(same.width, 4);
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(same.at(c, x, 0), std::min<int>(full, image.at(c, x, 0)), 1) << c << "," << x;

    // white - black = 1: g = 65280000, whose products need 64 bits; every sample above 0 is full
    HandBlock steep(4, 1, 1);
    const Planar stretched = correct(image, &steep.param, off);
    ASSERT_EQ(stretched.width, 4);
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(stretched.at(c, x, 0), image.at(c, x, 0) ? full : 0, 1) << c << "," << x;

    // equal map points: t = 0 (the second curve), as for map values below the low point
    Settings contrast = Settings::allOff();
    contrast.contrast = 1;
    contrast.contrastMode = 1;
    contrast.strength = 80;
    HandBlock equal(4, 1, 40000), below(4, 1, 40000);
    equal.param.iContrastMapLow = equal.param.iContrastMapHigh = 0;
    below.param.iContrastMapLow = 100;
    below.param.iContrastMapHigh = 200;
    const Planar a = correct(image, &equal.param, contrast), b = correct(image, &below.param, contrast);
    ASSERT_EQ(a.width, 4);
    EXPECT_TRUE(samePlanes(a, b));
    contrast.contrast = 0;
    EXPECT_FALSE(samePlanes(a, correct(image, &below.param, contrast)));

    // a map to be built from an image of another size than the statistics' is refused
    HandBlock unbuilt(5, 5, 40000);
    unbuilt.param.bContrastMapReady = 0;
    unbuilt.param.pContrastMap = nullptr;
    Settings s;
    EXPECT_EQ(correct(image, &unbuilt.param, s).width, 0);
    EXPECT_EQ(unbuilt.param.bContrastMapReady, 0);
}

TEST(CvxPassTest, OutOfRangeSettingsAreClamped)
{
    const Planar image = castScene(64, 48, 1, 1.1, 8);
    ParamPtr p = statisticsOf(image);
    ASSERT_TRUE(p);
    struct Case
    {
        const char *name;
        void (*outside)(Settings &);
        void (*inside)(Settings &);
    } cases[] = {
        {"tint variant 7", [](Settings &s) { s.tintVariant = 7; }, [](Settings &s) { s.tintVariant = 3; }},
        {"tint variant -2", [](Settings &s) { s.tintVariant = -2; }, [](Settings &s) { s.tintVariant = 0; }},
        {"dark level 99", [](Settings &s) { s.blackLevelEntry = 99; }, [](Settings &s) { s.blackLevelEntry = 49; }},
        {"dark level -5", [](Settings &s) { s.blackLevelEntry = -5; }, [](Settings &s) { s.blackLevelEntry = 0; }},
        {"strength target 9", [](Settings &s) { s.strengthTarget = 9; }, [](Settings &s) { s.strengthTarget = 2; }},
        {"bias selector 5", [](Settings &s) { s.biasCurve = 5; }, [](Settings &s) { s.biasCurve = 0; }},
        {"bias selector -1", [](Settings &s) { s.biasCurve = -1; }, [](Settings &s) { s.biasCurve = 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings outside, inside;
        c.outside(outside);
        c.inside(inside);
        const Planar a = correct(image, p.get(), outside);
        ASSERT_EQ(a.width, image.width);
        EXPECT_TRUE(samePlanes(a, correct(image, p.get(), inside)));
    }
}

TEST(CvxPassTest, LocalFormCorrectsARectangle)
{
    // A rectangle of a larger blob equals the whole pass over that rectangle cut out, at the
    // rectangle's offsets; a rectangle reaching outside the blob is refused.
    const Planar image = randomImage(60, 40, 1, 12, 2000, 63000);
    ParamPtr p = statisticsOf(image);
    ASSERT_TRUE(p);
    const int left = 10, top = 5, width = 30, height = 20;
    Planar cut(width, height, 1);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                cut.at(c, x, y) = image.at(c, left + x, top + y);
    Settings s;
    s.sharpen = 1;
    s.offsetX = 3;
    s.offsetY = 2;
    Settings whole = s;
    whole.offsetX += left;
    whole.offsetY += top;
    const Planar expected = correct(cut, p.get(), whole);
    ASSERT_EQ(expected.width, width);

    BlobPtr blob = makeBlob(image);
    auto local = [&](TransferPlanes &out, int l, int t) {
        return ApplyImageBlobParamLocal(&out.transfer, blob.get(), p.get(), s.offsetX, s.offsetY, s.mapScale, l, t,
                                        width, height, s.tint, s.tintVariant, s.tintStrength, s.blackLevel,
                                        s.blackLevelEntry, s.autoStrength, s.strengthTarget, s.strengthCeiling,
                                        &s.strength, s.contrast, s.contrastDegree, s.contrastMode, s.blackEnhance,
                                        s.biasCurve, s.biasScale, s.sharpen, s.sharpenScale, s.skinTone, 0,
                                        s.skinToneScale, 0, 0, 0, nullptr, nullptr);
    };
    TransferPlanes out(width, height, 1);
    EXPECT_EQ(local(out, left, top), 1);
    EXPECT_TRUE(samePlanes(out.toPlanar(), expected));
    for (const auto &corner : {std::pair{31, 0}, std::pair{0, 21}, std::pair{-1, 3}}) {
        TransferPlanes outside(width, height, 1);
        EXPECT_EQ(local(outside, corner.first, corner.second), 0) << corner.first << "," << corner.second;
    }
}
