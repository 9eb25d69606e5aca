// The statistics pass and the tint analysis: against the NumPy model on the corpus and synthetic
// images, and their documented cases.

#include "ClaravixTestSupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

using namespace cvxtest;

namespace {

struct StatisticsCase
{
    std::string name;
    Planar image;
};

// Compares the block with the model's answer for the same image.
void expectModelStatistics(const CVXIMAGEPARAM &p, const QJsonObject &model)
{
    EXPECT_EQ(p.iBlackOffset, model["black"].toInt());
    const QJsonArray gains = model["gains"].toArray();
    const std::vector<int> need = intsOf(model["need"]);
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE("variant " + std::to_string(v));
        const std::vector<float> g = floatsOf(gains[v]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p.tint_corr_1a[v][c], g[std::size_t(c)], 1e-6);
        EXPECT_EQ(p.bNeedTintCorrectionArray[v], need[std::size_t(v)]);
    }
    const QJsonArray tcc = model["tcc"].toArray(), strength = model["strength"].toArray();
    const std::vector<int> top = intsOf(model["top"]);
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const std::vector<int> dark = intsOf(tcc[r]);
        EXPECT_TRUE(std::equal(dark.begin(), dark.end(), p.iTCC[r]));
        EXPECT_EQ(p.iTopClip[r], top[std::size_t(r)]);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(p.iRecommendedStrength[t][r], intsOf(strength[t])[std::size_t(r)]) << "target " << t;
    }
}

// Statistics of each case against the model's, which runs in two processes (a half of the cases
// each) while the library computes its own.
void expectCasesMatchModel(const std::vector<StatisticsCase> &cases)
{
    QTemporaryDir dir;
    QJsonArray images[2];
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("image%1.raw").arg(i));
        writeInterleaved(cases[i].image, path);
        images[i % 2].append(QJsonObject{{"depth", cases[i].image.depth},
                                         {"width", cases[i].image.width},
                                         {"height", cases[i].image.height},
                                         {"pixels", path}});
    }
    ModelRun runs[2] = {{QStringLiteral("statistics"), QJsonObject{{"images", images[0]}}},
                        {QStringLiteral("statistics"), QJsonObject{{"images", images[1]}}}};
    std::vector<ParamPtr> ours;
    for (const StatisticsCase &c : cases)
        ours.push_back(statisticsOf(c.image));
    const QJsonArray results[2] = {runs[0].result()["results"].toArray(), runs[1].result()["results"].toArray()};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QJsonArray &model = results[i % 2];
        ASSERT_LT(qsizetype(i / 2), model.size());
        ASSERT_TRUE(ours[i]);
        expectModelStatistics(*ours[i], model[qsizetype(i / 2)].toObject());
    }
}

} // namespace

TEST(CvxStatisticsTest, CorpusRenditionsMatchModel)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    CVX_REQUIRE_NUMPY();
    // Every corpus JPEG at a rendition of at most 0.3 megapixels, the largest two also at one of
    // at most 1 megapixel, the size the program gathers statistics from.
    std::vector<StatisticsCase> cases;
    const QStringList all = corpusJpegs(0), largest = corpusJpegs(12000000);
    for (const QString &path : all) {
        for (const qint64 pixels : {qint64(300000), qint64(1000000)}) {
            if (pixels > 300000 && !largest.contains(path))
                continue;
            const Planar image16 = jpegRendition(path, pixels);
            const std::string name = QFileInfo(path).fileName().toStdString() + " " + std::to_string(image16.width)
                                     + "x" + std::to_string(image16.height);
            cases.push_back({name + " 16-bit", image16});
            cases.push_back({name + " 8-bit", to8Bit(image16)});
        }
    }
    ASSERT_FALSE(cases.empty());
    expectCasesMatchModel(cases);
}

TEST(CvxStatisticsTest, SyntheticImagesMatchModel)
{
    CVX_REQUIRE_NUMPY();
    Planar clipped = castScene(300, 200, 1, 1.0, 5);
    for (int x = 0; x < 300; ++x)
        clipped.at(0, x, 0) = 65535; // one channel reaching the top level, in more than 0.1 %
    Planar tinyDark = randomImage(17, 9, 0, 11, 3, 40);
    std::vector<StatisticsCase> cases = {
        {"random 16-bit", randomImage(257, 131, 1, 1, 0, 65535)},
        {"random 8-bit", randomImage(257, 131, 0, 2, 0, 255)},
        {"mid-range noise 16-bit", randomImage(200, 150, 1, 3, 9000, 50000)},
        {"green cast 16-bit", castScene(400, 300, 1, 1.2, 4)},
        {"green cast 8-bit", castScene(400, 300, 0, 1.2, 4)},
        {"blue cast 8-bit", [] {
             Planar p = castScene(320, 240, 0, 1.0, 6);
             for (auto &v : p.plane[2])
                 v = uint16_t(std::min(240, v * 5 / 4));
             return p;
         }()},
        {"clipped red 16-bit", clipped},
        {"fewer than 334 pixels", tinyDark},
        {"one pixel", randomImage(1, 1, 1, 7, 100, 60000)},
    };
    expectCasesMatchModel(cases);
}

