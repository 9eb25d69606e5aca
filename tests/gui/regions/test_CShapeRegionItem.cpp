// The shape region item over a version's polygon: the edits it commits through the program's undo
// stack and what undo gives back, painting by cursor mode, the whole-item drag as one undo step,
// the item without its region, the context pop-up, the deletion request by layer id, and a
// screenshot of a polygon being edited over the corpus image.

#include "RegionItemTestSupport.h"

#include "BezierRegion.h"
#include "CHudWidget.h"
#include "DeleteRegionEvent.h"
#include "LayerContextViewFactory.h"
#include "RegionImageAssets.h"
#include "Screenshot.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLabel>

namespace {

using namespace regionitemtest;

const QList<QPoint> kSquare = {{0, 0}, {300, 0}, {300, 200}, {0, 200}};

// Counts the pixels of the image that are not white.
int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != qRgb(255, 255, 255);
    return count;
}

class ShapeItemTest : public RegionItemTest
{
protected:
    QImage paintOnce()
    {
        QImage canvas(700, 500, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.translate(100, 100);
        QStyleOptionGraphicsItem option;
        option.exposedRect = item->boundingRect();
        item->paint(&painter, &option, nullptr);
        return canvas;
    }
};

// A panel of the shape view type that records what it was given to show.
class RecordingView : public QLabel, public ILayerContextView
{
public:
    RecordingView() : QLabel(QStringLiteral("shape panel")) {}
    void update(ILayer *layer) override { shown.append(layer); }
    int contextViewType() const override { return LayerContextViewFactory::eShapeView; }
    QList<ILayer *> shown;
};

// Receives the region manager's events.
class ManagerDouble : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() != DeleteRegionEvent::type())
            return QObject::event(event);
        auto *deletion = static_cast<DeleteRegionEvent *>(event);
        received << QStringLiteral("layer %1 region %2").arg(deletion->layerID()).arg(deletion->regionID());
        return true;
    }
    QStringList received;
};

} // namespace

// A Shift click on an edge, a wheel and a point drag go through the undo stack as settings
// changes of the version, folded into one step; undoing it gives the settings back exactly.
TEST_F(ShapeItemTest, EditsArePushedAndUndoneExactly)
{
    makeRegion(kSquare);
    const std::string before = wholeSettings(settings);
    const int steps = Commander::the()->count();

    // Within the feather, where the item takes the mouse.
    mouse(QEvent::GraphicsSceneMousePress, {150, -6}, Qt::ShiftModifier);
    mouse(QEvent::GraphicsSceneMouseRelease, {150, -6}, Qt::ShiftModifier);
    EXPECT_EQ(liveRegion()->points().size(), 5);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Add Point"));

    wheel({600, 600}, 120);
    EXPECT_EQ(liveRegion()->getFeatherRadius(), 15);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Scale Feather Radius"));

    mouse(QEvent::GraphicsSceneMousePress, {300, 200});
    mouse(QEvent::GraphicsSceneMouseMove, {310, 220});
    mouse(QEvent::GraphicsSceneMouseMove, {320, 240});
    mouse(QEvent::GraphicsSceneMouseRelease, {320, 240});
    EXPECT_EQ(liveRegion()->points().value(3), QPoint(320, 240));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Move Point"));
    EXPECT_EQ(item->pos(), QPointF(200, 150)) << "a point drag moves only the point";
    EXPECT_EQ(item->shapeRegion(), liveRegion()) << "the item keeps the region updated in place";

    // The region's edits fold into one step.
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    Commander::the()->undo();
    EXPECT_EQ(wholeSettings(settings), before);
}

// The region tools are the cursor modes 6 to 9; a disabled region has an empty rectangle.
TEST_F(ShapeItemTest, PaintsOnlyForTheRegionToolsAndWhileEnabled)
{
    makeRegion(kSquare);
    for (int mode : {1, 5, 6, 7, 8, 9, 10}) {
        cursorMode = mode;
        const bool regionTool = mode >= 6 && mode <= 9;
        EXPECT_EQ(paintedPixels(paintOnce()) > 0, regionTool) << "mode " << mode;
    }
    cursorMode = 7;
    EXPECT_FALSE(item->boundingRect().isEmpty());
    region->setEnabled(false);
    EXPECT_TRUE(item->boundingRect().isEmpty());
    EXPECT_EQ(paintedPixels(paintOnce()), 0);
}

