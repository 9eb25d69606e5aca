// Pointwise C routines developed to what the user sees and keeps: the viewer's picture, a file
// of the "Save As" queue (the shipped "SaveAs.batch") and a file of a batch queue, each run as
// the batch controller runs an item, with NumPy reading the files.

#include "RoutineWorld.h"

#include "BatchProcessingSupport.h"
#include "ModelRenderSupport.h"
#include "OptionIds.h"
#include "PluginVersionTestBase.h"
#include "RendererTestSupport.h"
#include "TileRunTestSupport.h"
#include "VersionTestSupport.h"
#include "ViewTestSupport.h"

#include "BatchQueueItems.h"
#include "JpegRenderer.h"
#include "OptionList.h"
#include "PluginHubImpl.h"
#include "SpawnedTool.h"
#include "VersionAsset.h"
#include "ViewTileList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using routinetest::world;

constexpr int kOn = 1;

class RoutineOutputTest : public batchtest::BatchRunTest
{
protected:
    void SetUp() override
    {
        world();
        batchtest::BatchRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        pipetest::ensureWorkers();
        PluginHubImpl::installSeams(world().manager);
        ASSERT_TRUE(plugintest::tablesWithPluginOptions());
        VersionChildMakers::installed().jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
            return new JpegRenderer(stack);
        };
        if (!plugintest::haveNumPy())
            GTEST_SKIP() << "python3 with NumPy not installed";
    }

    // A version of a 16-bit TIFF written into the folder, with the options set on its main
    // layer as the user's edit sets them and written to the catalog, as queueing does.
    AssetPtr<VersionAsset> version(const QString &name, const rendertest::RgbImage &image,
                                   const std::function<void(OptionList &)> &options)
    {
        EXPECT_TRUE(rendertest::writeTiff(pathOf(name), image));
        const AssetPtr<VersionAsset> made = versionOf(name);
        if (made.isNull())
            return made;
        librarytest::changeMainOptions(made, options);
        BatchQueueItems::writePendingSettings({{HID(), made->getID()}});
        return made;
    }

    // The version through the queue read from the file, into the folder, as the controller runs
    // one queued item; the file it wrote, or empty (with a failure).
    QString output(const AssetPtr<VersionAsset> &version, const QString &queueFile, const QString &folder)
    {
        std::unique_ptr<BatchQueue> queue(new BatchQueue(MString(QStringLiteral("Routine outputs"))));
        QString error;
        EXPECT_TRUE(BatchQueue::loadQueue(queueFile, queue.get(), &error)) << error.toStdString();
        EXPECT_TRUE(QDir().mkpath(folder));
        BatchItem *item = BatchQueueItems::makeItem(HID(), version->getID(), *queue, QString(), folder, false);
        queue->queueItem(item);
        if (!queue->makeActiveItem(item)) {
            ADD_FAILURE() << "the queued item did not become active";
            return QString();
        }
        batchtest::ReportRecorder reports;
        AssetPtr<BatchAsset> asset(new BatchAsset(item, BaseAssetPtr()));
        asset->setReports(&reports);
        m_assets << asset;
        EXPECT_EQ(runStaged(asset), 0);
        const QStringList files = filesIn(folder);
        EXPECT_EQ(files.size(), 1) << files.join(u' ').toStdString();
        const QString written = files.isEmpty() ? QString() : folder + u'/' + files.first();
        m_queues.push_back(std::move(queue));
        return written;
    }

    // A user's batch queue: the shipped "Save As" queue with a 16-bit TIFF output instead.
    QString tiffQueueFile()
    {
        QByteArray text = lumoratest::readBytes(saveAsQueueFile());
        text.replace("fileformat=jpeg", "fileformat=tif16");
        const QString file = pathOf(QStringLiteral("Sixteen.batch"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.flush());
        return file;
    }
    static QString saveAsQueueFile() { return lumoratest::defaultSystemHome() + QStringLiteral("/defaults/SaveAs.batch"); }

    // Runs the NumPy script with the arguments; its output, with a failure when it failed.
    static QString python(const QString &script, const QStringList &arguments)
    {
        const lumoratest::ToolResult run =
                lumoratest::spawnTool(plugintest::modelPython(), QStringList{QStringLiteral("-c"), script} + arguments);
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        return QString::fromUtf8(run.out + run.err);
    }

    std::vector<std::unique_ptr<BatchQueue>> m_queues;
};