// Documented cases that need no model.
TEST(CvxStatisticsTest, UniformImageHasNoSpread)
{
    Planar uniform(64, 48, 0);
    for (auto &plane : uniform.plane)
        std::fill(plane.begin(), plane.end(), uint16_t(100));
    ParamPtr p = statisticsOf(uniform);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->iBlackOffset, 100);
    EXPECT_TRUE(std::all_of(std::begin(p->iTCC[0]), std::end(p->iTCC[0]), [](int v) { return v == 0; }));
    EXPECT_EQ(p->iTopClip[0], 0);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(p->iRecommendedStrength[t][0], 0);
}

TEST(CvxStatisticsTest, DarkLevelsOfSmallImagesAreTheLowestLevel)
{
    // 3 x W x H below 1000: every 0.1 % step is 0 samples, so all fifty levels are the lowest one.
    const Planar image = randomImage(15, 22, 1, 9, 5000, 9000);
    ParamPtr p = statisticsOf(image);
    ASSERT_TRUE(p);
    EXPECT_TRUE(std::all_of(std::begin(p->iTCC[0]), std::end(p->iTCC[0]), [](int v) { return v == 0; }));
}

TEST(CvxStatisticsTest, TopClipAtTheLastLevel)
{
    for (const int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        Planar image = randomImage(100, 100, depth, 12, 0, depth ? 40000 : 150);
        const int top = depth ? 65535 : 255;
        for (int x = 0; x < 20; ++x) // 0.2 % of the pixels
            image.at(1, x, 7) = uint16_t(top);
        image.at(0, 0, 0) = image.at(1, 0, 0) = image.at(2, 0, 0) = 0;
        ParamPtr p = statisticsOf(image);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->iTopClip[0], top);
    }
}

TEST(CvxStatisticsTest, TintedRowsCompressBeyondTheLimit)
{
    // Gains (1, 2, 1) push a bright grey's second channel far past the limit: the pixel is scaled
    // about its centre onto the limit, then capped at full scale, which in 16-bit lies below it.
    for (const int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        Planar image(40, 30, depth);
        for (auto &plane : image.plane)
            std::fill(plane.begin(), plane.end(), uint16_t(depth ? 60000 : 230));
        BlobPtr blob = makeBlob(image);
        CVXIMAGEPARAM p{};
        p.bNeedTintCorrectionArray[0] = 1;
        p.tint_corr_1a[0][0] = 1.0f;
        p.tint_corr_1a[0][1] = 2.0f;
        p.tint_corr_1a[0][2] = 1.0f;
        const int ok = depth ? DeepCalcImageParam16(blob.get(), &p, 6, nullptr, nullptr)
                             : DeepCalcImageParam8(blob.get(), &p, 6, nullptr, nullptr);
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(p.iTopClip[1], depth ? 65280 : 255);
        EXPECT_EQ(p.iTopClip[0], depth ? 60000 : 230);
        // the first and third channels end well below their untinted level, at the same level
        EXPECT_LT(p.iTCC[1][0], depth ? 60000 : 230);
    }
}

TEST(CvxStatisticsTest, VariantsWithoutGainsRepeatRowZero)
{
    // A grey image: variants 0 to 2 find no cast, their flag is 0 and their rows are row 0's.
    Planar grey(240, 160, 1);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            const int v = 9000 + (x * 200 + y * 37) % 50000;
            grey.set(x, y, v, v, v);
        }
    ParamPtr p = statisticsOf(grey);
    ASSERT_TRUE(p);
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(p->bNeedTintCorrectionArray[v], 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(p->tint_corr_1a[v][c], 1.0f);
        EXPECT_TRUE(std::equal(std::begin(p->iTCC[0]), std::end(p->iTCC[0]), p->iTCC[v + 1]));
        EXPECT_EQ(p->iTopClip[v + 1], p->iTopClip[0]);
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(p->iRecommendedStrength[t][v + 1], p->iRecommendedStrength[t][0]);
    }
}

