// The brush region's mask: full coverage is full effect, opacity, cuts and inverted layers that
// leave uncovered samples alone, eraser strokes, which tiles are asked, tiled masks against the
// one-tile mask under identity, translated and rotated steps, and workers rendering at once.

#include "BrushRegion.h"

#include "BrushStroke.h"
#include "CircularSettingsRegion.h"
#include "MaskHarness.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTransform>

#include <atomic>
#include <iostream>
#include <random>
#include <thread>

using namespace regiontest;

namespace {

CBrushStroke *maskStroke(const QList<QPoint> &points, int size, double intensity = 1.0,
                         CBrushRegion::PaintMode mode = CBrushRegion::Normal)
{
    auto *stroke = new CBrushStroke(size, intensity, QColor(Qt::white), mode);
    stroke->setPoints(points);
    return stroke;
}

CBrushRegion *brush(int position, const QList<CBrushStroke *> &strokes)
{
    auto *region = new CBrushRegion;
    region->setRegionID(position);
    region->setRegionPos(position);
    for (CBrushStroke *stroke : strokes)
        region->appendStroke(stroke);
    return region;
}

// A disc covering the whole test image at full effect, for cuts to lower.
CircularSettingsRegion *everywhere(int position)
{
    auto *disc = new CircularSettingsRegion;
    disc->setPoint({0, 0});
    disc->setRad1(5000);
    disc->setRad2(5002);
    disc->setRegionID(position);
    disc->setRegionPos(position);
    return disc;
}

class BrushMask : public MaskTest
{
};

} // namespace

// A horizontal stroke at y 60 from x 40 to 200, brush 40 at intensity 1: its core is full
// coverage, 30 px above it nothing.
TEST_F(BrushMask, CoverageOpacityAndCuts)
{
    struct Case {
        const char *what;
        bool invertLayer;
        int blend;
        double opacity;
        bool discFirst;
        int core, outside;
    };
    const Case cases[] = {
        {"add", false, 0, -1, false, 65535, 0},
        {"half opacity", false, 0, 0.5, false, 32767, 0},
        {"cut", false, 1, -1, true, 0, 65535},
        {"cut at 0.3", false, 1, 0.3, true, 0, 19660},
        {"inverted layer", true, 0, -1, false, 0, 65535},
        {"inverted, half", true, 0, 0.5, false, 0, 32767},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MaskHarness harness(QSize(256, 128), 256, 8, 0, QTransform());
        auto layer = maskLayer(c.invertLayer, c.opacity);
        if (c.discFirst)
            layer->addRegion(everywhere(0));
        CBrushRegion *region = brush(1, {maskStroke({{40, 60}, {200, 60}}, 40)});
        region->setBlendMode(SettingsRegion::eBlendMode(c.blend));
        layer->addRegion(region);
        const Mask mask = harness.renderTile(0, 0, *layer);
        for (const int x : {40, 100, 199})
            EXPECT_EQ(mask.at(x, 60), c.core) << x;
        // Within the strokes' rectangle but not covered, and outside it.
        EXPECT_EQ(mask.at(100, 60 - 21), c.outside);
        EXPECT_EQ(mask.at(100, 2), c.outside);
        EXPECT_EQ(mask.at(250, 120), c.outside);
    }
}