// A smooth ramp of colours well inside sRGB, 16-bit.
rendertest::RgbImage ramp(int width, int height)
{
    rendertest::RgbImage image{width, height, 2, {}};
    image.samples.resize(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            quint16 *pixel = &image.samples[(std::size_t(y) * width + x) * 3];
            pixel[0] = quint16(8000 + 50000 * x / (width - 1));
            pixel[1] = quint16(8000 + 50000 * y / (height - 1));
            pixel[2] = quint16(30000);
        }
    return image;
}

} // namespace

// A stage-550 and a stage-650 routine (three quarters of each working-space sample, in the
// linear working space) reach the viewer, a "Save As" JPEG and a batch's 16-bit TIFF alike: in
// each, the picture's linear sRGB light is three quarters of the same picture developed without
// the routine (sRGB's own transfer curve, NumPy), within what 8 and 16 bits hold; and the three
// show the same pixels, within what the JPEG encode loses.
TEST_F(RoutineOutputTest, StageFiveFiftyAndSixFiftyRoutinesGiveTheViewerSaveAsAndTheBatchTheSamePixels)
{
    const int mid = world().group("CMidStage");
    const int end = world().group("CEndStage");
    ASSERT_GT(mid, 0);
    ASSERT_GT(end, 0);
    const struct {
        const char *label;
        int group; // the routine's option group, 0 for none
    } kCases[] = {{"plain", 0}, {"stage550", mid}, {"stage650", end}};
    const QString tiffQueue = tiffQueueFile();
    QStringList arguments;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.label);
        const QString name = QString::fromLatin1(c.label);
        const AssetPtr<VersionAsset> made = version(name + QStringLiteral(".tif"), ramp(400, 300), [&](OptionList &options) {
            for (int group : {mid, end})
                options.setBool(kOn, group, group == c.group, false);
        });
        ASSERT_FALSE(made.isNull());
        const QString viewer = pathOf(name + QStringLiteral(".viewer.raw"));
        const std::vector<std::vector<uint16_t>> lines = plugintest::renderTo(made, viewer);
        ASSERT_EQ(lines.size(), 300u);
        ASSERT_EQ(lines.front().size(), 1200u);
        const QString saved = output(made, saveAsQueueFile(), pathOf(QStringLiteral("saveas-") + name));
        const QString batch = output(made, tiffQueue, pathOf(QStringLiteral("batch-") + name));
        ASSERT_TRUE(saved.endsWith(QStringLiteral(".jpg"))) << saved.toStdString();
        ASSERT_TRUE(batch.endsWith(QStringLiteral(".tif"))) << batch.toStdString();
        arguments << viewer << saved << batch;
    }
    const char *const script = R"PY(
import sys
import numpy as np, imageio, tifffile
w, h = 400, 300
def dec(v):  # sRGB's transfer curve, values 0..1
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)
def enc(l):
    return np.where(l <= 0.0031308, l * 12.92, 1.055 * np.power(np.maximum(l, 0), 1 / 2.4) - 0.055)
runs = []
for i in range(3):
    viewer = np.fromfile(sys.argv[1 + 3 * i], dtype='<u2').reshape(h, w, 3) / 65535.0
    jpeg = imageio.imread(sys.argv[2 + 3 * i])[:, :, :3] / 255.0
    tiff = tifffile.imread(sys.argv[3 + 3 * i])
    assert tiff.dtype == np.uint16 and tiff.shape == (h, w, 3), (tiff.dtype, tiff.shape)
    assert jpeg.shape == (h, w, 3), jpeg.shape
    runs.append((viewer, jpeg, tiff / 65535.0))
