// The image item over versions of corpus files: the preview first and the full-quality frame
// after the view image announces it, drawn unscaled at whole device pixels; a missing file; the
// dry paint; the held change requests; crop mode; and the forced change after region edits.

#include "ShownVersionSupport.h"

#include "ImageMasterAsset.h"
#include "LosslessTestSupport.h"
#include "ImageViewportItem.h"
#include "OriginalEJpegAsset.h"
#include "RawDataAsset.h"
#include "TMResource.h"
#include "MessageCapture.h"
#include "ReadyWait.h"
#include "Screenshot.h"
#include "SettingsAsset.h"
#include "TileStack.h"
#include "ViewFrame.h"
#include "ViewTile.h"
#include "VersionPreviewAsset.h"
#include "ViewTileList.h"
#include "mfs_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QScopeGuard>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using namespace viewertest;

class ImageItemTest : public ShownVersionTest
{
protected:
    void SetUp() override
    {
        ShownVersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
    }

    // A version of a new copy of the corpus camera JPEG or DNG.
    AssetPtr<VersionAsset> corpusVersion(const char *which)
    {
        const QString name = QStringLiteral("shot%1").arg(++m_copies);
        if (QLatin1String(which) == QLatin1String("dng"))
            return versionOf(name + QStringLiteral(".dng"),
                             lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"));
        // A camera JPEG with a large thumbnail after its picture (1616 x 1080 of 6000 x 4000).
        if (QLatin1String(which) == QLatin1String("sony"))
            return versionOf(name + QStringLiteral(".jpg"),
                             lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Sony_A6400_DSC00007.JPG"));
        return versionOf(name + QStringLiteral(".jpg"), librarytest::corpusJpeg());
    }

    int m_copies = 0;
};

// Records what the settings asset announces after each change.
class ChangeRecorder : public AssetRequestor
{
public:
    void settingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *change,
                         bool before) override
    {
        if (before)
            return;
        const SettingsLayer *main = change ? change->layerByID(0) : nullptr;
        changes << QStringLiteral("force %1 layers %2 options %3")
                           .arg(change && change->forceReset())
                           .arg(change ? change->numLayers() : -1)
                           .arg(main && main->options() ? "some" : "none");
        times << clock.elapsed();
    }
    QStringList changes;
    QList<qint64> times;
    QElapsedTimer clock;
};

} // namespace

// The first paint shows the preview's tiles; each better frame that the view image announces is
// painted, until the full-quality frame of the zoom's mip level, whose tiles the paint puts at the
// device pixel where the image's corner rounds to, pixel for pixel. A camera JPEG's large
// thumbnail stands in first and goes with the version's own picture; a JPEG without one and the
// DNG have no stand-in.
TEST_F(ImageItemTest, PaintsThePreviewFirstAndThenTheFullFrameAtWholePixels)
{
    struct Case
    {
        const char *file;
        double zoom;
        bool standsIn;
    };
    for (const Case &c : {Case{"jpeg", 1.0, false}, Case{"jpeg", 0.25, false}, Case{"dng", 1.0, false},
                          Case{"dng", 0.25, false}, Case{"sony", 1.0, true}, Case{"sony", 0.25, true}}) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.file).arg(c.zoom).toStdString());
        const AssetPtr<VersionAsset> version = corpusVersion(c.file);
        ASSERT_FALSE(version.isNull());
        auto *item = new ImageItem;
        viewertest::showVersion(*item, version);
        ASSERT_NE(item->viewImage(), nullptr);
        ASSERT_FALSE(item->imageSize().isEmpty());
        EXPECT_EQ(item->boundingRect(), QRectF(QPointF(0, 0), QSizeF(item->imageSize())));
        QSignalSpy frames(item->viewImage(), &ViewImage::betterFrameAvailable);

        // As the viewport shows it: scaled, turned upright, the corner at (10.4, 20.6).
        const QRectF exposed(QPointF(0, 0), QSizeF(std::min(item->imageSize().width(), 2400),
                                                   std::min(item->imageSize().height(), 1600)));
        QTransform world = QTransform::fromScale(c.zoom, c.zoom) * QTransform().rotate(-90.0 * item->orientation());
        const QPointF corner = world.mapRect(item->boundingRect()).topLeft();
        world *= QTransform::fromTranslate(10.4 - corner.x(), 20.6 - corner.y());
        const QRectF shown = world.mapRect(exposed);
        const QSize canvas(int(shown.right()) + 20, int(shown.bottom()) + 20);
        // A preview that is there by the first paint stands in at once.
        const BaseAssetPtr preview = version->preview();
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview->valid(); }, 30000));
        QImage painted = paintItem(*item, world, exposed, canvas);
        const bool withPreview = item->viewImage()->hasAltImage();
        // The corpus DNG carries no preview.
        EXPECT_EQ(withPreview, dynamic_cast<VersionPreviewAsset *>(preview.asset())->mode() != VersionPreviewAsset::NoJpeg);
        EXPECT_EQ(withPreview, c.standsIn);
        EXPECT_TRUE(item->painted());
        const QRect frameRect = shown.translated(-10.4, -20.6).toAlignedRect();
        // The first paint waits for nothing: it may have nothing ready to draw yet.
        AssetPtr<ViewFrame> frame = item->paintedFrame();
        bool checkedFirst = false;
        const auto checkFirst = [&] {
            if (checkedFirst || frame.isNull())
                return;
            checkedFirst = true;
            if (withPreview) {
                EXPECT_EQ(frame->tileList()->spec().m_mip, ViewImage::kPreviewMip) << "the preview comes first";
            }
        };
        checkFirst();
        // Each announced frame is painted, as the view's repaint would; a paint also refines.
        int announced = 0;
        const auto best = [&] {
            return !frame.isNull() && frame->tileList() && frame->tileList()->spec().m_quality == 0
                   && frame->tileList()->spec().m_mip == ViewImage::bestMipFor(c.zoom);
        };
        const bool bestAtOnce = best();
        QElapsedTimer clock;
        clock.start();
        while (!best() && clock.elapsed() < 30000) {
            if (frames.isEmpty())
                frames.wait(1000);
            announced += int(frames.size());
            frames.clear();
            painted = paintItem(*item, world, exposed, canvas);
            frame = item->paintedFrame();
            checkFirst();
        }
        if (!bestAtOnce) {
            EXPECT_GT(announced, 0) << "better frames were announced";
        }
        ASSERT_TRUE(best()) << "no full-quality frame within 30 s";
        if (withPreview) {
            EXPECT_FALSE(item->viewImage()->hasAltImage()) << "the stand-in stays after the version's picture came";
        }
        EXPECT_EQ(frame->tileList()->spec().m_quality, 0);
        EXPECT_EQ(frame->tileList()->spec().m_mip, ViewImage::bestMipFor(c.zoom));
        ASSERT_EQ(frame->waitList()->error(), 0);

        // The corner (10.4, 20.6) rounds to (10, 21).
        int mismatches = 0, compared = 0;
        const int tileSize = frame->tileList()->info().m_tileSize;
        for (ViewTile *tile : frame->tiles()) {
            const QPoint at = tile->position();
            for (int y = 0; y < tileSize; y += 3)
                for (int x = 0; x < tileSize; x += 3) {
                    const QPoint displayed = at + QPoint(x, y);
                    if (!frameRect.contains(displayed))
                        continue;
                    ++compared;
                    if (painted.pixel(displayed + QPoint(10, 21)) != (tile->image().pixel(x, y) | 0xff000000u) && ++mismatches < 4)
                        ADD_FAILURE() << "pixel " << displayed.x() << "," << displayed.y();
                }
        }
        EXPECT_GT(compared, 1000) << frame->tiles().size() << " tiles, frame " << frameRect.width() << "x"
                                  << frameRect.height() << " at " << frameRect.x() << "," << frameRect.y() << " roi "
                                  << frame->roi().width() << "x" << frame->roi().height() << " first "
                                  << (frame->tiles().isEmpty() ? -1 : frame->tiles().first()->position().x());
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(painted.pixel(9, 20), QColor(Qt::white).rgb()) << "nothing left of or above the corner";
        deleteItem(item);
    }
}

