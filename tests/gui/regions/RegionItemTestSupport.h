#pragma once

// Helpers of the region item tests: a version of the corpus JPEG whose main layer holds one
// polygon region, the region's item under an image item's region surface in a scene, the
// program's region services installed, and scene events as the view would send them.

#include "ShownVersionSupport.h"

#include "CShapeRegionItem.h"
#include "Commander.h"
#include "PolygonRegion.h"
#include "RegionItemServices.h"
#include "Screenshot.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsChangedCmd.h"
#include "SettingsTestSupport.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>

#include <memory>

namespace regionitemtest {

constexpr int kRegionId = 1;

// The settings with every region's own text, to compare whole.
inline std::string wholeSettings(const AssetPtr<SettingsAsset> &settings)
{
    std::string out = settingstest::describe(*settings->settings());
    for (const SettingsLayer *layer : settings->settings()->layersByID())
        for (SettingsRegion *region : layer->regionsByID())
            out += region->toString().toStdString() + "\n";
    return out;
}

class RegionItemTest : public viewertest::ShownVersionTest
{
protected:
    void SetUp() override
    {
        ShownVersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        m_previous = RegionServices::install(RegionItemServices::table());
        cursorMode = SettingsRegionItem::kFirstRegionMode + 1;
        Commander::the()->clear();
    }
    void TearDown() override
    {
        delete item;
        item = nullptr;
        scene.reset();
        image = nullptr;
        Commander::the()->clear();
        RegionServices::install(m_previous);
        ShownVersionTest::TearDown();
    }

    // The version, its main layer given a polygon of the corners (closed unless drawing), and the
    // region's item under a fresh image item.
    void makeRegion(const QList<QPoint> &corners, bool drawing = false, int feather = 8, QPoint at = QPoint(200, 150),
                    bool showImage = false)
    {
        auto *polygon = new CPolygonRegion(corners);
        polygon->setFeatherRadius(feather);
        polygon->setPos(at);
        polygon->setInputMode(drawing ? CShapeRegion::eCreateShape : CShapeRegion::eEditShape);
        addRegion(polygon, showImage);
    }

    // Any region (taken) as region 1 of the version's main layer, with an option too, so that the
    // region's edits are a history step of their own; the undo stack is empty afterwards.
    void putInMainLayer(SettingsRegion *added) { putInLayer(added, 0, 0, true); }

    // The same in the layer of that id and position (made by the first call), switched on or off
    // (the main layer is always on).
    void putInLayer(SettingsRegion *added, int layerId, int layerPos, bool enabled)
    {
        if (version.isNull())
            version = versionOf(QStringLiteral("one.jpg"), librarytest::corpusJpeg());
        ASSERT_FALSE(version.isNull());
        settings = version->settingsAsset();
        AutoUser user;
        ASSERT_EQ(settings->waitBlock(user), 0);
        added->setRegionID(kRegionId);
        added->setRegionPos(0);
        auto *change = new Settings(false);
        SettingsLayer *layer = settingstest::deltaLayer(layerId, layerPos);
        QMap<int, SettingsRegion *> regions{{kRegionId, added}};
        layer->setRegions(regions);
        layer->setOptions(new OptionList(true));
        layer->options()->setDouble(QStringLiteral("exposureval"), 0, 0.5);
        layer->setEnabled(enabled);
        change->addLayer(layer);
        ASSERT_TRUE(Commander::the()->push(new SettingsChangedCmd({version->getID()}, change, QStringLiteral("Add"))));
        Commander::the()->clear();
    }

    // Any shape region (taken) into the version's main layer, and its item.
    void addRegion(CShapeRegion *shape, bool showImage = false)
    {
        putInMainLayer(shape);
        if (HasFatalFailure())
            return;
        region = dynamic_cast<CShapeRegion *>(settings->settings()->mainLayer()->regionByID(kRegionId));
        ASSERT_NE(region, nullptr);

        scene = std::make_unique<QGraphicsScene>(QRectF(-2000, -2000, 8000, 8000));
        image = new ImageItem;
        if (showImage)
            viewertest::showVersion(*image, version);
        scene->addItem(image);
        QGraphicsItem *surface = image->regionSurface();
        ASSERT_NE(surface, nullptr);
        item = dynamic_cast<CShapeRegionItem *>(
                region->createGraphicsItem(version, settings, 0, 0, kRegionId, scene.get(), surface));
        ASSERT_NE(item, nullptr);
    }

    // Shows the scene fitted to the bounds in a 900 x 640 view and keeps what it shows as the
    // named screenshot.
    void screenshot(const QRectF &bounds, const QString &name)
    {
        QGraphicsView view(scene.get());
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(900, 640);
        view.fitInView(bounds, Qt::KeepAspectRatio);
        view.show();
        QTest::qWait(200);
        EXPECT_FALSE(lumoratest::saveScreenshot(&view, name).isEmpty());
    }

    // The region of the version's settings now (the item's own pointer follows it in place).
    CShapeRegion *liveRegion() const
    {
        return dynamic_cast<CShapeRegion *>(settings->settings()->mainLayer()->regionByID(kRegionId));
    }

    // A mouse event at the item position, delivered through the scene as a view delivers it.
    void mouse(QEvent::Type type, QPointF itemPos, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton)
    {
        mouseAtScene(type, item->mapToScene(itemPos), modifiers, button);
    }
    void mouseAtScene(QEvent::Type type, QPointF scenePos, Qt::KeyboardModifiers modifiers = {},
                      Qt::MouseButton button = Qt::LeftButton)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(scenePos);
        event.setScreenPos(scenePos.toPoint());
        event.setLastScenePos(m_lastScenePos);
        event.setLastScreenPos(m_lastScenePos.toPoint());
        if (type == QEvent::GraphicsSceneMousePress || type == QEvent::GraphicsSceneMouseDoubleClick) {
            m_buttonDown = scenePos;
            m_buttons = button;
        }
        event.setButtonDownScenePos(Qt::LeftButton, m_buttonDown);
        event.setButtonDownScreenPos(Qt::LeftButton, m_buttonDown.toPoint());
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : m_buttons);
        event.setModifiers(modifiers);
        QCoreApplication::sendEvent(scene.get(), &event);
        m_lastScenePos = scenePos;
        if (type == QEvent::GraphicsSceneMouseRelease)
            m_buttons = Qt::NoButton;
    }
    // To the shape item, or to the target given.
    void wheel(QPointF itemPos, int delta, QGraphicsItem *target = nullptr)
    {
        if (!target)
            target = item;
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        event.setPos(itemPos);
        event.setScenePos(target->mapToScene(itemPos));
        event.setDelta(delta);
        scene->sendEvent(target, &event);
    }
    void hover(QEvent::Type type, QPointF itemPos)
    {
        QGraphicsSceneHoverEvent event(type);
        event.setPos(itemPos);
        event.setScenePos(item->mapToScene(itemPos));
        scene->sendEvent(item, &event);
    }

    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;
    CShapeRegion *region = nullptr;
    std::unique_ptr<QGraphicsScene> scene;
    ImageItem *image = nullptr; // the scene's
    CShapeRegionItem *item = nullptr;

private:
    RegionServices m_previous;
    QPointF m_buttonDown;
    QPointF m_lastScenePos;
    Qt::MouseButtons m_buttons = Qt::NoButton;
};

} // namespace regionitemtest
