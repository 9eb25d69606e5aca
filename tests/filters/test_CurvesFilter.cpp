// The curves step: its tables against a NumPy model of the rules, the mapping of tiles and layers,
// and the version's table cache under many threads and purges.

#include "CurvesFilter.h"

#include "CGammaLut.h"
#include "CurveArrays.h"
#include "FilterHarness.h"
#include "FilterTestSupport.h"
#include "FilterTileTestSupport.h"
#include "OptionIds.h"
#include "Spline.h"
#include "TestSupport.h"
#include "VersionAsset.h"
#include "Zezurude.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <array>
#include <atomic>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

using namespace filtertest;

namespace {

// One curve as the curves tool stores it, in encoded values.
struct Curve
{
    std::vector<int> xs{0, 65535};
    std::vector<int> ys{0, 65535};
    int high = 65535, low = 0, outHigh = 65535, outLow = 0;
    double gamma = 1.0;
    int count = -1; // the point count stored, when it is not the number of points
};
using Curves = std::array<Curve, 4>; // master, red, green, blue

void setCurves(OptionList &options, const Curves &curves)
{
    int2Array xs, ys, counts, high, low, outHigh, outLow;
    float2Array gammas;
    xs.resize(4, 20);
    ys.resize(4, 20);
    for (auto *a : {&counts, &high, &low, &outHigh, &outLow})
        a->resize(4, 1);
    gammas.resize(4, 1);
    for (int c = 0; c < 4; ++c) {
        const Curve &k = curves[size_t(c)];
        for (size_t i = 0; i < k.xs.size(); ++i) {
            xs.set(int(i), c, uint16_t(k.xs[i]));
            ys.set(int(i), c, uint16_t(k.ys[i]));
        }
        counts.set(0, c, uint16_t(k.count >= 0 ? k.count : int(k.xs.size())));
        high.set(0, c, uint16_t(k.high));
        low.set(0, c, uint16_t(k.low));
        outHigh.set(0, c, uint16_t(k.outHigh));
        outLow.set(0, c, uint16_t(k.outLow));
        gammas.set(0, c, k.gamma);
    }
    ASSERT_TRUE(options.setVariant(optionid::curves_m_cx, 0, QVariant::fromValue(xs), false));
    ASSERT_TRUE(options.setVariant(optionid::curves_m_cy, 0, QVariant::fromValue(ys), false));
    ASSERT_TRUE(options.setVariant(optionid::curves_m_cn, 0, QVariant::fromValue(counts), false));
    ASSERT_TRUE(options.setVariant(optionid::curves_m_ihi, 0, QVariant::fromValue(high), false));
    ASSERT_TRUE(options.setVariant(optionid::curves_m_ilo, 0, QVariant::fromValue(low), false));
    ASSERT_TRUE(options.setVariant(optionid::curves_m_ohi, 0, QVariant::fromValue(outHigh), false));
    ASSERT_TRUE(options.setVariant(optionid::curves_m_olo, 0, QVariant::fromValue(outLow), false));
    ASSERT_TRUE(options.setVariant(optionid::curves_m_imid, 0, QVariant::fromValue(gammas), false));
}

QByteArray caseLine(const Curves &curves)
{
    QStringList parts;
    for (const Curve &k : curves) {
        QStringList fields{QString::number(k.count >= 0 ? k.count : int(k.xs.size()))};
        for (int x : k.xs)
            fields << QString::number(x);
        for (int y : k.ys)
            fields << QString::number(y);
        fields << QString::number(k.high) << QString::number(k.low) << QString::number(k.outHigh)
               << QString::number(k.outLow) << QString::number(k.gamma, 'g', 17);
        parts << fields.join(' ');
    }
    return parts.join(';').toLatin1() + '\n';
}

const uint16_t *decoding()
{
    return Zezurude::sRgbLut()->deGammaLut();
}

std::vector<uint16_t> tableOf(const Curves &curves)
{
    OptionList options(true);
    setCurves(options, curves);
    std::vector<uint16_t> table(size_t(CurvesFilter::kCurves) * CurvesFilter::kEntries);
    CurvesFilter::buildTable(options, decoding(), table.data());
    return table;
}

bool isIdentity(const uint16_t *curve)
{
    for (int v = 0; v < CurvesFilter::kEntries; ++v)
        if (curve[v] != v)
            return false;
    return true;
}

Curve sCurve()
{
    Curve k;
    k.xs = {0, 16000, 40000, 65535};
    k.ys = {0, 9000, 50000, 65535};
    return k;
}

class CurvesTable : public testing::Test
{
protected:
    FactoryTables m_tables;
};

} // namespace