// The embedded preview of a version's master, read from the master's file once the gate opens
// (while it is shut, its run holds a worker and no lock); its runs are counted.
class GatedPreviewBytes : public OriginalEJpegAsset
{
public:
    using OriginalEJpegAsset::OriginalEJpegAsset;
    TMReturnStatus run() override
    {
        s_runs.fetch_add(1);
        while (s_shut.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const AssetPtr<ImageMasterAsset> master = imageMaster();
        QFile file(master.isNull() ? QString() : master->fileName().qstring());
        if (!file.open(QIODevice::ReadOnly))
            return complete(1);
        fillBuffer(file.readAll());
        return complete(0);
    }
    static inline std::atomic<bool> s_shut{false};
    static inline std::atomic<int> s_runs{0};
};

// The program's preview over the gated bytes in place of the master's embedded preview.
class GatedPreviewAsset : public VersionPreviewAsset
{
public:
    using VersionPreviewAsset::VersionPreviewAsset;

protected:
    BaseAssetPtr embeddedJpeg(ImageMasterAsset &master) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bytes.isNull())
            m_bytes = BaseAssetPtr(new GatedPreviewBytes(AssetPtr<ImageMasterAsset>(&master)));
        return m_bytes;
    }

private:
    mutable std::mutex m_mutex;
    mutable BaseAssetPtr m_bytes;
};

// The camera's large thumbnail is the whole frame: a cropped version's first view goes without it
// (it would show the whole picture squeezed into the crop's bounds) and comes to its own frame.
TEST_F(ImageItemTest, ACroppedVersionHasNoCameraPreviewStandingIn)
{
    const AssetPtr<VersionAsset> version = corpusVersion("sony");
    ASSERT_FALSE(version.isNull());
    cropMainLayer(version);
    auto *item = new ImageItem;
    viewertest::showVersion(*item, version);
    ASSERT_NE(item->viewImage(), nullptr);
    EXPECT_EQ(item->imageSize(), QSize(200, 150));
    const BaseAssetPtr preview = version->preview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->valid(); }, 30000));
    ASSERT_EQ(dynamic_cast<VersionPreviewAsset *>(preview.asset())->mode(), VersionPreviewAsset::Embedded);
    const QTransform world;
    const QSize canvas = item->imageSize();
    bool everStoodIn = false;
    const auto best = [&] {
        paintItem(*item, world, item->boundingRect(), canvas);
        everStoodIn = everStoodIn || item->viewImage()->hasAltImage();
        const AssetPtr<ViewFrame> frame = item->paintedFrame();
        return !frame.isNull() && frame->valid() && frame->tileList()->spec().m_quality == 0
               && frame->tileList()->spec().m_mip == ViewImage::bestMipFor(1.0);
    };
    EXPECT_TRUE(QTest::qWaitFor(best, 30000)) << "no full-quality frame";
    EXPECT_FALSE(everStoodIn) << "the whole frame stood in for the crop";
    deleteItem(item);
}

