// The circular region's mask: the fall-off samples, cut and opacity, mip levels, which tiles it
// reaches, the rectangle test, tiled against one-tile rendering, and far centres.

#include "CircularSettingsRegion.h"

#include "FactoryTables.h"
#include "MaskHarness.h"
#include "MemoryManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <atomic>
#include <memory>
#include <thread>

using namespace regiontest;

namespace {

CircularSettingsRegion *maskCircle(QPoint centre, int inner, int outer, int position = 0)
{
    auto *region = new CircularSettingsRegion;
    region->setPoint(centre);
    region->setRad1(inner);
    region->setRad2(outer);
    region->setRegionID(position);
    region->setRegionPos(position);
    return region;
}

class CircularMask : public pipetest::StackTest
{
protected:
    // The allocators of stacks and tiles come from the library's table, made on first use.
    void SetUp() override
    {
        MemoryManager::instance();
        pipetest::StackTest::SetUp();
    }

    FactoryTables m_tables;
};

} // namespace

// Samples along a row from the centre, in every combination the layer filter meets.
TEST_F(CircularMask, FallOffCutAndOpacity)
{
    struct Case {
        const char *what;
        bool invertLayer;
        int blend;
        double opacity;
        int mip;
        std::vector<std::pair<int, int>> distanceAndSample; // at the level
    };
    const Case cases[] = {
        {"add", false, 0, -1, 0, {{0, 65535}, {10, 65535}, {15, 32767}, {19, 6553}, {20, 0}, {25, 0}}},
        {"cut", false, 1, -1, 0, {{0, 0}, {15, 32767}, {19, 58981}, {20, 65535}}},
        {"inverted layer", true, 0, -1, 0, {{0, 0}, {15, 32767}, {19, 58981}, {20, 65535}}},
        {"half opacity", false, 0, 0.5, 0, {{0, 32767}, {15, 16383}, {20, 0}}},
        {"opacity 2 acts as 1", false, 0, 2.0, 0, {{0, 65535}, {15, 32767}}},
        {"mip 1", false, 0, -1, 1, {{0, 65535}, {5, 65535}, {7, 39321}, {9, 13107}, {10, 0}}},
        {"mip 5", false, 0, -1, 5, {{0, 0}, {1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MaskHarness harness(QSize(128, 64), 64, 4, c.mip, QTransform());
        auto layer = maskLayer(c.invertLayer, c.opacity);
        // A cut lowers what the regions before left: here a disc covering the whole tile.
        if (c.blend == 1)
            layer->addRegion(maskCircle(QPoint(40, 32), 1000, 1002, 0));
        CircularSettingsRegion *region = maskCircle(QPoint(40, 32) * (1 << c.mip), 10, 20, 1);
        region->setBlendMode(SettingsRegion::eBlendMode(c.blend));
        layer->addRegion(region);
        const int level = 1 << c.mip;
        for (const int column : {0}) {
            const Mask mask = harness.renderTile(column, 0, *layer);
            for (const auto &[distance, expected] : c.distanceAndSample) {
                const int x = 40 * level / level + distance, y = 32;
                if (c.mip == 5) {
                    EXPECT_EQ(mask.at(x, y), 0) << distance;
                    continue;
                }
                EXPECT_EQ(mask.at(x, y), expected) << distance;
                EXPECT_EQ(mask.at(40, y + distance), expected) << distance << " (column)";
            }
        }
    }
}

// Inner radius equal to the outer (no band) and a centre that truncates toward zero.
TEST_F(CircularMask, NoBandAndTruncatedCentre)
{
    {
        MaskHarness harness(QSize(64, 64), 64, 0, 0, QTransform());
        auto layer = maskLayer(false);
        CircularSettingsRegion *region = maskCircle(QPoint(30, 30), 0, 12);
        region->setRad1(12); // setRad2 would keep a band
        layer->addRegion(region);
        const Mask mask = harness.renderTile(0, 0, *layer);
        EXPECT_EQ(mask.at(30 + 11, 30), 65535);
        EXPECT_EQ(mask.at(30 + 12, 30), 0);
    }
    {
        // (-3, 7) at mip 1 is (-1, 3): the sample at (-1 + 4, 3) lies at distance 4.
        MaskHarness harness(QSize(64, 64), 64, 8, 1, QTransform());
        auto layer = maskLayer(false);
        layer->addRegion(maskCircle(QPoint(-3, 7), 0, 20)); // level radii 0 and 10
        const Mask mask = harness.renderTile(0, 0, *layer);
        EXPECT_EQ(mask.at(-1, 3), 65535);
        EXPECT_EQ(mask.at(3, 3), uint16_t((float(10 - 4) / 10.0f) * 65535.0f));
        EXPECT_EQ(mask.at(-1, 7), uint16_t((float(10 - 4) / 10.0f) * 65535.0f));
    }
}

TEST(CircularMaskGeometry, CheckIntersect)
{
    struct Case {
        QRect rect;
        QPoint centre;
        int radius;
        bool expected;
    };
    const Case cases[] = {
        {{25, 25, 10, 10}, {0, 0}, 36, true},     {{25, 25, 10, 10}, {0, 0}, 35, false},
        {{10, -30, 10, 10}, {0, 0}, 15, false},   {{10, -30, 10, 10}, {0, 0}, 24, true},
        {{-20, -5, 10, 10}, {0, 0}, 12, true},    {{-20, -5, 10, 10}, {0, 0}, 11, false},   {{-5, 10, 10, 10}, {0, 0}, 10, false},
        {{-5, 10, 10, 10}, {0, 0}, 11, true},     {{-5, -5, 10, 10}, {0, 0}, 0, true},
        {{-5, -5, 10, 10}, {0, 0}, 1, true},      {{125, 125, 10, 10}, {100, 100}, 36, true},
        {{125, 125, 10, 10}, {100, 100}, 35, false},
        // Far apart: the squares pass the int range.
        {{0, 0, 256, 256}, {131070, 131070}, 131070, false},
        {{0, 0, 256, 256}, {100000, 0}, 99746, true},
    };
    for (const Case &c : cases) {
        QRect rect = c.rect;
        QPoint centre = c.centre;
        EXPECT_EQ(Check_Intersect(&rect, &centre, c.radius), c.expected)
            << c.rect.x() << "," << c.rect.y() << " r " << c.radius;
        EXPECT_EQ(rect, c.rect.translated(-c.centre));
    }
}

// A disabled region is never asked; an inverted layer's regions are asked in every tile; a
// plain layer's only where the disc reaches (pads included).
TEST_F(CircularMask, WhichTilesAreRendered)
{
    MaskHarness harness(QSize(300, 300), 100, 4, 0, QTransform());
    struct Case {
        const char *what;
        bool enabled, inverted;
        int expectedRenders;
    };
    for (const Case &c : {Case{"disabled", false, false, 0}, Case{"disabled, inverted", false, true, 0},
                          Case{"inverted", true, true, 9}, Case{"plain", true, false, 4}}) {
        auto layer = maskLayer(c.inverted);
        CircularSettingsRegion *region = maskCircle(QPoint(100, 100), 5, 10);
        region->setEnabled(c.enabled);
        layer->addRegion(region);
        int renders = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                harness.renderTile(column, row, *layer, &renders);
        EXPECT_EQ(renders, c.expectedRenders) << c.what;
    }
    // The tile-asset form takes the tile's own rectangle and no transform.
    auto layer = maskLayer(false);
    CircularSettingsRegion *region = maskCircle(QPoint(100, 100), 5, 10);
    layer->addRegion(region);
    EXPECT_FALSE(region->alphaInTile(static_cast<MImageTileAsset *>(nullptr), nullptr, 1, 0, 0));
}

// The mask put together from tiles is the one-tile mask, pads included, whatever the step.
TEST_F(CircularMask, TiledEqualsOneTile)
{
    QTransform rotated;
    rotated.translate(150, 20).rotate(30);
    const QTransform steps[] = {QTransform(), QTransform::fromTranslate(17, -9), rotated};
    for (int mip = 0; mip <= 3; ++mip)
        for (const QTransform &step : steps)
            for (const int mode : {0, 1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << "mip " << mip << " step " << step.type() << " mode " << mode);
                auto layer = maskLayer(mode == 2, mode == 3 ? 0.5 : -1);
                const int level = 1 << mip;
                layer->addRegion(maskCircle(QPoint(120, 90) * level, 20 * level, 70 * level, 0));
                CircularSettingsRegion *second = maskCircle(QPoint(200, 170) * level, 10 * level, 40 * level, 1);
                second->setBlendMode(mode == 1 ? SettingsRegion::Subtractive : SettingsRegion::Additive);
                layer->addRegion(second);
                const QSize size(3 * 96 - 20, 3 * 96 - 40);
                MaskHarness tiled(size, 96, 8, mip, step);
                bool padsAgree = false;
                const Mask assembled = tiled.assemble(*layer, &padsAgree);
                EXPECT_TRUE(padsAgree);
                MaskHarness single(size, 512, 8, mip, step);
                const Mask whole = single.renderTile(0, 0, *layer);
                int differ = 0;
                for (int y = assembled.top; y < assembled.top + assembled.height; ++y)
                    for (int x = assembled.left; x < assembled.left + assembled.width; ++x)
                        differ += assembled.at(x, y) != whole.at(x, y);
                EXPECT_EQ(differ, 0);
            }
}

// A centre far from the tile renders nothing and does not overflow; one reaching in renders the
// right distances.
TEST_F(CircularMask, FarCentres)
{
    MaskHarness harness(QSize(256, 256), 256, 8, 0, QTransform());
    auto layer = maskLayer(false);
    layer->addRegion(maskCircle(QPoint(60000, 60000), 0, 131070));
    const Mask mask = harness.renderTile(0, 0, *layer);
    // Distance from (0, 0) is 84852: inside the outer radius.
    const float expected = (float(131070 - 84852) / 131070.0f) * 65535.0f;
    EXPECT_EQ(mask.at(0, 0), uint16_t(expected));
    auto far = maskLayer(false);
    far->addRegion(maskCircle(QPoint(131070, -131070), 0, 1000));
    const Mask none = harness.renderTile(0, 0, *far);
    EXPECT_EQ(std::count(none.samples.begin(), none.samples.end(), 0), std::ptrdiff_t(none.samples.size()));
}

// The mask the tiles give, over a 3 x 3-tile image with its frame of pads, equals an independent
// model of the fall-off (written in NumPy from the description) bit for bit: mips 0 to 3; add,
// cut, an inverted layer and half opacity; identity, translated and rotated steps.
TEST_F(CircularMask, AssembledMaskEqualsTheNumPyModel)
{
    QTransform rotated;
    rotated.translate(150, 20).rotate(30);
    const QTransform steps[] = {QTransform(), QTransform::fromTranslate(17, -9), rotated};
    const char *const modes[] = {"add", "cut", "inverted", "opacity 0.5"};
    QJsonArray cases;
    for (int mip = 0; mip <= 3; ++mip)
        for (const QTransform &step : steps)
            for (int mode = 0; mode < 4; ++mode) {
                const double opacity = mode == 3 ? 0.5 : 1.0;
                auto layer = maskLayer(mode == 2, opacity);
                const int level = 1 << mip;
                QJsonArray regions;
                const auto add = [&](QPoint centre, int inner, int outer, int blend) {
                    CircularSettingsRegion *region = maskCircle(centre * level, inner * level, outer * level,
                                                                layer->numRegions());
                    region->setBlendMode(SettingsRegion::eBlendMode(blend));
                    layer->addRegion(region);
                    regions.append(QJsonObject{{"cx", region->point().x()}, {"cy", region->point().y()},
                                               {"r1", region->radius1()}, {"r2", region->radius2()}, {"blend", blend}});
                };
                add(QPoint(120, 90), 20, 70, 0);
                add(QPoint(200, 170), 10, 40, mode == 1 ? 1 : 0);
                add(QPoint(-5, 250), 0, 30, 0); // reaches in from outside the image
                MaskHarness harness(QSize(3 * 96 - 20, 3 * 96 - 40), 96, 8, mip, step);
                const Mask mask = harness.assemble(*layer);
                cases.append(modelCase(
                    QStringLiteral("mip %1, step %2, %3").arg(mip).arg(int(step.type())).arg(modes[mode]), mip, mask,
                    *layer, step, regions));
            }
    const QStringList lines = lumoratest::numpyScriptLines(QStringLiteral("circular_mask_model.py"),
                                                           QJsonDocument(cases).toJson(QJsonDocument::Compact));
    if (lines.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    EXPECT_EQ(lines, QStringList{QStringLiteral("ok %1").arg(cases.size())});
}

// Workers render tiles of one layer at once, as the pipeline does: every thread's masks equal the
// masks one thread renders, whatever order the tiles are taken in. The regions are only read.
TEST_F(CircularMask, ConcurrentRendersEqualOneThread)
{
    QTransform rotated;
    rotated.translate(150, 20).rotate(30);
    for (const QTransform &step : {QTransform::fromTranslate(17, -9), rotated}) {
        for (const int mip : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "mip " << mip << " step " << step.type());
            const int level = 1 << mip;
            auto layer = maskLayer(false, 0.75);
            layer->addRegion(maskCircle(QPoint(120, 90) * level, 20 * level, 70 * level, 0));
            CircularSettingsRegion *cut = maskCircle(QPoint(150, 110) * level, 10 * level, 40 * level, 1);
            cut->setBlendMode(SettingsRegion::Subtractive);
            layer->addRegion(cut);
            layer->addRegion(maskCircle(QPoint(230, 200) * level, 0, 60 * level, 2));
            MaskHarness harness(QSize(4 * 64, 4 * 64), 64, 8, mip, step);
            std::vector<AssetPtr<StackTile>> tiles;
            std::vector<Mask> expected;
            for (int row = 0; row < harness.rows(); ++row)
                for (int column = 0; column < harness.columns(); ++column) {
                    tiles.push_back(harness.tile(column, row));
                    expected.push_back(harness.renderTile(tiles.back(), *layer));
                }
            constexpr int kThreads = 8, kRounds = 4;
            std::atomic<int> mismatches{0};
            std::vector<std::thread> workers;
            for (int t = 0; t < kThreads; ++t)
                workers.emplace_back([&, t] {
                    for (int round = 0; round < kRounds; ++round)
                        for (size_t i = 0; i < tiles.size(); ++i) {
                            // Each thread starts at another tile, so that several render the same
                            // tile at the same moment and others different ones.
                            const size_t index = (i + size_t(t) * 3 + size_t(round)) % tiles.size();
                            if (harness.renderTile(tiles[index], *layer).samples != expected[index].samples)
                                ++mismatches;
                        }
                });
            for (std::thread &worker : workers)
                worker.join();
            EXPECT_EQ(mismatches.load(), 0);
        }
    }
}