// Dragging inside a closed polygon away from its points moves the whole shape: each move posts
// "Move Shape Region", and the 20 moves are one undo step. While drawing, the item never moves.
TEST_F(ShapeItemTest, DraggingTheShapeIsOneUndoStep)
{
    makeRegion(kSquare);
    const int steps = Commander::the()->count();
    const QPointF start = item->mapToScene(QPointF(150, 100));
    mouseAtScene(QEvent::GraphicsSceneMousePress, start);
    for (int i = 1; i <= 20; ++i)
        mouseAtScene(QEvent::GraphicsSceneMouseMove, start + QPointF(3, 2) * i);
    mouseAtScene(QEvent::GraphicsSceneMouseRelease, start + QPointF(60, 40));
    EXPECT_EQ(item->pos(), QPointF(260, 190));
    EXPECT_EQ(liveRegion()->getPos(), QPoint(260, 190));
    EXPECT_EQ(Commander::the()->count(), steps + 1);
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Move Shape Region"));
    Commander::the()->undo();
    EXPECT_EQ(liveRegion()->getPos(), QPoint(200, 150));
    item->myUpdate(liveRegion(), settings->settings()->mainLayer());
    EXPECT_EQ(item->pos(), QPointF(200, 150)) << "following the settings posts nothing";
    EXPECT_EQ(Commander::the()->count(), steps + 1);
}

TEST_F(ShapeItemTest, WhileDrawingADragNeverMovesTheItem)
{
    makeRegion({{0, 0}, {300, 0}}, true);
    mouse(QEvent::GraphicsSceneMousePress, {150, 100});
    for (int i = 1; i <= 5; ++i)
        mouse(QEvent::GraphicsSceneMouseMove, {150.0 + 10 * i, 100.0});
    mouse(QEvent::GraphicsSceneMouseRelease, {200, 100});
    EXPECT_EQ(item->pos(), QPointF(200, 150));
    EXPECT_EQ(Commander::the()->undoText(), QStringLiteral("Add Point"));
    EXPECT_EQ(liveRegion()->points().size(), 3);
}

// After the region's deleted() the item has no region, no rectangle, paints nothing and
// forwards nothing.
TEST_F(ShapeItemTest, WithoutItsRegionTheItemIsInert)
{
    makeRegion(kSquare);
    emit region->deleted();
    EXPECT_EQ(item->shapeRegion(), nullptr);
    EXPECT_TRUE(item->boundingRect().isEmpty());
    EXPECT_TRUE(item->shape().isEmpty());
    EXPECT_EQ(paintedPixels(paintOnce()), 0);
    const int steps = Commander::the()->count();
    wheel({600, 600}, 120);
    hover(QEvent::GraphicsSceneHoverMove, {0, 0});
    QKeyEvent bracket(QEvent::KeyPress, Qt::Key_BracketRight, Qt::NoModifier);
    scene->sendEvent(item, &bracket);
    EXPECT_EQ(Commander::the()->count(), steps);
    EXPECT_EQ(region->getFeatherRadius(), 8);
}

// The pop-up is made once, on the first request that yields a panel, and moved by later ones.
// Without a panel for the kind the request is ignored.
TEST_F(ShapeItemTest, ContextPopupIsMadeOnceAndMoved)
{
    makeRegion(kSquare);
    QGraphicsSceneContextMenuEvent first(QEvent::GraphicsSceneContextMenu);
    first.setScreenPos(QPoint(40, 50));
    first.setAccepted(true);
    scene->sendEvent(item, &first);
    EXPECT_FALSE(first.isAccepted()) << "no panel yet for the shape view";
    EXPECT_EQ(item->contextView(), nullptr);

    RecordingView *made = nullptr;
    int makes = 0;
    const LayerContextViewFactory::Maker previous =
            LayerContextViewFactory::registerMaker(LayerContextViewFactory::eShapeView, [&]() -> QWidget * {
                ++makes;
                return made = new RecordingView;
            });
    QGraphicsSceneContextMenuEvent second(QEvent::GraphicsSceneContextMenu);
    second.setScreenPos(QPoint(40, 50));
    scene->sendEvent(item, &second);
    EXPECT_TRUE(second.isAccepted());
    ASSERT_NE(made, nullptr);
    auto *popup = qobject_cast<CHudPopup *>(made->parentWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), QStringLiteral("ShapeContextHud"));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), QPoint(40, 50));

    QGraphicsSceneContextMenuEvent third(QEvent::GraphicsSceneContextMenu);
    third.setScreenPos(QPoint(140, 150));
    scene->sendEvent(item, &third);
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(item->contextView(), made);
    EXPECT_EQ(popup->pos(), QPoint(140, 150));
    EXPECT_EQ(made->shown, (QList<ILayer *>{region, region}));
    LayerContextViewFactory::registerMaker(LayerContextViewFactory::eShapeView, previous);
}

