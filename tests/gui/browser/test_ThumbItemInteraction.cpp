// The thumbnail's mouse: events made on a scene and delivered by it, the view a recording double.
// Feature clicks, selection, double clicks, drags and their pictures, the context menu, and the
// image pixel under the pointer beside a Python model.

#include "ThumbItemTestSupport.h"
#include "ThumbTestSupport.h"

#include "Commander.h"
#include "DbManager.h"
#include "Screenshot.h"
#include "TileStack.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace thumbitemtest;

namespace {

constexpr quint64 kCatalog = 90; // no catalog of the process has this index

class ThumbItemMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.setSize(QSize(200, 1));
        view.actions[56] = std::make_shared<QAction>(QStringLiteral("Quick Import of Selected Files"));
        view.actions[55] = std::make_shared<QAction>(QStringLiteral("Import Selected Files..."));
    }
    ThumbItem *makeItem(const HID &hid)
    {
        auto *made = new ThumbItem(&controller, hid);
        scene.addItem(made);
        return made;
    }
    QPointF centreOf(int feature) const { return controller.getRect(feature).center(); }
    // A point of the image area that no feature cell covers.
    QPointF plainImagePoint() const
    {
        const QRectF area = controller.getRect(ThumbController::Image);
        return QPointF(area.center().x(), area.bottom() - 4);
    }
    // The item with a flat red picture, painted once so that its display picture exists.
    void giveRedPicture()
    {
        QImage red(300, 200, QImage::Format_RGB32);
        red.fill(Qt::red);
        item->setSettings(QStringLiteral("autorotate"), 0);
        item->setImage(red);
        paintItem(*item, 1.0);
    }
    void dragFrom(const QPointF &start, const QPointF &to)
    {
        sendMouse(scene, QEvent::GraphicsSceneMousePress, start);
        sendMouse(scene, QEvent::GraphicsSceneMouseMove, to);
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    RecordingView view;
    ThumbController controller{&view};
    QGraphicsScene scene;
    ThumbItem *item = makeItem(HID(kCatalog, 5));
};

} // namespace

TEST_F(ThumbItemMouse, ClicksOnFeaturesAndOnThePicture)
{
    struct Case
    {
        const char *name;
        QPointF at;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QList<int> handled;
        QStringList calls;
    };
    const QList<Case> cases = {
        {"flag handled", centreOf(ThumbController::PickFlag), Qt::LeftButton, {}, {12}, {"feature 12"}},
        {"flag not handled", centreOf(ThumbController::PickFlag), Qt::LeftButton, {}, {}, {"feature 12", "activate 5"}},
        {"third star handled", centreOf(ThumbController::Star3), Qt::LeftButton, {}, {6}, {"feature 6"}},
        {"label handled", centreOf(ThumbController::Label), Qt::LeftButton, {}, {23}, {"feature 23"}},
        {"picture", plainImagePoint(), Qt::LeftButton, {}, {}, {"activate 5"}},
        {"picture with shift", plainImagePoint(), Qt::LeftButton, Qt::ShiftModifier, {}, {"activate 5 +mods"}},
        {"right button on a star", centreOf(ThumbController::Star3), Qt::RightButton, {}, {6}, {}},
        {"middle button on a star", centreOf(ThumbController::Star3), Qt::MiddleButton, {}, {6}, {"feature 6"}},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        view.calls.clear();
        view.handledFeatures = one.handled;
        click(scene, one.at, one.button, one.modifiers);
        EXPECT_EQ(view.calls, one.calls);
    }
}

TEST_F(ThumbItemMouse, DoubleClicks)
{
    view.select({record(item->hid(), DbID(kCatalog, 9), true)});
    const auto doubleClick = [&](const QPointF &at) {
        view.calls.clear();
        click(scene, at);
        sendMouse(scene, QEvent::GraphicsSceneMouseDoubleClick, at);
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, at, Qt::LeftButton, Qt::NoButton);
        return view.calls;
    };
    // Press, release, double click, release: the click applies twice, then the image opens.
    EXPECT_EQ(doubleClick(plainImagePoint()), (QStringList{"activate 5", "activate 5", "image only"}));
    // In the flag's cell nothing opens, whether the view handles the flag or not.
    EXPECT_EQ(doubleClick(centreOf(ThumbController::PickFlag)),
              (QStringList{"feature 12", "activate 5", "activate 5"}));
    // The double click itself tests no feature: its release is a plain click.
    view.handledFeatures = {12};
    EXPECT_EQ(doubleClick(centreOf(ThumbController::PickFlag)), (QStringList{"feature 12", "activate 5"}));
    // Nothing of the selection shown: nothing to open.
    view.select({record(item->hid(), DbID(kCatalog, 9), false)});
    EXPECT_EQ(doubleClick(plainImagePoint()), (QStringList{"activate 5", "activate 5"}));
}

