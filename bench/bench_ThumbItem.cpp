// Repainting a 1920 x 1080 screen of thumbnails at 160 and 500 pixels: the browser's thumbnail
// items (background, image with its frame, stars, label, flag, marks, name and count) beside a
// grid of plain QGraphicsPixmapItems showing the same pictures at the same size, each frame
// rendered through the scene into a screen-sized image as the raster paint engine draws a view.
// The figure is frames per second ("fps"); a 60 Hz display wants 60 or more. Run it on its own
// (--benchmark_filter=ThumbGrid): painting needs a GUI application, which a benchmark run before
// it may have made impossible.

#include "BenchApplication.h"
#include "BenchSupport.h"

#include "SvgRenderCache.h"
#include "ThumbController.h"
#include "ThumbItem.h"
#include "ThumbViewHost.h"

#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QMutex>
#include <QPainter>

#include <mutex>

#include <benchmark/benchmark.h>

namespace {

const QSize kScreen(1920, 1080);

class BenchView : public ThumbViewHost
{
public:
    std::mutex &loaderLock() override { return m_lock; }

private:
    std::mutex m_lock;
};

// The corpus camera JPEGs at the browser's thumbnail image size (the longer side 512), or
// gradients when the shared images are missing.
const QList<QImage> &pictures()
{
    static const QList<QImage> s_pictures = [] {
        QList<QImage> list;
        const std::string folder = lumorabench::testImage("jpeg/camera");
        if (!folder.empty()) {
            const QDir dir(QString::fromStdString(folder));
            for (const QString &file : dir.entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name)) {
                QImageReader reader(dir.filePath(file));
                reader.setAutoTransform(true);
                if (reader.size().isValid())
                    reader.setScaledSize(reader.size().scaled(512, 512, Qt::KeepAspectRatio));
                const QImage image = reader.read();
                if (!image.isNull())
                    list.append(image.convertToFormat(QImage::Format_RGB32));
            }
        }
        for (int i = list.size(); i < 8; ++i) {
            QImage image(i % 2 ? QSize(512, 341) : QSize(341, 512), QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb(x / 2, y / 2, (x + y + 40 * i) % 256));
            list.append(image);
        }
        return list;
    }();
    return s_pictures;
}

void useProgramMarks()
{
    static const bool s_done = [] {
        SvgRenderCache::setImagesFolder(QStringLiteral(LUMORA_BENCH_SUPPORT_IMAGES));
        return true;
    }();
    Q_UNUSED(s_done);
}

// The grid positions of a screen of thumbnails of the frame size, 8 pixels apart.
QList<QPointF> gridOf(const QSizeF &frame)
{
    QList<QPointF> places;
    const qreal gap = 8;
    for (qreal y = gap; y < kScreen.height(); y += frame.height() + gap)
        for (qreal x = gap; x < kScreen.width(); x += frame.width() + gap)
            places.append(QPointF(x, y));
    return places;
}

void renderFrames(benchmark::State &state, QGraphicsScene &scene, int items)
{
    QImage screen(kScreen, QImage::Format_ARGB32_Premultiplied);
    const QRectF whole(QPointF(0, 0), kScreen);
    const auto frame = [&] {
        screen.fill(QColor(0x26, 0x26, 0x26));
        QPainter painter(&screen);
        scene.render(&painter, whole, whole);
    };
    frame(); // the scaled pictures and the shared pixmaps are made once, before the timing
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["thumbnails"] = items;
}

void BM_ThumbGridRepaint(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "ThumbGrid"))
        return;
    useProgramMarks();
    BenchView view;
    ThumbController controller(&view);
    controller.setSize(QSize(int(state.range(0)), 1));
    QGraphicsScene scene(QRectF(QPointF(0, 0), kScreen));
    const QList<QPointF> places = gridOf(controller.getRect(ThumbController::Frame).size());
    int index = 0;
    for (const QPointF &place : places) {
        auto *item = new ThumbItem(&controller, HID(1, quint64(index + 1)));
        item->setPos(place);
        item->setImage(pictures()[index % pictures().size()]);
        item->setFilename(QStringLiteral("IMG_%1.CR3").arg(4000 + index));
        item->setSettings(QStringLiteral("autorotate"), 0);
        item->setSettings(QStringLiteral("rating"), index % 6);
        item->setSettings(QStringLiteral("label"), index % 6);
        item->setSettings(QStringLiteral("tag"), index % 3);
        item->setSettings(QStringLiteral("hasSettings"), index % 2);
        item->setStackCount(index % 7 == 0 ? 3 : 0);
        item->setMasterVersionHid(item->hid(), index % 4 != 0);
        item->setSelected(index % 5 == 0);
        scene.addItem(item);
        ++index;
    }
    renderFrames(state, scene, index);
    for (QGraphicsItem *item : scene.items())
        delete item;
}

void BM_ThumbGridPixmapItemPeer(benchmark::State &state)
{
    if (!lumorabench::makeWidgetApplication(state, "ThumbGrid"))
        return;
    // The same pictures at the size of the thumbnails' image area, placed as the thumbnails are.
    BenchView view;
    ThumbController controller(&view);
    controller.setSize(QSize(int(state.range(0)), 1));
    const QSize area = controller.getRect(ThumbController::Image).size().toSize();
    QGraphicsScene scene(QRectF(QPointF(0, 0), kScreen));
    int index = 0;
    for (const QPointF &place : gridOf(controller.getRect(ThumbController::Frame).size())) {
        const QImage &picture = pictures()[index % pictures().size()];
        auto *item = new QGraphicsPixmapItem(
            QPixmap::fromImage(picture.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        item->setPos(place);
        scene.addItem(item);
        ++index;
    }
    renderFrames(state, scene, index);
}

} // namespace

BENCHMARK(BM_ThumbGridRepaint)->Arg(160)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbGridPixmapItemPeer)->Arg(160)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
