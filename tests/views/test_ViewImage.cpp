// The view image and its frames over synthetic stacks: the mip level of a zoom, sharing and
// staleness of frames, the cost limit and the refinement that ends in a border prefetch, the
// preview-only cases, delivered frames, replacing a preview frame when all four are busy, failed
// tiles, and deletion while tiles run.

#include "ViewImageTestSupport.h"

#include "Watchdog.h"

#include <QThread>

#include <algorithm>
#include <thread>

namespace {

using namespace viewtest;

using ViewImageFrames = ViewImageTest;

ViewImage *newImage(const AssetPtr<VersionAsset> &version)
{
    auto *image = new ViewImage;
    if (!version.isNull())
        image->setVersion(version);
    return image;
}

// A view image of the version whose first frame, (0, 0, 300, 300) at 1:1, waits for the mip-0
// sources of its four tiles; the caller holds them back.
ViewImage *newWaitingImage(const AssetPtr<VersionAsset> &version)
{
    ViewImage *image = newImage(version);
    image->setCost(1000);
    image->prepareFrame(QRect(0, 0, 300, 300), 1.0, false);
    return image;
}

} // namespace

TEST(ViewImageMip, BestMipOfAZoom)
{
    const struct {
        double zoom;
        int mip;
    } cases[] = {{1.0, 0}, {0.49, 1}, {0.5, 1}, {0.3, 1}, {0.25, 2}, {0.12, 3}, {0.125, 3}, {0.01, 3}, {3.0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(ViewImage::bestMipFor(c.zoom), c.mip);
    }
}

// A zoom of 3 takes mip 0 at quality 0; two rectangles over the same view tiles share a frame,
// which comes back at once once valid; after a settings update nothing old matches.
TEST_F(ViewImageFrames, SharingAndStaleness)
{
    ViewImage *image = newImage(m_version);
    EXPECT_FALSE(image->previewOnly());
    const AssetPtr<ViewFrame> zoomed = image->assignFrame(QRect(0, 0, 300, 200), 3.0, 99, false);
    ASSERT_NE(zoomed->tileList(), nullptr);
    EXPECT_EQ(zoomed->tileList()->spec().m_mip, 0);
    EXPECT_EQ(zoomed->tileList()->spec().m_quality, 0);
    EXPECT_EQ(zoomed->tileList()->info().m_size, QSize(3600, 2400));

    image->setCost(1000);
    const AssetPtr<ViewFrame> frame = image->blockOnFrame(QRect(10, 10, 200, 200), 1.0, false);
    EXPECT_EQ(frame->waitList()->error(), 0);
    EXPECT_TRUE(frame->valid());
    EXPECT_EQ(frame->tiles().size(), 1);
    EXPECT_EQ(frame->tileList()->spec().m_mip, 0);
    const AssetPtr<ViewFrame> same = image->assignFrame(QRect(20, 30, 230, 220), 1.0, 99, false);
    EXPECT_EQ(same.get(), frame.get());
    EXPECT_TRUE(image->prepareFrame(QRect(0, 0, 256, 256), 1.0, false)) << "a valid frame at once";
    const AssetPtr<ViewFrame> wider = image->assignFrame(QRect(10, 10, 300, 200), 1.0, 99, false);
    EXPECT_NE(wider.get(), frame.get()) << "a rectangle over more view tiles";

    image->settingsUpdated();
    const AssetPtr<ViewFrame> after = image->assignFrame(QRect(10, 10, 200, 200), 1.0, 99, false);
    EXPECT_NE(after.get(), frame.get());
    EXPECT_EQ(after->tileList()->spec().m_revision, image->revision());
    EXPECT_NE(after->tileList(), frame->tileList());
    deleteImage(image);
}

// A frame over no area, or one released, has no tiles and matches no rectangle; a rectangle
// reaching left of the image lies in another tile column than one starting inside the first.
TEST_F(ViewImageFrames, AFrameWithoutAreaMatchesNothing)
{
    ViewImage *image = newImage(m_version);
    image->setCost(1000);
    const AssetPtr<ViewFrame> empty = image->blockOnFrame(QRect(), 1.0, false);
    EXPECT_TRUE(empty->tiles().isEmpty());
    const QRect rect(10, 10, 200, 200);
    EXPECT_FALSE(empty->isCompatibleWith(rect));
    const AssetPtr<ViewFrame> frame = image->blockOnFrame(rect, 1.0, false);
    EXPECT_NE(frame.get(), empty.get());
    EXPECT_EQ(frame->tiles().size(), 1) << "a frame that draws something";

    const struct {
        QRect rect;
        bool compatible;
    } cases[] = {{QRect(20, 30, 230, 220), true}, {QRect(-5, 10, 200, 200), false}, {QRect(10, -1, 200, 200), false},
                 {QRect(10, 10, 0, 0), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(c.rect.x()).arg(c.rect.y()).arg(c.rect.width()).arg(c.rect.height()).toStdString());
        EXPECT_EQ(frame->isCompatibleWith(c.rect), c.compatible);
    }
    frame->waitIdle();
    frame->release();
    EXPECT_FALSE(frame->isCompatibleWith(rect)) << "a released frame keeps its list but no region";
    deleteImage(image);
}

// A paint's frame whose sources are still computed is answered at once, not waited for: the
// complete frame before it stays ready to draw, and the notice comes when the new one completes.
// With the sources held back, a paint that waited would never return.
TEST_F(ViewImageFrames, APaintDoesNotWaitForTilesBeingComputed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    lumoratest::expectEnds(lumoratest::kHangSeconds, [this] {
        ViewImage *image = newImage(m_version);
        image->setCost(1000);
        const AssetPtr<ViewFrame> fitted = image->paintFrame(QRect(0, 0, 300, 200), 0.25, false);
        ASSERT_EQ(waitFrame(fitted), 0);
        ASSERT_TRUE(fitted->valid());
        pipetest::Latch *latch = holdBack(*m_pipes[0]);
        QSignalSpy better(image, &ViewImage::betterFrameAvailable);

        const AssetPtr<ViewFrame> zoomed = image->paintFrame(QRect(256, 256, 300, 200), 1.0, false);
        ASSERT_NE(zoomed->tileList(), nullptr);
        EXPECT_EQ(zoomed->tileList()->spec().m_mip, 0);
        EXPECT_FALSE(zoomed->valid()) << "its sources are held back";
        EXPECT_EQ(image->readyFrame().get(), fitted.get()) << "the complete frame is what a paint draws meanwhile";
        latch->waitStarted();
        latch->open(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !better.isEmpty(); }, 20000)) << "no notice of the new frame";
        EXPECT_EQ(image->paintFrame(QRect(256, 256, 300, 200), 1.0, false).get(), zoomed.get());
        EXPECT_TRUE(zoomed->valid());
        EXPECT_EQ(image->readyFrame().get(), zoomed.get());
        m_pipes[0]->before = nullptr;
        deleteImage(image);
    });
}

