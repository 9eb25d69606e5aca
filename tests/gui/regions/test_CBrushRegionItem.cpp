// The brush region item: the stroke being painted drawn dab by dab, only the new dabs on each
// repaint; the committed strokes composited from the region after a commit; the exposed area
// under a pixel; the outline's radius; the brush tool as the only one that takes the mouse; and a
// screenshot of normal and eraser strokes shown with Space held.

#include "RegionItemTestSupport.h"

#include "BrushRegion.h"
#include "BrushStroke.h"
#include "CBrushRegionItem.h"
#include "QImageTile.h"
#include "RegionSurfaceItem.h"
#include "Screenshot.h"

#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QStyleOptionGraphicsItem>

namespace {

using namespace regionitemtest;

class BrushItemTest : public RegionItemTest
{
protected:
    void makeBrush(bool showImage = false)
    {
        auto *brush = new CBrushRegion(QSize(2000, 1500));
        brush->setBrushSize(40);
        brush->setIntensity(1.0);
        brush->setBrushColor(QColor(255, 200, 40));
        addRegion(brush, showImage);
        if (HasFatalFailure())
            return;
        brushItem = dynamic_cast<CBrushRegionItem *>(item);
        ASSERT_NE(brushItem, nullptr);
        if (!showImage)
            static_cast<RegionSurfaceItem *>(image->regionSurface())->setGeometry(QRectF(0, 0, 2000, 1500));
        cursorMode = CBrushRegionItem::kBrushMode;
    }
    CBrushRegion *brush() const { return dynamic_cast<CBrushRegion *>(liveRegion()); }

    // A repaint at zoom 1 of the exposed rectangle (item coordinates).
    void repaint(QRectF exposed = QRectF(0, 0, 2000, 1500))
    {
        QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        QStyleOptionGraphicsItem option;
        option.exposedRect = exposed;
        brushItem->paint(&painter, &option, nullptr);
    }

    CBrushRegionItem *brushItem = nullptr;
};

} // namespace

// Each repaint draws only the dabs after the last drawn point; the commit drops the drawing tiles
// and the next repaint with the strokes shown composites them from the region.
TEST_F(BrushItemTest, DrawsOnlyNewDabsAndCompositesAfterACommit)
{
    makeBrush();
    mouse(QEvent::GraphicsSceneMousePress, {100, 100});
    mouse(QEvent::GraphicsSceneMouseMove, {200, 100});
    repaint();
    const qint64 first = brushItem->dabsDrawn();
    EXPECT_GT(first, 0);
    EXPECT_FALSE(brushItem->drawingTiles().isEmpty());
    EXPECT_EQ(brush()->lastDrawnIndex(), 1);
    repaint();
    EXPECT_EQ(brushItem->dabsDrawn(), first) << "nothing new to draw";
    mouse(QEvent::GraphicsSceneMouseMove, {300, 100});
    repaint();
    // The same length again: about as many dabs as the first segment.
    EXPECT_NEAR(double(brushItem->dabsDrawn() - first), double(first), 1.0);

    mouse(QEvent::GraphicsSceneMouseRelease, {300, 100});
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Add brush stroke"));
    EXPECT_TRUE(brushItem->drawingTiles().isEmpty());
    EXPECT_EQ(brushItem->tileMatrix(), QTransform(0, 0, 0, 0, 0, 0));
    ASSERT_EQ(brush()->strokeCount(), 1);
    // At rest the composite is not shown; with Space held it is built from the region's strokes.
    repaint();
    EXPECT_TRUE(brushItem->strokeTiles().isEmpty());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    scene->sendEvent(item, &space);
    repaint();
    EXPECT_FALSE(brushItem->strokeTiles().isEmpty());
    EXPECT_EQ(brushItem->strokeTiles().keys(), brush()->strokes().first()->tiledImage(brushItem->tileMatrix()).keys());
}

TEST_F(BrushItemTest, NothingForAnExposedAreaUnderAPixel)
{
    makeBrush();
    mouse(QEvent::GraphicsSceneMousePress, {100, 100});
    mouse(QEvent::GraphicsSceneMouseMove, {200, 100});
    repaint(QRectF(150, 100, 0.4, 40));
    EXPECT_EQ(brushItem->dabsDrawn(), 0);
    EXPECT_TRUE(brushItem->drawingTiles().isEmpty());
}

