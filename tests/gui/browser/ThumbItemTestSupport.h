#pragma once

// Helpers of the thumbnail item's tests: a view double that records what items ask of it, a
// folder of mark images that are each one flat colour (so that a sampled pixel names the image
// drawn), a repaint counter on the scene, and painting an item into an image.

#include "SvgRenderCache.h"
#include "ThumbController.h"
#include "ThumbItem.h"
#include "ThumbViewHost.h"

#include "SelectionList.h"
#include "SelectionMime.h"
#include "SpawnedTool.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QDrag>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QMutex>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace thumbitemtest {

// The view as the items, the outlines and the layout see it: the background loader's lock and
// list, thumbnail rectangles of the test's choice, and a record of every call, one line each
// ("feature 5", "activate 2", "toggle 7", "image only", "target 1:5 v 1:9", "menu", "drag").
class RecordingView : public ThumbViewHost
{
public:
    QMutex &loaderLock() override { return lock; }
    QRectF rectOf(const HID &hid) const override { return rects.value(hid); }
    void toggleStack(const DbID &stack) override { calls << QStringLiteral("toggle %1").arg(stack.id()); }
    bool thumbFeatureSelected(const HID &, int feature, QGraphicsSceneMouseEvent *) override
    {
        calls << QStringLiteral("feature %1").arg(feature);
        return handledFeatures.contains(feature);
    }
    void activateThumb(const HID &hid, Qt::KeyboardModifiers modifiers) override
    {
        calls << QStringLiteral("activate %1").arg(hid.id()) + (modifiers ? QStringLiteral(" +mods") : QString());
    }
    const SelectionList *selected() const override { return &selection; }
    void setMenuTarget(const HID &hid, const DbID &version) override
    {
        calls << QStringLiteral("target %1:%2 v %3:%4").arg(hid.database()).arg(hid.id()).arg(version.database()).arg(version.id());
    }
    void setupVItemMenu(QMenu &menu) override { menu.addAction(QStringLiteral("view entry")); }
    void setImageOnlyMode() override { calls << QStringLiteral("image only"); }
    QAction *action(int number) const override { return actions.value(number).get(); }
    QObject *dragSource() override { return &source; }
    QAction *runMenu(QMenu &menu, const QPoint &) override
    {
        calls << QStringLiteral("menu");
        menuTexts.clear();
        for (QAction *entry : menu.actions())
            menuTexts << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        for (QAction *entry : menu.actions()) {
            if (!choose.isEmpty() && entry->text() == choose)
                return entry;
        }
        return nullptr;
    }
    void runDrag(QDrag &drag) override
    {
        calls << QStringLiteral("drag");
        dragPixmap = drag.pixmap();
        dragHotSpot = drag.hotSpot();
        dragged.clear();
        if (const auto *mime = qobject_cast<SelectionMime *>(drag.mimeData())) {
            for (const SelectionRecord &record : mime->selectionList().selected())
                dragged << record;
        }
    }

    // Selects the records (visible as asked) in the view's selection.
    void select(const QList<SelectionRecord> &records)
    {
        selection.beginChange();
        selection.setList(records);
        selection.endChange();
    }

    QMutex lock;
    QList<ThumbItem *> loaderItems; // under lock
    QMap<HID, QRectF> rects;
    QList<int> handledFeatures;
    QStringList calls;
    SelectionList selection;
    QMap<int, std::shared_ptr<QAction>> actions;
    QString choose;
    QStringList menuTexts;
    QObject source;
    QPixmap dragPixmap;
    QPoint dragHotSpot;
    QList<SelectionRecord> dragged;
};

// A selection record of the view, shown or not.
inline SelectionRecord record(const HID &hid, const DbID &version, bool visible)
{
    SelectionRecord made(hid, DbID(), version);
    made.setFlag(SelectionRecord::Visible, visible);
    return made;
}

// The flat colour of each mark image; the filled star keeps the layout tests' green.
inline const QHash<QString, QColor> &markColours()
{
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("star_on.svg"), QColor(0, 255, 0)},
        {QStringLiteral("star_off.svg"), QColor(0, 0, 255)},
        {QStringLiteral("pick-on.svg"), QColor(255, 0, 255)},
        {QStringLiteral("pick-reject.svg"), QColor(128, 0, 0)},
        {QStringLiteral("pick.svg"), QColor(0, 128, 128)},
        {QStringLiteral("setting-p.svg"), QColor(200, 100, 0)},
        {QStringLiteral("setting-c.svg"), QColor(100, 200, 0)},
        {QStringLiteral("setting-cp.svg"), QColor(0, 100, 200)},
        {QStringLiteral("stack-show.svg"), QColor(10, 20, 30)},
        {QStringLiteral("master.svg"), QColor(250, 250, 0)},
        {QStringLiteral("master-ref.svg"), QColor(0, 250, 250)},
        {QStringLiteral("missing.svg"), QColor(255, 0, 0)},
        {QStringLiteral("action-nolabel.svg"), QColor(90, 90, 0)},
        {QStringLiteral("action-red.svg"), QColor(201, 1, 1)},
        {QStringLiteral("action-yellow.svg"), QColor(202, 202, 2)},
        {QStringLiteral("action-green.svg"), QColor(3, 203, 3)},
        {QStringLiteral("action-blue.svg"), QColor(4, 4, 204)},
        {QStringLiteral("action-purple.svg"), QColor(205, 5, 205)},
    };
    return colours;
}