TEST_F(CurvesTable, TheSharedSplineGivesTheTextbookValue)
{
    Spline spline(3);
    const double xs[] = {0, 1, 2}, ys[] = {0, 1, 0};
    spline.init(3, xs, ys);
    EXPECT_EQ(spline.apply(0.5), 0.6875);
}

// A grey ramp through the table lands on the curve the editor draws, which lives on the encoded
// scale. NumPy draws the curve itself, with the sRGB formula and its own spline, and measures the
// distance. The output's step is one level of 255; the program's sRGB table, made from a profile,
// stays within a few hundredths of a level of the formula, so a tenth of a level is the bound.
TEST_F(CurvesTable, FollowsTheDrawnCurve)
{
    ASSERT_TRUE(decoding());
    Curve onePoint; // 60 -> 90 of 255: grey 180 is drawn at 207.5 (it came out at 220)
    onePoint.xs = {0, 60 * 257, 65535};
    onePoint.ys = {0, 90 * 257, 65535};
    Curve fivePoints;
    fivePoints.xs = {0, 9000, 30000, 47000, 65535};
    fivePoints.ys = {3000, 14000, 26000, 52000, 60000};
    Curve levels = sCurve();
    levels.high = 50000;
    levels.low = 5000;
    levels.outHigh = 60000;
    levels.outLow = 2000;
    Curve gamma;
    gamma.gamma = 0.5;
    Curve flat; // inRange 0: every input takes the spline's value at 65535
    flat.xs = {0, 30000, 65535};
    flat.ys = {0, 50000, 40000};
    flat.high = flat.low = 30000;
    Curve inverted;
    inverted.ys = {65535, 0};
    Curve steep; // overshoots both ends: the entries saturate
    steep.xs = {0, 20000, 24000, 65535};
    steep.ys = {0, 60000, 2000, 65535};
    Curve darkKnee; // a knot in the foot, where one encoded level spans few linear ones
    darkKnee.xs = {0, 600, 65535};
    darkKnee.ys = {0, 6000, 65535};
    const std::vector<std::pair<const char *, Curves>> cases = {
        {"defaults", {}},
        {"one point 60 to 90, master", {onePoint, Curve{}, Curve{}, Curve{}}},
        {"green s-curve", {Curve{}, Curve{}, sCurve(), Curve{}}},
        {"five points, master", {fivePoints, Curve{}, Curve{}, Curve{}}},
        {"levels, red", {Curve{}, levels, Curve{}, Curve{}}},
        {"gamma 0.5, blue", {Curve{}, Curve{}, Curve{}, gamma}},
        {"in range 0", {flat, gamma, levels, fivePoints}},
        {"inverted and steep", {inverted, steep, sCurve(), darkKnee}},
    };
    QByteArray input;
    for (const auto &c : cases) {
        const std::vector<uint16_t> table = tableOf(c.second);
        input += caseLine(c.second).chopped(1) + '|';
        for (size_t v = 0; v < table.size(); ++v)
            input += QByteArray::number(table[v]) + (v + 1 < table.size() ? " " : "\n");
    }
    const QStringList distances = lumoratest::numpyScriptLines(QStringLiteral("curves_reference.py"), input);
    if (distances.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    ASSERT_EQ(distances.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        const QStringList curves = distances[qsizetype(i)].split(' ');
        ASSERT_EQ(curves.size(), 4);
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(curves[c].toDouble(), 0.1) << "curve " << c << " leaves the drawn one by " << curves[c].toStdString()
                                                 << " levels";
    }
    EXPECT_TRUE(isIdentity(tableOf({}).data() + 2 * 65536)) << "the defaults are the identity";
    const std::vector<uint16_t> flatTable = tableOf({flat, Curve{}, Curve{}, Curve{}});
    EXPECT_EQ(flatTable[0], flatTable[65535]);
}

// Point counts the spline or the arrays cannot hold, and arrays that are missing or of another
// type, give the identity instead of unset entries.
TEST_F(CurvesTable, CountsOutsideTheArraysAreTheIdentity)
{
    for (int count : {0, 1, 21, 300, 65535}) {
        SCOPED_TRACE(count);
        Curve odd = sCurve();
        odd.count = count;
        const std::vector<uint16_t> table = tableOf({odd, odd, sCurve(), odd});
        EXPECT_TRUE(isIdentity(table.data()));
        EXPECT_TRUE(isIdentity(table.data() + 65536));
        EXPECT_FALSE(isIdentity(table.data() + 2 * 65536));
        EXPECT_TRUE(isIdentity(table.data() + 3 * 65536));
    }
    OptionList wrongTypes(true);
    wrongTypes.setVariant(optionid::curves_m_cn, 0, QVariant::fromValue(float2Array()), false);
    std::vector<uint16_t> table(size_t(CurvesFilter::kCurves) * CurvesFilter::kEntries, 7);
    CurvesFilter::buildTable(wrongTypes, decoding(), table.data());
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(isIdentity(table.data() + c * 65536)) << c;
}

class CurvesFilterTest : public FilterTileTest
{
protected:
    void SetUp() override
    {
        FilterTileTest::SetUp();
        if (!ResourceManager::io())
            lumoratest::keepForProcess(new ResourceManager(2, 2));
        m_version = AssetPtr<VersionAsset>(new VersionAsset(AssetPtr<ImageMasterAsset>(), &assettest::lastingAllocator()));
        m_versionRef = BaseAssetPtr(m_version);
        // The pipe settings keep a reference to the version pointer, which must outlive them.
        m_versionPipe = std::make_unique<PipeSettings>(0, false, QSize(256, 256), 4, m_versionRef, MString(""), nullptr);
    }
    void turnOn(SettingsLayer *layer, const Curves &curves)
    {
        layer->options()->setBool(optionid::curveson, 0, true, false);
        setCurves(*layer->options(), curves);
    }
    AssetPtr<VersionAsset> m_version;
    BaseAssetPtr m_versionRef;
    std::unique_ptr<PipeSettings> m_versionPipe;
    CurvesFilter m_filter;
};

TEST_F(CurvesFilterTest, RunsWhenTheLayerTurnsCurvesOn)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer())) << "off by default";
    mainLayer()->options()->setBool(optionid::curveson, 0, true, false);
    EXPECT_TRUE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer()));
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, furtherLayer()));
    dropOptions(furtherLayer());
    for (int call = 0; call < 2; ++call) {
        try {
            if (call == 0)
                m_filter.needsToRunLayer(*m_settings, pipe, furtherLayer());
            else
                m_filter.runLayer(*m_settings, pipe, *tileWithImage(1, 1, 3).get(), furtherLayer());
            ADD_FAILURE() << "no error";
        } catch (const MError &e) {
            EXPECT_EQ(e.type(), MError::eNullOptionList);
            EXPECT_EQ(e.message(), QStringLiteral("Option list is NULL"));
        }
    }
    ProcessingSettings empty(nullptr);
    EXPECT_FALSE(m_filter.needsToRunLayer(empty, pipe, mainLayer())) << "no main layer";
}

