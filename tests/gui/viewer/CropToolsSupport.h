#pragma once

// Helpers of the crop overlay and straighten tool tests: a version of a plain JPEG shown by an
// image item in a scene in the tool's cursor mode, with the program's overlays, the version hot,
// and the mouse driven through the scene as a viewport hands it on.

#include "ShownVersionSupport.h"

#include "Commander.h"
#include "CroppingItem.h"
#include "OptionList.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "StraightenTool.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <functional>
#include <memory>

namespace croptest {

class CropToolsTest : public viewertest::ShownVersionTest
{
protected:
    void SetUp() override
    {
        ShownVersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Commander::the()->clear();
        ImageItem::setToolItemMakers({[](ImageItem &item) -> QGraphicsItem * { return new CroppingItem(&item); },
                                      [](ImageItem &item) -> QGraphicsItem * { return new StraightenTool(&item); }});
    }
    void TearDown() override
    {
        if (item)
            viewertest::deleteItem(item);
        item = nullptr;
        scene.reset();
        Commander::the()->clear();
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        ShownVersionTest::TearDown();
    }

public:
    // A grey JPEG of the size whose main layer first gets the options; shown in the mode by a
    // new item in a scene, its version hot.
    void show(QSize size, const std::function<void(OptionList &)> &options = {}, int mode = CursorMode::eCrop,
              QColor colour = QColor(200, 200, 200))
    {
        version = madeVersion(QStringLiteral("tool%1.jpg").arg(++m_copies), size, colour);
        ASSERT_FALSE(version.isNull());
        settings = version->settingsAsset();
        if (options)
            librarytest::changeMainOptions(version, options);
        settle();
        cursorMode = mode;
        scene = std::make_unique<QGraphicsScene>(QRectF(-1000, -1000, size.width() + 2000, size.height() + 2000));
        item = new ImageItem;
        scene->addItem(item);
        viewertest::showVersion(*item, version);
        Commander::the()->setHotness(version);
        crop = dynamic_cast<CroppingItem *>(item->cropItem());
        straighten = dynamic_cast<StraightenTool *>(item->straightenItem());
        settle();
    }

    // A version of the picture, written as a JPEG into the folder.
    AssetPtr<VersionAsset> versionOfPicture(const QImage &picture)
    {
        const QString name = QStringLiteral("picture%1.jpg").arg(++m_copies);
        EXPECT_TRUE(picture.save(pathOf(name), "JPG", 95));
        return versionOf(name);
    }

    // Lets the notices of a posted change run, with the item painted small, as a view paints it,
    // so that the version takes the next change up at once (the mouse helpers do not settle: a
    // test sees the crop the gesture drew until then).
    void settle()
    {
        QTest::qWait(20);
        if (item && item->isSetUp()) {
            const QSizeF size = item->boundingRect().size() * kSettleZoom;
            viewertest::paintItem(*item, QTransform::fromScale(kSettleZoom, kSettleZoom), item->boundingRect(),
                                  size.toSize().expandedTo(QSize(1, 1)));
        }
        QTest::qWait(20);
    }
    static constexpr double kSettleZoom = 1.0 / 32;