// Points the renderer cache at a folder of flat-coloured mark images for the test's lifetime.
class FlatMarks
{
public:
    FlatMarks()
    {
        for (auto it = markColours().begin(); it != markColours().end(); ++it) {
            QFile file(m_folder.filePath(it.key()));
            const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' "
                                   "height='10' fill='" +
                                   it.value().name().toLatin1() + "'/></svg>";
            if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size() || !file.flush())
                ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
        }
        SvgRenderCache::forgetFiles();
        SvgRenderCache::setImagesFolder(m_folder.path());
    }
    ~FlatMarks() { SvgRenderCache::forgetFiles(); }

private:
    QTemporaryDir m_folder;
};

// Counts the scene's change notices, one per event-loop pass that had repaints.
class RepaintCounter
{
public:
    explicit RepaintCounter(QGraphicsScene &scene)
    {
        QObject::connect(&scene, &QGraphicsScene::changed, [this](const QList<QRectF> &) { ++m_count; });
    }
    // The repaints the step asked for, 0 or 1.
    template<class Step>
    int after(Step step)
    {
        QCoreApplication::processEvents();
        m_count = 0;
        step();
        QCoreApplication::processEvents();
        return m_count;
    }

private:
    int m_count = 0;
};

// The item painted on black at a world scale, on an image of a device pixel ratio.
inline QImage paintItem(ThumbItem &item, qreal scale, qreal ratio = 1.0)
{
    const QSizeF size = item.boundingRect().size() * scale * ratio;
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.scale(scale, scale);
    item.paint(&painter, nullptr, nullptr);
    painter.end();
    image.setDevicePixelRatio(1.0);
    return image;
}

// A mouse event at the scene position, delivered by the scene as a view would deliver it.
inline void sendMouse(QGraphicsScene &scene, QEvent::Type type, const QPointF &scenePos,
                      Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons buttons = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(scenePos);
    event.setScreenPos(scenePos.toPoint());
    event.setButton(button);
    event.setButtons(buttons);
    event.setModifiers(modifiers);
    for (Qt::MouseButton down : {Qt::LeftButton, Qt::RightButton}) {
        event.setButtonDownScenePos(down, scenePos);
        event.setButtonDownScreenPos(down, scenePos.toPoint());
    }
    event.setLastScenePos(scenePos);
    QCoreApplication::sendEvent(&scene, &event);
}

// A press and a release of the button at the scene position.
inline void click(QGraphicsScene &scene, const QPointF &scenePos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(scene, QEvent::GraphicsSceneMousePress, scenePos, button, button, modifiers);
    sendMouse(scene, QEvent::GraphicsSceneMouseRelease, scenePos, button, Qt::NoButton, modifiers);
}

inline void contextMenuAt(QGraphicsScene &scene, const QPointF &scenePos)
{
    QGraphicsSceneContextMenuEvent event(QEvent::GraphicsSceneContextMenu);
    event.setScenePos(scenePos);
    event.setScreenPos(scenePos.toPoint());
    event.setReason(QGraphicsSceneContextMenuEvent::Mouse);
    QCoreApplication::sendEvent(&scene, &event);
}

// The answer of a Python model beside the tests, which reads the JSON cases on its standard
// input; an empty list (and a failed test) when it does not run.
inline QJsonArray runModel(const char *script, const QJsonArray &input)
{
    const lumoratest::ToolResult python =
        lumoratest::spawnTool(QStringLiteral("python3"), {QStringLiteral(LUMORA_BROWSER_TEST_DIR "/") + QLatin1String(script)},
                              QJsonDocument(input).toJson(), 60000);
    EXPECT_TRUE(python.finished);
    EXPECT_EQ(python.exitCode, 0) << python.err.toStdString();
    return QJsonDocument::fromJson(python.out).array();
}

inline QColor pixelAt(const QImage &image, const QPointF &point)
{
    return QColor::fromRgb(image.pixel(int(point.x()), int(point.y())));
}

} // namespace thumbitemtest
