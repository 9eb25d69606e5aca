#pragma once

// Helpers of the viewer tests: an image item of known bounds, an item that records the events
// reaching a private scene, a view that records what its viewports hand it, and globals with the
// cursor mode a test picks.

#include "CursorMode.h"
#include "ImageViewportItem.h"
#include "MainWindowFixture.h"
#include "ViewportGroup.h"
#include "ViewportImage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGraphicsSceneEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QSize>
#include <QStringList>
#include <QTimeLine>
#include <QTransform>


namespace viewertest {

inline QString point(const QPointF &p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

// An image of the given bounds, painted in one colour, that records what its viewport tells it.
class PlainImage : public ViewportImage
{
public:
    explicit PlainImage(const QRectF &bounds, AssetPtr<VersionAsset> version = {})
        : m_bounds(bounds), m_version(std::move(version))
    {
    }

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->fillRect(m_bounds, QColor(230, 140, 30));
    }
    void setImageViewportItem(ImageViewportItem *viewport) override { this->viewport = viewport; }
    void viewportChanged(const QSize &size, const QTransform &transform) override
    {
        told << QStringLiteral("%1x%2 zoom %3").arg(size.width()).arg(size.height()).arg(ViewportItem::zoomOf(transform), 0, 'g', 6);
    }
    void setAnimationMode(bool on) override { animationModes << on; }
    AssetPtr<VersionAsset> version() const override { return m_version; }

    ImageViewportItem *viewport = nullptr;
    QStringList told;
    QList<bool> animationModes;

private:
    QRectF m_bounds;
    AssetPtr<VersionAsset> m_version;
};

// An item of the private scene that records each event it is given as "<kind> pos x,y scene x,y".
class RecordingItem : public QGraphicsRectItem
{
public:
    explicit RecordingItem(const QRectF &rect) : QGraphicsRectItem(rect) { setAcceptHoverEvents(true); }

    QStringList events;

protected:
    bool sceneEvent(QEvent *event) override
    {
        QString kind;
        QPointF pos, scenePos;
        switch (event->type()) {
        case QEvent::GraphicsSceneMousePress:
        case QEvent::GraphicsSceneMouseMove:
        case QEvent::GraphicsSceneMouseRelease:
        case QEvent::GraphicsSceneMouseDoubleClick: {
            auto *mouse = static_cast<QGraphicsSceneMouseEvent *>(event);
            kind = event->type() == QEvent::GraphicsSceneMousePress  ? "press"
                   : event->type() == QEvent::GraphicsSceneMouseMove ? "move"
                   : event->type() == QEvent::GraphicsSceneMouseRelease ? "release"
                                                                        : "double";
            pos = mouse->pos();
            scenePos = mouse->scenePos();
            break;
        }
        case QEvent::GraphicsSceneHoverEnter:
        case QEvent::GraphicsSceneHoverMove:
            kind = event->type() == QEvent::GraphicsSceneHoverEnter ? "enter" : "hover";
            pos = static_cast<QGraphicsSceneHoverEvent *>(event)->pos();
            scenePos = static_cast<QGraphicsSceneHoverEvent *>(event)->scenePos();
            break;
        case QEvent::GraphicsSceneWheel:
            kind = "wheel";
            pos = static_cast<QGraphicsSceneWheelEvent *>(event)->pos();
            scenePos = static_cast<QGraphicsSceneWheelEvent *>(event)->scenePos();
            break;
        case QEvent::GraphicsSceneContextMenu:
            kind = "menu";
            pos = static_cast<QGraphicsSceneContextMenuEvent *>(event)->pos();
            scenePos = static_cast<QGraphicsSceneContextMenuEvent *>(event)->scenePos();
            break;
        default:
            return QGraphicsRectItem::sceneEvent(event);
        }
        events << QStringLiteral("%1 pos %2 scene %3").arg(kind, point(pos), point(scenePos));
        return QGraphicsRectItem::sceneEvent(event);
    }
    // Taken, so that the private scene sends it the moves of a drag.
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override { event->accept(); }
};

// A multi-image view that records what its viewports hand it and, like the view, passes its
// broadcasts on to every image viewport it holds.
class GroupDouble : public ViewportGroup
{
public:
    void broadcastViewportPos(float dx, float dy) override
    {
        calls << QStringLiteral("pos %1,%2").arg(dx).arg(dy);
        for (ImageViewportItem *viewport : viewports)
            viewport->doViewportPosChanged(dx, dy);
    }
    void broadcastViewportZoom(int zoomLevel) override
    {
        calls << QStringLiteral("zoom %1").arg(zoomLevel);
        for (ImageViewportItem *viewport : viewports)
            viewport->doViewportZoomChanged(zoomLevel);
    }
    void broadcastViewportCenter(const QPointF &pos, int zoomLevel) override
    {
        calls << QStringLiteral("center %1 %2").arg(point(pos)).arg(zoomLevel);
        for (ImageViewportItem *viewport : viewports)
            viewport->doViewportCenterChanged(pos, zoomLevel);
    }
    void viewportMoved(ViewportItem *) override { calls << QStringLiteral("moved"); }
    void positionItems() override { calls << QStringLiteral("position"); }

    QList<ImageViewportItem *> viewports;
    QStringList calls;
};

// A viewport whose protected parts a test drives.
class OpenViewport : public ViewportItem
{
public:
    using ViewportItem::animationDone;
    using ViewportItem::sceneEvent;
    using ViewportItem::timeLine;
    using ViewportItem::updateTransform;
};

class OpenImageViewport : public ImageViewportItem
{
public:
    using ImageViewportItem::animationDone;
    using ImageViewportItem::sceneEvent;
    using ImageViewportItem::sliderMoved;
    using ImageViewportItem::timeLine;
    using ImageViewportItem::updateTransform;

    // Runs a started zoom animation to its end by steps, as the time line would, calling the
    // check after each.
    template <typename Check>
    void runAnimation(Check check, int steps = 10)
    {
        timeLine()->stop();
        for (int i = 1; i <= steps; ++i) {
            updateTransform(timeLine()->easingCurve().valueForProgress(double(i) / steps));
            check();
        }
        animationDone();
    }
    void runAnimation()
    {
        runAnimation([] {});
    }
};

// Globals on a temporary settings file with lock zoom off and the cursor mode the test sets.
class ViewerTest : public mainwindowtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        globals->preferences().lockZoom = false;
        CursorMode::setSource([this] { return cursorMode; });
    }
    void TearDown() override
    {
        CursorMode::setSource({});
        WindowTest::TearDown();
    }

    int cursorMode = CursorMode::ePan;
};

inline void sendMouse(QGraphicsScene &scene, QEvent::Type type, const QPointF &at, const QPointF &last,
                      Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setLastScenePos(last);
    event.setButtonDownScenePos(button, last);
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    event.setModifiers(modifiers);
    QCoreApplication::sendEvent(&scene, &event);
}

inline void sendWheel(QGraphicsScene &scene, const QPointF &at, int delta, Qt::KeyboardModifiers modifiers = {})
{
    QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
    event.setScenePos(at);
    event.setDelta(delta);
    event.setOrientation(Qt::Vertical);
    event.setModifiers(modifiers);
    QCoreApplication::sendEvent(&scene, &event);
}

// Where the transform shows the point, as text rounded to 1e-9.
inline QString shown(const QTransform &transform, const QPointF &p)
{
    const QPointF at = transform.map(p);
    return point(QPointF(std::round(at.x() * 1e9) / 1e9, std::round(at.y() * 1e9) / 1e9));
}

} // namespace viewertest
