// A curve layer's mask through the shape base: tiles against one tile covering the image, bit for
// bit and pads included, at mips 0 to 3 with a rotated and a shifted step; and the hard outline
// image placed where its origin says, although a curve's bounds are not whole pixels.

#include "BezierRegion.h"

#include "ShapeRenderSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPathStroker>

using namespace regiontest;

namespace {

// Builds curve regions from fixed point lists and checks their rendering in two ways. The first
// test scales the points to the mip, puts three curves in one layer and renders that layer twice
// through separate harnesses, so differences can come only from the tiling. The second skips the
// layer and compares a region's own alpha image with the same outline painted by Qt.
class CurveMask : public ShapeRenderTest
{
};

// Returns a raw pointer that the caller must hand on: to a layer through addRegion, or to a
// unique_ptr. The position serves as both ID and place in the layer's order, so it must differ
// within a layer.
CBezierRegion *curve(const QList<QPoint> &points, int feather, int position, int blend = 0)
{
    auto *region = new CBezierRegion;
    for (const QPoint &point : points)
        region->addPoint(point);
    region->setFeatherRadius(feather);
    region->setInputMode(CShapeRegion::eEditShape);
    region->setRegionID(position);
    region->setRegionPos(position);
    region->setBlendMode(SettingsRegion::eBlendMode(blend));
    return region;
}

// Points are given in full-size pixels, so multiplying by 1 << mip keeps the shape over the same
// part of the reduced image: at mip 2, (40, 30) becomes (160, 120), a quarter of which is (40, 30)
// again. Feather radii are not scaled.
QList<QPoint> scaled(QList<QPoint> points, int level)
{
    for (QPoint &point : points)
        point *= level;
    return points;
}

const QList<QPoint> kLoop{{40, 30}, {150, 45}, {120, 100}, {90, 140}, {20, 110}};
const QList<QPoint> kBite{{110, 90}, {175, 80}, {170, 165}, {100, 160}};
const QList<QPoint> kEdge{{-30, 150}, {30, 160}, {10, 205}}; // reaches in from outside

} // namespace

TEST_F(CurveMask, TiledMaskEqualsOneTile)
{
    QTransform rotated;
    // Qt applies the later call first: points turn about the origin, then shift. (40, 30) goes to
    // about (129.6, 56.0).
    rotated.translate(110, 10).rotate(30);
    const QTransform steps[] = {rotated, QTransform::fromTranslate(17, -9)};
    // 182 x 172 needs three 64-pixel tiles each way, the last ones only partly filled, yet fits in
    // a single tile of 256.
    const QSize size(3 * 64 - 10, 3 * 64 - 20);
    for (int mip = 0; mip <= 3; ++mip) {
        const int level = 1 << mip;
        for (const QTransform &step : steps)
            for (const bool inverted : {false, true}) {
                SCOPED_TRACE(testing::Message() << "mip " << mip << " step " << step.type() << " inverted " << inverted);
                auto layer = maskLayer(inverted, inverted ? 0.5 : 1.0);
                layer->addRegion(curve(scaled(kLoop, level), 12, 0));
                // Blend 1 is subtractive, so this curve cuts into the loop added before it.
                layer->addRegion(curve(scaled(kBite, level), 7, 1, 1));
                layer->addRegion(curve(scaled(kEdge, level), 5, 2));
                const AssetPtr<VersionAsset> version = newVersion();
                prepare(*version.get(), *layer);
                const auto render = [&](int tileSize, bool *padsAgree) {
                    MaskHarness harness(size, tileSize, 8, mip, step);
                    harness.setVersion(BaseAssetPtr(version.get()));
                    Mask result;
                    // The result is returned straight afterwards, so onWorker must not come back
                    // before the work is done.
                    onWorker([&] { result = harness.assemble(*layer, padsAgree); });
                    return result;
                };
                bool padsAgree = false;
                const Mask tiled = render(64, &padsAgree);
                const Mask whole = render(256, nullptr);
                EXPECT_TRUE(padsAgree);
                EXPECT_EQ(tiled.samples, whole.samples);
                // Half opacity caps the inverted layer at 65535 / 2, cut down to 32767.
                const auto full = std::count(tiled.samples.begin(), tiled.samples.end(), uint16_t(inverted ? 32767 : 65535));
                const auto none = std::count(tiled.samples.begin(), tiled.samples.end(), uint16_t(0));
                // Two blank masks would also be equal; these counts make sure both full and empty
                // areas were compared.
                EXPECT_GT(full, 1000);
                EXPECT_GT(none, 1000);
            }
    }
}

// The hard outline image's pixel (i, j) lies at alphaOrigin() + (i, j) in the image: the outline
// drawn there at its true place gives the same pixels.
TEST_F(CurveMask, OutlineImageSitsAtItsOrigin)
{
    std::unique_ptr<CBezierRegion> region(curve(kLoop, 9, 0));
    region->setPos({13, -4});
    const QImage image = region->createSourceAlphaImg();
    ASSERT_FALSE(image.isNull());
    const QPainterPath outline = region->shapePath();
    // With whole-pixel bounds, a rounding error in the origin could not show.
    ASSERT_NE(outline.boundingRect().topLeft(), QPointF(outline.boundingRect().toRect().topLeft()));
    const QPoint origin = region->alphaOrigin();
    QImage expected(image.size(), QImage::Format_Grayscale8);
    expected.fill(0);
    {
        QPainter painter(&expected);
        // An outline point p lies at p + getPos() in the image, hence at p + getPos() - origin in
        // this picture.
        painter.translate(QPointF(region->getPos() - origin));
        QPainterPathStroker stroker;
        // The 9 must match the feather radius given to curve() above; the 4.5 wide stroke reaches
        // 2.25 pixels beyond the outline.
        stroker.setWidth(0.5 * 9);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        painter.fillPath(outline, Qt::white);
        painter.fillPath(stroker.createStroke(outline), Qt::white);
    }
    int differences = 0, set = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool on = qGray(image.pixel(x, y)) >= 128;
            set += on;
            differences += on != (expected.constScanLine(y)[x] >= 128);
        }
    EXPECT_GT(set, 5000);
    EXPECT_EQ(differences, 0);
}