// The first view waits for its preview nowhere: the item sets itself up and paints (the
// version's own frames) while the preview is held; once it is let go the view reaches its
// full-quality frame, the preview read once.
TEST_F(ImageItemTest, TheFirstViewWaitsForThePreviewNowhere)
{
    VersionChildMakers::installed().preview = [](const AssetPtr<VersionAsset> &version) -> Asset * {
        return new GatedPreviewAsset(version);
    };
    GatedPreviewBytes::s_runs = 0;
    GatedPreviewBytes::s_shut = true;
    const AssetPtr<VersionAsset> version = corpusVersion("jpeg");
    ASSERT_FALSE(version.isNull());
    auto *item = new ImageItem;
    viewertest::showVersion(*item, version);
    ASSERT_TRUE(QTest::qWaitFor([] { return GatedPreviewBytes::s_runs.load() > 0; }, 20000)) << "the preview is asked for";
    const double zoom = 0.25;
    const QTransform world = QTransform::fromScale(zoom, zoom);
    const QSize canvas = (QSizeF(item->imageSize()) * zoom).toSize();
    paintItem(*item, world, item->boundingRect(), canvas);
    EXPECT_TRUE(item->painted()) << "painted while the preview is held";
    EXPECT_FALSE(item->viewImage()->hasAltImage());
    GatedPreviewBytes::s_shut = false;
    const auto best = [&] {
        paintItem(*item, world, item->boundingRect(), canvas);
        const AssetPtr<ViewFrame> frame = item->paintedFrame();
        return !frame.isNull() && frame->valid() && frame->tileList()->spec().m_quality == 0
               && frame->tileList()->spec().m_mip == ViewImage::bestMipFor(zoom);
    };
    EXPECT_TRUE(QTest::qWaitFor(best, 30000)) << "no full-quality frame";
    EXPECT_EQ(GatedPreviewBytes::s_runs.load(), 1);
    deleteItem(item);
}

// A version whose file went shows "No Image Available" across the middle of its bounds.
// The master's file is read as the version is set up, before a paint asks for a frame, and let
// go once the first frame is complete; a raw whose samples are decoded already reads nothing. A
// DNG's decode reads the file itself, piece by piece on its threads: the decode is what starts
// ahead, and its raw-data asset is never made. A JPEG file is no stand-in for itself: its first
// frame is its own.
TEST_F(ImageItemTest, TheFileIsReadAheadOfTheFirstFrame)
{
    const MasterChildMakers saved = MasterChildMakers::installed();
    for (const char *file : {"jpeg", "dng"}) {
        SCOPED_TRACE(file);
        // A JPEG's bytes; a DNG's decode.
        const bool readAhead = QLatin1String(file) == QLatin1String("jpeg");
        const AssetPtr<VersionAsset> version = corpusVersion(file);
        ASSERT_FALSE(version.isNull());
        int bytesMade = 0;
        MasterChildMakers::installed().rawData = [&](const AssetPtr<ImageMasterAsset> &master) -> Asset * {
            ++bytesMade;
            return saved.rawData(master);
        };
        auto *item = new ImageItem;
        viewertest::showVersion(*item, version);
        ASSERT_NE(item->viewImage(), nullptr);
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        if (readAhead) {
            const BaseAssetPtr bytes = item->viewImage()->fileBytesReadAhead();
            ASSERT_FALSE(bytes.isNull()) << "nothing read ahead";
            EXPECT_EQ(bytes.asset(), master->rawDataAsset().asset());
            EXPECT_TRUE(QTest::qWaitFor([&] { return bytes->valid(); }, 30000)) << "read before any paint";
        } else {
            // Held by the view image until the first frame, unless it was done already when the
            // version was set.
            const BaseAssetPtr decode = master->unCompressedRawDataAsset();
            const BaseAssetPtr held = item->viewImage()->fileBytesReadAhead();
            EXPECT_TRUE(held.isNull() || held == decode);
            EXPECT_TRUE(QTest::qWaitFor([&] { return decode->valid(); }, 30000)) << "decoded before any paint";
        }
        EXPECT_FALSE(item->painted());

        const double zoom = 0.25;
        const QRectF exposed(QPointF(0, 0), QSizeF(item->imageSize()));
        const QTransform world = QTransform::fromScale(zoom, zoom);
        const QSize canvas = world.mapRect(exposed).size().toSize() + QSize(2, 2);
        QSignalSpy frames(item->viewImage(), &ViewImage::betterFrameAvailable);
        AssetPtr<ViewFrame> frame;
        QElapsedTimer clock;
        clock.start();
        while (frame.isNull() && clock.elapsed() < 30000) {
            paintItem(*item, world, exposed, canvas);
            frame = item->paintedFrame();
            if (frame.isNull() && frames.isEmpty())
                frames.wait(1000);
            frames.clear();
        }
        ASSERT_FALSE(frame.isNull()) << "no frame within 30 s";
        EXPECT_NE(frame->tileList()->spec().m_mip, ViewImage::kPreviewMip) << "the version's own frame first";
        EXPECT_FALSE(item->viewImage()->hasAltImage());
        // Let go as the view image hears of the frame's completion, which may come after the paint.
        EXPECT_TRUE(QTest::qWaitFor([&] { return item->viewImage()->fileBytesReadAhead().isNull(); }, 20000))
            << "held past the first frame";
        if (!readAhead)
            EXPECT_EQ(bytesMade, 0) << "the DNG's decode asked for the file's bytes";
        deleteItem(item);
        MasterChildMakers::installed() = saved;

        // Shown again: a JPEG's frames decode its bytes anew, a raw's samples are there.
        auto *again = new ImageItem;
        viewertest::showVersion(*again, version);
        ASSERT_NE(again->viewImage(), nullptr);
        EXPECT_EQ(again->viewImage()->fileBytesReadAhead().isNull(), QLatin1String(file) == QLatin1String("dng"));
        deleteItem(again);
    }
}