TEST_F(BrushItemTest, OutlineRadiusAndTheBrushTool)
{
    makeBrush();
    for (const auto &[size, radius] : {std::pair{80, 40}, std::pair{81, 40}, std::pair{2, 1}}) {
        brush()->setBrushSize(size);
        EXPECT_EQ(brushItem->outlineRadius(), radius) << size;
    }
    // The curve tool: presses pass through to what lies beneath.
    cursorMode = 8;
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setPos(QPointF(50, 50));
    press.setButton(Qt::LeftButton);
    press.setAccepted(true);
    scene->sendEvent(item, &press);
    EXPECT_FALSE(press.isAccepted());
    EXPECT_TRUE(brush()->points().isEmpty());
    // The wheel too goes on to the image, and leaves the brush as it was.
    brush()->setBrushSize(80);
    QGraphicsSceneWheelEvent wheel(QEvent::GraphicsSceneWheel);
    wheel.setDelta(120);
    wheel.setAccepted(true);
    scene->sendEvent(item, &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(brush()->brushSize(), 80);
    cursorMode = CBrushRegionItem::kBrushMode;
    press.setAccepted(true);
    scene->sendEvent(item, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(brush()->points().size(), 1);
}

// A normal stroke and an eraser across it, shown with Space held, over the image.
TEST_F(BrushItemTest, ScreenshotOfNormalAndEraserStrokes)
{
    makeBrush(true);
    const QRectF bounds = image->boundingRect();
    static_cast<RegionSurfaceItem *>(image->regionSurface())->setGeometry(bounds);
    const double w = bounds.width(), h = bounds.height();
    brush()->setBrushSize(std::max(8, int(w / 12)));
    mouse(QEvent::GraphicsSceneMousePress, {0.2 * w, 0.5 * h});
    for (int i = 1; i <= 12; ++i)
        mouse(QEvent::GraphicsSceneMouseMove, {0.2 * w + 0.05 * w * i, 0.5 * h + 0.2 * h * std::sin(i / 2.0)});
    mouse(QEvent::GraphicsSceneMouseRelease, {0.8 * w, 0.5 * h});
    mouse(QEvent::GraphicsSceneMousePress, {0.5 * w, 0.15 * h}, Qt::ShiftModifier);
    for (int i = 1; i <= 6; ++i)
        mouse(QEvent::GraphicsSceneMouseMove, {0.5 * w, 0.15 * h + 0.12 * h * i}, Qt::ShiftModifier);
    mouse(QEvent::GraphicsSceneMouseRelease, {0.5 * w, 0.87 * h}, Qt::ShiftModifier);
    ASSERT_EQ(brush()->strokeCount(), 2);
    EXPECT_EQ(brush()->strokes().last()->paintMode(), CBrushRegion::Eraser);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    scene->sendEvent(item, &space);
    EXPECT_TRUE(brush()->spaceDown());
    hover(QEvent::GraphicsSceneHoverEnter, {0.3 * w, 0.3 * h});
    hover(QEvent::GraphicsSceneHoverMove, {0.3 * w, 0.3 * h});

    screenshot(bounds, QStringLiteral("brush_region_item"));
    EXPECT_FALSE(brushItem->strokeTiles().isEmpty());
    // Where the eraser crosses the normal stroke the composite is cut out.
    const QTransform tiles = brushItem->tileMatrix();
    const auto &normal = brush()->strokes().first()->tiledImage(tiles);
    const auto &eraser = brush()->strokes().last()->tiledImage(tiles);
    int crossed = 0, cut = 0;
    for (auto it = eraser.cbegin(); it != eraser.cend(); ++it) {
        QImageTile *under = normal.value(it.key());
        QImageTile *shown = brushItem->strokeTiles().value(it.key());
        if (!under || !shown)
            continue;
        for (int y = 0; y < QImageTile::kSize; ++y)
            for (int x = 0; x < QImageTile::kSize; ++x)
                if (qAlpha(it.value()->image()->pixel(x, y)) == 255 && qAlpha(under->image()->pixel(x, y)) == 255) {
                    ++crossed;
                    cut += qAlpha(shown->image()->pixel(x, y)) == 0;
                }
    }
    EXPECT_GT(crossed, 100);
    EXPECT_EQ(cut, crossed);
}

// At zoom 1 the composite of a committed stroke holds the coverage of the stroke's pipeline mask.
TEST_F(BrushItemTest, CompositeCoverageMatchesTheMask)
{
    makeBrush();
    brush()->setIntensity(0.7);
    mouse(QEvent::GraphicsSceneMousePress, {100, 100});
    mouse(QEvent::GraphicsSceneMouseMove, {260, 140});
    mouse(QEvent::GraphicsSceneMouseMove, {330, 300});
    mouse(QEvent::GraphicsSceneMouseRelease, {330, 300});
    ASSERT_EQ(brush()->strokeCount(), 1);
    brush()->setShowStrokes(true);
    brushItem->buildTiledImage(QTransform());
    const std::shared_ptr<CBrushStroke> stroke = brush()->strokes().first();
    const QImage mask = stroke->coverage(stroke->boundingRect());
    const QPoint origin = stroke->boundingRect().topLeft();
    ASSERT_FALSE(mask.isNull());
    int worst = 0, compared = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const QPoint at = origin + QPoint(x, y);
            const int key = QImageTile::keyForXY(short(QImageTile::tileIndex(at.x())), short(QImageTile::tileIndex(at.y())));
            QImageTile *tile = brushItem->strokeTiles().value(key);
            const int shown = tile ? qAlpha(tile->image()->pixel(at - tile->bounds().topLeft())) : 0;
            worst = std::max(worst, std::abs(shown - qAlpha(mask.pixel(x, y))));
            ++compared;
        }
    EXPECT_GT(compared, 10000);
    EXPECT_LE(worst, 2);
}

namespace {

// A version shown by an image item in a view, its settings holding one new, empty adjust layer
// (the current one), with the program's region items and the brush tool chosen.
class BrushOnNewLayerTest : public RegionItemTest
{
protected:
    static constexpr int kLayerId = 1;

    void TearDown() override
    {
        view.reset();
        RegionItemTest::TearDown();
    }

    void showNewLayer(const QString &name)
    {
        version = versionOf(name, librarytest::corpusJpeg());
        ASSERT_FALSE(version.isNull());
        settings = version->settingsAsset();
        AutoUser user;
        ASSERT_EQ(settings->waitBlock(user), 0);
        Settings change(false);
        SettingsLayer *layer = settingstest::deltaLayer(kLayerId, 1);
        layer->setOptions(new OptionList(true));
        change.addLayer(layer);
        change.setCurrentLayer(kLayerId);
        settings->changeSettings(&change);
        ASSERT_EQ(settings->settings()->currentLayer(), kLayerId);

        scene = std::make_unique<QGraphicsScene>(QRectF(-2000, -2000, 8000, 8000));
        image = new ImageItem;
        scene->addItem(image);
        viewertest::showVersion(*image, version);
        view = std::make_unique<QGraphicsView>(scene.get());
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(800, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->fitInView(image->boundingRect(), Qt::KeepAspectRatio);
        QTest::qWait(50);
        cursorMode = CBrushRegionItem::kBrushMode;
        Commander::the()->clear();
    }

    // The viewport's point over the image's point at the fractions of its width and height.
    QPoint over(double x, double y) const
    {
        const QRectF bounds = image->boundingRect();
        return view->mapFromScene(image->mapToScene(
            QPointF(bounds.left() + x * bounds.width(), bounds.top() + y * bounds.height())));
    }

    // The pointer entering the image without a button, as a window sends it.
    void enter(QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
    }

    // A quick stroke: press, four moves, release, with no event handled in between.
    void stroke(QPoint from, QPoint to)
    {
        QWidget *port = view->viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(port, from + (to - from) * step / 4);
        QTest::mouseRelease(port, Qt::LeftButton, {}, to);
    }

    SettingsLayer *liveLayer() const { return settings->settings()->layerByID(kLayerId); }

    std::unique_ptr<QGraphicsView> view;
};

} // namespace

// Three quick strokes on a new adjust layer, with the pointer entering the image just before
// (the hover starts the brush region) or pressing first: all three are painted into one brush
// region, and no empty region is left.
TEST_F(BrushOnNewLayerTest, ThreeQuickStrokesPaintOneBrushRegion)
{
    for (const bool hoverFirst : {true, false}) {
        SCOPED_TRACE(hoverFirst ? "entered first" : "pressed first");
        showNewLayer(hoverFirst ? QStringLiteral("entered.jpg") : QStringLiteral("pressed.jpg"));
        if (HasFatalFailure())
            return;
        if (hoverFirst)
            enter(over(0.1, 0.1));
        for (int n = 0; n < 3; ++n)
            stroke(over(0.2, 0.3 + 0.2 * n), over(0.8, 0.3 + 0.2 * n));
        QTest::qWait(300);

        ASSERT_NE(liveLayer(), nullptr);
        ASSERT_EQ(liveLayer()->numRegions(), 1);
        auto *painted = dynamic_cast<CBrushRegion *>(liveLayer()->regionByPos(0));
        ASSERT_NE(painted, nullptr);
        EXPECT_EQ(painted->strokeCount(), 3);
        EXPECT_EQ(QString(painted->name()), QString(painted->genericName()) + QStringLiteral(" 1"));
        // Each stroke runs across the image, whatever the brush size.
        for (const std::shared_ptr<CBrushStroke> &each : painted->strokes())
            EXPECT_GT(each->points().size(), 1);

        view.reset();
        scene.reset();
        image = nullptr;
        Commander::the()->clear();
        settings.clear();
        version.clear();
    }
}
