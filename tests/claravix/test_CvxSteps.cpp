// The pass's steps on their own: the bias step, the skin-tone step, the luminance sharpening and
// the smoothing of the contrast map, against the NumPy model and their documented cases.

#include "ClaravixTestSupport.h"

#include <cmath>
#include <string>

using namespace cvxtest;

namespace {

// Pixels as rows of R, G, B (and for the bias step the luminance), run through a step in one row
// of planes.
struct PixelRow
{
    // Zero selects the 8-bit form of a step and any other value the 16-bit form. The samples below
    // are held in 16 bits either way, so both depths share the same checks.
    int depth;
    std::vector<uint16_t> r, g, b;
    // Read by the bias step only; runSkin never passes it on, which is why add gives it a default.
    std::vector<float> luminance;

    explicit PixelRow(int d) : depth(d) {}
    // Nothing is range checked here. The casts keep the low 16 bits, so a negative level would
    // wrap to a large one, and an 8-bit row needs levels up to 255 because the run functions
    // narrow them to bytes.
    void add(int red, int green, int blue, float v = 0.0f)
    {
        r.push_back(uint16_t(red));
        g.push_back(uint16_t(green));
        b.push_back(uint16_t(blue));
        luminance.push_back(v);
    }
    int size() const { return int(r.size()); }
    // One array per pixel: three numbers, or four with the luminance last, as the bias requests
    // need it.
    QJsonArray json(bool withLuminance) const
    {
        QJsonArray rows;
        for (std::size_t i = 0; i < r.size(); ++i) {
            QJsonArray row{int(r[i]), int(g[i]), int(b[i])};
            if (withLuminance)
                row.append(double(luminance[i]));
            rows.append(row);
        }
        return rows;
    }
    // The step's result, as the model's answer is laid out.
    QJsonArray result() const { return json(false); }
};

// Runs the bias step over the row's pixels (in place).
void runBias(PixelRow &p, int selector, float scale)
{
    // The pixel count comes first in this argument list but second in runSkin's, so the two calls
    // can't be modelled on each other.
    if (p.depth) {
        Bias16S(p.r.data(), p.g.data(), p.b.data(), p.luminance.data(), p.size(), 1, 1, p.size(), selector, scale);
        return;
    }
    // The 8-bit step works on bytes, so the planes are narrowed into copies and the results
    // widened back into the row. The luminance needs no copy, as both depths take it as float.
    std::vector<uint8_t> r(p.r.begin(), p.r.end()), g(p.g.begin(), p.g.end()), b(p.b.begin(), p.b.end());
    Bias8S(r.data(), g.data(), b.data(), p.luminance.data(), p.size(), 1, 1, p.size(), selector, scale);
    p.r.assign(r.begin(), r.end());
    p.g.assign(g.begin(), g.end());
    p.b.assign(b.begin(), b.end());
}

// Returns the step's own status: 1 when it ran, 0 when the 16-bit form had no memory for its
// table. In the 8-bit case only green and blue are copied back, so p.r keeps its input.
int runSkin(PixelRow &p, float scale)
{
    if (p.depth)
        return sdf_modi_skin_ia16(p.r.data(), p.g.data(), p.b.data(), 1, p.size(), 1, p.size(), scale);
    std::vector<uint8_t> r(p.r.begin(), p.r.end()), g(p.g.begin(), p.g.end()), b(p.b.begin(), p.b.end());
    const int ok = sdf_modi_skin_ia8(r.data(), g.data(), b.data(), 1, p.size(), 1, p.size(), scale);
    p.g.assign(g.begin(), g.end());
    p.b.assign(b.begin(), b.end());
    return ok;
}

// Random pixels over the whole range, plus the cases the steps single out.
PixelRow stepPixels(int depth, unsigned seed)
{
    // A unit is one 8-bit level at the row's depth. The 16-bit top of 65535 lies above 255 units,
    // which is 65280, the cap used for luminance below.
    const int unit = depth ? 256 : 1, top = depth ? 65535 : 255;
    PixelRow p(depth);
    // The fixed seed and the fixed order of the draws make rows repeatable, so two calls with the
    // same depth and seed give the same pixels.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, top);
    std::uniform_real_distribution<float> lift(0.0f, 1.6f);
    for (int i = 0; i < 400; ++i) {
        const int r = level(random), g = level(random), b = level(random);
        // The luminance is the pixel's largest sample times 0 to 1.6, so the step meets pixels
        // that are darker and brighter than their target. The cap keeps it at 255, or 65280 in 16
        // bits.
        p.add(r, g, b, std::min(float(depth ? 65280 : 255), float(std::max({r, g, b})) * lift(random)));
    }
    for (int i = 0; i < 200; ++i) { // skin-like: red bright, green 35 .. 85 % of it, blue near green
        // Gives 130 to 254 in 8 bits and 33280 to 65279 in 16 bits, above the red threshold of 128
        // units.
        const int r = 130 * unit + level(random) % (125 * unit);
        // The factor runs from 0.3 to 0.9, so green can also land just outside the 0.35 and 0.85
        // limits where the pull ends.
        const int g = int(r * (0.3 + 0.6 * (level(random) / double(top))));
        // Blue lies between 0.6 of the red-green gap below green and 0.4 of it above. With red 200
        // and green 60 the lowest value is 60 - 84 = -24, so the clamp is needed before add casts
        // to unsigned.
        const int b = std::clamp(g + int((level(random) / double(top) - 0.6) * (r - g)), 0, top);
        p.add(r, g, b, float(r));
    }
    p.add(0, 0, 0, 0.0f);
    // Black with light to gain: no colour may appear out of nothing.
    p.add(0, 0, 0, 100.0f * unit);
    p.add(200 * unit, 0, 0, 200.0f * unit);
    p.add(50 * unit, 200 * unit, 100 * unit, 180.0f * unit);
    p.add(top, top, top, float(depth ? 65280 : 255));
    return p;
}

} // namespace

