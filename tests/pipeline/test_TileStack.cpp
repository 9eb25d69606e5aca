#include "MError.h"
#include "MImage.h"
#include "MessageCapture.h"
#include "PipelineTestSupport.h"
#include "ScriptedPrompter.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <QPointF>

using namespace pipetest;

namespace {

using TileStackTest = StackTest;

// A slow step that runs has its tiles kept, whatever the next step is.
StandInFilter::Answers slow()
{
    StandInFilter::Answers answers = running();
    answers.slow = true;
    return answers;
}

// A step that reads around each pixel needs its input kept, but only if it runs itself, hence the
// parameter.
StandInFilter::Answers largeRadius(bool runs)
{
    StandInFilter::Answers answers;
    answers.needsToRun = runs;
    answers.largeRadius = true;
    return answers;
}

// Works on its own copy of the answers, so calls can be nested around any other helper. A white
// point of 0 means that the step passes on the one it received.
StandInFilter::Answers withWhitePoint(StandInFilter::Answers answers, quint16 whitePoint)
{
    answers.whitePoint = whitePoint;
    return answers;
}

// Cuts the input down to a size, moving its origin.
StandInFilter::Answers crop(QSize size, QPoint origin)
{
    // The size ignores the input, so the caller picks one that fits. The transform maps input to
    // output positions: with origin (10, 20), input pixel (10, 20) becomes (0, 0).
    StandInFilter::Answers answers = running();
    answers.size = [size](const QSize &) { return size; };
    answers.transform = [origin](const QSize &) { return QTransform::fromTranslate(-origin.x(), -origin.y()); };
    return answers;
}

// The stack asks the pipe's filters again at each settings change, so the pipe has to live as long
// as the stack. The tests declare it first for that reason.
AssetPtr<TileStack> stackOver(const StandInPipe &pipe)
{
    return AssetPtr<TileStack>(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
}

// A host image the size of a padded tile.
MImage *tileImage()
{
    return new MImage(1, 256, 256, 3, 2, true, 4);
}

int liveTiles()
{
    // Counts what the shared tile allocator holds at the moment, not the tiles of one stack.
    // Compare it with a count taken before the stack was built.
    return dynamic_cast<AnonAllocator *>(TileStack::tileAllocator())->assetCount();
}

} // namespace

// Which steps run, are kept, stop the walk back, and what they pass on, from the filters'
// answers.
TEST_F(TileStackTest, PlanFollowsTheFiltersAnswers)
{
    StandInFilter::Answers openCL = running();
    openCL.pixelFormat = StackTile::OpenCLImage;
    // Slow would have it kept, but an idle step computes nothing worth keeping, so its row below
    // is all false.
    StandInFilter::Answers slowButIdle = slow();
    slowButIdle.needsToRun = false;
    StandInPipe pipe({
        withWhitePoint(source(QSize(1000, 600)), 4095), // 0
        slow(),                                         // 1: slow
        running(),                                      // 2: read by a geometry step
        crop(QSize(900, 500), QPoint(10, 20)),          // 3: geometry
        largeRadius(false),                             // 4: idle, read by a neighbourhood step
        withWhitePoint(largeRadius(true), 16383),       // 5: neighbourhood
        slowButIdle,                                    // 6
        openCL,                                         // 7: white point 0
        idle(),                                         // 8: last, idle
    });
    AssetPtr<TileStack> stack = stackOver(pipe);

    // One row for each step. next is the pixel format wanted by the next step that runs, or host
    // when none follows; size, white point and transform are what stands after the step.
    struct Row {
        bool run, buffered, stop, source;
        QSize size;
        quint16 whitePoint;
        StackTile::PixelFormat next;
        bool translated;
    };
    const auto host = StackTile::HostImage;
    const auto device = StackTile::OpenCLImage;
    // Step 5 has to deliver device images because step 6 is idle and step 7 is the next to run.
    // Step 4 does not run but is kept, since step 5 reads around its pixels. Steps 3 and 5 stop
    // the walk back, as their input comes from kept tiles. The white point changes only at steps 0
    // and 5: idle steps and the 0 of step 7 pass on the earlier one.
    const Row rows[] = {
        {true, false, true, true, {1000, 600}, 4095, host, false},
        {true, true, false, false, {1000, 600}, 4095, host, false},
        {true, true, false, false, {1000, 600}, 4095, host, false},
        {true, false, true, false, {900, 500}, 4095, host, true},
        {false, true, false, false, {900, 500}, 4095, host, true},
        {true, false, true, false, {900, 500}, 16383, device, true},
        {false, false, false, false, {900, 500}, 16383, device, true},
        {true, false, false, false, {900, 500}, 16383, host, true},
        {false, true, false, false, {900, 500}, 16383, host, true},
    };
    const std::shared_ptr<const StackPlan> plan = stack->plan();
    ASSERT_EQ(plan->count(), int(std::size(rows)));
    EXPECT_EQ(plan->revision, stack->currentSettingsRevision());
    for (int step = 0; step < plan->count(); ++step) {
        SCOPED_TRACE(step);
        const Row &row = rows[step];
        EXPECT_EQ(stack->isRunStep(step), row.run);
        EXPECT_EQ(stack->isBufferedStep(step), row.buffered);
        EXPECT_EQ(stack->isStopStep(step), row.stop);
        EXPECT_EQ(stack->isPixelSource(step), row.source);
        EXPECT_EQ(stack->size(step), row.size);
        EXPECT_EQ(stack->whitePoint(step), row.whitePoint);
        EXPECT_EQ(stack->nextPixelFormat(step), row.next);
        // Only the crop at step 3 moves pixels, and every later step inherits its move, the idle
        // ones too.
        EXPECT_EQ(stack->transform(step).map(QPointF(10, 20)), row.translated ? QPointF(0, 0) : QPointF(10, 20));
        // Rounded up, so a partly filled tile counts: 1000 pixels give 1255 / 256 = 4 columns and
        // 500 give 755 / 256 = 2 rows.
        EXPECT_EQ(plan->steps[size_t(step)].columns, (row.size.width() + 255) / 256);
        EXPECT_EQ(plan->steps[size_t(step)].rows, (row.size.height() + 255) / 256);
    }
    EXPECT_EQ(stack->pixelFormat(7), device);
    // Without a step, the size is that of the last one.
    EXPECT_EQ(stack->size(), QSize(900, 500));
}

TEST_F(TileStackTest, FirstStepThatDoesNotRunHasNoPixelsAndFullScale)
{
    // No step delivers an image, so nothing sets a size or a white point and the starting values
    // show through.
    StandInPipe pipe({idle(), idle()});
    AssetPtr<TileStack> stack = stackOver(pipe);
    for (int step : {0, 1}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(stack->size(step), QSize(0, 0));
        EXPECT_EQ(stack->whitePoint(step), 65535);
        EXPECT_TRUE(stack->transform(step).isIdentity());
        EXPECT_FALSE(stack->isStopStep(step));
    }
    EXPECT_FALSE(stack->isBufferedStep(0));
    EXPECT_TRUE(stack->isBufferedStep(1)) << "the last step is always kept";
    EXPECT_FALSE(stack->tileAt(0, 0, -1)) << "an image without pixels has no tiles";
}

// Each step's transform is asked with the size of its input and follows the ones before it; the
// expected maps are worked out by hand from the three steps.
TEST_F(TileStackTest, TransformsAccumulateEarlierFirst)
{
    StandInFilter::Answers mirror = running();
    // x becomes width - x, with the width of the input, 80 after the crop, and not the source's
    // 100.
    mirror.transform = [](const QSize &in) { return QTransform(-1, 0, 0, 1, in.width(), 0); };
    StandInFilter::Answers rotate = running();
    rotate.size = [](const QSize &in) { return in.transposed(); };
    // x becomes height - y and y becomes x, a quarter turn; the height is that of the cropped
    // input, 60.
    rotate.transform = [](const QSize &in) { return QTransform(0, 1, -1, 0, in.height(), 0); };
    StandInPipe pipe({source(QSize(100, 80)), crop(QSize(80, 60), QPoint(10, 20)), mirror, rotate});
    AssetPtr<TileStack> stack = stackOver(pipe);

    struct Case {
        int step;
        QPointF (*expected)(QPointF);
    };
    // Traced for (10, 20): the crop gives (0, 0), the mirror (80, 0) and the turn (60, 80), which
    // is (80 - 20, 90 - 10). Applying the maps in the opposite order would give other numbers.
    const Case cases[] = {
        {1, [](QPointF p) { return QPointF(p.x() - 10, p.y() - 20); }},
        {2, [](QPointF p) { return QPointF(90 - p.x(), p.y() - 20); }},
        {3, [](QPointF p) { return QPointF(80 - p.y(), 90 - p.x()); }},
    };
    for (const Case &c : cases) {
        for (QPointF point : {QPointF(10, 20), QPointF(50, 30), QPointF(89, 79)}) {
            SCOPED_TRACE(testing::Message() << "step " << c.step << " at " << point.x() << ", " << point.y());
            EXPECT_EQ(stack->transform(c.step).map(point), c.expected(point));
        }
    }
    EXPECT_EQ(stack->size(3), QSize(60, 80));
    // Steps 0 to 2 are each read by a step that moves pixels, so each of them is kept.
    EXPECT_TRUE(stack->isBufferedStep(0) && stack->isBufferedStep(1) && stack->isBufferedStep(2));
}

// A change from step 10 on carries the current kept tiles of the steps before it into the new
// revision; stale ones stay stale, later steps' tiles stay behind, and a step no longer kept
// lets its tiles go.
TEST_F(TileStackTest, ChangePromotesCurrentKeptTilesBeforeTheChangedStep)
{
    // Steps 0 to 12, slow unless replaced below, so that steps 3, 5 and 11 are kept for their own
    // sake and do not depend on what step 10 does.
    std::vector<StandInFilter::Answers> answers(13, slow());
    answers[0] = source(QSize(600, 300));
    answers[9] = running();                                  // kept only because step 10 moves pixels
    answers[10] = crop(QSize(500, 200), QPoint(5, 5));
    answers[12] = idle();
    StandInPipe pipe(answers);
    AssetPtr<TileStack> stack = stackOver(pipe);
    ASSERT_TRUE(stack->isBufferedStep(9));
    const int revision = stack->currentSettingsRevision();

    // getCachedBuffer takes the step first, then column and row, whereas tileAt takes the step
    // last.
    AssetPtr<StackTile> current = stack->getCachedBuffer(3, 0, 0);
    AssetPtr<StackTile> stale = stack->getCachedBuffer(5, 1, 0);
    AssetPtr<StackTile> later = stack->getCachedBuffer(11, 0, 0);
    AssetPtr<StackTile> unkept = stack->getCachedBuffer(9, 0, 0);
    ASSERT_TRUE(current && stale && later && unkept);
    EXPECT_TRUE(current->setCachedRevision(tileImage(), true, revision, 0));
    // A result for an older revision is accepted and stored, but the tile does not count as valid.
    EXPECT_TRUE(stale->setCachedRevision(tileImage(), true, revision - 1, 0));
    EXPECT_TRUE(later->setCachedRevision(tileImage(), true, revision, 0));
    EXPECT_TRUE(current->valid());
    EXPECT_FALSE(stale->valid());

    pipe.steps[10]->setAnswers(running()); // no longer moves pixels
    stack->versionSettingsChanged(10);
    EXPECT_EQ(stack->currentSettingsRevision(), revision + 1);
    // The tile takes the new number without running again, because nothing before step 10 changed.
    // Step 11 depends on step 10, so its tile keeps the old number and stops being valid.
    EXPECT_EQ(current->revision(), revision + 1);
    EXPECT_TRUE(current->valid());
    EXPECT_EQ(stale->revision(), revision - 1);
    EXPECT_EQ(later->revision(), revision);
    EXPECT_FALSE(later->valid());
    EXPECT_EQ(stack->getCachedBuffer(11, 0, 0), later.get()) << "tiles of changed steps stay in their grid";

    EXPECT_FALSE(stack->isBufferedStep(9));
    EXPECT_FALSE(stack->getCachedBuffer(9, 0, 0));
    // The one reference left is the test's own.
    EXPECT_EQ(unkept->refs(), 1) << "the grid let the tile go";
    EXPECT_EQ(stack->getCachedBuffer(3, 0, 0), current.get());

    // Back to kept: the step starts with an empty grid.
    pipe.steps[10]->setAnswers(crop(QSize(500, 200), QPoint(5, 5)));
    stack->versionSettingsChanged(10);
    AssetPtr<StackTile> fresh = stack->getCachedBuffer(9, 0, 0);
    EXPECT_TRUE(fresh);
    // unkept is still held here, so its address cannot be used again and the comparison does prove
    // a different tile.
    EXPECT_NE(fresh, unkept.get());
    // A tile that has had no result yet stands at revision 0.
    EXPECT_EQ(fresh->revision(), 0);
}

// A step's grid follows its size: kept tiles inside the new grid stay, the others go.
TEST_F(TileStackTest, GridFollowsTheStepsSize)
{
    StandInPipe pipe({source(QSize(1000, 600)), idle()});
    AssetPtr<TileStack> stack = stackOver(pipe);
    AssetPtr<StackTile> inside = stack->tileAt(1, 1, 1);
    AssetPtr<StackTile> outside = stack->tileAt(3, 2, 1);
    ASSERT_TRUE(inside && outside);

    // The grid shrinks from 4 x 3 to 3 x 3 tiles. Step 1 is idle and takes its size from the
    // source, so its kept tiles are the ones affected: column 3 goes and column 1 stays.
    pipe.steps[0]->setAnswers(source(QSize(600, 600)));
    stack->versionSettingsChanged(0);
    EXPECT_EQ(stack->tileAt(1, 1, 1), inside.get());
    EXPECT_FALSE(stack->tileAt(3, 2, 1));
    EXPECT_EQ(outside->refs(), 1);
    EXPECT_TRUE(stack->tileAt(2, 2, 1));
}

TEST_F(TileStackTest, FindingTiles)
{
    StandInPipe pipe({source(QSize(1000, 600)), idle()});
    AssetPtr<TileStack> stack = stackOver(pipe);
    // The source is not slow and the idle step after it neither moves pixels nor reads around
    // them, so nothing asks for its tiles to be kept.
    ASSERT_FALSE(stack->isBufferedStep(0));
    ASSERT_TRUE(stack->isBufferedStep(1));

    // The last step by -1; a kept step answers one tile, another a new tile every time.
    AssetPtr<StackTile> kept = stack->tileAt(3, 2, -1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(stack->tileAt(3, 2, 1), kept.get());
    EXPECT_EQ(stack->getCachedBuffer(1, 3, 2), kept.get());
    EXPECT_EQ(kept->step(), 1);
    EXPECT_EQ(kept->x(), 768);
    EXPECT_EQ(kept->y(), 512);
    AssetPtr<StackTile> once = stack->tileAt(0, 0, 0);
    AssetPtr<StackTile> twice = stack->tileAt(0, 0, 0);
    ASSERT_TRUE(once && twice);
    // Both tiles are held at once, so equal addresses could not come from memory being used again.
    EXPECT_NE(once, twice.get());
    EXPECT_FALSE(stack->getCachedBuffer(0, 0, 0));

    struct Case {
        int x, y, step;
        bool withStep;
        int column, row; // -1: none
    };
    // Pixels are divided by 256 with rounding toward zero: -255 gives 0 but -256 gives -1, which
    // is no column. 1024 / 256 is 4, past columns 0 to 3, and 768 / 256 is 3, past rows 0 to 2.
    // Only -1 stands for the last step; -2 is no step.
    const Case cases[] = {
        {-1, 0, 1, true, 0, 0},        // truncation puts the pixel into column 0
        {-255, -255, 1, true, 0, 0},
        {-256, 0, 1, true, -1, -1},
        {-1, 0, -1, false, -1, -1},    // without a step: pixels outside the image have no tile
        {999, 599, -1, false, 3, 2},
        {1024, 0, -1, false, -1, -1},  // past the grid
        {0, 768, 1, true, -1, -1},
        {0, 0, 2, true, -1, -1},       // no such step
        {0, 0, -2, true, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " step " << c.step);
        // The two overloads treat negative pixels differently, so withStep picks the call and the
        // step of -1 in the other rows is not passed on.
        AssetPtr<StackTile> tile = c.withStep ? stack->tileAtXY(c.x, c.y, c.step) : stack->tileAtXY(c.x, c.y);
        EXPECT_EQ(!tile, c.column < 0);
        if (tile) {
            EXPECT_EQ(tile->col(), c.column);
            EXPECT_EQ(tile->row(), c.row);
        }
    }
    EXPECT_FALSE(stack->tileAt(4, 0, 1));
    EXPECT_FALSE(stack->tileAt(0, 3, 1));
    EXPECT_FALSE(stack->tileAt(-1, 0, 1));
}

TEST_F(TileStackTest, TilesInARectangleAreClampedToTheGrid)
{
    StandInPipe pipe({source(QSize(1000, 600)), idle()});
    AssetPtr<TileStack> stack = stackOver(pipe);
    using Cells = std::vector<std::pair<int, int>>;
    struct Case {
        QRect rect;
        Cells cells;
    };
    // First and last cell are each clamped into columns 0 to 3 and rows 0 to 2. In the first case
    // x runs from 900 to 1399, columns 3 to 5, which clamps to 3 alone. Clamping also means that
    // an empty rectangle, or one wholly outside the image, still gives one tile, so callers cannot
    // take a non-empty list as a sign of overlap.
    const Case cases[] = {
        {QRect(900, 500, 500, 500), {{3, 1}, {3, 2}}},
        {QRect(200, 200, 100, 100), {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {QRect(0, 0, 0, 0), {{0, 0}}},
        {QRect(-300, 0, 100, 10), {{0, 0}}},
        {QRect(5000, 5000, 10, 10), {{3, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x() << ", " << c.rect.y() << " " << c.rect.width() << "x"
                                        << c.rect.height());
        Cells cells;
        for (const AssetPtr<StackTile> &tile : stack->tilesIn(c.rect, -1)) {
            ASSERT_TRUE(tile);
            cells.emplace_back(tile->col(), tile->row());
        }
        // The order counts as well: row by row, with columns rising within a row.
        EXPECT_EQ(cells, c.cells);
    }
    // A step that does not exist is not clamped; the list is empty.
    EXPECT_TRUE(stack->tilesIn(QRect(0, 0, 10, 10), 5).isEmpty());
}

TEST_F(TileStackTest, ActiveSizeIsThePartInsideTheImage)
{
    StandInPipe pipe({source(QSize(1000, 600)), idle()});
    AssetPtr<TileStack> stack = stackOver(pipe);
    // Column 3 starts at 768, which leaves 1000 - 768 = 232 pixels. Row 2 starts at 512 and leaves
    // 88.
    EXPECT_EQ(stack->activeSize(3, 0, 1), QSize(232, 256));
    EXPECT_EQ(stack->activeSize(3, 2, 1), QSize(232, 88));
    // Column 5 would start at 1280, beyond the image; the width stops at 0 and does not turn
    // negative.
    EXPECT_EQ(stack->activeSize(5, 0, 1), QSize(0, 256));
    lumoratest::MessageCapture log;
    EXPECT_EQ(stack->activeSize(3, 2, 9), QSize(232, 88)) << "taken as the last step";
    EXPECT_TRUE(log.contains("step out of range."));

    AssetPtr<StackTile> corner = stack->tileAt(3, 2, 1);
    EXPECT_EQ(corner->activeSize(), QSize(232, 88));
    EXPECT_TRUE(corner->contains(999, 599));
    EXPECT_TRUE(corner->contains(768, 512));
    // 1000 is still within the tile's 256 pixels but past the image: contains goes by the active
    // size. 767 belongs to column 2.
    EXPECT_FALSE(corner->contains(1000, 599));
    EXPECT_FALSE(corner->contains(767, 599));
}

// Grids reach as far as images do.
TEST_F(TileStackTest, LargeStepsHaveTilesToTheirLastPixel)
{
    StandInPipe pipe({source(QSize(60000, 40000)), idle()});
    AssetPtr<TileStack> stack = stackOver(pipe);
    AssetPtr<StackTile> tile = stack->tileAtXY(59999, 39999);
    ASSERT_TRUE(tile);
    // 59999 / 256 is 234 and 39999 / 256 is 156. That tile starts at (59904, 39936), which leaves
    // 96 x 64 pixels.
    EXPECT_EQ(tile->col(), 234);
    EXPECT_EQ(tile->row(), 156);
    EXPECT_EQ(tile->activeSize(), QSize(96, 64));
    // Column 234 ends at 59904 + 255 = 60159, so the grid and not the image width decides here.
    EXPECT_TRUE(stack->tileAtXY(60159, 0)) << "the last column reaches past the image";
    EXPECT_FALSE(stack->tileAtXY(60160, 0));
    EXPECT_FALSE(stack->tileAt(235, 0, -1));

    // Beyond 65535 pixels there are no tiles.
    pipe.steps[0]->setAnswers(source(QSize(70000, 100)));
    stack->versionSettingsChanged(0);
    // 65535 / 256 is 255, the last column there can be, although 70000 pixels would need 274.
    EXPECT_TRUE(stack->tileAtXY(65535, 0));
    EXPECT_FALSE(stack->tileAtXY(65536, 0));
}

TEST_F(TileStackTest, NamedChildren)
{
    StandInPipe pipe({source(QSize(100, 100))});
    AssetPtr<TileStack> stack = stackOver(pipe);
    EXPECT_FALSE(stack->childAsset("JpegRenderer"));
    AssetPtr<assettest::TestAsset> first(new assettest::TestAsset(&assettest::lastingAllocator(), stack));
    AssetPtr<assettest::TestAsset> second(new assettest::TestAsset(&assettest::lastingAllocator(), stack));
    stack->addChildAsset("JpegRenderer", first);
    EXPECT_EQ(stack->childAsset("JpegRenderer"), first.get());
    // One reference is the test's, the other the stack's.
    EXPECT_EQ(first->refs(), 2);
    stack->addChildAsset("JpegRenderer", second);
    EXPECT_EQ(stack->childAsset("JpegRenderer"), second.get());
    EXPECT_EQ(first->refs(), 1) << "the replaced child is let go";
    // Both assets still exist here, but only the one filed under the name counts.
    EXPECT_EQ(stack->childRefs(), 1);
    stack->clearChildAsset("JpegRenderer");
    EXPECT_FALSE(stack->childAsset("JpegRenderer"));
    EXPECT_EQ(second->refs(), 1);
    EXPECT_EQ(stack->childRefs(), 0);
    // Clearing a name that was never added has to return quietly.
    stack->clearChildAsset("Nothing");
}

// Once only its children hold a stack, it lets go of the kept tiles nobody uses, and of its named
// children once no kept tile is left.
TEST_F(TileStackTest, StackHeldOnlyByItsChildrenLetsThemGo)
{
    StandInPipe pipe({source(QSize(600, 300)), idle()});
    const int tilesBefore = liveTiles();
    std::atomic<int> renderersGone{0};
    // Declared outside the block so that this tile stays in use after the test's pointer to the
    // stack is gone.
    AssetPtr<StackTile> used;
    {
        AssetPtr<TileStack> stack = stackOver(pipe);
        used = stack->tileAt(0, 0, -1);
        // The returned pointers are dropped at once, so from here on only the stack's grid holds
        // these two tiles.
        stack->tileAt(1, 0, -1);
        stack->tileAt(2, 1, -1);
        stack->addChildAsset("TiffRenderer", BaseAssetPtr(new assettest::TestAsset(&assettest::lastingAllocator(), stack,
                                                                                  nullptr, &renderersGone)));
        EXPECT_EQ(liveTiles(), tilesBefore + 3) << "kept while the stack is used";
    }
    // Leaving the block let go of the last outside pointer to the stack, and the two unused tiles
    // went with it. The used one remains and keeps the stack reachable.
    EXPECT_EQ(liveTiles(), tilesBefore + 1);
    EXPECT_EQ(renderersGone, 0) << "children stay while a kept tile does";

    // The stack found again through its tile, then the tile let go while the stack is in use:
    // once the stack is let go too, the tile must go as well.
    AssetPtr<TileStack> again = used->stack();
    // The tile loses its last user while the stack is in use, so it stays in the grid. Only the
    // release of the stack below can free it, and with no kept tile left the named child goes too.
    used.clear();
    EXPECT_EQ(liveTiles(), tilesBefore + 1);
    again.clear();
    EXPECT_EQ(liveTiles(), tilesBefore);
    EXPECT_EQ(renderersGone, 1);
}

TEST_F(TileStackTest, SettingsSnapshotsAreTakenFromTheVersionAndGivenBack)
{
    StandInPipe pipe({source(QSize(100, 100)), idle()});
    AssetPtr<TestVersion> version(new TestVersion);
    version->camera = MString("GenericJpeg");
    {
        AssetPtr<TileStack> stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(version), 2, true));
        EXPECT_EQ(stack->version(), version.get());
        EXPECT_EQ(stack->parent(), version.get());
        // The file type follows from the version's camera name set above; mip and crop come from
        // the constructor's last two arguments.
        EXPECT_EQ(stack->pipeSettings().fileType(), PipeSettings::JpegFile);
        EXPECT_EQ(stack->pipeSettings().mip(), 2);
        EXPECT_TRUE(stack->pipeSettings().crop());
        EXPECT_EQ(stack->pipeSettings().tileSize(), QSize(256, 256));
        EXPECT_EQ(stack->pipeSettings().tilePad(), 4);
        // A living stack holds exactly one snapshot.
        EXPECT_EQ(version->acquired - version->released, 1);
        stack->setColorSpace(3);
        stack->versionSettingsChanged(1);
        // A settings change forgets the colour space that was set, back to -1 for none.
        EXPECT_EQ(stack->colorSpace(), -1);
        EXPECT_EQ(version->acquired, 2);
        // The change took a second snapshot and gave the first one back, so one is still held
        // until the stack goes.
        EXPECT_EQ(version->released, 1);
    }
    EXPECT_EQ(version->acquired, version->released);
}

// A filter that throws while the first plan is worked out leaves no snapshot taken.
TEST_F(TileStackTest, FilterThatThrowsWhileTheStackIsBuiltReachesTheCaller)
{
    StandInFilter::Answers throwing = running();
    throwing.size = [](const QSize &) -> QSize { throw MError("no size", MError::eNullImage, "here", 1); };
    StandInPipe pipe({source(QSize(100, 100)), throwing});
    AssetPtr<TestVersion> version(new TestVersion);
    const int tilesBefore = liveTiles();
    // The constructor throws, so there is no stack whose destructor could give the snapshot back;
    // the constructor has to do so before the error leaves it.
    EXPECT_THROW(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(version), 0, false), MError);
    EXPECT_EQ(version->acquired, 1);
    EXPECT_EQ(version->released, 1);
    EXPECT_EQ(liveTiles(), tilesBefore);
}

TEST_F(TileStackTest, StackComputesNothing)
{
    StandInPipe pipe({source(QSize(100, 100))});
    AssetPtr<TileStack> stack = stackOver(pipe);
    EXPECT_TRUE(stack->valid());
    TMReturnStatus status = stack->run();
    EXPECT_EQ(status.action(), TmTask::Complete);
    EXPECT_EQ(status.waitList(), stack->waitList());
    // run returns with the wait list's lock held by the calling thread, and the caller must
    // release it, as the next line does.
    EXPECT_TRUE(stack->waitList()->lock()->isHeldByCurrentThread());
    stack->waitList()->lock()->unlock();
}

namespace {

// A step whose answers fail while `failing` is set, as a step whose library or profile is
// missing may.
class FailingStep : public DoubleFilter
{
public:
    // Apart from the switch it behaves as an ordinary running step. Only needsToRun fails, which
    // is enough to make working out a plan throw.
    FailingStep() : DoubleFilter(QStringLiteral("D1"), running()) {}
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override
    {
        if (failing.load())
            THROW_MERROR(QStringLiteral("the step cannot tell"), MError::eQuietrixNotLoaded);
        return DoubleFilter::needsToRun(settings, pipe);
    }
    // Atomic, so it may be switched while another thread is asking needsToRun.
    std::atomic<bool> failing{false};
};

} // namespace

// A settings change whose plan cannot be worked out throws nowhere: the last good plan and its
// revision stay, so tiles render as before instead of coming back stale for ever, and the user is
// told once until a plan succeeds again.
TEST_F(TileStackTest, AFailedPlanKeepsTheLastGoodOne)
{
    ensureWorkers();
    ImagePipeline pipe;
    auto *source = new DoubleFilter(QStringLiteral("D0"), patternSource(QSize(300, 200), 65535));
    source->onRun = [](StackTile &tile) { makePattern(tile, 65535); };
    auto *step = new FailingStep;
    pipe.addFilter(source, ImagePipeline::Last, QString());
    pipe.addFilter(step, ImagePipeline::Last, QString());
    // Numbered once both filters are in and before a stack is built over the pipe.
    pipe.numberSteps();
    const AssetPtr<TileStack> stack(new TileStack(pipe, nullptr, BaseAssetPtr(), 0, false));
    // Has to exist before the first failing change, since it collects the messages counted below.
    lumoratest::ScriptedPrompter prompter;

    const int revision = stack->currentSettingsRevision();
    const std::shared_ptr<const StackPlan> good = stack->plan();
    step->failing = true;
    // Two failures in a row: the second must leave everything as it was and must not tell the user
    // again.
    for (int change = 0; change < 2; ++change) {
        EXPECT_NO_THROW(stack->versionSettingsChanged(0));
        EXPECT_EQ(stack->currentSettingsRevision(), revision);
        // Compares pointers, so the very same plan object has to stay in place, not an equal copy.
        EXPECT_EQ(stack->plan(), good);
        const AssetPtr<StackTile> tile = stack->tileAt(1, 0, -1);
        ASSERT_EQ(runTile(tile), 0);
        EXPECT_TRUE(tile->valid());
        EXPECT_TRUE(holdsPattern(*tile.get(), 65535));
    }
    ASSERT_EQ(prompter.transientMessages().size(), 1);
    EXPECT_TRUE(prompter.transientMessages().constFirst().contains(QLatin1String("the step cannot tell")));

    step->failing = false;
    stack->versionSettingsChanged(0);
    // One more than at the start: the failed changes used up no revision number.
    EXPECT_EQ(stack->currentSettingsRevision(), revision + 1);
    EXPECT_EQ(stack->plan()->revision, revision + 1);
    ASSERT_EQ(runTile(stack->tileAt(0, 0, -1)), 0);
    step->failing = true;
    stack->versionSettingsChanged(0);
    EXPECT_EQ(prompter.transientMessages().size(), 2) << "told again after a plan had succeeded";

    // The first plan has nothing to fall back on: its caller hears of the failure.
    EXPECT_THROW(AssetPtr<TileStack>(new TileStack(pipe, nullptr, BaseAssetPtr(), 0, false)), MError);
}