TEST_F(ThumbItemMouse, ContextMenus)
{
    const DbIndex temporary = DbManager::tmpDb();
    ASSERT_NE(temporary, 0u);
    ASSERT_NE(temporary, kCatalog);
    // A right press tests no feature; the menu then selects the item as a plain click would.
    sendMouse(scene, QEvent::GraphicsSceneMousePress, centreOf(ThumbController::Star2), Qt::RightButton,
              Qt::RightButton);
    contextMenuAt(scene, centreOf(ThumbController::Star2));
    EXPECT_EQ(view.calls, (QStringList{"activate 5", "menu"}));
    EXPECT_EQ(view.menuTexts, QStringList{"view entry"});

    // After a handled feature press the selection stays.
    view.calls.clear();
    view.handledFeatures = {5};
    sendMouse(scene, QEvent::GraphicsSceneMousePress, centreOf(ThumbController::Star2));
    contextMenuAt(scene, centreOf(ThumbController::Star2));
    EXPECT_EQ(view.calls, (QStringList{"feature 5", "menu"}));

    // A thumbnail of the temporary catalog offers the two imports last.
    ThumbItem *cached = makeItem(HID(temporary, 8));
    cached->setPos(300, 0);
    view.calls.clear();
    contextMenuAt(scene, cached->mapToScene(plainImagePoint()));
    EXPECT_EQ(view.calls, (QStringList{"activate 8", "menu"}));
    EXPECT_EQ(view.menuTexts,
              (QStringList{"view entry", "-", "Quick Import of Selected Files", "Import Selected Files..."}));
}

TEST_F(ThumbItemMouse, DragsStartPastTheDragDistance)
{
    giveRedPicture();
    const QPointF start = plainImagePoint();
    const int distance = QApplication::startDragDistance();
    // Short of the distance: no drag, and the release is a click.
    dragFrom(start, start + QPointF(distance - 1, 0));
    EXPECT_EQ(view.calls, QStringList{"activate 5"});
    view.calls.clear();
    // Past it: a drag, whose release selects nothing, so that a dragged selection stays whole.
    dragFrom(start, start + QPointF(distance / 2 + 1, distance - distance / 2));
    EXPECT_EQ(view.calls, (QStringList{"drag"}));
    EXPECT_EQ(view.dragHotSpot, QPoint(-12, -12));
    // A right-button move starts nothing.
    view.calls.clear();
    sendMouse(scene, QEvent::GraphicsSceneMousePress, start, Qt::RightButton, Qt::RightButton);
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, start + QPointF(40, 40), Qt::NoButton, Qt::RightButton);
    EXPECT_FALSE(view.calls.contains("drag"));
}

TEST_F(ThumbItemMouse, WhatADragCarries)
{
    giveRedPicture();
    const DbID version; // the item has no version here
    const QList<SelectionRecord> others = {record(HID(kCatalog, 6), DbID(kCatalog, 16), true),
                                           record(HID(kCatalog, 7), DbID(kCatalog, 17), true)};
    struct Case
    {
        const char *name;
        QList<SelectionRecord> selection;
        QList<HID> dragged;
        bool badge;
    };
    const QList<Case> cases = {
        {"unselected, two others selected", others, {item->hid()}, false},
        {"selected with two others",
         {others[0], record(item->hid(), version, true), others[1]},
         {HID(kCatalog, 6), item->hid(), HID(kCatalog, 7)},
         true},
        {"selected alone", {record(item->hid(), version, true)}, {item->hid()}, false},
        {"selected, nothing shown", {record(item->hid(), version, false)}, {item->hid()}, false},
    };
    const QPointF start = plainImagePoint();
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        view.select({});
        view.select(one.selection);
        dragFrom(start, start + QPointF(30, 30));
        QList<HID> dragged;
        for (const SelectionRecord &carried : view.dragged) {
            dragged << carried.hid();
            EXPECT_TRUE(carried.isVisible());
        }
        EXPECT_EQ(dragged, one.dragged);
        // The picture lets the view through at alpha 192; only a badge brings other colours.
        const QImage picture = view.dragPixmap.toImage();
        ASSERT_FALSE(picture.isNull());
        bool otherColour = false;
        for (int y = 0; y < picture.height(); y += 3) {
            for (int x = 0; x < picture.width(); x += 3) {
                const QColor colour = picture.pixelColor(x, y);
                EXPECT_EQ(colour.alpha(), 192) << x << "," << y;
                otherColour = otherColour || colour.rgb() != qRgb(255, 0, 0);
                if (HasFailure())
                    return;
            }
        }
        EXPECT_EQ(otherColour, one.badge);
        // The picture with its count, kept to look at.
        if (one.badge) {
            EXPECT_TRUE(view.dragPixmap.save(lumoratest::screenshotFolder() + QStringLiteral("/thumbnail_drag_count.png")));
        }
    }
}