TEST(CvxStepsTest, BiasMatchesModel)
{
    CVX_REQUIRE_NUMPY();
    struct Job
    {
        int depth, selector;
        float scale;
        PixelRow pixels;
    };
    std::vector<Job> jobs;
    QJsonArray requests;
    for (const int depth : {0, 1})
        for (const int selector : {1, 2, 3})
            for (const float scale : {1.0f, 0.6f}) {
                // The seed depends on the selector alone, so both scales of a selector start from
                // the same pixels at a given depth.
                jobs.push_back({depth, selector, scale, stepPixels(depth, 7 + unsigned(selector))});
                // The request must be written while the pixels are still untouched, since runBias
                // later overwrites them in place.
                requests.append(QJsonObject{{"depth", depth},
                                            {"selector", selector},
                                            {"scale", double(scale)},
                                            {"pixels", jobs.back().pixels.json(true)}});
            }
    // All twelve jobs go to the model in one call, and the answers are matched to the jobs by
    // position.
    const QJsonArray results = runModel(QStringLiteral("bias"), QJsonObject{{"jobs", requests}})["results"].toArray();
    // An answer without results reads as an empty array, so the test stops here instead of
    // indexing past its end.
    ASSERT_EQ(results.size(), qsizetype(jobs.size()));
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        Job &job = jobs[k];
        SCOPED_TRACE(std::to_string(job.depth ? 16 : 8) + "-bit, selector " + std::to_string(job.selector) +
                     ", scale " + std::to_string(job.scale));
        runBias(job.pixels, job.selector, job.scale);
        const QJsonArray expected = results[qsizetype(k)].toObject()["pixels"].toArray(), ours = job.pixels.result();
        ASSERT_EQ(expected.size(), ours.size());
        for (qsizetype i = 0; i < ours.size(); ++i)
            ASSERT_EQ(ours[i], expected[i]) << "pixel " << i;
    }
}