// The read of the master's file begins as soon as the master is there, while the item still
// waits for the camera reader, the EXIF and the stack's plan: the master's bytes are first
// asked for before the item is set up, and the view image then holds that same read on.
TEST_F(ImageItemTest, TheFileIsReadBeforeTheItemIsSetUp)
{
    const MasterChildMakers saved = MasterChildMakers::installed();
    for (const char *file : {"jpeg"}) {
        SCOPED_TRACE(file);
        const AssetPtr<VersionAsset> version = corpusVersion(file);
        ASSERT_FALSE(version.isNull());
        auto *item = new ImageItem;
        // Asked for on the GUI thread, by whichever part of the set-up asks first.
        int asked = 0;
        bool askedBeforeSetUp = false;
        MasterChildMakers::installed().rawData = [&](const AssetPtr<ImageMasterAsset> &master) -> Asset * {
            if (asked++ == 0)
                askedBeforeSetUp = !item->isSetUp();
            return saved.rawData(master);
        };
        viewertest::showVersion(*item, version);
        ASSERT_NE(item->viewImage(), nullptr);
        EXPECT_EQ(asked, 1) << "the bytes are made once";
        EXPECT_TRUE(askedBeforeSetUp) << "asked for only once the item was set up";
        const BaseAssetPtr bytes = item->viewImage()->fileBytesReadAhead();
        ASSERT_FALSE(bytes.isNull()) << "the view image holds no read";
        EXPECT_EQ(bytes.asset(), version->imageMaster()->rawDataAsset().asset());
        EXPECT_TRUE(QTest::qWaitFor([&] { return bytes->valid(); }, 30000)) << "read before any paint";
        MasterChildMakers::installed() = saved;
        deleteItem(item);
    }
}

TEST_F(ImageItemTest, AVersionWithoutItsFileShowsNoImageAvailable)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("gone.jpg"), QSize(800, 400));
    ASSERT_FALSE(version.isNull());
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("gone.jpg"))));
    auto *item = new ImageItem;
    viewertest::showVersion(*item, version);
    // A paint does not wait for the file to fail; the repaints that the failure brings about (a
    // notice, or the master's change showing the image again) show the text.
    QImage painted;
    const auto failed = [&] {
        painted = paintItem(*item, QTransform(), item->boundingRect(), QSize(800, 400));
        return !item->paintedFrame().isNull() && item->paintedFrame()->waitList()->error() != 0;
    };
    ASSERT_TRUE(QTest::qWaitFor(failed, 20000)) << "the missing file was never shown";
    int dark = 0;
    for (int x = 0; x < 800; ++x)
        for (int y = 150; y < 250; ++y)
            dark += qGray(painted.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500) << "the text is drawn across the middle";
    int darkAtTop = 0;
    for (int x = 0; x < 800; ++x)
        darkAtTop += qGray(painted.pixel(x, 5)) < 128;
    EXPECT_EQ(darkAtTop, 0);
    EXPECT_TRUE(item->painted());
    deleteItem(item);
}

// A dry paint only starts the frame: it draws nothing, leaves painted unset, and the frame
// completes on the workers afterwards.
TEST_F(ImageItemTest, ADryPaintStartsTheFrameWithoutWaiting)
{
    const AssetPtr<VersionAsset> version = corpusVersion("jpeg");
    ASSERT_FALSE(version.isNull());
    ImageViewportItem viewport;
    auto *item = new ImageItem;
    viewertest::showVersion(*item, version);
    viewport.setImageItem(item);
    viewport.setSize(QSizeF(600, 400));
    viewport.setDryPaint(true);
    const QTransform world = QTransform::fromScale(0.1, 0.1);
    const QImage painted = paintItem(*item, world, item->boundingRect(), QSize(600, 400));
    EXPECT_FALSE(item->painted());
    EXPECT_EQ(painted.pixel(100, 100), QColor(Qt::white).rgb());
    const QRect frameRect = QRectF(QPointF(0, 0), QSizeF(item->imageSize()) * 0.1).toAlignedRect();
    const AssetPtr<ViewFrame> frame = item->viewImage()->assignFrame(frameRect, 0.1, 99, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->valid(); }, 20000)) << "the started frame completes";
    viewport.setDryPaint(false);
}

// Change requests of the version: granted at once after a paint; after the version changed only
// once the next paint is done; an empty exposed area releases nothing; destroying the item answers
// ready; an inactive item is not asked and does not hold the version.
TEST_F(ImageItemTest, ChangeRequestsWaitForThePaintAfterAVersionChange)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("changes.jpg"), QSize(300, 200));
    ASSERT_FALSE(version.isNull());
    auto *item = new ImageItem;
    viewertest::showVersion(*item, version);
    const QRectF all = item->boundingRect();
    // A change that every step takes up.
    auto change = [&] {
        Settings reset(false);
        reset.setForceReset(true);
        version->settingsAsset()->changeSettings(&reset);
    };
    auto settle = [&] { QTest::qWait(20); };

    struct Step
    {
        const char *what;
        std::function<void()> act;
        bool holding;
    };
    const Step steps[] = {
            {"a change before any paint waits", [&] { change(); }, true},
            {"an empty exposed area releases nothing",
             [&] { paintItem(*item, QTransform(), QRectF(0, 0, 0.5, 0.5), QSize(300, 200)); }, true},
            {"the paint releases it", [&] { paintItem(*item, QTransform(), all, QSize(300, 200)); }, false},
            {"the version changed: the next change waits", [&] { change(); }, true},
            {"until the next paint", [&] { paintItem(*item, QTransform(), all, QSize(300, 200)); }, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        settle();
        EXPECT_EQ(item->holdsChangeRequest(), step.holding);
        EXPECT_EQ(version->readyWaitActive(), step.holding);
    }
    // Painted and nothing changed since: a change is granted at once.
    paintItem(*item, QTransform(), all, QSize(300, 200));
    EXPECT_TRUE(item->painted());
    {
        SCOPED_TRACE("a change right after a paint");
        // The version changes after the grant: the item hears of it and waits for the next paint.
        change();
        EXPECT_FALSE(version->readyWaitActive());
        settle();
        EXPECT_FALSE(item->painted());
    }
    {
        SCOPED_TRACE("destroying the item answers the held request");
        change();
        settle();
        ASSERT_TRUE(item->holdsChangeRequest());
        deleteItem(item);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !version->readyWaitActive(); }, 5000));
    }
    {
        SCOPED_TRACE("an inactive item");
        auto *inactive = new ImageItem;
        viewertest::showVersion(*inactive, version);
        inactive->setActive(false);
        {
            AssetCallbackList callbacks(BaseAssetPtr(version.get()));
            EXPECT_FALSE(callbacks.contains(inactive)) << "the version is not requested";
        }
        change();
        settle();
        EXPECT_FALSE(inactive->holdsChangeRequest());
        EXPECT_FALSE(version->readyWaitActive());
        inactive->setActive(true);
        AssetCallbackList again(BaseAssetPtr(version.get()));
        EXPECT_TRUE(again.contains(inactive));
        deleteItem(inactive);
    }
}

