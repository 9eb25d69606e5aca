#pragma once

// Helpers of the thumbnail item's tests: a view double with the loader's lock and item list, a
// folder of mark images that are each one flat colour (so that a sampled pixel names the image
// drawn), a repaint counter on the scene, and painting an item into an image.

#include "SvgRenderCache.h"
#include "ThumbController.h"
#include "ThumbItem.h"
#include "ThumbViewHost.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace thumbitemtest {

// The view as the item and its layout see it: the background loader's lock and list.
class RecordingView : public ThumbViewHost
{
public:
    QMutex &loaderLock() override { return lock; }
    QMutex lock;
    QList<ThumbItem *> loaderItems; // under lock
};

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

inline QColor pixelAt(const QImage &image, const QPointF &point)
{
    return QColor::fromRgb(image.pixel(int(point.x()), int(point.y())));
}

} // namespace thumbitemtest