TEST(CvxStepsTest, BiasDocumentedPixels)
{
    // A pure red of 200 at its own luminance: a = 1 - w[200] = 0.8568627 and off = 28, so the
    // desaturated samples are 199, 28, 28; the blend E is 1 up to rounding (green and blue just
    // under 28), then the straight curve adds (d2[199]) x 255 = 7.94 to every channel.
    PixelRow red(0);
    red.add(200, 0, 0, 200.0f);
    // Copied before the first run, because runBias changes its row in place.
    PixelRow half = red;
    runBias(red, CVX_BIAS_FULL, 1.0f);
    // Fractions are dropped: 199 + 7.94 = 206.94 gives 206, and green just under 28 counts as 27,
    // so 27 + 7.94 gives 34.
    EXPECT_EQ(red.r[0], 199 + 7);
    EXPECT_EQ(red.g[0], 27 + 7);
    EXPECT_EQ(red.b[0], 27 + 7);
    // Selector 2 halves both blends: green and blue end step 2 halfway to their desaturated level.
    runBias(half, CVX_BIAS_HALF, 1.0f);
    // Half of 34 is 17; the tolerance of one level covers the rounding of the separate stages.
    EXPECT_NEAR(half.g[0], red.g[0] / 2.0, 1.0);
    EXPECT_EQ(half.g[0], half.b[0]);

    // Black stays black, with or without light; selectors outside 1..3 change nothing.
    for (const int depth : {0, 1}) {
        // Selector 1 is here for the black pixels only. It may change the third pixel, so that one
        // is checked just for the selectors that switch the step off.
        for (const int selector : {0, 4, -1, 1}) {
            PixelRow p(depth);
            p.add(0, 0, 0, 0.0f);
            p.add(0, 0, 0, 1000.0f);
            p.add(90, 180, 30, 99.0f);
            runBias(p, selector, 1.0f);
            // The samples are unsigned, so the sum is 0 only if all six are 0.
            EXPECT_EQ(p.r[0] + p.g[0] + p.b[0] + p.r[1] + p.g[1] + p.b[1], 0) << selector;
            if (selector != 1) {
                EXPECT_EQ(p.r[2], 90);
                EXPECT_EQ(p.g[2], 180);
                EXPECT_EQ(p.b[2], 30);
            }
        }
    }
}

TEST(CvxStepsTest, SkinToneMatchesModel)
{
    CVX_REQUIRE_NUMPY();
    struct Job
    {
        int depth;
        float scale;
        PixelRow pixels;
    };
    std::vector<Job> jobs;
    QJsonArray requests;
    // Zero and a negative scale are included, and the step must report success for them as well.
    for (const int depth : {0, 1})
        for (const float scale : {1.0f, 0.75f, 0.0f, -0.5f}) {
            jobs.push_back({depth, scale, stepPixels(depth, 23)});
            requests.append(QJsonObject{{"depth", depth}, {"scale", double(scale)}, {"pixels", jobs.back().pixels.json(false)}});
        }
    const QJsonArray results = runModel(QStringLiteral("skin"), QJsonObject{{"jobs", requests}})["results"].toArray();
    ASSERT_EQ(results.size(), qsizetype(jobs.size()));
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        Job &job = jobs[k];
        SCOPED_TRACE(std::to_string(job.depth ? 16 : 8) + "-bit, scale " + std::to_string(job.scale));
        EXPECT_EQ(runSkin(job.pixels, job.scale), 1);
        const QJsonArray expected = results[qsizetype(k)].toObject()["pixels"].toArray(), ours = job.pixels.result();
        ASSERT_EQ(expected.size(), ours.size());
        for (qsizetype i = 0; i < ours.size(); ++i)
            ASSERT_EQ(ours[i], expected[i]) << "pixel " << i;
    }
}