// A normal stroke then an eraser stroke over the same points: nothing where the eraser's coverage
// is full, coverage x (1 - eraser coverage) in the soft edges; an eraser alone adds nothing.
TEST_F(BrushMask, EraserStrokes)
{
    MaskHarness harness(QSize(256, 128), 256, 8, 0, QTransform());
    const QList<QPoint> points{{40, 60}, {200, 70}};
    auto layer = maskLayer(false);
    layer->addRegion(brush(0, {maskStroke(points, 40), maskStroke(points, 40, 1.0, CBrushRegion::Eraser)}));
    const Mask erased = harness.renderTile(0, 0, *layer);

    CBrushStroke alone(40, 1.0);
    alone.setPoints(points);
    const QImage coverage = alone.coverage(alone.boundingRect());
    const QPoint origin = alone.boundingRect().topLeft();
    int worst = 0, soft = 0;
    for (int y = 0; y < coverage.height(); ++y)
        for (int x = 0; x < coverage.width(); ++x) {
            const int a = coverage.constScanLine(y)[x];
            const int expected = (a * (255 - a) + 127) / 255 * 257;
            worst = std::max(worst, std::abs(int(erased.at(origin.x() + x, origin.y() + y)) - expected));
            soft += a > 0 && a < 255;
            if (a == 255) {
                EXPECT_EQ(erased.at(origin.x() + x, origin.y() + y), 0) << x << "," << y;
            }
        }
    EXPECT_GT(soft, 100);
    EXPECT_LE(worst, 257);

    auto eraserOnly = maskLayer(false);
    eraserOnly->addRegion(brush(0, {maskStroke(points, 40, 1.0, CBrushRegion::Eraser)}));
    const Mask nothing = harness.renderTile(0, 0, *eraserOnly);
    EXPECT_EQ(std::count(nothing.samples.begin(), nothing.samples.end(), 0), std::ptrdiff_t(nothing.samples.size()));
}

// Under a shift the strokes are composited by the region's own loop: it equals the painter's
// source-over and destination-out, which the other steps use, to the bit.
TEST_F(BrushMask, ShiftedCompositeEqualsThePainter)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-40, 300);
    QList<CBrushStroke *> strokes;
    for (int i = 0; i < 40; ++i) {
        QList<QPoint> points;
        for (int p = 0; p < 5; ++p)
            points.append(QPoint(coordinate(random), coordinate(random)));
        strokes.append(maskStroke(points, 6 + i * 2, 0.1 + 0.9 * (i % 7) / 6.0,
                                  i % 3 == 2 ? CBrushRegion::Eraser : CBrushRegion::Normal));
    }
    for (const QTransform &step : {QTransform(), QTransform::fromTranslate(17, -9)}) {
        SCOPED_TRACE(step.dx());
        MaskHarness harness(QSize(300, 280), 512, 8, 0, step);
        auto layer = maskLayer(false);
        CBrushRegion *region = brush(0, {});
        for (CBrushStroke *stroke : strokes)
            region->appendStroke(new CBrushStroke(*stroke));
        layer->addRegion(region);
        const Mask mask = harness.renderTile(0, 0, *layer);

        QImage painted(mask.width, mask.height, QImage::Format_Alpha8);
        painted.fill(0);
        {
            QPainter painter(&painted);
            painter.translate(-mask.left, -mask.top);
            painter.setTransform(step, true);
            for (const auto &stroke : region->strokes()) {
                painter.setCompositionMode(stroke->paintMode() == CBrushRegion::Eraser
                                               ? QPainter::CompositionMode_DestinationOut
                                               : QPainter::CompositionMode_SourceOver);
                painter.drawImage(stroke->boundingRect().topLeft(), stroke->coverage(stroke->boundingRect()));
            }
        }
        int differ = 0, covered = 0;
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x) {
                const int a = painted.constScanLine(y)[x];
                differ += mask.samples[size_t(y) * size_t(mask.width) + size_t(x)] != a * 257;
                covered += a > 0 && a < 255;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(covered, 1000);
    }
    qDeleteAll(strokes);
}

// Regions without strokes, disabled or still being drawn change nothing; the others are asked
// in every tile and leave tiles their strokes miss as they were.
TEST_F(BrushMask, WhichTilesChange)
{
    MaskHarness harness(QSize(300, 300), 100, 4, 0, QTransform());
    struct Case {
        const char *what;
        bool enabled;
        bool drawing;
        int renders;
    };
    for (const Case &c : {Case{"plain", true, false, 9}, Case{"disabled", false, false, 0}, Case{"being drawn", true, true, 0}}) {
        SCOPED_TRACE(c.what);
        auto layer = maskLayer(false);
        CBrushRegion *region = brush(0, {maskStroke({{20, 20}, {60, 30}}, 20)});
        region->setEnabled(c.enabled);
        if (c.drawing)
            region->setInputMode(CShapeRegion::eCreateShape);
        layer->addRegion(region);
        int renders = 0, changed = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const Mask mask = harness.renderTile(column, row, *layer, &renders);
                changed += std::count(mask.samples.begin(), mask.samples.end(), 0) != std::ptrdiff_t(mask.samples.size());
            }
        EXPECT_EQ(renders, c.renders);
        EXPECT_EQ(changed, c.enabled && !c.drawing ? 1 : 0);
    }
    auto empty = maskLayer(false, 0.5);
    empty->addRegion(brush(0, {}));
    const Mask mask = harness.renderTile(1, 1, *empty);
    EXPECT_EQ(std::count(mask.samples.begin(), mask.samples.end(), 0), std::ptrdiff_t(mask.samples.size()));
}