namespace {

// The pixel under the pointer over a real version: the camera file's full size, orientations.
class ThumbItemHover : public thumbtest::ThumbTest
{
protected:
    void SetUp() override
    {
        ThumbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "python3 is not installed";
        controller.setSize(QSize(200, 1));
        item = new ThumbItem(&controller, HID(1, 5));
        scene.addItem(item);
    }
    void TearDown() override
    {
        delete item;
        ThumbTest::TearDown();
    }

    RecordingView view;
    ThumbController controller{&view};
    QGraphicsScene scene;
    ThumbItem *item = nullptr;
};

} // namespace

TEST_F(ThumbItemHover, PixelsUnderThePointer)
{
    const AssetPtr<VersionAsset> version = nikon(QStringLiteral("hover.thjpg"));
    ASSERT_FALSE(version.isNull());
    item->setVersion(version);
    QSize full;
    {
        AutoUser user;
        ASSERT_EQ(version->waitBlock(user), 0);
        full = version->tileStack(0)->size();
    }
    const QRectF area = controller.getRect(ThumbController::Image);
    const QList<QPointF> points = {area.center(), area.topLeft() + QPointF(3, 5), area.bottomRight() - QPointF(7, 2),
                                   QPointF(area.left() + area.width() / 3, area.bottom() - 20),
                                   area.bottomRight() + QPointF(1, 1)};
    const QList<QSize> images = {QSize(300, 200), QSize(120, 160)};
    QSignalSpy hovers(Commander::the(), &Commander::versionHover);
    QJsonArray input;
    QList<QList<QPoint>> sent;
    for (const QSize &image : images) {
        for (int orientation = 0; orientation < 4; ++orientation) {
            item->setSettings(QStringLiteral("autorotate"), orientation);
            item->setImage(QImage(image, QImage::Format_RGB32));
            QJsonArray at;
            QList<QPoint> announced;
            for (const QPointF &point : points) {
                hovers.clear();
                sendMouse(scene, QEvent::GraphicsSceneMouseMove, point, Qt::NoButton, Qt::NoButton);
                EXPECT_LE(hovers.size(), 1);
                announced << (hovers.isEmpty() ? QPoint(-1, -1) : hovers.first().at(1).toPointF().toPoint());
                if (!hovers.isEmpty()) {
                    EXPECT_EQ(hovers.first().at(0).value<DbID>(), version->getID());
                }
                at.append(QJsonArray{point.x(), point.y()});
            }
            sent << announced;
            input.append(QJsonObject{{"area", QJsonArray{area.x(), area.y(), area.width(), area.height()}},
                                     {"image", QJsonArray{image.width(), image.height()}},
                                     {"orientation", orientation},
                                     {"size", QJsonArray{full.width(), full.height()}},
                                     {"points", at}});
        }
    }
    const QJsonArray expected = runModel("thumb_hover_model.py", input);
    ASSERT_EQ(expected.size(), sent.size());
    for (int c = 0; c < sent.size(); ++c) {
        SCOPED_TRACE(c);
        for (int p = 0; p < points.size(); ++p) {
            const QJsonValue model = expected[c].toArray()[p];
            const QPoint wanted = model.isNull() ? QPoint(-1, -1) : QPoint(model[0].toInt(), model[1].toInt());
            EXPECT_EQ(sent[c][p], wanted) << "point " << p;
        }
    }

    // No picture: nothing is announced over the image area.
    item->setImage(QImage());
    hovers.clear();
    sendMouse(scene, QEvent::GraphicsSceneMouseMove, area.center() + QPointF(1, 1), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(hovers.isEmpty());
    item->setVersion(AssetPtr<VersionAsset>());
}