// In crop mode the item shows the stack without the crop, at its size, with the crop overlay.
TEST_F(ImageItemTest, CropModeShowsTheUncroppedImageWithTheOverlay)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("crop.jpg"), QSize(400, 300));
    ASSERT_FALSE(version.isNull());
    cropMainLayer(version);
    QGraphicsItem *overlay = nullptr;
    ImageItem::setToolItemMakers({[&overlay](ImageItem &) { return overlay = new QGraphicsRectItem(0, 0, 10, 10); }, {}});
    const QSize cropped = version->tileStack(0, true)->size();
    const QSize uncropped = version->tileStack(0, false)->size();
    ASSERT_NE(cropped, uncropped) << "the crop options crop";

    cursorMode = CursorMode::eCrop;
    auto *item = new ImageItem;
    viewertest::showVersion(*item, version);
    EXPECT_TRUE(item->cropMode());
    EXPECT_EQ(item->imageSize(), uncropped);
    ASSERT_NE(item->cropItem(), nullptr);
    EXPECT_EQ(item->cropItem(), overlay);
    EXPECT_EQ(item->cropItem()->parentItem(), item);
    deleteItem(item);

    cursorMode = CursorMode::ePan;
    auto *plain = new ImageItem;
    viewertest::showVersion(*plain, version);
    EXPECT_FALSE(plain->cropMode());
    EXPECT_EQ(plain->imageSize(), cropped);
    EXPECT_EQ(plain->cropItem(), nullptr);
    deleteItem(plain);
}

// Ten region edits 30 ms apart give one forced change, an empty main layer with the force-reset
// flag, 50 ms after the last edit.
TEST_F(ImageItemTest, ABurstOfEditsGivesOneForcedChange)
{
    const AssetPtr<VersionAsset> version = madeVersion(QStringLiteral("edits.jpg"));
    ASSERT_FALSE(version.isNull());
    auto *item = new ImageItem;
    viewertest::showVersion(*item, version);
    ChangeRecorder recorder;
    recorder.addAsset(BaseAssetPtr(version->settingsAsset().get()), 0);
    recorder.clock.start();
    qint64 last = 0;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // The events of the gap are handled, as an edit's own would be, unless a busy machine
            // stretched the gap so far that the timer would rightly fire: the edits were meant to
            // come 30 ms apart.
            if (recorder.clock.elapsed() - last < ImageItem::kChangeDelayMs - 10)
                QCoreApplication::processEvents();
        }
        last = recorder.clock.elapsed();
        item->scheduleChange();
    }
    EXPECT_TRUE(recorder.changes.isEmpty()) << "nothing before the edits stop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.changes.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(recorder.changes, QStringList{QStringLiteral("force 1 layers 1 options none")});
    if (!recorder.times.isEmpty()) {
        EXPECT_GE(recorder.times.first() - last, ImageItem::kChangeDelayMs);
    }
    deleteItem(item);
}

namespace {

// A raw whose decode its reader refuses but whose preview shows (a CR2 cut inside its image
// data, which LibRaw opens and fails to unpack; one cut before its data, which LibRaw refuses
// whole) is refused once however often the viewer paints it, and the item says why over the
// preview it shows.
TEST_F(ImageItemTest, ARefusedRawIsRefusedOnceAndSaysWhyOverItsPreview)
{
    const QByteArray whole = lumoratest::readBytes(lumoratest::testImagesDir() + QStringLiteral("/raw/Canon_EOS_30D_IMG_5952.CR2"));
    ASSERT_FALSE(whole.isEmpty());
    // exiftool: the raw data starts at 751 441, the preview ends at 456 529.
    const QString insideData = pathOf(QStringLiteral("source-inside.CR2"));
    lumoratest::writeBytes(insideData, whole.left(752441));
    const QString beforeData = pathOf(QStringLiteral("source-before.CR2"));
    lumoratest::writeBytes(beforeData, whole.left(500000));
    const struct
    {
        const char *name;
        QString source;
        const char *reason;
        // How long the viewer paints it: the first as long as a user looks at it, 15 s.
        int milliseconds;
    } cases[] = {
        {"inside.CR2", insideData, "a CR2 whose image data ends early", 15000},
        {"before.CR2", beforeData, "a CR2 whose image data ends early", 3000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lumoratest::MessageCapture messages;
        const AssetPtr<VersionAsset> version = versionOf(QLatin1String(c.name), c.source);
        ASSERT_FALSE(version.isNull());
        auto *item = new ImageItem;
        viewertest::showVersion(*item, version);
        const QRectF bounds = item->boundingRect();
        const QSize size = bounds.size().toSize().boundedTo(QSize(900, 600));
        const QTransform fit = QTransform::fromScale(size.width() / bounds.width(), size.height() / bounds.height());
        QImage painted;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                painted = paintItem(*item, fit, bounds, size);
                return !item->refusal().isEmpty();
            },
            20000))
            << "the refusal never reached the item";
        EXPECT_EQ(item->refusal(), QLatin1String(c.reason));
        // The viewer repaints at every notice: paints 50 times a second ask for the frame again
        // and again, and the file is refused (and logged) once.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < c.milliseconds) {
            painted = paintItem(*item, fit, bounds, size);
            QTest::qWait(20);
        }
        const auto count = [&](const char *text) {
            return std::count_if(messages.lines().cbegin(), messages.lines().cend(),
                                 [text](const QString &line) { return line.contains(QLatin1String(text)); });
        };
        EXPECT_EQ(count("Unsupported raw file"), 1) << messages.lines().join(u'\n').toStdString();
        // The raw data assets' refusal, with the file and the reader's reason.
        const QByteArray refusedLine = QByteArrayLiteral(" is refused: ") + c.reason;
        EXPECT_EQ(count(refusedLine.constData()), 1) << messages.lines().join(u'\n').toStdString();
        // A refusal is the file's answer: nothing asks for it again after a pause.
        EXPECT_FALSE(item->viewImage()->waitingForProcess());
        EXPECT_EQ(item->viewImage()->processRetries(), 0);
        // The message's box is dark across the foot of the picture; the preview above it is not
        // white either.
        int dark = 0;
        for (int x = size.width() / 10; x < size.width() * 9 / 10; ++x)
            dark += qGray(painted.pixel(x, size.height() - 20)) < 60;
        EXPECT_GT(dark, size.width() / 2) << "no message box at the foot";
        // The preview stays, whichever of the file's frames failed first.
        EXPECT_TRUE(item->viewImage()->hasAltImage()) << "the preview was let go";
        ASSERT_FALSE(item->paintedFrame().isNull());
        EXPECT_EQ(item->paintedFrame()->waitList()->error(), 0) << "no preview painted";
        int coloured = 0;
        for (int x = 0; x < size.width(); ++x)
            coloured += painted.pixel(x, size.height() / 2) != qRgb(255, 255, 255);
        EXPECT_GT(coloured, size.width() / 2) << "the middle of the picture is blank";
        painted.save(lumoratest::screenshotFolder() + QStringLiteral("/refused-raw-%1.png").arg(QLatin1String(c.name)));
        deleteItem(item);
    }
}