bad = []
for i, label in enumerate(["plain", "stage550", "stage650"]):
    viewer, jpeg, tiff = runs[i]
    # The viewer and the 16-bit file: one sample (16-bit rounding) apart at most, in 255ths.
    d = np.abs(viewer - tiff).max() * 255
    print(label, "viewer-tiff", d)
    if d > 0.5: bad.append(label + " viewer and batch differ by %.2f/255" % d)
    # The JPEG of a smooth ramp: its quantisation and chroma subsampling.
    dm, dx = np.abs(jpeg - tiff).mean() * 255, np.abs(jpeg - tiff).max() * 255
    print(label, "jpeg-tiff mean", dm, "max", dx)
    if dm > 1.0 or dx > 6: bad.append(label + " Save As and batch differ by %.2f/255 (mean), %.2f/255 (max)" % (dm, dx))
    if i > 0:
        plain = runs[0]
        expected = enc(0.75 * dec(plain[2]))
        for what, got, tol in (("viewer", viewer, 0.5), ("Save As", jpeg, 5), ("batch", tiff, 0.5)):
            e = np.abs(got - expected).max() * 255
            print(label, what, "from three quarters", e)
            if e > tol: bad.append("%s %s is %.2f/255 from three quarters of the light" % (label, what, e))
        changed = np.abs(tiff - plain[2]).mean() * 255
        if changed < 10: bad.append(label + " changed the picture by %.2f/255 only" % changed)
print("\n".join(bad))
sys.exit(1 if bad else 0)
)PY";
    const QString report = python(QString::fromUtf8(script), arguments);
    std::cout << report.toStdString();
}

// A routine before "Sharpen" that sets every sample it reaches to half scale, rows and columns
// of the pads included, leaves a sharpened many-tile picture flat: a pad row or column it could
// not reach would keep the busy picture below, and sharpening would bring it out as lines along
// the tile edges. Without the routine the same picture is anything but flat.
TEST_F(RoutineOutputTest, APointwiseRoutineBeforeSharpeningLeavesNoSeamAlongTheTileEdges)
{
    const int flat = world().group("CFlat");
    ASSERT_GT(flat, 0);
    constexpr int kWidth = 1100, kHeight = 900;
    QStringList arguments;
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "flat" : "plain");
        const QString name = on ? QStringLiteral("flat") : QStringLiteral("busy");
        const AssetPtr<VersionAsset> made =
                version(name + QStringLiteral(".tif"), rendertest::patternImage(kWidth, kHeight, 16), [&](OptionList &options) {
                    options.setBool(kOn, flat, on, false);
                    options.setBool(optionid::sharpenon, 0, true, false);
                    options.setInt(optionid::newsharpen, 0, 300, false);
                });
        ASSERT_FALSE(made.isNull());
        const QString viewer = pathOf(name + QStringLiteral(".raw"));
        ASSERT_EQ(plugintest::renderTo(made, viewer).size(), std::size_t(kHeight));
        const QString batch = output(made, tiffQueueFile(), pathOf(QStringLiteral("batch-") + name));
        ASSERT_FALSE(batch.isEmpty());
        arguments << viewer << batch;
    }
    const char *const script = R"PY(
import sys
import numpy as np, tifffile
w, h = int(sys.argv[5]), int(sys.argv[6])
bad = []
for i, label in enumerate(["plain", "flat"]):
    viewer = np.fromfile(sys.argv[1 + 2 * i], dtype='<u2').reshape(h, w, 3).astype(np.int64)
    batch = tifffile.imread(sys.argv[2 + 2 * i]).astype(np.int64)
    for what, got in (("viewer", viewer), ("batch", batch)):
        spread = got.max(axis=(0, 1)) - got.min(axis=(0, 1))
        rows = np.nonzero(np.abs(got - np.median(got, axis=(0, 1))).max(axis=(1, 2)) > 2)[0]
        cols = np.nonzero(np.abs(got - np.median(got, axis=(0, 1))).max(axis=(0, 2)) > 2)[0]
        print(label, what, "spread", spread, "rows off", rows[:20], "columns off", cols[:20])
        if label == "flat" and spread.max() > 2:
            bad.append("%s: samples spread over %d; rows %s, columns %s stand out" % (what, spread.max(), rows[:20], cols[:20]))
        if label == "plain" and spread.min() < 20000:
            bad.append("%s: the plain picture is flat already" % what)
print("\n".join(bad))
sys.exit(1 if bad else 0)
)PY";
    const QString report = python(QString::fromUtf8(script), arguments << QString::number(kWidth) << QString::number(kHeight));
    std::cout << report.toStdString();
}