// Beyond the limit the first frame is one level coarser; it completes, is refined one step
// 1 ms later, and the best level ends with a prefetch of the stack tiles around it.
TEST_F(ViewImageFrames, CostLimitAndRefinement)
{
    ViewImage *image = newImage(m_version);
    QSignalSpy better(image, &ViewImage::betterFrameAvailable);
    image->setCost(0);
    const QRect rect(256, 256, 300, 200);
    EXPECT_FALSE(image->prepareFrame(rect, 1.0, false));
    const AssetPtr<ViewFrame> first = image->frame((image->current() + 3) % 4);
    EXPECT_EQ(first->tileList()->spec().m_mip, 1);
    EXPECT_EQ(first->tileList()->spec().m_quality, 1);
    EXPECT_GT(ViewFrame::cost(rect, image->findList(ViewFrameSpec(0, 0, 1.0, image->revision(), 0, false))), 0.0);

    // The refinement reaches mip 0 and its border: the stack tiles of the margin get computed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const AssetPtr<ViewFrame> recent = image->frame((image->current() + 3) % 4);
            return recent->tileList() && recent->tileList()->spec().m_mip == 0 && recent->valid();
        },
        20000));
    const AssetPtr<ViewFrame> refined = image->frame((image->current() + 3) % 4);
    EXPECT_EQ(refined->tileList()->spec().m_quality, 0);
    EXPECT_EQ(refined->waitList()->error(), 0);
    EXPECT_EQ(refined->roi(), rect);
    EXPECT_EQ(refined->borderTiles().size(), 10) << "the view tiles one tile around, held";
    const AssetPtr<TileStack> source = refined->tileList()->info().m_source;
    // The margin reaches the stack tile at (0, 0), which no view tile of the frame needs.
    const AssetPtr<StackTile> corner = source->tileAt(0, 0, -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return corner->valid(); }, 20000)) << "the border was not prefetched";
    EXPECT_TRUE(QTest::qWaitFor([&] { return better.count() >= 2; }, 20000));
    EXPECT_EQ(better.count(), 2) << "one for each completed frame";
    deleteImage(image);
}