// Every tile-memory file of the process, held until it goes or is released: a tiled lossless
// DNG's decode then finds none and fails for want of the process.
class HeldTileFiles
{
public:
    HeldTileFiles() : m_sources(std::size_t(kMemoryFileSlots), lumoratest::byteBuffer(QByteArray(4, 'x')))
    {
        for (TBufferedPointer<unsigned char> &each : m_sources) {
            const int handle = mfstile_open(each, "r");
            if (handle < 0)
                break;
            m_handles.push_back(handle);
        }
    }
    ~HeldTileFiles() { release(); }
    void release()
    {
        for (int handle : std::exchange(m_handles, {})) {
            mfstile_close(handle);
            mfstile_destroy(handle, false);
        }
    }

private:
    std::vector<TBufferedPointer<unsigned char>> m_sources;
    std::vector<int> m_handles;
};

// An item in a scene, painted as a viewport paints it: once and then again only when its view
// image announces a frame or the item asks for a repaint. The item sits in a scene so that its
// own requests (update()) are heard: a change notice of the master that sets the version up
// again only asks the scene for a repaint.
class ItemInSceneTest : public ImageItemTest
{
protected:
    void TearDown() override
    {
        removeItem();
        ImageItemTest::TearDown();
    }

    // Shows the version in a new item of a new scene.
    void showInScene(const AssetPtr<VersionAsset> &version)
    {
        removeItem();
        m_version = version;
        m_scene = std::make_unique<QGraphicsScene>();
        m_repaints = std::make_unique<QSignalSpy>(m_scene.get(), &QGraphicsScene::changed);
        m_item = new ImageItem;
        m_scene->addItem(m_item);
        viewertest::showVersion(*m_item, m_version);
        ASSERT_NE(m_item->viewImage(), nullptr);
        ASSERT_FALSE(m_item->boundingRect().isEmpty());
        m_notices = std::make_unique<QSignalSpy>(m_item->viewImage(), &ViewImage::betterFrameAvailable);
    }
    void removeItem()
    {
        m_notices.reset();
        if (m_item)
            deleteItem(std::exchange(m_item, nullptr));
        m_repaints.reset();
        m_scene.reset();
    }

    QImage paintAt(double zoom)
    {
        const QRectF bounds = m_item->boundingRect();
        return paintItem(*m_item, QTransform::fromScale(zoom, zoom), bounds, (bounds.size() * zoom).toSize());
    }
    // Paints at the zoom once, then again at each frame the view image announces and at each
    // repaint the item asks its scene for, until done() holds (true) or the bound has passed
    // (false).
    bool paintOnNotices(double zoom, const std::function<bool()> &done, int boundMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        m_notices->clear();
        m_repaints->clear();
        paintAt(zoom);
        while (!done()) {
            if (clock.elapsed() > boundMs)
                return false;
            if (m_notices->isEmpty() && m_repaints->isEmpty())
                m_notices->wait(100);
            if (!m_notices->isEmpty() || !m_repaints->isEmpty()) {
                m_notices->clear();
                m_repaints->clear();
                paintAt(zoom);
            }
        }
        return true;
    }
    // Whether the item painted the version's full-quality frame at the zoom.
    bool paintedTheFullFrame(double zoom) const
    {
        const AssetPtr<ViewFrame> frame = m_item->paintedFrame();
        return !frame.isNull() && frame->valid() && frame->waitList()->error() == 0 && frame->tileList()
               && frame->tileList()->spec().m_mip == ViewImage::bestMipFor(zoom) && frame->tileList()->spec().m_quality == 0;
    }

    AssetPtr<VersionAsset> m_version;
    std::unique_ptr<QGraphicsScene> m_scene;
    std::unique_ptr<QSignalSpy> m_repaints;
    ImageItem *m_item = nullptr;
    std::unique_ptr<QSignalSpy> m_notices;
};