TEST_F(CurvesFilterTest, OffLeavesTheTileAndBuildsNoTable)
{
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 5);
    const auto before = copyOf(*tile->image());
    const int builds = CurvesFilter::tableBuilds();
    m_filter.runLayer(*m_settings, *m_versionPipe, *tile.get(), mainLayer());
    EXPECT_EQ(CurvesFilter::tableBuilds(), builds);
    EXPECT_TRUE(std::equal(before->data16(), before->data16() + before->totalBytes() / 2, tile->image()->data16()));
    std::shared_lock<std::shared_mutex> lock(m_version->lutLock());
    EXPECT_EQ(m_version->luts(0), nullptr);
}

// Each sample goes through its colour's curve, then through the master curve; the main layer in
// place, a further layer into the scratch image with blending on.
TEST_F(CurvesFilterTest, ColourCurvesThenMasterOverThePaddedTile)
{
    Curve inverted;
    inverted.ys = {65535, 0};
    const Curves curves = {sCurve(), inverted, Curve{}, sCurve()};
    const std::vector<uint16_t> table = tableOf(curves);
    for (SettingsLayer *layer : {mainLayer(), furtherLayer()}) {
        SCOPED_TRACE(layer->layerID());
        turnOn(layer, curves);
        AssetPtr<StackTile> tile = tileWithImage(3, 2, 11);
        const auto before = copyOf(*tile->image());
        m_filter.runLayer(*m_settings, *m_versionPipe, *tile.get(), layer);
        const bool main = layer->layerID() == 0;
        EXPECT_EQ(tile->doAlphaBlending(), !main);
        const MImage &out = main ? *tile->image() : *tile->tempImage();
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < out.paddedHeight(); ++y)
                for (int x = 0; x < out.paddedWidth(); ++x) {
                    const uint16_t v = at(*before, x, y, c);
                    ASSERT_EQ(at(out, x, y, c), table[table[size_t(c + 1) * 65536 + v]]) << x << "," << y << "," << c;
                }
        if (!main) {
            EXPECT_TRUE(std::equal(before->data16(), before->data16() + before->totalBytes() / 2,
                                   tile->image()->data16()));
        }
    }
    // Without a version the table is built for the call, with the same result.
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 12);
    const auto before = copyOf(*tile->image());
    const FilePipe noVersion("GenericTiff", 256, 4);
    m_filter.runLayer(*m_settings, noVersion.pipe, *tile.get(), mainLayer());
    EXPECT_EQ(at(*tile->image(), 9, 9, 0), table[table[65536 + at(*before, 9, 9, 0)]]);
}