    // The mouse as a viewport hands it to its scene: positions in scene (image) pixels.
    void press(QPointF at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMousePress);
        event.setScenePos(at);
        event.setLastScenePos(at);
        event.setButtonDownScenePos(button, at);
        event.setButton(button);
        event.setButtons(button);
        event.setModifiers(modifiers);
        QCoreApplication::sendEvent(scene.get(), &event);
        m_last = at;
    }
    void move(QPointF to, Qt::KeyboardModifiers modifiers = {}) { sendMove(to, Qt::LeftButton, modifiers); }
    // A move without a button: a hover.
    void hover(QPointF at) { sendMove(at, Qt::NoButton, {}); }
    void sendMove(QPointF to, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseMove);
        event.setScenePos(to);
        event.setLastScenePos(m_last);
        event.setButtons(buttons);
        event.setModifiers(modifiers);
        QCoreApplication::sendEvent(scene.get(), &event);
        m_last = to;
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseRelease);
        event.setScenePos(at);
        event.setLastScenePos(m_last);
        event.setButton(button);
        QCoreApplication::sendEvent(scene.get(), &event);
        m_last = at;
    }
    // Moves in steps of at most 8 pixels from the last point, as a hand does.
    void dragTo(QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        const QPointF from = m_last;
        const int steps = std::max(1, int(std::ceil(QLineF(from, to).length() / 8)));
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * (double(i) / steps), modifiers);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {})
    {
        press(from, modifiers);
        dragTo(to, modifiers);
        release(to);
    }
    void wheel(QPointF at, int delta)
    {
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        event.setScenePos(at);
        event.setDelta(delta);
        event.setOrientation(Qt::Vertical);
        QCoreApplication::sendEvent(scene.get(), &event);
    }

    QStringList undoTexts() const
    {
        QStringList texts;
        for (int i = 0; i < Commander::the()->count(); ++i)
            texts << Commander::the()->text(i);
        return texts;
    }

    // The main layer's options as the version holds them now.
    const OptionList &mainOptions() const { return *settings->settings()->layerByID(0)->options(); }
    double option(const char *name) const
    {
        bool found = false;
        return mainOptions().getDouble(QLatin1String(name), 0, found);
    }

    // Paints the overlay alone onto a transparent image of the logical size at the device pixel
    // ratio, through the world transform.
    static QImage paintOverlay(QGraphicsItem &overlay, const QTransform &world, QSize size, qreal ratio = 1.0)
    {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setWorldTransform(world);
        QStyleOptionGraphicsItem option;
        option.exposedRect = overlay.boundingRect();
        overlay.paint(&painter, &option, nullptr);
        return image;
    }

    AssetPtr<VersionAsset> version;
    AssetPtr<SettingsAsset> settings;
    ImageItem *item = nullptr;
    CroppingItem *crop = nullptr;
    StraightenTool *straighten = nullptr;
    std::unique_ptr<QGraphicsScene> scene;

private:
    QPointF m_last;
    int m_copies = 0;
};

// The main options of a crop in pixel mode, its rectangle in pixels of an image of the size.
inline std::function<void(OptionList &)> pixelCrop(QRectF rect, QSize image, bool locked = false)
{
    return [rect, image, locked](OptionList &o) {
        o.setBool(QStringLiteral("cropon"), 0, true);
        o.setInt(QStringLiteral("cropstyle"), 0, 1);
        o.setBool(QStringLiteral("croplocked"), 0, locked);
        o.setDouble(QStringLiteral("cropwidth"), 0, rect.width());
        o.setDouble(QStringLiteral("cropheight"), 0, rect.height());
        o.setDouble(QStringLiteral("cropdpi"), 0, 1);
        o.setDouble(QStringLiteral("cropleft"), 0, rect.left() / image.width());
        o.setDouble(QStringLiteral("croptop"), 0, rect.top() / image.height());
    };
}

// The main options of a crop in aspect mode: the aspect terms and pixels per unit, the crop's
// top-left corner in pixels of an image of the size.
inline std::function<void(OptionList &)> aspectCrop(QSizeF aspect, double dpi, QPointF at, QSize image, bool locked = true)
{
    return [=](OptionList &o) {
        o.setBool(QStringLiteral("cropon"), 0, true);
        o.setInt(QStringLiteral("cropstyle"), 0, 0);
        o.setBool(QStringLiteral("croplocked"), 0, locked);
        o.setDouble(QStringLiteral("cropwidth"), 0, aspect.width());
        o.setDouble(QStringLiteral("cropheight"), 0, aspect.height());
        o.setDouble(QStringLiteral("cropdpi"), 0, dpi);
        o.setDouble(QStringLiteral("cropleft"), 0, at.x() / image.width());
        o.setDouble(QStringLiteral("croptop"), 0, at.y() / image.height());
    };
}

// The main options of no crop, with the style, lock and aspect terms given.
inline std::function<void(OptionList &)> noCrop(int style, bool locked, QSizeF aspect, double dpi = -1)
{
    return [=](OptionList &o) {
        o.setBool(QStringLiteral("cropon"), 0, false);
        o.setInt(QStringLiteral("cropstyle"), 0, style);
        o.setBool(QStringLiteral("croplocked"), 0, locked);
        o.setDouble(QStringLiteral("cropwidth"), 0, aspect.width());
        o.setDouble(QStringLiteral("cropheight"), 0, aspect.height());
        o.setDouble(QStringLiteral("cropdpi"), 0, dpi);
    };
}

} // namespace croptest