// A routine written to the header's account of a tile's image, the left half of rows 0 to
// height - 1 of each tile's image made black and the pads left as they were, at stage 550 and at stage
// 650: the viewer's tiles at 1:1 and at two zooms that minify the full-size picture show what the
// export gives (a batch's 16-bit TIFF, drawn by the view sampler's NumPy model), within one level
// of 8 bits (the monitor conversion rounds apart from the export's). A line of the picture as the
// routine found it along a tile edge, a pad the routine was never given, is far off that.
TEST_F(RoutineOutputTest, AHalfTileRoutineShowsInTheViewerAsTheExportGivesIt)
{
    const int half550 = world().group("CHalf550");
    const int half650 = world().group("CHalf650");
    ASSERT_GT(half550, 0);
    ASSERT_GT(half650, 0);
    // Three tiles across and down at the program's 512-pixel tiles.
    constexpr int kWidth = 1300, kHeight = 1100;
    const double kZooms[] = {1.0, 0.75, 0.6};
    viewtest::ListOwner owner;
    for (const auto &[label, group] : {std::pair{"stage550", half550}, std::pair{"stage650", half650}}) {
        SCOPED_TRACE(label);
        const QString name = QStringLiteral("half-") + QLatin1String(label);
        const AssetPtr<VersionAsset> made = version(name + QStringLiteral(".tif"), ramp(kWidth, kHeight), [&](OptionList &options) {
            for (int each : {half550, half650})
                options.setBool(kOn, each, each == group, false);
        });
        ASSERT_FALSE(made.isNull());
        const QString exported = output(made, tiffQueueFile(), pathOf(QStringLiteral("batch-") + name));
        ASSERT_FALSE(exported.isEmpty());
        QByteArray input = QStringLiteral("source %1 %2\nimage %3\n").arg(kWidth).arg(kHeight).arg(exported).toUtf8();
        for (double zoom : kZooms)
            input += QStringLiteral("case 0 %1\n").arg(zoom, 0, 'g', 17).toLatin1();
        const QStringList model = lumoratest::numpyScriptLines(QStringLiteral("view_tile_model.py"), input);
        ASSERT_FALSE(model.isEmpty());

        int line = 0;
        for (double zoom : kZooms) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom);
            ViewTileList list(owner);
            list.setSpec(ViewFrameSpec(0, 0, zoom, 0, 0, false));
            list.setSrcImage(made->tileStack(0));
            list.setOutputSize(QSize(int(std::floor(kWidth * zoom)), int(std::floor(kHeight * zoom))), 1.0, 0);
            const ViewFrameInfo &info = list.info();
            int off = 0, black = 0;
            QString first;
            for (int offset = 0; offset < info.m_rowTiles * info.m_colTiles; ++offset, ++line) {
                ViewTile *tile = list.grabTile(offset);
                ASSERT_EQ(viewtest::runViewTile(tile), 0);
                ASSERT_LT(line, model.size());
                const QStringList fields = model[line].split(u' ');
                ASSERT_EQ(fields.size(), 3);
                ASSERT_EQ(fields[1].toInt(), offset);
                const QByteArray want = QByteArray::fromHex(fields[2].toLatin1());
                const QByteArray got = viewtest::rgbBytes(tile->image());
                ASSERT_EQ(got.size(), want.size());
                for (int pixel = 0; pixel < got.size() / 3; ++pixel) {
                    int worst = 0, darkest = 0;
                    for (int c = 0; c < 3; ++c) {
                        worst = std::max(worst, std::abs(int(quint8(got[3 * pixel + c])) - int(quint8(want[3 * pixel + c]))));
                        darkest = std::max(darkest, int(quint8(want[3 * pixel + c])));
                    }
                    const QPoint at = tile->position() + QPoint(pixel % 256, pixel / 256);
                    if (at.x() < info.m_size.width() && at.y() < info.m_size.height() && darkest == 0)
                        ++black;
                    if (worst > 1 && off++ == 0)
                        first = QStringLiteral("(%1, %2) off by %3").arg(at.x()).arg(at.y()).arg(worst);
                }
                list.returnTile(offset);
            }
            EXPECT_EQ(off, 0) << "first at " << first.toStdString();
            // The stripes: columns 0 to 255, 512 to 767 and 1024 to 1279 are black (the last tile,
            // as wide as the others, reaches past the picture), less what the filter blends at
            // their edges.
            const double share = double(black) / (info.m_size.width() * info.m_size.height());
            EXPECT_NEAR(share, 768.0 / kWidth, 0.02);
        }
        EXPECT_EQ(line, model.size());
    }
}