TEST(CvxStatisticsTest, GreenCastIsMeasuredAndCorrected)
{
    // Green scaled by 1.2 over a neutral scene. Variant 0 takes the top cells' edge nearest to
    // neutral, one cell from the cast's own: a green gain of 0.86 against 1 / 1.2 = 0.833.
    // Variants 1 and 2 take the first survey within twice a tolerance from the white points; the
    // log histograms' white points of a scene with few levels, or with few samples a level (16-bit),
    // lie at the clip threshold in every channel, so that tolerance is 0 and the first survey
    // whose top cells reach neutral (gain 1.0) is taken when there is one; variant 2's surveys
    // also start from at least 0.5 % of the cells, whose edge lies further toward neutral (0.94).
    // Neither may overshoot the cast or push the wrong way. What remains of the cast after a pass
    // with each variant is printed.
    struct Case
    {
        int depth, variant;
        double low, high; // bounds of the green gain
    } cases[] = {
        {0, 0, 1 / 1.2 - 0.03, 1 / 1.2 + 0.03}, {0, 1, 1 / 1.2 - 0.03, 1.0}, {0, 2, 1 / 1.2 - 0.03, 1.0},
        {1, 0, 1 / 1.2 - 0.03, 1 / 1.2 + 0.03}, {1, 1, 1 / 1.2 - 0.03, 1.0}, {1, 2, 1 / 1.2 - 0.03, 1.0},
    };
    ParamPtr params[2];
    Planar scenes[2];
    for (const int depth : {0, 1}) {
        scenes[depth] = castScene(600, 400, depth, 1.2, 21);
        params[depth] = statisticsOf(scenes[depth]);
        ASSERT_TRUE(params[depth]);
        ASSERT_EQ(params[depth]->iBlackOffset, 0);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth ? 16 : 8) + "-bit, variant " + std::to_string(c.variant));
        CVXIMAGEPARAM *p = params[c.depth].get();
        const float *gain = p->tint_corr_1a[c.variant];
        EXPECT_EQ(gain[0], 1.0f);
        EXPECT_GE(gain[1], c.low);
        EXPECT_LE(gain[1], c.high);
        EXPECT_NEAR(gain[2], 1.0, 0.03);
        Settings s = Settings::allOff();
        s.tint = 1;
        s.tintVariant = c.variant;
        const Planar out = correct(scenes[c.depth], p, s);
        ASSERT_EQ(out.width, scenes[c.depth].width);
        double red = 0, green = 0;
        for (std::size_t i = 0; i < out.plane[0].size(); ++i) {
            red += out.plane[0][i];
            green += out.plane[1][i];
        }
        std::printf("[ residual ] %d-bit, variant %d: green gain %.4f, green / red after the pass %.4f\n",
                    c.depth ? 16 : 8, c.variant, double(gain[1]), green / red);
        if (c.high < 1.0) {
            EXPECT_NEAR(green / red, 1.0, 0.04);
        }
    }
}

TEST(CvxStatisticsTest, TintAnalysisRefusesAClippedChannel)
{
    // The first channel alone reaches the top level while the others stay below the clip
    // threshold, and it is the brightest on average: an exposure problem, not a cast.
    Planar image(256, 256, 1);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int v = 8000 + (x + 256 * y) % 50000;
            image.set(x, y, std::min(65535, v + 20000 + (y == 0 && x == 0 ? 40000 : 0)), v, v);
        }
    const BlobPtr blob = makeBlob(image);
    const auto *px = static_cast<const uint16_t *>(blob->pixels);
    float share = -1, start = -1, g0 = 0, g1 = 0, g2 = 0;
    EXPECT_EQ(TintCore16Quad(px + 2, px + 1, px, 256, 256, int(blob->rowBytes / 2), 3, 0, 10, 0, &share, &start, &g0,
                             &g1, &g2),
              0);
    EXPECT_EQ(share, 0.0f);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(g0, 1.0f);
    EXPECT_EQ(g1, 1.0f);
    EXPECT_EQ(g2, 1.0f);
}

TEST(CvxStatisticsTest, VariantTwoStartFollowsTheDominantShare)
{
    // The share of the 102 top cells, held to lo .. hi = 0.3 - 0.02 spread .. 0.7 + 0.02 spread,
    // moves the first survey from 2.5 % (at lo) to 0.5 % (at hi). A single smoothed cell puts 84 %
    // in its top cells, so hi is reached with a spread of 5.
    const Planar spreadColours = randomImage(512, 512, 1, 31, 8000, 62000);
    Planar oneColour(512, 512, 1);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const int v = 8000 + (x + y * 512) % 30000;
            oneColour.set(x, y, v, v * 3 / 2, v);
        }
    struct Case
    {
        const char *name;
        const Planar *image;
        int spread;
        float share, start;
    } cases[] = {
        {"spread colours", &spreadColours, 10, 0.1f, 2.5f},
        {"one colour", &oneColour, 5, 0.8f, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BlobPtr blob = makeBlob(*c.image);
        const auto *px = static_cast<const uint16_t *>(blob->pixels);
        float share = -1, start = -1, g0, g1, g2;
        EXPECT_EQ(TintCore16Quad(px + 2, px + 1, px, 512, 512, int(blob->rowBytes / 2), 3, 2, c.spread, 0, &share,
                                 &start, &g0, &g1, &g2),
                  1);
        EXPECT_FLOAT_EQ(share, c.share);
        EXPECT_FLOAT_EQ(start, c.start);
    }
}