// A refinement that a paint asks for again while it computes is announced when it completes:
// the paint takes the complete frame of lower quality, which makes that one the most recent, and
// only the most recent frame's completion repainted, so the refined frame came unheard and the
// view kept the lower level (a 1:1 zoom showed mip 1 until something else repainted).
TEST_F(ViewImageFrames, ARefinementAskedForAgainIsAnnouncedWhenItCompletes)
{
    pipetest::Latch *latch = holdBack(*m_pipes[0]);
    ViewImage *image = newImage(m_version);
    QSignalSpy better(image, &ViewImage::betterFrameAvailable);
    image->setCost(0);
    const QRect rect(256, 256, 300, 200);
    EXPECT_FALSE(image->prepareFrame(rect, 1.0, false));
    // The mip-1 frame completes and its refinement at mip 0 starts, held back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const AssetPtr<ViewFrame> recent = image->frame((image->current() + 3) % 4);
            return recent->tileList() && recent->tileList()->spec().m_mip == 0 && recent->isActive();
        },
        20000));
    latch->waitStarted();
    EXPECT_EQ(better.count(), 1) << "the mip-1 frame";
    const AssetPtr<ViewFrame> refining = image->frame((image->current() + 3) % 4);

    const AssetPtr<ViewFrame> shown = image->paintFrame(rect, 1.0, false);
    ASSERT_TRUE(shown->valid());
    EXPECT_EQ(shown->tileList()->spec().m_mip, 1) << "the paint draws the complete frame";
    // The refinement the paint asked for finds the frame that computes.
    QTest::qWait(20);
    EXPECT_TRUE(refining->isActive());
    latch->open(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return refining->valid(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return better.count() >= 2; }, 5000)) << "the refined frame is announced";
    const AssetPtr<ViewFrame> repainted = image->paintFrame(rect, 1.0, false);
    EXPECT_EQ(repainted.get(), refining.get());
    EXPECT_EQ(repainted->tileList()->spec().m_quality, 0);
    deleteImage(image);
}

