/*
 * Sets up an image item in a private scene so that tests can drive its regions, tools and hover
 * with scene events. SetUp installs region services whose maker hands out recording doubles; a
 * test then calls makeVersion, which fills version and settings, and show, which puts the item
 * into a new scene. The layer and region helpers send a change to the settings asset and wait for
 * its notices, and the mouse helpers send their events through the scene, which picks the
 * receiver. TearDown takes the item down before the scene and then puts the former services back.
 */
#pragma once

// Helpers of the tests of the image item's regions, click tools and hover: a version of a plain
// JPEG whose settings hold added layers and the heal and clone layer, region items made by a
// recording double through the region services, and changes of layers and regions.

#include "ShownVersionSupport.h"

#include "Commander.h"
#include "OptionList.h"
#include "RegionServices.h"
#include "RegionSurfaceItem.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsRegion.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>

#include <memory>

namespace imageitemtest {

// A region item that records what the image item asks of it.
class RecordingRegionItem : public QGraphicsRectItem, public RegionSurfaceChild
{
public:
    RecordingRegionItem(int type, QGraphicsItem *parent) : QGraphicsRectItem(0, 0, 10, 10, parent), m_type(type)
    {
        ++s_alive;
        ++s_made;
    }
    ~RecordingRegionItem() override { --s_alive; }

    int regionType() const override { return m_type; }
    void myUpdate(SettingsRegion *, SettingsLayer *layer) override
    {
        ++updates;
        layerId = layer ? layer->layerID() : -1;
    }
    // prepareGeometryChange is protected in QGraphicsItem, so callers that hold the item as a
    // RegionSurfaceChild reach it through this.
    void announceGeometryChange() override { prepareGeometryChange(); }

    int updates = 0;
    // Holds -1 before the first update and also after one that came without a layer; updates tells
    // the two apart.
    int layerId = -1;
    // The mouse events the item took, each with its position in the item's coordinates.
    QList<std::pair<QEvent::Type, QPointF>> mouseEvents;
    // Shared by all doubles and not reset between tests, so a test has to compare with a count it
    // took beforehand or set them itself.
    static inline int s_alive = 0;
    static inline int s_made = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override { take(event); }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override { take(event); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override { take(event); }

private:
    void take(QGraphicsSceneMouseEvent *event)
    {
        mouseEvents.append({event->type(), event->pos()});
        // An accepted press makes this item the scene's mouse grabber, so the moves and the
        // release that follow come here too and not to the item beneath.
        event->accept();
    }

    int m_type;
};

// The item with its event handlers open to the tests, counting the settings changes it takes.
class OpenImageItem : public ImageItem
{
public:
    using ImageItem::contextMenuEvent;
    using ImageItem::hoverEnterEvent;
    using ImageItem::hoverMoveEvent;

    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                         Settings *change, bool before) override
    {
        // Calls with before set are passed on but not counted, so a change told once before and
        // once after adds one.
        if (!before)
            ++changesAfter;
        ImageItem::settingsChanged(settings, version, change, before);
    }
    int changesAfter = 0;
};

// Call makeVersion before show, and show before the mouse helpers and regionItems, which use item
// and scene without a check. The layer helpers need just the settings that makeVersion fills.
class ImageItemToolsTest : public viewertest::ShownVersionTest
{
protected:
    static constexpr int kFirst = 1;
    static constexpr int kSecond = 2;
    static constexpr int kClone = Settings::kCloneLayerID;

    void SetUp() override
    {
        ShownVersionTest::SetUp();
        // A skip or fatal failure in the base's SetUp returns from that function alone, so it has
        // to be asked for again here.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegionServices services;
        // The name asked for is ignored: whatever the region, the maker returns a double that
        // keeps the region's type number. The parent passed in becomes the double's owner.
        services.itemMaker = [](const QString &) -> RegionServices::ItemMaker {
            return [](SettingsRegion *region, const AssetPtr<VersionAsset> &, const AssetPtr<SettingsAsset> &, int, int,
                      int, QGraphicsScene *, QGraphicsItem *parent) -> QGraphicsItem * {
                return new RecordingRegionItem(int(region->type()), parent);
            };
        };
        m_previous = RegionServices::install(services);
        // The command list is shared by the process; without clearing it, undoTexts would also
        // list commands of an earlier test.
        Commander::the()->clear();
    }
    void TearDown() override
    {
        // The item goes before its scene, which would otherwise delete it and leave the pointer
        // dangling. The helper also waits until the view image has gone.
        if (item)
            viewertest::deleteItem(item);
        item = nullptr;
        scene.reset();
        Commander::the()->clear();
        RegionServices::install(m_previous);
        // Empty functions remove hooks a test may have set, so that none of them is called after
        // the fixture it captured has gone.
        ImageItem::setCursorModeRestore({});
        ImageItem::setMenuChooser({});
        ShownVersionTest::TearDown();
    }