TEST(CvxStepsTest, SkinToneDocumentedPixels)
{
    struct Case
    {
        const char *name;
        int r, g, b;
        // For the first case 0.77 x 255 is 196 and 0.6 x 255 is 153. Green becomes 68.6 + 99.45 =
        // 168.05, so 168, and blue 53.55 + 65 = 118.55, so 118. The other cases each sit where one
        // weight ends the pull, so they keep their input.
        int g2, b2; // after the step, scale 1
    } cases[] = {
        // the strongest pull: 35 % of the way to 0.77 R and 0.6 R
        {"bright red, green 0.6 of it", 255, 153, 100, int(196 * 0.35f + 153 * 0.65f), int(153 * 0.35f + 100 * 0.65f)},
        {"green exactly 0.35 of red", 200, 70, 50, 70, 50},
        {"green exactly 0.85 of red", 200, 170, 50, 170, 50},
        {"grey", 200, 200, 200, 200, 200},
        {"red at the threshold", 128, 77, 60, 77, 60},
        {"blue a quarter of the way to red", 255, 153, 179, 153, 179},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PixelRow p(0);
        p.add(c.r, c.g, c.b);
        runSkin(p, 1.0f);
        EXPECT_EQ(p.r[0], c.r);
        // One level of tolerance, since the expected values are themselves cut to whole numbers.
        EXPECT_NEAR(p.g[0], c.g2, 1);
        EXPECT_NEAR(p.b[0], c.b2, 1);
    }
    // Blue a tenth of the way from green to red: the blue weight of index 50, about 0.5, halves
    // the pull of the strongest case.
    float blue[101];
    // This weight multiplies the pull: full at index 0, gone at index 100.
    s_make_gbra_wght_1a(-0.2f, blue);
    EXPECT_NEAR(blue[50], 0.5, 1e-6);
    EXPECT_NEAR(blue[0], 1.0, 1e-7);
    EXPECT_NEAR(blue[100], 0.0, 1e-7);
    float green[101];
    // The index is green as a percentage of red. This table runs the other way from the blue and
    // red ones: 0 at 60 marks the strongest pull, and 1 at 35, 85 and beyond means none, which
    // matches the unchanged cases above.
    s_make_grra_wght_1a(0.35f, 0.6f, 0.85f, green);
    EXPECT_EQ(green[60], 0.0f);
    EXPECT_NEAR(green[35], 1.0, 1e-6);
    EXPECT_NEAR(green[85], 1.0, 1e-6);
    EXPECT_EQ(green[20], 1.0f);
    std::vector<float> red(65536);
    // One entry per 16-bit level. The ramp starts at 32768, which is 128 x 256, the 16-bit
    // counterpart of the red threshold case, and reaches full strength at 49151.
    s_make_strn_wght_1a(32768, 49151, red.data(), 65536);
    EXPECT_EQ(red[32767], 0.0f);
    EXPECT_LT(red[32768], 1e-7);
    EXPECT_NEAR(red[49151], 1.0, 1e-7);
    EXPECT_EQ(red[49152], 1.0f);

    // Scale 0 changes nothing; the 16-bit form without its weight table changes nothing and says so.
    for (const float scale : {0.0f, 1.0f}) {
        PixelRow p = stepPixels(1, 3);
        const PixelRow before = p;
        if (scale == 0.0f) {
            EXPECT_EQ(runSkin(p, scale), 1);
        } else {
            // The failure is armed just before the call and lifted right after it, so that later
            // code allocates normally. The 16-bit path of runSkin makes no copies of its own.
            CvxTestFailAllocation(0);
            EXPECT_EQ(runSkin(p, scale), 0);
            CvxTestFailAllocation(-1);
        }
        EXPECT_EQ(p.g, before.g);
        EXPECT_EQ(p.b, before.b);
    }
}

TEST(CvxStepsTest, SharpeningMatchesModel)
{
    CVX_REQUIRE_NUMPY();
    struct Job
    {
        int depth, width, height;
        float amount;
        std::vector<float> values;
    };
    std::vector<Job> jobs;
    QJsonArray requests;
    std::mt19937 random(17);
    // Width, then height. The single pixel, column and row leave the kernel without neighbours in
    // one or both directions.
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {13, 7}, {40, 31}};
    for (const int depth : {0, 1})
        for (const auto &size : sizes)
            for (const float amount : {0.0f, 0.35f, 1.0f, 3.0f}) {
                std::uniform_real_distribution<float> level(0.0f, depth ? 65280.0f : 255.0f);
                Job job{depth, size[0], size[1], amount, std::vector<float>(std::size_t(size[0] * size[1]))};
                for (float &v : job.values)
                    v = std::floor(level(random));
                // Built before the job is moved into the list, as the move takes its values away.
                requests.append(QJsonObject{{"depth", depth},
                                            {"width", job.width},
                                            {"height", job.height},
                                            {"amount", double(amount)},
                                            {"values", jsonOf(job.values)}});
                jobs.push_back(std::move(job));
            }
    const QJsonArray results = runModel(QStringLiteral("sharpen"), QJsonObject{{"jobs", requests}})["results"].toArray();
    ASSERT_EQ(results.size(), qsizetype(jobs.size()));
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        Job &job = jobs[k];
        SCOPED_TRACE(std::to_string(job.width) + "x" + std::to_string(job.height) + ", amount " +
                     std::to_string(job.amount) + (job.depth ? ", 16-bit" : ", 8-bit"));
        if (job.depth)
            Sharpen16S(job.values.data(), job.width, job.height, job.amount);
        else
            Sharpen8S(job.values.data(), job.width, job.height, job.amount);
        // Compared without tolerance, so the sharpening must round its floats just as the model
        // does; reordering its arithmetic can break this.
        EXPECT_EQ(job.values, floatsOf(results[qsizetype(k)].toObject()["values"]));
    }
}

