// Tone curves, bias curves and the builders without callers.

#include "ClaravixTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cfloat>
#include <cmath>
#include <string>

using namespace cvxtest;

namespace {

// A tone curve builder together with its arguments, kept in one form for the library and the
// model. The strength is left out because it varies within a case.
struct ToneBuilder
{
    const char *name;
    int builder;           // 5, 11 or 20
    // The order depends on the builder. 5 takes knee, toe (1 linear, 0 exponential) and amplitude;
    // 11 takes knee, toe, amplitude, divisor and slope; 20 takes knee and blend. The whole numbers
    // among them are stored as doubles and cast back in buildCurves.
    std::vector<double> args; // after the curve length: as the model takes them
};

// The first and second gain curves of a builder at a strength.
void buildCurves(const ToneBuilder &b, int n, int strength, std::vector<float> &first, std::vector<float> &second)
{
    // No valid gain is negative, so an entry that a builder leaves unwritten stays at -1 and fails
    // the comparisons that follow.
    first.assign(std::size_t(n), -1.0f);
    second.assign(std::size_t(n), -1.0f);
    const auto &a = b.args;
    int ok = 0;
    if (b.builder == 5)
        ok = s_vfsp_dual_cor5_univ_1a(first.data(), second.data(), int(a[0]), int(a[1]), strength, float(a[2]), n);
    else if (b.builder == 11)
        ok = s_vfsp_dual_cor11_univ_1a(first.data(), second.data(), int(a[0]), int(a[1]), strength, float(a[2]),
                                       int(a[3]), float(a[4]), n);
    else
        ok = s_vfsp_dual_cor20_univ_1a(first.data(), second.data(), int(a[0]), strength, float(a[1]), n);
    // A failed ASSERT returns from this helper and not from the test that called it, so the caller
    // carries on with whatever the vectors hold.
    ASSERT_EQ(ok, 1);
}

// The output levels of a gain curve never fall, beyond the rounding of the gains themselves.
void expectMonotone(const std::vector<float> &gains)
{
    // A gain times its index is the output level. The allowance grows with the index, as float
    // rounding does: at 65535 it is 4 * FLT_EPSILON * 65535, about 0.03 of a level.
    float previous = 0.0f;
    for (std::size_t i = 1; i < gains.size(); ++i) {
        const float level = gains[i] * float(i);
        ASSERT_GE(level, previous - 4.0f * FLT_EPSILON * float(i)) << "level " << i;
        previous = level;
    }
}

} // namespace

TEST(CvxCurvesTest, ToneCurvesMatchModel)
{
    CVX_REQUIRE_NUMPY();
    struct Build
    {
        int depth;
        ToneBuilder builder;
        std::vector<int> strengths;
    };
    std::vector<Build> builds;
    for (const int depth : {0, 1}) {
        // The 16-bit knees are the 8-bit ones times 256 (12 * 256 = 3072, 4 * 256 = 1024), so both
        // depths bend at the same brightness.
        const int knee = depth ? 3072 : 12, statisticsKnee = depth ? 1024 : 4;
        // A 16-bit curve is 256 times as long as an 8-bit one, so that depth takes eleven chosen
        // strengths while 8-bit covers all 201.
        std::vector<int> strengths;
        if (depth) {
            strengths = {0, 1, 37, 80, 99, 100, 101, 150, 151, 199, 200};
        } else {
            for (int s = 0; s <= 200; ++s)
                strengths.push_back(s);
        }
        for (const ToneBuilder &b : std::vector<ToneBuilder>{
                 {"cor5, linear toe, amplitude 0.95", 5, {double(knee), 1, 0.95}},
                 {"cor5, exponential toe, amplitude 0.3", 5, {double(knee), 0, 0.3}},
                 {"cor11 of the statistics", 11, {double(statisticsKnee), 1, 0.0, 3, 0.6}},
                 {"cor11, mixed", 11, {double(knee), 0, 0.4, 2, 0.5}},
                 {"cor20, blend 0.95", 20, {double(knee), 0.95}},
                 {"cor20, blend 0", 20, {double(knee), 0.0}},
             })
            builds.push_back({depth, b, strengths});
    }
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("curves.f32"));
    QJsonArray requests;
    // The number of floats the model has to write. An 8-bit build accounts for 201 * 2 * 256 =
    // 102912 of them.
    qsizetype floats = 0;
    for (const Build &b : builds) {
        QJsonArray args, strengths;
        for (double a : b.builder.args)
            args.append(a);
        for (int s : b.strengths)
            strengths.append(s);
        requests.append(QJsonObject{
            {"depth", b.depth}, {"builder", b.builder.builder}, {"args", args}, {"strengths", strengths}});
        floats += qsizetype(b.strengths.size()) * 2 * (b.depth ? 65536 : 256);
    }
    // All builds go into one request, so Python starts once. The curves come back through a file
    // as raw floats and the JSON answer is not used; a failed run is reported by runModel and then
    // also shows up as a missing or short file.
    runModel(QStringLiteral("curves"), QJsonObject{{"builds", requests}, {"output", output}});
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray model = file.readAll();
    // The loop below walks through the bytes with a bare pointer, so a short file has to end the
    // test here, before anything is read past its end.
    ASSERT_EQ(model.size(), floats * qsizetype(sizeof(float)));
    const auto *expected = reinterpret_cast<const float *>(model.constData());
    // This must follow the order in which the requests were made: by build, then by strength, with
    // the first curve ahead of the second. The file has no markers that would reveal a shift.
    for (const Build &b : builds) {
        const int n = b.depth ? 65536 : 256;
        SCOPED_TRACE(std::string(b.builder.name) + (b.depth ? ", 16-bit" : ", 8-bit"));
        for (const int strength : b.strengths) {
            std::vector<float> first, second;
            buildCurves(b.builder, n, strength, first, second);
            for (const std::vector<float> *ours : {&first, &second}) {
                // The comparison is exact, with no tolerance: the library has to reproduce the
                // model's single-precision results value for value.
                const auto differs = std::mismatch(ours->begin(), ours->end(), expected);
                ASSERT_TRUE(differs.first == ours->end())
                    << "strength " << strength << (ours == &second ? ", second" : ", first") << " curve, entry "
                    << differs.first - ours->begin() << ": " << *differs.first << " against " << *differs.second;
                // Moves on by one curve. A mismatch has already left the test by now, so the
                // pointer stays in step with the loops.
                expected += n;
            }
        }
    }
}