// The mask put together from tiles equals the one-tile mask bit for bit, under identity,
// translated and rotated steps, at mips 0 to 2.
TEST_F(BrushMask, TiledEqualsOneTile)
{
    QTransform rotated;
    rotated.translate(150, 20).rotate(30);
    const QTransform steps[] = {QTransform(), QTransform::fromTranslate(17, -9), rotated};
    for (int mip = 0; mip <= 2; ++mip)
        for (const QTransform &step : steps)
            for (const int mode : {0, 1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << "mip " << mip << " step " << step.type() << " mode " << mode);
                const int level = 1 << mip;
                const auto scaled = [level](QList<QPoint> points) {
                    for (QPoint &p : points)
                        p *= level;
                    return points;
                };
                auto layer = maskLayer(mode == 2, mode == 3 ? 0.5 : -1);
                layer->addRegion(brush(0, {maskStroke(scaled({{-10, 30}, {90, 60}, {160, 20}, {250, 200}}), 50 * level, 0.8),
                                           maskStroke(scaled({{100, 40}, {120, 180}}), 30 * level, 1.0, CBrushRegion::Eraser),
                                           maskStroke(scaled({{20, 200}, {60, 150}, {110, 210}}), 24 * level, 0.5)}));
                CBrushRegion *second = brush(1, {maskStroke(scaled({{180, 60}, {200, 190}}), 40 * level, 1.0)});
                second->setBlendMode(mode == 1 ? SettingsRegion::Subtractive : SettingsRegion::Additive);
                layer->addRegion(second);
                const QSize size(3 * 96 - 20, 3 * 96 - 40);
                MaskHarness tiled(size, 96, 8, mip, step);
                bool padsAgree = false;
                const Mask assembled = tiled.assemble(*layer, &padsAgree);
                MaskHarness single(size, 512, 8, mip, step);
                const Mask whole = single.renderTile(0, 0, *layer);
                int largest = 0, covered = 0;
                for (int y = assembled.top; y < assembled.top + assembled.height; ++y)
                    for (int x = assembled.left; x < assembled.left + assembled.width; ++x) {
                        largest = std::max(largest, std::abs(int(assembled.at(x, y)) - int(whole.at(x, y))));
                        covered += whole.at(x, y) != whole.at(assembled.left, assembled.top);
                    }
                EXPECT_GT(covered, 1000);
                EXPECT_TRUE(padsAgree);
                EXPECT_EQ(largest, 0);
            }
}