// An Alt click on a point of a two-point shape asks the region manager to delete the region by
// its layer id, which stays right after the layers were reordered.
TEST_F(ShapeItemTest, DeletionNamesTheLayerById)
{
    makeRegion({{0, 0}, {300, 0}});
    ManagerDouble manager;
    RegionItemServices::setRegionManager(&manager);
    // The layer moved to another position; its id stays 0.
    auto moved = std::make_unique<SettingsLayer>(settings->settings()->mainLayer());
    moved->setLayerPos(3);
    item->myUpdate(region, moved.get());
    EXPECT_EQ(item->layerPos(), 3);
    const int steps = Commander::the()->count();
    mouse(QEvent::GraphicsSceneMousePress, {0, 0}, Qt::AltModifier);
    mouse(QEvent::GraphicsSceneMouseRelease, {0, 0}, Qt::AltModifier);
    EXPECT_TRUE(manager.received.isEmpty()) << "queued, not sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.received, QStringList{QStringLiteral("layer 0 region 1")});
    // The scene's hover before the press highlighted the point; the release commits no move.
    EXPECT_EQ(Commander::the()->count(), steps) << "the manager deletes it as its own change";
    EXPECT_EQ(liveRegion()->points().size(), 2);
    RegionItemServices::setRegionManager(nullptr);
    EXPECT_GE(int(DeleteRegionEvent::type()), int(QEvent::User));
}

// A closed polygon being edited, its points and feather shown under the mouse, over the image.
TEST_F(ShapeItemTest, ScreenshotOfAPolygonBeingEdited)
{
    // Placed over the middle of the image, whatever its size.
    makeRegion({{0, 0}, {1, 0}}, false, 8, QPoint(0, 0), true);
    const QRectF bounds = image->boundingRect();
    const double w = bounds.width(), h = bounds.height();
    delete item;
    item = nullptr;
    makeRegion({{0, 0}, {int(0.42 * w), int(-0.06 * h)}, {int(0.5 * w), int(0.3 * h)}, {int(0.18 * w), int(0.45 * h)},
                {int(-0.04 * w), int(0.26 * h)}},
               false, int(0.03 * w), QPoint(int(0.25 * w), int(0.25 * h)), true);
    hover(QEvent::GraphicsSceneHoverEnter, {0.2 * w, 0.1 * h});
    hover(QEvent::GraphicsSceneHoverMove, {0.42 * w, -0.06 * h + 2});
    EXPECT_TRUE(item->mouseInside());
    EXPECT_TRUE(region->tempPointValid());
    screenshot(bounds, QStringLiteral("shape_region_item"));
}

TEST(LayerContextViewFactory, TypesAndRegisteredMakers)
{
    // A region of any kind number.
    class KindRegion : public SettingsRegion
    {
    public:
        explicit KindRegion(int kind) : SettingsRegion(SettingsRegion::RegionType(kind)) {}
        int xmpVersion() const override { return 1; }
        QString toString() override { return {}; }
        bool fromString(QString) override { return false; }
        TMReturnStatus renderAlpha(StackTile &, MImage *, const PipeSettings &, bool, SettingsLayer *) override
        {
            return TMReturnStatus(TmTask::Complete, nullptr);
        }
        bool operator==(const SettingsRegion &) const override { return false; }
        void applyTransform(const QTransform &) override {}
    };
    class Other : public ILayer
    {
    };
    SettingsLayer main;
    main.setLayerID(0);
    SettingsLayer second;
    second.setLayerID(3);
    Other other;
    EXPECT_EQ(LayerContextViewFactory::type(nullptr), 0);
    EXPECT_EQ(LayerContextViewFactory::type(&other), 0);
    EXPECT_EQ(LayerContextViewFactory::type(&main), 1);
    EXPECT_EQ(LayerContextViewFactory::type(&second), 2);
    const std::pair<int, int> kinds[] = {{2, 3}, {3, 6}, {5, 6}, {6, 7}, {9, 8}, {7, 11}, {8, 11}, {4, 0}, {12, 0}};
    for (const auto &[kind, view] : kinds) {
        KindRegion region(kind);
        EXPECT_EQ(LayerContextViewFactory::type(&region), view) << "region type " << kind;
    }

    KindRegion brush(6);
    EXPECT_EQ(LayerContextViewFactory::createContexView(&brush), nullptr) << "no maker yet";
    EXPECT_EQ(LayerContextViewFactory::createContexView(nullptr), nullptr);
    QWidget *made = nullptr;
    const auto previous = LayerContextViewFactory::registerMaker(LayerContextViewFactory::eBrushView,
                                                                 [&]() -> QWidget * { return made = new QWidget; });
    std::unique_ptr<QWidget> view(LayerContextViewFactory::createContexView(&brush));
    EXPECT_NE(view.get(), nullptr);
    EXPECT_EQ(view.get(), made);
    EXPECT_EQ(view->parentWidget(), nullptr);
    EXPECT_EQ(LayerContextViewFactory::createContexView(&main), nullptr) << "the main layer has no panel";
    LayerContextViewFactory::registerMaker(LayerContextViewFactory::eBrushView, previous);
}