TEST(CvxCurvesTest, ToneCurvesRiseForEveryStrength)
{
    // cor5's second curve is the identity plus a sine of its amplitude: it folds back when the
    // amplitude times the shoulder's lift exceeds the sine's slope (about 0.6 at strength 100), so
    // it is checked up to amplitude 0.5.
    for (const int depth : {0, 1}) {
        const int n = depth ? 65536 : 256, knee = depth ? 3072 : 12;
        const std::vector<ToneBuilder> builders = {
            {"cor5", 5, {double(knee), 1, 0.5}},
            {"cor5, exponential toe", 5, {double(knee), 0, 0.0}},
            {"cor11", 11, {double(depth ? 1024 : 4), 1, 0.0, 3, 0.6}},
            {"cor20", 20, {double(knee), 0.95}},
        };
        // 8-bit tries each strength; 16-bit takes steps of 7 from 0 to 196, which gives 29
        // strengths and keeps the long curves affordable.
        for (const ToneBuilder &b : builders)
            for (int strength = 0; strength <= 200; strength += depth ? 7 : 1) {
                SCOPED_TRACE(std::string(b.name) + ", strength " + std::to_string(strength) + (depth ? ", 16" : ", 8"));
                std::vector<float> first, second;
                buildCurves(b, n, strength, first, second);
                expectMonotone(first);
                expectMonotone(second);
            }
    }
}

TEST(CvxCurvesTest, ZeroAmplitudeLeavesTheSecondCurveFlat)
{
    for (const int depth : {0, 1}) {
        const int n = depth ? 65536 : 256, knee = depth ? 3072 : 12;
        for (const int strength : {0, 60, 100, 170}) {
            SCOPED_TRACE(std::to_string(strength) + (depth ? ", 16-bit" : ", 8-bit"));
            std::vector<float> first(static_cast<std::size_t>(n)), second(static_cast<std::size_t>(n));
            s_vfsp_dual_cor5_univ_1a(first.data(), second.data(), knee, 0, strength, 0.0f, n);
            for (int i = 0; i < n; ++i) {
                // The toe below the knee is common to both curves. From the knee on, the second
                // curve is the identity plus a sine, so with amplitude 0 the gain is exactly 1.
                if (i < knee) {
                    ASSERT_EQ(second[std::size_t(i)], first[std::size_t(i)]) << i;
                } else {
                    ASSERT_EQ(second[std::size_t(i)], 1.0f) << i;
                }
            }
        }
    }
}