// The mask does not depend on the tile size: tiles of 64, 128 and 200 pixels put together give
// one mask, bit for bit, under whole and half-pixel shifts and a rotation, at mips 0 and 1. Under
// half a pixel across, each sample is the mean of the two coverage samples it falls between (a
// model made from the unshifted mask).
TEST_F(BrushMask, TheMaskDoesNotDependOnTheTileSize)
{
    QTransform rotated;
    rotated.translate(140, -30).rotate(25);
    const struct {
        const char *name;
        QTransform step;
    } steps[] = {{"identity", QTransform()},
                 {"whole shift", QTransform::fromTranslate(-23, 11)},
                 {"half a pixel across", QTransform::fromTranslate(0.5, 0)},
                 {"half pixels, negative", QTransform::fromTranslate(-7.5, 2.5)},
                 {"rotated", rotated}};
    const QSize size(411, 333);
    for (const int mip : {0, 1})
        for (const auto &step : steps) {
            SCOPED_TRACE(testing::Message() << step.name << ", mip " << mip);
            const int level = 1 << mip;
            auto layer = maskLayer(false);
            layer->addRegion(brush(0, {maskStroke({QPoint(-20, 40) * level, QPoint(200, 90) * level, QPoint(390, 20) * level,
                                                   QPoint(300, 310) * level},
                                                  44 * level, 0.8),
                                       maskStroke({QPoint(150, 10) * level, QPoint(160, 300) * level}, 26 * level, 1.0,
                                                  CBrushRegion::Eraser),
                                       maskStroke({QPoint(30, 250) * level, QPoint(250, 200) * level}, 70 * level, 0.45)}));
            std::vector<Mask> masks;
            for (const int tile : {64, 128, 200}) {
                MaskHarness harness(size, tile, 8, mip, step.step);
                bool padsAgree = false;
                masks.push_back(harness.assemble(*layer, &padsAgree));
                EXPECT_TRUE(padsAgree) << tile;
            }
            int covered = 0;
            for (const uint16_t sample : masks[0].samples)
                covered += sample != 0;
            EXPECT_GT(covered, 5000);
            EXPECT_EQ(masks[1].samples, masks[0].samples);
            EXPECT_EQ(masks[2].samples, masks[0].samples);
        }

    // The half-pixel model, for one stroke alone.
    auto layer = maskLayer(false);
    layer->addRegion(brush(0, {maskStroke({{30, 60}, {300, 140}}, 50, 0.7)}));
    const Mask plain = MaskHarness(size, 128, 8, 0, QTransform()).assemble(*layer);
    const Mask half = MaskHarness(size, 128, 8, 0, QTransform::fromTranslate(0.5, 0)).assemble(*layer);
    int differ = 0, soft = 0;
    for (int y = half.top; y < half.top + half.height; ++y)
        for (int x = half.left + 1; x < half.left + half.width; ++x) {
            const int a = plain.at(x - 1, y) / 257, b = plain.at(x, y) / 257;
            differ += half.at(x, y) != (a + b + 1) / 2 * 257;
            soft += a != b;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(soft, 1000);
}

// Workers render the tiles of a fresh region at once (its mip copy and its strokes' images are
// made by whichever comes first), as the pipeline does: every mask equals one thread's.
TEST_F(BrushMask, ConcurrentRendersEqualOneThread)
{
    for (const int mip : {0, 2}) {
        SCOPED_TRACE(mip);
        const int level = 1 << mip;
        const auto layerWithStrokes = [level] {
            auto layer = maskLayer(false, 0.75);
            QList<CBrushStroke *> strokes;
            for (int i = 0; i < 12; ++i)
                strokes.append(maskStroke({QPoint(10 + i * 20, 10) * level, QPoint(30 + i * 15, 240) * level,
                                           QPoint(250 - i * 10, 120) * level},
                                          (10 + i * 3) * level, 0.4 + 0.05 * i,
                                          i % 4 == 3 ? CBrushRegion::Eraser : CBrushRegion::Normal));
            layer->addRegion(brush(0, strokes));
            return layer;
        };
        MaskHarness harness(QSize(4 * 64, 4 * 64), 64, 8, mip, QTransform::fromTranslate(5, 3));
        auto reference = layerWithStrokes();
        std::vector<AssetPtr<StackTile>> tiles;
        std::vector<Mask> expected;
        for (int row = 0; row < harness.rows(); ++row)
            for (int column = 0; column < harness.columns(); ++column) {
                tiles.push_back(harness.tile(column, row));
                expected.push_back(harness.renderTile(tiles.back(), *reference));
            }
        auto fresh = layerWithStrokes();
        constexpr int kThreads = 8;
        std::atomic<int> mismatches{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.emplace_back([&, t] {
                for (size_t i = 0; i < tiles.size(); ++i) {
                    const size_t index = (i + size_t(t) * 3) % tiles.size();
                    if (harness.renderTile(tiles[index], *fresh).samples != expected[index].samples)
                        ++mismatches;
                }
            });
        for (std::thread &worker : workers)
            worker.join();
        EXPECT_EQ(mismatches.load(), 0);
    }
}