// Shows a tiled lossless DNG from the outside encoder (150 x 100, no preview) in an item of a
// scene.
class ShortageTest : public ItemInSceneTest
{
protected:
    void SetUp() override
    {
        ItemInSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_ENCODER();
        const QString source = pathOf(QStringLiteral("encoded-source.dng"));
        ASSERT_TRUE(lumoratest::encodeDng(source, {QStringLiteral("width=150"), QStringLiteral("height=100"),
                                                   QStringLiteral("bits=14"), QStringLiteral("layout=tiles"),
                                                   QStringLiteral("tile=64")}));
        const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("held.dng"), source);
        ASSERT_FALSE(version.isNull());
        showInScene(version);
        if (HasFatalFailure())
            return;
        // A DNG's decode starts ahead, at the set-up, and reads the file itself. Once done it is
        // let go, so that the frame's own decode is the one that meets the full table.
        auto *samples = dynamic_cast<UnCompressedRawDataAsset *>(version->imageMaster()->unCompressedRawDataAsset().asset());
        ASSERT_NE(samples, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return samples->valid(); }, 30000)) << "no decode ahead of the frame";
        samples->invalidate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !samples->valid(); }, 30000));
    }
};

// A frame that failed for want of the process comes by itself once the shortage passes: while
// the files are held the item says "No Image Available" and names no refusal; once they are let
// go, the same view repainted only at the view image's notices (nothing zoomed or panned) shows
// the encoder's picture.
TEST_F(ShortageTest, AFrameThatFailedForWantOfTheProcessComesOnceTheShortagePasses)
{
    ViewImage *image = m_item->viewImage();
    {
        HeldTileFiles held;
        ASSERT_TRUE(paintOnNotices(1.0, [&] { return image->processRetries() > 0; }))
            << "the frame did not fail for want of the process";
        paintAt(1.0);
        ASSERT_FALSE(m_item->paintedFrame().isNull());
        EXPECT_NE(m_item->paintedFrame()->waitList()->error(), 0) << "no picture while the files are held";
        EXPECT_TRUE(m_item->refusal().isEmpty()) << "named refused: " << m_item->refusal().toStdString();
        EXPECT_EQ(rawRefusal(m_version->imageMaster()), QString());
    }
    ASSERT_TRUE(paintOnNotices(1.0, [&] { return paintedTheFullFrame(1.0); }))
        << "the picture did not come once the files were let go";
    EXPECT_FALSE(image->waitingForProcess());
    EXPECT_TRUE(m_item->refusal().isEmpty());
    // The encoder's raster is not flat: the picture is no plain colour.
    const QImage painted = paintAt(1.0);
    QSet<QRgb> colours;
    for (int y = 0; y < painted.height(); y += 7)
        for (int x = 0; x < painted.width(); x += 7)
            colours.insert(painted.pixel(x, y));
    EXPECT_GT(colours.size(), 1);
}

// A shortage that lasts is asked about after each of the pauses and then no more, however the
// unchanged view is repainted: no loop. A move (another zoom) asks at once and starts the pauses
// anew, and the picture comes at that zoom once the files are let go.
TEST_F(ShortageTest, AShortageThatLastsIsAskedAboutAFewTimesAndThenAtAMove)
{
    ViewImage *image = m_item->viewImage();
    const QString attempt = QStringLiteral("could not be decoded this time");
    lumoratest::MessageCapture messages;
    HeldTileFiles held;
    // Every pause of the series, 15.5 s in all, with the failure after the last one.
    const auto lastPauseOver = [&] {
        return image->processRetries() == ViewImage::kRetries && image->waitingForProcess() && !image->retryPending();
    };
    ASSERT_TRUE(paintOnNotices(1.0, lastPauseOver, 120000)) << "the series of pauses did not end";
    const int attempts = messages.count(attempt);
    // Repainted 25 times over about a second, as a busy viewer might: nothing asks again.
    for (int i = 0; i < 25; ++i) {
        paintAt(1.0);
        QTest::qWait(ViewImage::kFirstRetryMs / 12);
    }
    EXPECT_EQ(messages.count(attempt), attempts) << "asked again without a move";
    EXPECT_TRUE(image->waitingForProcess());
    EXPECT_NE(m_item->paintedFrame()->waitList()->error(), 0) << "the message stays";

    ASSERT_TRUE(paintOnNotices(0.5, [&] { return messages.count(attempt) > attempts; }))
        << "a move did not ask again";
    EXPECT_LT(image->processRetries(), ViewImage::kRetries) << "the pauses start anew at a move";
    held.release();
    EXPECT_TRUE(paintOnNotices(0.5, [&] { return paintedTheFullFrame(0.5); }))
        << "the picture did not come once the files were let go";
    EXPECT_TRUE(m_item->refusal().isEmpty());
}

// The master's file bytes, read only once the test's gate is open: the first frame of a JPEG
// decodes them, so it stays in flight until then. The wait is the scheduler's, on the gate's
// own thread: no worker of the program's is held.
class GatedFileBytes : public RawDataAsset
{
public:
    using RawDataAsset::RawDataAsset;
    TMReturnStatus run() override
    {
        const BaseAssetPtr held = gate();
        if (!held.isNull()) {
            TMReturnStatus waiting(TmTask::Complete, nullptr);
            int error = 0;
            if (mustWaitFor(held, waiting, error))
                return waiting;
        }
        return RawDataAsset::run();
    }
    static void setGate(const BaseAssetPtr &gate)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_gate = gate;
    }

private:
    static BaseAssetPtr gate()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_gate;
    }
    static inline std::mutex s_mutex;
    static inline BaseAssetPtr s_gate;
};

// A latch whose run waits on a thread of its own.
class RenderGate : public pipetest::Latch
{
public:
    TMResource *resource() const override
    {
        static TMResource *const own = lumoratest::keepForProcess(new TMResource(1, 0, nullptr));
        return own;
    }
};

// Counts the change notices of one asset as the hub delivers them, beside the item.
class NoticeCounter : public AssetRequestor
{
public:
    void assetChanged(const BaseAssetPtr &) override { ++notices; }
    int notices = 0;
};