TEST(CvxCurvesTest, StatisticsLineIsIdentityThenSlope)
{
    struct Case
    {
        // The last level that keeps a gain of exactly 1 for the divisor of 3 used below.
        int n, knee, lastIdentity;
    } cases[] = {{256, 4, 86}, {65536, 1024, 22441}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<float> first(static_cast<std::size_t>(c.n)), second(static_cast<std::size_t>(c.n));
        ASSERT_EQ(s_vfsp_dual_cor11_univ_1a(first.data(), second.data(), c.knee, 1, 100, 0.0f, 3, 0.6f, c.n), 1);
        for (int i = 0; i < c.n; ++i) {
            // The sloped part starts from the level after the last identity level. In 8 bits, 86
            // and 87 both map to themselves, 88 maps to 87.6 and 255 to 87 + 0.6 * 168 = 187.8.
            const double expected = i <= c.lastIdentity ? i : (c.lastIdentity + 1) + 0.6 * (i - c.lastIdentity - 1);
            if (i <= c.lastIdentity) {
                ASSERT_EQ(second[std::size_t(i)], 1.0f) << i;
            } else {
                // The table holds gains, so it is multiplied by the level before comparing. The
                // tolerance is relative, because the float error of the product grows with the
                // level.
                ASSERT_NEAR(second[std::size_t(i)] * double(i), expected, 1e-6 * expected) << i;
            }
        }
    }
    // A divisor below 1 is refused.
    std::vector<float> first(256), second(256);
    EXPECT_EQ(s_vfsp_dual_cor11_univ_1a(first.data(), second.data(), 4, 1, 100, 0.0f, 0, 0.6f, 256), 0);
}

TEST(CvxCurvesTest, OutOfRangeArgumentsStayFinite)
{
    // Knees beyond 1 .. n - 2q are taken as its ends; strengths above 200 read the remapped curve
    // at its last entry.
    for (const int n : {256, 65536}) {
        // Two knees below the lower end and two above the upper one. For 256 entries q is 1, so
        // the range ends at 254 and the third knee is 255; for 65536 entries q is 256 and it is
        // 65025.
        for (const int knee : {-5, 0, n - 2 * (n / 256) + 1, n}) {
            for (const int strength : {-50, 0, 250, 100000}) {
                SCOPED_TRACE(std::to_string(n) + ", knee " + std::to_string(knee) + ", strength " +
                             std::to_string(strength));
                // The toe argument is 0 for builders 5 and 11, so the exponential toe is the one
                // that meets these extreme knees and strengths.
                for (const int builder : {5, 11, 20}) {
                    std::vector<float> first(static_cast<std::size_t>(n)), second(static_cast<std::size_t>(n));
                    if (builder == 5)
                        s_vfsp_dual_cor5_univ_1a(first.data(), second.data(), knee, 0, strength, 0.95f, n);
                    else if (builder == 11)
                        s_vfsp_dual_cor11_univ_1a(first.data(), second.data(), knee, 0, strength, 0.3f, 3, 0.6f, n);
                    else
                        s_vfsp_dual_cor20_univ_1a(first.data(), second.data(), knee, strength, 0.5f, n);
                    for (std::size_t i = 0; i < first.size(); ++i)
                        ASSERT_TRUE(std::isfinite(first[i]) && std::isfinite(second[i])) << builder << ": " << i;
                }
            }
        }
    }
}