TEST_F(CurvesFilterTest, MissingImage)
{
    mainLayer()->options()->setBool(optionid::curveson, 0, true, false);
    AssetPtr<StackTile> tile = m_stack->tileAt(0, 0, -1);
    try {
        m_filter.runLayer(*m_settings, *m_versionPipe, *tile.get(), mainLayer());
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullImage);
        EXPECT_EQ(e.message(), QStringLiteral("image is NULL"));
    }
}

// The cached table is built once and reused; a stale flag rebuilds it from the options of the
// time, and a purge frees it for a fresh build at the next use.
TEST_F(CurvesFilterTest, CachedTableIsRebuiltOnlyWhenStaleOrPurged)
{
    turnOn(mainLayer(), {Curve{}, Curve{}, sCurve(), Curve{}});
    Curve inverted;
    inverted.ys = {65535, 0};
    const std::vector<uint16_t> expected = tableOf({Curve{}, Curve{}, inverted, Curve{}});
    const int builds = CurvesFilter::tableBuilds();
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 5);
    for (int i = 0; i < 3; ++i)
        m_filter.runLayer(*m_settings, *m_versionPipe, *tile.get(), mainLayer());
    EXPECT_EQ(CurvesFilter::tableBuilds(), builds + 1);
    setCurves(*mainLayer()->options(), {Curve{}, Curve{}, inverted, Curve{}});
    m_filter.runLayer(*m_settings, *m_versionPipe, *tile.get(), mainLayer());
    EXPECT_EQ(CurvesFilter::tableBuilds(), builds + 1) << "not stale: the old table serves";
    {
        std::unique_lock<std::shared_mutex> lock(m_version->lutLock());
        m_version->setLutsDirty(0, true);
    }
    m_filter.runLayer(*m_settings, *m_versionPipe, *tile.get(), mainLayer());
    EXPECT_EQ(CurvesFilter::tableBuilds(), builds + 2);
    {
        std::shared_lock<std::shared_mutex> lock(m_version->lutLock());
        EXPECT_FALSE(m_version->lutsDirty(0));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m_version->luts(0)));
    }
    m_version->purge();
    m_filter.runLayer(*m_settings, *m_versionPipe, *tile.get(), mainLayer());
    EXPECT_EQ(CurvesFilter::tableBuilds(), builds + 3);
}