// A frame of the version's own picture (not the preview) that is queued or running.
AssetPtr<ViewFrame> ownFrameInFlight(const ViewImage &image)
{
    for (int slot = 0; slot < ViewImage::kFrames; ++slot) {
        const AssetPtr<ViewFrame> &frame = image.frame(slot);
        const ViewTileList *list = frame->tileList();
        if (list && list->spec().m_mip != ViewImage::kPreviewMip && !frame->ranWithoutSource() && !frame->isIdle())
            return frame;
    }
    return {};
}

bool holdsFrame(const ViewImage &image, const AssetPtr<ViewFrame> &frame)
{
    for (int slot = 0; slot < ViewImage::kFrames; ++slot)
        if (image.frame(slot) == frame)
            return true;
    return false;
}

using MasterNoticeTest = ItemInSceneTest;

// A change notice of the image master while the version's first frame is being rendered (its
// file's bytes held back) keeps that frame when nothing it is made of changed (the master's
// notice of the file the set-up found: the same its load, a thumbnail landing or a metadata read
// send): the frame is not let go, completes, and the picture comes at the same settings. A
// settings change and the file's going still start again: the picture comes at the new
// settings, or the file's absence is shown. Before, every notice of the master set the version
// up again and let the frame in flight go.
TEST_F(MasterNoticeTest, ANoticeThatChangesNothingKeepsTheFrameInFlight)
{
    enum class Notice { NothingChanged, Settings, FileGone };
    const struct
    {
        const char *name;
        Notice notice;
    } cases[] = {{"nothing changed", Notice::NothingChanged}, {"settings", Notice::Settings}, {"file gone", Notice::FileGone}};
    const MasterChildMakers saved = MasterChildMakers::installed();
    const auto restore = qScopeGuard([&] {
        MasterChildMakers::installed() = saved;
        GatedFileBytes::setGate({});
    });
    MasterChildMakers::installed().rawData = [](const AssetPtr<ImageMasterAsset> &master) -> Asset * {
        return new GatedFileBytes(master);
    };
    const double zoom = 0.25;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const AssetPtr<RenderGate> gate(new RenderGate);
        GatedFileBytes::setGate(BaseAssetPtr(gate.get()));
        const auto opened = qScopeGuard([&] { gate->open(0); });
        const AssetPtr<VersionAsset> version = corpusVersion("jpeg");
        ASSERT_FALSE(version.isNull());
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        showInScene(version);
        ASSERT_FALSE(HasFatalFailure());
        ViewImage *image = m_item->viewImage();
        NoticeCounter counter;
        counter.addAsset(BaseAssetPtr(master.get()), 0);
        const auto unheard = qScopeGuard([&] { counter.removeAsset(BaseAssetPtr(master.get())); });

        AssetPtr<ViewFrame> inFlight;
        ASSERT_TRUE(paintOnNotices(zoom, [&] {
            inFlight = ownFrameInFlight(*image);
            return !inFlight.isNull();
        })) << "no frame of the version was started";
        const unsigned revision = image->revision();
        const int letGo = image->framesLetGoBusy();

        switch (c.notice) {
        case Notice::NothingChanged:
            master->sendAssetChanged();
            ASSERT_TRUE(QTest::qWaitFor([&] { return counter.notices > 0; }, 30000)) << "the notice did not come";
            EXPECT_TRUE(m_item->isSetUp());
            EXPECT_EQ(image->revision(), revision);
            EXPECT_EQ(image->framesLetGoBusy(), letGo) << "a frame in flight was let go";
            EXPECT_TRUE(holdsFrame(*image, inFlight));
            EXPECT_FALSE(inFlight->isIdle()) << "the frame's render was stopped";
            break;
        case Notice::Settings:
            librarytest::changeMainOptions(version, [](OptionList &options) { options.setInt(QStringLiteral("kelvin"), 0, 3200); });
            ASSERT_TRUE(QTest::qWaitFor([&] { return image->revision() != revision; }, 30000)) << "the settings were not heard";
            break;
        case Notice::FileGone:
            ASSERT_TRUE(QFile::rename(master->filePathName().qstring(), pathOf(QStringLiteral("elsewhere.jpg"))));
            master->fileExistsHint(false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return counter.notices > 0 && m_item->isSetUp() && image->previewOnly(); }, 30000))
                << "the file's going was not heard";
            EXPECT_GT(image->framesLetGoBusy(), letGo) << "the frame of the file that went was kept";
            EXPECT_FALSE(holdsFrame(*image, inFlight));
            break;
        }

        gate->open(0);
        if (c.notice == Notice::NothingChanged) {
            // Waited for without the event loop, which alone hands frames out again: the frame
            // kept is looked at as it completed.
            QElapsedTimer clock;
            clock.start();
            while (!inFlight->isIdle() && clock.elapsed() < 30000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(inFlight->isIdle()) << "the frame kept did not complete";
            EXPECT_TRUE(inFlight->valid());
            EXPECT_FALSE(inFlight->isCancelled());
            EXPECT_EQ(inFlight->waitList()->error(), 0);
        }
        if (c.notice == Notice::FileGone) {
            ASSERT_TRUE(paintOnNotices(zoom, [&] {
                const AssetPtr<ViewFrame> frame = m_item->paintedFrame();
                return !frame.isNull() && frame->valid() && frame->tileList()->spec().m_mip == ViewImage::kPreviewMip;
            })) << "the file's absence was not shown";
            continue;
        }
        ASSERT_TRUE(paintOnNotices(zoom, [&] {
            return paintedTheFullFrame(zoom) && m_item->paintedFrame()->tileList()->spec().m_revision == image->revision();
        })) << "the picture did not come";
        if (c.notice == Notice::NothingChanged) {
            EXPECT_EQ(image->revision(), revision) << "the picture of the same settings";
            EXPECT_EQ(image->framesLetGoBusy(), letGo) << "a frame's work was thrown away";
        } else {
            EXPECT_NE(image->revision(), revision) << "the picture of the new settings";
        }
    }
}

} // namespace