TEST(CvxStatisticsTest, SurveyGainsStayWithinTheirBounds)
{
    // A ranking whose every entry is one cell: the cell's row and column give the gains, each ratio
    // held to 0.2 .. 1.8, so every gain lies within 0.2 .. 5.
    struct Case
    {
        int row, column;
        float g1, g2;
    } cases[] = {{0, 0, 5.0f, 5.0f},    {10, 100, 5.0f, 0.2f}, {90, 95, 0.2f, 0.2f},
                 {25, 75, 2.0f, 0.5f},  {50, 60, 1.0f, 0.8f},  {40, 50, 1.25f, 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        std::vector<int> rows(10201, c.row), columns(10201, c.column);
        float g0, g1, g2;
        SurveyMultiplier2(rows.data(), columns.data(), 1.0f, 1.0f, &g0, &g1, &g2);
        EXPECT_EQ(g0, 1.0f);
        EXPECT_FLOAT_EQ(g1, c.g1);
        EXPECT_FLOAT_EQ(g2, c.g2);
    }
    // Top cells on both sides of neutral hold neutral: no gains.
    std::vector<int> rows(10201, 50), columns(10201, 50);
    rows[0] = 40;
    rows[1] = 60;
    columns[0] = 70;
    float g0, g1, g2;
    SurveyMultiplier2(rows.data(), columns.data(), 1.0f, 1.0f, &g0, &g1, &g2);
    EXPECT_EQ(g1, 1.0f);
    EXPECT_EQ(g2, 1.0f);
}

TEST(CvxStatisticsTest, CentroidOfAnEmptyHistogramGivesNoGains)
{
    // Variant 3 over an image without a counted pixel (everything at or below the dark limit).
    const Planar dark = randomImage(64, 64, 1, 41, 0, 7680);
    const BlobPtr blob = makeBlob(dark);
    const auto *px = static_cast<const uint16_t *>(blob->pixels);
    float share = 0, start = 0, g[3] = {0, 0, 0};
    TintCore16Quad(px + 2, px + 1, px, 64, 64, int(blob->rowBytes / 2), 3, 3, 10, 0, &share, &start, &g[0], &g[1], &g[2]);
    for (float v : g) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(v, 1.0f);
    }
}

TEST(CvxStatisticsTest, RatioIndex)
{
    struct Case
    {
        int x, y, index;
    } cases[] = {{100, 100, 50}, {100, 50, 25}, {50, 100, 75}, {100, 0, 0}, {0, 100, 100}, {0, 0, 50}, {3, 2, 33}};
    for (const Case &c : cases)
        EXPECT_EQ(f_hist_valu_i(c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST(CvxStatisticsTest, ShellSortMatchesModelWithTies)
{
    CVX_REQUIRE_NUMPY();
    // Few distinct values, so that most comparisons meet ties; the order of equal values must be
    // the one the gap sequence leaves.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(0, 6);
    std::vector<std::vector<float>> inputs;
    QJsonArray requests;
    for (const int n : {2, 3, 17, 1000, 10201}) {
        std::vector<float> values(static_cast<std::size_t>(n));
        for (float &v : values)
            v = float(level(random)) * 0.5f;
        requests.append(QJsonObject{{"values", jsonOf(values)}});
        inputs.push_back(std::move(values));
    }
    const QJsonArray results = runModel(QStringLiteral("shellsort"), QJsonObject{{"jobs", requests}})["results"].toArray();
    ASSERT_EQ(results.size(), qsizetype(inputs.size()));
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        std::vector<float> &values = inputs[k];
        const int n = int(values.size());
        SCOPED_TRACE(n);
        std::vector<int> rows(values.size()), columns(values.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::iota(columns.begin(), columns.end(), 0);
        ShellSort(values.data(), rows.data(), columns.data(), n);
        const QJsonObject model = results[qsizetype(k)].toObject();
        EXPECT_EQ(values, floatsOf(model["values"]));
        EXPECT_EQ(rows, intsOf(model["index"]));
        EXPECT_EQ(rows, columns);
    }
}