// Eight threads map many tiles of three layers at once: each layer's table is built once.
// Meanwhile, or afterwards, a thread that purges the version in a loop frees the tables under
// the tiles' feet: every tile still maps through a whole table (the sanitizer builds check).
TEST_F(CurvesFilterTest, ManyThreadsBuildEachTableOnceAndSurvivePurges)
{
    ProcessingSettings settings(nullptr);
    std::vector<std::vector<uint16_t>> tables;
    for (int id = 0; id < 3; ++id) {
        settings.addLayer(layer(id, id));
        Curve k = sCurve();
        k.ys[1] += 1000 * id;
        settings.layerByID(id)->options()->setBool(optionid::curveson, 0, true, false);
        setCurves(*settings.layerByID(id)->options(), {Curve{}, k, Curve{}, Curve{}});
        tables.push_back(tableOf({Curve{}, k, Curve{}, Curve{}}));
    }
    auto input = std::make_unique<MImage>(1, 64, 64, 3, 2, true, 4);
    fillRandom(*input, 17);
    for (bool purging : {false, true}) {
        SCOPED_TRACE(purging ? "purging" : "steady");
        const int builds = CurvesFilter::tableBuilds();
        std::atomic<int> ready{0};
        std::atomic<bool> done{false};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                AssetPtr<StackTile> tile = m_stack->tileAt(t % 4, t / 4, -1);
                tile->setImage(input.get(), false);
                ++ready;
                while (ready.load() < 8)
                    std::this_thread::yield();
                for (int round = 0; round < 24; ++round) {
                    const int id = (round + t) % 3;
                    std::copy(input->data16(), input->data16() + input->totalBytes() / 2, tile->image()->data16());
                    m_filter.runLayer(settings, *m_versionPipe, *tile.get(), settings.layerByID(id));
                    const MImage &out = id == 0 ? *tile->image() : *tile->tempImage();
                    const uint16_t v = at(*input, 20, 30, 0);
                    if (at(out, 20, 30, 0) != tables[size_t(id)][tables[size_t(id)][65536 + v]])
                        ++wrong;
                }
            });
        std::thread purger;
        if (purging)
            purger = std::thread([&] {
                while (!done.load())
                    m_version->purge();
            });
        for (auto &thread : threads)
            thread.join();
        done = true;
        if (purger.joinable())
            purger.join();
        EXPECT_EQ(wrong.load(), 0);
        if (!purging) {
            EXPECT_EQ(CurvesFilter::tableBuilds(), builds + 3);
        } else {
            EXPECT_GE(CurvesFilter::tableBuilds(), builds + 3) << "purged tables are built afresh";
        }
        m_version->purge();
    }
}

// Tiles of 256 and 512 pixels give the samples of one tile over the whole image, pads included.
TEST_F(CurvesTable, TilesAreSeamless)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(0, 65535);
    const auto whole = filterharness::makeImage(600, 520, 3, 4, [&](int, int, int) { return uint16_t(sample(random)); });
    const std::vector<uint16_t> table = tableOf({sCurve(), Curve{}, sCurve(), Curve{}});
    const filterharness::Step step = [&](std::unique_ptr<MImage> tile, int, int) {
        CurvesFilter::applyTable(table.data(), *tile, *tile, tile->paddedWidth(), tile->paddedHeight());
        return tile;
    };
    filterharness::expectSeamless(*whole, 256, step);
    filterharness::expectSeamless(*whole, 512, step);
}