    // A grey JPEG whose settings hold layers 1 and 2 and the heal and clone layer, the current
    // one given; shown by a new item in a scene.
    void makeVersion(int current = kFirst, QColor colour = QColor(128, 128, 128), QSize size = QSize(400, 300))
    {
        // The counter gives a second call in the same test its own file, tools2.jpg after
        // tools1.jpg.
        version = madeVersion(QStringLiteral("tools%1.jpg").arg(++m_copies), size, colour);
        // A failed assertion leaves this function but not its caller, so a test that goes on
        // regardless would work with a null version.
        ASSERT_FALSE(version.isNull());
        settings = version->settingsAsset();
        AutoUser user;
        ASSERT_EQ(settings->waitBlock(user), 0);
        Settings change(false);
        int position = 1;
        for (int id : {kFirst, kSecond, kClone}) {
            QMap<int, SettingsRegion *> none;
            auto *layer = new SettingsLayer(new OptionList(true), none);
            layer->setLayerID(id);
            layer->setLayerPos(position++);
            change.addLayer(layer);
        }
        change.setCurrentLayer(current);
        settings->changeSettings(&change);
        // Three layers added here and the one the settings already held.
        ASSERT_EQ(settings->settings()->numLayers(), 4);
        // Sent once more through the helper, which waits for the notices and asserts that the
        // layer became the current one.
        setCurrentLayer(current);
    }

    void show()
    {
        scene = std::make_unique<QGraphicsScene>(QRectF(-1000, -1000, 4000, 4000));
        item = new OpenImageItem;
        scene->addItem(item);
        viewertest::showVersion(*item, version);
        paint();
    }

    // Painted, so that the version takes the next change up at once.
    void paint() { viewertest::paintItem(*item, QTransform(), item->boundingRect(), item->imageSize().expandedTo(QSize(1, 1))); }

    void setCurrentLayer(int id)
    {
        Settings change(false);
        change.setCurrentLayer(id);
        // A copy of the layer travels with the change if the settings hold one; for an unknown id
        // the change carries the number alone.
        if (SettingsLayer *own = settings->settings()->layerByID(id))
            change.addLayer(new SettingsLayer(own));
        settings->changeSettings(&change);
        settle();
        ASSERT_EQ(settings->settings()->currentLayer(), id);
    }

    // Adds the regions (taken) to the layer under fresh ids.
    void addRegions(int layerId, const QList<SettingsRegion *> &regions)
    {
        SettingsLayer *own = settings->settings()->layerByID(layerId);
        ASSERT_NE(own, nullptr);
        int id = own->nextRegionID(), position = own->nextRegionPos();
        QMap<int, SettingsRegion *> map;
        // The map key and the region's own id must agree, so id moves on after the insertion. With
        // a next id of 3 and a next position of 2, two regions become id 3 at 2 and id 4 at 3.
        for (SettingsRegion *region : regions) {
            region->setRegionID(id);
            region->setRegionPos(position++);
            map.insert(id++, region);
        }
        Settings change(false);
        // No option list is given, so the change brings regions, id and position but no options.
        auto *layer = new SettingsLayer(nullptr, map);
        layer->setLayerID(layerId);
        layer->setLayerPos(own->layerPos());
        change.addLayer(layer);
        // Names the layer that is current already, so that adding regions does not ask for a
        // switch.
        change.setCurrentLayer(settings->settings()->currentLayer());
        settings->changeSettings(&change);
        settle();
    }

    void setLayerEnabled(int layerId, bool on)
    {
        Settings change(false);
        // Works on a copy, so the settings' own layer changes through changeSettings and the
        // notices are sent.
        auto *layer = new SettingsLayer(settings->settings()->layerByID(layerId));
        layer->setEnabled(on);
        change.addLayer(layer);
        change.setCurrentLayer(settings->settings()->currentLayer());
        settings->changeSettings(&change);
        settle();
    }

    // Lets the notices of a change that the settings asset posted run.
    static void settle() { QTest::qWait(30); }

    // Returns the settings' own layer and not a copy; null if no layer has the id.
    SettingsLayer *ownLayer(int id) const { return settings->settings()->layerByID(id); }

    QList<RecordingRegionItem *> regionItems() const
    {
        QList<RecordingRegionItem *> items;
        // Looks at direct children of the region surface and passes over those that are not
        // doubles.
        for (QGraphicsItem *child : item->regionSurface()->childItems())
            if (auto *recording = dynamic_cast<RecordingRegionItem *>(child))
                items << recording;
        return items;
    }

    QStringList undoTexts() const
    {
        QStringList texts;
        for (int i = 0; i < Commander::the()->count(); ++i)
            texts << Commander::the()->text(i);
        return texts;
    }

    // The point is in the item's coordinates. The scene finds the receiver by the scene position,
    // so a double lying there is offered the press before the image item.
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setPos(at);
        event.setScenePos(item->mapToScene(at));
        event.setButton(button);
        event.setButtons(button);
        QCoreApplication::sendEvent(scene.get(), &event);
    }

    // The left button counts as held, as in a drag. The scene gives moves to its mouse grabber, so
    // they reach no item unless one accepted an earlier press.
    void move(QPointF at)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseMove);
        event.setPos(at);
        event.setScenePos(item->mapToScene(at));
        event.setButtons(Qt::LeftButton);
        QCoreApplication::sendEvent(scene.get(), &event);
    }

    void release(QPointF at)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
        event.setPos(at);
        event.setScenePos(item->mapToScene(at));
        // The set of held buttons stays empty, since after the release none is down.
        event.setButton(Qt::LeftButton);
        QCoreApplication::sendEvent(scene.get(), &event);
    }

    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;
    OpenImageItem *item = nullptr;
    std::unique_ptr<QGraphicsScene> scene;

private:
    RegionServices m_previous;
    int m_copies = 0;
};

} // namespace imageitemtest