// Before a version only the preview level is used; without an alternative image it completes
// with 1441. A missing file makes the image preview-only. A failed tile cancels its frame, which
// takes the tile's error; from then on only the preview is handed out.
TEST_F(ViewImageFrames, PreviewOnlyCases)
{
    ViewImage *image = newImage(AssetPtr<VersionAsset>());
    EXPECT_TRUE(image->previewOnly());
    AssetPtr<ViewFrame> frame = image->blockOnFrame(QRect(0, 0, 100, 100), 1.0, false);
    EXPECT_EQ(frame->tileList()->spec().m_mip, 4);
    EXPECT_EQ(frame->waitList()->error(), ViewFrame::kNoImage);
    const AssetPtr<ViewFrame> again = image->blockOnFrame(QRect(0, 0, 100, 100), 1.0, false);
    EXPECT_EQ(again.get(), frame.get());
    EXPECT_EQ(again->waitList()->error(), ViewFrame::kNoImage) << "a complete frame handed out again keeps its error";

    const AssetPtr<VersionAsset> missing = syntheticVersion(QStringLiteral("missing.tif"));
    ASSERT_FALSE(missing.isNull());
    image->setVersion(missing);
    EXPECT_TRUE(image->previewOnly());
    image->setAltImage(previewStack());
    frame = image->blockOnFrame(QRect(0, 0, 100, 100), 0.05, false);
    EXPECT_EQ(frame->tileList()->spec().m_mip, 4);
    EXPECT_EQ(frame->waitList()->error(), 0);

    image->setVersion(m_version);
    image->setAltImage(AssetPtr<TileStack>());
    EXPECT_FALSE(image->previewOnly());
    m_pipes[1]->failing = true;
    QSignalSpy better(image, &ViewImage::betterFrameAvailable);
    image->prepareFrame(QRect(0, 0, 200, 200), 0.5, false);
    frame = image->frame((image->current() + 3) % 4);
    EXPECT_EQ(frame->tileList()->spec().m_mip, 1);
    const int error = waitFrame(frame);
    EXPECT_NE(error, 0);
    EXPECT_TRUE(frame->isCancelled());
    // The error of its first failed tile, a source's failure passed on.
    int tileError = -1;
    for (ViewTile *tile : frame->tiles()) {
        std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
        if (tile->state() == ViewTile::Failed) {
            tileError = tile->waitList()->error();
            break;
        }
    }
    EXPECT_EQ(error, tileError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return image->previewOnly(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return better.count() == 1; }, 20000)) << "the failure asks for a repaint";
    m_pipes[1]->failing = false;
    frame = image->assignFrame(QRect(0, 0, 200, 200), 0.5, 99, false);
    EXPECT_EQ(frame->tileList()->spec().m_mip, 4);
    deleteImage(image);
}

// A frame handed out by blockOnFrame never asks for a repaint; a prepared one does.
TEST_F(ViewImageFrames, BlockedFramesAreDelivered)
{
    ViewImage *image = newImage(m_version);
    image->setCost(1000);
    QSignalSpy better(image, &ViewImage::betterFrameAvailable);
    const AssetPtr<ViewFrame> frame = image->blockOnFrame(QRect(0, 0, 200, 200), 1.0, false);
    EXPECT_TRUE(frame->isDelivered());
    QTest::qWait(50);
    EXPECT_EQ(better.count(), 0);
    image->prepareFrame(QRect(600, 400, 200, 200), 1.0, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return better.count() == 1; }, 20000));
    deleteImage(image);
}

// With all four frames busy, a new frame takes the slot of the preview frame without waiting for
// it: the busy preview frame is let go, its tile, held by no other frame, stops itself, and both
// end by themselves once the preview's source does.
TEST_F(ViewImageFrames, ThePreviewFrameIsReplacedFirst)
{
    pipetest::Latch *latch = holdBack(*m_pipes[0]);
    pipetest::Latch *previewLatch = holdBack(*m_preview);
    ViewImage *image = newImage(m_version);
    image->setCost(1000);
    for (int i = 0; i < 3; ++i)
        image->prepareFrame(QRect(i * 300, 0, 200, 200), 1.0, false);
    image->setAltImage(previewStack());
    image->prepareFrame(QRect(0, 300, 200, 200), 1.0, false);
    const AssetPtr<ViewFrame> preview = image->frame(3);
    ASSERT_EQ(preview->tileList()->spec().m_mip, 4) << "a real frame is busy, so the preview comes first";
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(image->frame(slot)->isActive()) << slot;
    ASSERT_EQ(image->current(), 0);
    ViewTile *previewTile = preview->tiles().value(0);
    ASSERT_NE(previewTile, nullptr);
    previewLatch->waitStarted();

    // Both sources are still held back: nothing was waited for.
    const AssetPtr<ViewFrame> chosen = image->assignFrame(QRect(600, 300, 200, 200), 1.0, 99, false);
    EXPECT_NE(chosen.get(), preview.get());
    EXPECT_EQ(image->frame(3).get(), chosen.get());
    EXPECT_EQ(image->current(), 0);
    EXPECT_TRUE(preview->tiles().isEmpty());
    EXPECT_TRUE(previewTile->isDeadWalking());
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE(image->frame(slot)->isActive()) << slot;

    previewLatch->open(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isActive() && previewTile->waitList()->isComplete(); }, 20000));
    EXPECT_EQ(preview->waitList()->error(), ViewTile::kCancelled);
    EXPECT_EQ(previewTile->waitList()->error(), ViewTile::kCancelled);
    latch->open(0);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(waitFrame(image->frame(slot)), 0) << slot;
    deleteImage(image);
}