TEST(CvxCurvesTest, WeightedAverage)
{
    // Positions count from 1: {0, 3, 1} gives (2 * 3 + 3 * 1) / 4 = 2.25, and a single bin gives 1
    // whatever its count. Empty counts give 0 and not 0 / 0.
    struct Case
    {
        std::vector<uint32_t> counts;
        float mean;
    } cases[] = {{{0, 0, 0}, 0.0f}, {{5}, 1.0f}, {{1, 0, 1}, 2.0f}, {{0, 3, 1}, 2.25f}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(CalcWeightedAvg(c.counts.data(), int(c.counts.size())), c.mean);
}

TEST(CvxCurvesTest, BiasCurvesAtTheirDocumentedLevels)
{
    float first[256], second[256], third[256];
    s_kita_cur1_1a(first, 1.0f);
    s_kita_cur2_1a(second, 1.0f);
    s_kita_cur3_1a(third, 1.0f);
    // Expected values are written as the identity plus an offset where the curve has one. At level
    // 128 the straight curve is half a level above the middle of 127.5, and its slope of 10/9 adds
    // a ninth of that half level: 0.5 / (9 * 255) = 0.5 / 2295.
    struct Case
    {
        const char *curve;
        const float *values;
        int level;
        double expected;
    } cases[] = {
        {"desaturation", first, 0, 0.8},          {"desaturation", first, 115, 0.8},
        {"desaturation", first, 140, 1 - 0.1901961}, {"desaturation", first, 200, 0.8568627},
        {"desaturation", first, 255, 0.9},          {"straight", second, 0, 0.0},
        {"straight", second, 24, 24 / 255.0 - 0.0449619}, {"straight", second, 128, 128 / 255.0 + 0.5 / 2295},
        {"straight", second, 255, 1.0},             {"shoulder", third, 4, 4 / 255.0 - 0.0003922},
        {"shoulder", third, 100, 100 / 255.0 + 49 / 3825.0}, {"shoulder", third, 231, 231 / 255.0 + 0.0469281},
        {"shoulder", third, 255, 1.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(c.values[c.level], c.expected, 2e-7) << c.curve << " at " << c.level;
    // The straight curve is odd-symmetric about the middle level, with slope 10/9 there; the
    // weight's bend falls continuously from 0.2 to its line.
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(second[i] + second[255 - i], 1.0, 1e-6) << i;
    // Levels 100 and 150 both lie on the straight part, so their difference, scaled from 50 levels
    // to the 0..1 range, is the slope itself.
    EXPECT_NEAR((second[150] - second[100]) * 255.0 / 50.0, 10.0 / 9.0, 1e-5);
    // The weight is flat at 0.8 up to level 115. From there each entry must be larger than the one
    // before, up to about 0.81 at level 140, so the bend has neither a step back nor a plateau.
    for (int i = 116; i <= 140; ++i)
        EXPECT_GT(first[i], first[i - 1]) << i;
    // The scale reaches the weight: half of it halves the pull from 1.
    float half[256];
    s_kita_cur1_1a(half, 0.5f);
    // At level 200 the full weight is 0.8568627, a pull of 0.1431373 from 1; at half scale the
    // pull must be 0.0715686.
    EXPECT_NEAR(1.0 - half[200], (1.0 - first[200]) / 2, 1e-7);
}

TEST(CvxCurvesTest, InterpolateReadsBetweenEntries)
{
    float curve[256];
    // A curve that is not linear, so that a neighbouring entry or a wrong weight gives a visibly
    // different result.
    for (int i = 0; i < 256; ++i)
        curve[i] = float(i * i) / 7.0f;
    // The high byte of the level picks the entry and the low byte is the weight toward the next
    // one: 384 is 256 + 128, halfway between entries 1 and 2, and 65279 is 254 * 256 + 255. From
    // 65280 on there is no next entry, so the last one is returned as it is.
    struct Case
    {
        int level;
        float expected;
    } cases[] = {{0, curve[0]},        {256, curve[1]},     {384, (curve[1] + curve[2]) / 2},
                 {65280, curve[255]}, {65535, curve[255]}, {65279, curve[254] + 255 * (curve[255] - curve[254]) / 256}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(Interpolate(curve, c.level), c.expected) << c.level;
}

TEST(CvxCurvesTest, PartlyKnownTablesAreRefused)
{
    // The fourth bias curve is known from level 63 (the third curve's offsets), at 0, 19 and on
    // its line from 25 to 39; the fourth Y3V table at six levels. Everything else is NaN.
    float curve[256], third[256];
    // The answer 0 tells the caller not to use the table, even though the known entries have been
    // filled in.
    EXPECT_EQ(s_kita_cur4_1a(curve, 1.0f), 0);
    s_kita_cur3_1a(third, 1.0f);
    for (int i = 0; i < 256; ++i) {
        const bool known = i == 0 || i == 19 || (i >= 25 && i <= 39) || i >= 63;
        // NaN does not compare equal to anything, itself included, so the gaps are tested with
        // isnan and checked in both directions: no known entry is missing and no gap holds a
        // number.
        EXPECT_EQ(std::isnan(curve[i]), !known) << i;
        if (i >= 63) {
            // Exact equality, as this range takes over the third curve's values at the same scale.
            EXPECT_EQ(curve[i], third[i]) << i;
        }
    }
    EXPECT_NEAR(curve[19], 19 / 255.0 - 0.0375817, 1e-7);
    EXPECT_NEAR(curve[25], 25 / 255.0 - 0.0339869, 1e-7);
    EXPECT_NEAR(curve[39], 39 / 255.0 - 0.0156863, 1e-7);
    EXPECT_NEAR(curve[63], 63 / 255.0 + 0.0031373, 1e-7);

    float table[256];
    EXPECT_EQ(s_Y3V4_univ_1a(table, 1.0f), 0);
    for (int i = 0; i < 256; ++i) {
        // Unlike the bias curve, this table has no known ranges, just single levels, so
        // interpolating between neighbouring entries would meet NaN.
        const bool known = i == 0 || i == 51 || i == 168 || i == 221 || i == 238 || i == 255;
        EXPECT_EQ(std::isnan(table[i]), !known) << i;
    }
    // A gain at level 0 would divide by zero, so that entry is set to 1.
    EXPECT_EQ(table[0], 1.0f);
    // This table holds gains, not levels, so the curve's value is divided by i / 255. At level 51
    // the curve gives 0.2 - 0.0771015 = 0.1228985, and five times that is a gain of about 0.6145.
    EXPECT_NEAR(table[51], (51 / 255.0 - 0.0771015) * 255 / 51, 1e-6);
    EXPECT_NEAR(table[168], (168 / 255.0 + 0.0951117) * 255 / 168, 1e-6);
    EXPECT_NEAR(table[255], 1.0, 1e-6);
    EXPECT_GT(std::string(CVX_CURVE4_GAPS).size(), 0u);
    EXPECT_GT(std::string(CVX_Y3V4_GAPS).size(), 0u);
}

TEST(CvxCurvesTest, TangentTablesFollowTheirCurves)
{
    // Against the curves evaluated in double precision: the table holds (n - 1) y / i, blended
    // toward 1 by 1 - strength.
    const double pi = 3.14159265358979;
    // The tangent's distance from the identity, doubled and subtracted. It vanishes at 0, 0.5 and
    // 1, so those points stay where they are.
    auto y1 = [&](double x) { return x - 2 * (0.5 + 0.5 * std::tan(x * pi / 2 - pi / 4) - x); };
    auto y2 = [&](double x) {
        // This is tan(1.3 * pi / 4), the tangent's value at x = 1. Dividing by it makes the
        // fraction run from 0 to 1, so the curve keeps both of its ends.
        const double k = 1.63185;
        return x + (x - (k + std::tan((x * pi / 2 - pi / 4) * 1.3)) / k / 2);
    };
    auto y3 = [&](int i) {
        const double x = i / 255.0, c = -2 * (0.5 + 0.5 * std::tan(x * pi / 2 - pi / 4) - x);
        // A weight that rises from 0 to 1 over the first 48 levels and falls back over the last
        // 48. The offset c therefore counts half at both ends and fully in the middle; at level 24
        // the weight is 0.5 and the curve is x + 0.75 * c.
        const double e = i <= 48 ? i / 48.0 : (i >= 207 ? 1 - (i - 207) / 48.0 : 1.0);
        return (x + c) * e + (x + 0.5 * c) * (1 - e);
    };
    // Needed near the ends: y1 starts with a slope of 3 - pi, about -0.14, so it dips below 0 just
    // above black and, by symmetry, exceeds 1 just below white.
    auto clamp = [](double v) { return std::min(1.0, std::max(0.0, v)); };
    for (const float strength : {1.0f, 0.4f, 0.0f}) {
        SCOPED_TRACE(strength);
        float t1[256], t2[256], t3[256];
        s_Y3V1_univ_1a(t1, 256, strength);
        s_Y3V2_univ_1a(t2, 256, strength);
        s_Y3V3_univ_1a(t3, 256, strength);
        EXPECT_EQ(t1[0], 1.0f);
        for (int i = 1; i < 256; ++i) {
            const double x = i / 255.0;
            // Blends the gain toward 1: at strength 0.4 a gain of 2 becomes 1.4, and at strength 0
            // the whole table is 1.
            auto gain = [&](double y) { return (255.0 * y / i - 1.0) * strength + 1.0; };
            // The tolerance scales with the largest gain possible at this level, since dividing by
            // a small index magnifies the curve's error: at full strength it is about 0.051 at
            // level 1 and 0.0003 at level 255.
            EXPECT_NEAR(t1[i], gain(clamp(y1(x))), 2e-4 * gain(1.0) + 1e-4) << i;
            EXPECT_NEAR(t2[i], gain(clamp(y2(x))), 2e-4 * gain(1.0) + 1e-4) << i;
            EXPECT_NEAR(t3[i], gain(clamp(y3(i))), 2e-4 * gain(1.0) + 1e-4) << i;
        }
    }
}