// A closed shape whose box passes three times the image's area is cut to what can reach the
// picture (its longer side's square grown by the feather's reach) and posted; one within it is
// posted as it is.
TEST_F(ShapeItemTest, ABoxOverThreeImagesIsCutToThePicture)
{
    makeRegion(kSquare);
    const QSize size = version->imageMaster()->mipSize(0);
    ASSERT_FALSE(size.isEmpty());
    const qint64 threeImages = 3 * qint64(size.width()) * size.height();
    ASSERT_LT(threeImages, 40000000);
    // Square boxes just under and just over three images (the box adds the feather margins).
    const int side = int(std::sqrt(double(threeImages)));
    const int longer = std::max(size.width(), size.height());
    const int reached = longer - 1 + RegionImageAsset::reachBeyondPicture(8);
    for (const auto &[grow, within] : {std::pair{-40, true}, std::pair{10, false}}) {
        auto *square = dynamic_cast<CShapeRegion *>(region->duplicate());
        square->clear();
        const int s = side + grow - 2 * (int(1.5 * 8) + 1);
        for (const QPoint &corner : {QPoint(0, 0), QPoint(s, 0), QPoint(s, s), QPoint(0, s)})
            square->addPoint(corner);
        square->setInputMode(CShapeRegion::eEditShape);
        const qint64 area = qint64(square->boundingRect().width()) * square->boundingRect().height();
        EXPECT_EQ(area <= threeImages, within) << area << " against " << threeImages;
        region->postShapeChange(square, item, QStringLiteral("Test"));
        // The points are relative to the region's position; the cut is in the picture's.
        const QPoint at = liveRegion()->getPos();
        const QPoint corner = within ? QPoint(s, s) : QPoint(reached, reached) - at;
        EXPECT_EQ(QPolygon(liveRegion()->points()).boundingRect(), QRect(QPoint(0, 0), corner));
    }
}

// A closed curve being edited, its points and feather shown under the mouse, over the image.
TEST_F(ShapeItemTest, ScreenshotOfACurveBeingEdited)
{
    makeRegion({{0, 0}, {1, 0}}, false, 8, QPoint(0, 0), true);
    const QRectF bounds = image->boundingRect();
    const double w = bounds.width(), h = bounds.height();
    delete item;
    item = nullptr;
    auto *curve = new CBezierRegion;
    for (const QPointF &p : {QPointF(0, 0), QPointF(0.4, -0.08), QPointF(0.5, 0.3), QPointF(0.2, 0.45), QPointF(-0.05, 0.25)})
        curve->addPoint(QPoint(int(p.x() * w), int(p.y() * h)));
    curve->setFeatherRadius(int(0.04 * w));
    curve->setPos(QPoint(int(0.25 * w), int(0.25 * h)));
    curve->setInputMode(CShapeRegion::eEditShape);
    addRegion(curve, true);
    ASSERT_EQ(region->type(), SettingsRegion::Bezier);
    cursorMode = 8;
    hover(QEvent::GraphicsSceneHoverEnter, {0.2 * w, 0.1 * h});
    hover(QEvent::GraphicsSceneHoverMove, {0.5 * w, 0.3 * h + 2});
    EXPECT_TRUE(region->tempPointValid());
    screenshot(bounds, QStringLiteral("curve_region_item"));
}