// A version change while the tiles wait for their sources returns at once: the busy frame is let
// go, every list is empty, and the tiles stop themselves once their sources end.
TEST_F(ViewImageFrames, AVersionChangeDoesNotWait)
{
    pipetest::Latch *latch = holdBack(*m_pipes[0]);
    ViewImage *image = newWaitingImage(m_version);
    const AssetPtr<ViewFrame> busy = image->frame(0);
    const QList<ViewTile *> tiles = busy->tiles();
    ASSERT_EQ(tiles.size(), 4);
    latch->waitStarted();

    image->setVersion(m_version);
    EXPECT_NE(image->frame(0).get(), busy.get()) << "the busy frame was let go";
    for (int i = 0; i < ViewImage::kLists; ++i)
        EXPECT_TRUE(image->list(i)->isEmpty()) << i;
    for (ViewTile *tile : tiles)
        EXPECT_TRUE(tile->isDeadWalking());

    latch->open(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !busy->isActive() &&
                   std::all_of(tiles.begin(), tiles.end(), [](ViewTile *t) { return t->waitList()->isComplete(); });
        },
        20000));
    EXPECT_EQ(busy->waitList()->error(), ViewTile::kCancelled);
    for (ViewTile *tile : tiles)
        EXPECT_EQ(tile->waitList()->error(), ViewTile::kCancelled);
    const AssetPtr<ViewFrame> frame = image->blockOnFrame(QRect(0, 0, 300, 300), 1.0, false);
    EXPECT_EQ(frame->waitList()->error(), 0);
    deleteImage(image);
}

// Deleted while its tiles wait for their sources: the tiles end with 1042 and the image goes, on
// the GUI thread, only once all four frames are idle.
TEST_F(ViewImageFrames, DelayedDeleteWhileTilesRun)
{
    pipetest::Latch *latch = holdBack(*m_pipes[0]);
    ViewImage *image = newWaitingImage(m_version);
    const AssetPtr<ViewFrame> frame = image->frame(0);
    ASSERT_EQ(frame->tiles().size(), 4);
    const QList<ViewTile *> tiles = frame->tiles();
    latch->waitStarted();

    QPointer<ViewImage> watched(image);
    QThread *deletedOn = nullptr;
    QObject::connect(image, &QObject::destroyed, [&deletedOn] { deletedOn = QThread::currentThread(); });
    image->delayedDelete();
    QTest::qWait(50);
    EXPECT_FALSE(watched.isNull()) << "tiles still wait for their sources";
    latch->open(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 20000));
    EXPECT_EQ(deletedOn, qApp->thread());
    EXPECT_FALSE(frame->isActive());
    EXPECT_TRUE(frame->isCancelled());
    EXPECT_EQ(frame->waitList()->error(), ViewTile::kCancelled);
    for (ViewTile *tile : tiles)
        EXPECT_EQ(tile->waitList()->error(), ViewTile::kCancelled);
}