TEST(CvxStepsTest, SharpeningKeepsFlatFieldsAndClampsLobes)
{
    struct Case
    {
        const char *name;
        float amount, field, spot;
    } cases[] = {{"amount 0", 0.0f, 100.0f, 9000.0f}, {"flat field", 1.5f, 30000.0f, 30000.0f},
                 {"spot in a black field", 1.0f, 0.0f, 40000.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values(9 * 7, c.field);
        // Column 4 of row 3, the centre of the 9 x 7 field, so that the spot's neighbours are
        // clear of the borders.
        values[3 * 9 + 4] = c.spot;
        const std::vector<float> before = values;
        Sharpen16S(values.data(), 9, 7, c.amount);
        if (c.field == c.spot || c.amount == 0.0f) {
            for (std::size_t i = 0; i < values.size(); ++i)
                EXPECT_NEAR(values[i], before[i], before[i] * 1e-6f) << i;
        } else {
            // negative lobes beside the spot, clamped to 0; the spot itself only gains
            EXPECT_EQ(values[3 * 9 + 3], 0.0f);
            EXPECT_EQ(values[2 * 9 + 4], 0.0f);
            EXPECT_GT(values[3 * 9 + 4], c.spot);
            EXPECT_LE(values[3 * 9 + 4], 65280.0f);
        }
    }
    float kernel[3], norm[2];
    // The three weights sum to 1, so the full kernel needs no correction and norm[1] is 1. With
    // one outer weight cut off, as at a border, 1.4 - 0.2 = 1.2 remains, and norm[0] is its
    // reciprocal.
    BuildFullOper(0.8f, 3, kernel, norm);
    EXPECT_FLOAT_EQ(kernel[0], -0.2f);
    EXPECT_FLOAT_EQ(kernel[1], 1.4f);
    EXPECT_FLOAT_EQ(kernel[2], -0.2f);
    EXPECT_FLOAT_EQ(norm[0], 1.0f / 1.2f);
    EXPECT_FLOAT_EQ(norm[1], 1.0f);
}

TEST(CvxStepsTest, SmoothingMatchesModel)
{
    CVX_REQUIRE_NUMPY();
    struct Job
    {
        int width, height;
        float r;
        std::vector<float> values;
    };
    std::vector<Job> jobs = {{1, 1, 0.5f, {}}, {1, 12, 0.8f, {}}, {12, 1, 0.8f, {}},
                             {2, 3, 0.3f, {}}, {37, 23, 0.97f, {}}, {20, 20, 0.0f, {}}};
    std::mt19937 random(29);
    // Centred on 0, so the map holds negative values as well as positive ones.
    std::normal_distribution<float> noise(0.0f, 3000.0f);
    QJsonArray requests;
    for (Job &job : jobs) {
        job.values.resize(std::size_t(job.width) * std::size_t(job.height));
        for (float &v : job.values)
            v = noise(random);
        requests.append(QJsonObject{
            {"width", job.width}, {"height", job.height}, {"r", double(job.r)}, {"values", jsonOf(job.values)}});
    }
    const QJsonArray results = runModel(QStringLiteral("smooth"), QJsonObject{{"jobs", requests}})["results"].toArray();
    ASSERT_EQ(results.size(), qsizetype(jobs.size()));
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        Job &job = jobs[k];
        SCOPED_TRACE(std::to_string(job.width) + "x" + std::to_string(job.height) + ", r " + std::to_string(job.r));
        const QJsonObject model = results[qsizetype(k)].toObject();
        // The filter works in place, so the input is kept for the r = 0 check. The table comes
        // from the model, which leaves only the filter itself under test.
        const std::vector<float> before = job.values, table = floatsOf(model["table"]);
        L1NormFilter(job.values.data(), job.width, job.height, table.data(), job.r);
        EXPECT_EQ(job.values, floatsOf(model["values"]));
        // r = 0 makes every table entry 1; a single value has nothing to be weighed with
        if (job.r == 0.0f || (job.width == 1 && job.height == 1)) {
            EXPECT_EQ(job.values, before);
        }
    }
    // A constant stays constant: each pass divides by exactly the weights that contributed.
    std::vector<float> flat(15 * 11, 1234.5f), table(15);
    const float r = 0.9f;
    float power = 1.0f, sum = 1.0f;
    table[0] = 1.0f;
    for (std::size_t k = 1; k < table.size(); ++k) {
        power *= r;
        sum += power;
        // Entry k is the reciprocal of 1 + r + ... + r^k, the total weight of a value and k
        // neighbours on one side. With r = 0.9 entry 1 is 1 / 1.9 = 0.526 and entry 2 is 1 / 2.71
        // = 0.369.
        table[k] = 1.0f / sum;
    }
    L1NormFilter(flat.data(), 15, 11, table.data(), r);
    // The tolerance is about 0.005, room for the rounding of the running sums.
    for (float v : flat)
        EXPECT_NEAR(v, 1234.5f, 1234.5f * 4e-6f);
}
