// View tile lists and view tiles over a synthetic 16-bit image with a marked corner: the
// association of each quarter turn, the sampler against a NumPy model, grabbing, returning and
// pooling, failure and stopping, and the invariants.

#include "ViewTestSupport.h"

#include "TestSupport.h"
#include "ViewTileSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace viewtest;

const QSize kSource(300, 200);

class ViewTileListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pipetest::fillStackCache();
        pipetest::ensureWorkers();
    }

    // A list over the marked stack at the zoom and quarter turn, laid out as a view image does.
    void setUp(ViewTileList &list, double zoom, int orientation) { setUp(list, zoom, orientation, m_stack); }
    void setUp(ViewTileList &list, double zoom, int orientation, const AssetPtr<TileStack> &stack)
    {
        const QSize out(std::max(1, int(std::floor(kSource.width() * zoom))),
                        std::max(1, int(std::floor(kSource.height() * zoom))));
        list.setSpec(ViewFrameSpec(0, orientation, zoom, 0, 0, false));
        list.setSrcImage(stack);
        list.setOutputSize(out, 1.0, orientation);
    }

    // Holds the source tiles back until the returned latch opens (kept for the process).
    pipetest::Latch *holdBackSource()
    {
        auto *latch = lumoratest::keepForProcess(new pipetest::Latch);
        latch->addReference();
        m_marked.before = [latch](StackTile &) { pipetest::waitFor(*latch); };
        return latch;
    }

    // Queues the tile as a frame does, without waiting.
    static void start(ViewTile *tile)
    {
        std::lock_guard<TMMutex> lock(*tile->waitList()->lock());
        TMMangler::instance().run(tile, true);
    }

    // Stack tiles of 64 pixels, so a view tile spans several of them.
    pipetest::ScopedTileSize m_tileSize{64, 64, 4};
    MarkedPipe &m_marked = newMarkedPipe(kSource);
    AssetPtr<TileStack> m_stack = m_marked.stack();
    // The marked image in each tile's own pixels, its pads left black: what a step leaves that
    // does its tile alone (a plug-in's routine written to the tile's width and height).
    MarkedPipe &m_ownPixelsOnly = [] () -> MarkedPipe & {
        MarkedPipe &pipe = newMarkedPipe(kSource);
        pipe.step->onRun = [](StackTile &tile) {
            const QRect own(QPoint(tile.x(), tile.y()), tile.pipeSettings().tileSize());
            pipetest::fillTile(tile, [own](int x, int y, int c) { return own.contains(x, y) ? markedSample(x, y, c) : uint16_t(0); });
        };
        return pipe;
    }();
    ListOwner m_owner;
};

// Displayed (x, y) to source, for an output of W x H before the turn: the turned layouts count
// from the last displayed pixel, so no displayed pixel maps beyond the source at 1:1.
QPointF expectedSource(int orientation, double x, double y, double W, double H, double sx, double sy)
{
    switch (orientation) {
    case 1:
        return {(W - 1 - y) * sx, x * sy};
    case 2:
        return {(W - 1 - x) * sx, (H - 1 - y) * sy};
    case 3:
        return {y * sx, (H - 1 - x) * sy};
    default:
        return {x * sx, y * sy};
    }
}

} // namespace

// Sizes, grids and the mapping of each quarter turn, for an output that is no multiple of 256.
TEST_F(ViewTileListTest, AssociationOfEachQuarterTurn)
{
    const double W = 450, H = 300, sx = 300.0 / 450, sy = 200.0 / 300;
    for (int orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE(orientation);
        ViewTileList list(m_owner);
        list.setSrcImage(m_stack);
        list.setOutputSize(QSize(450, 300), 1.0, orientation + 4); // taken modulo 4
        const ViewFrameInfo &info = list.info();
        const bool odd = orientation % 2 != 0;
        EXPECT_EQ(info.m_orientation, orientation);
        EXPECT_EQ(info.m_size, odd ? QSize(300, 450) : QSize(450, 300));
        EXPECT_EQ(info.m_tileSize, 256);
        EXPECT_EQ(info.m_rowTiles, 2);
        EXPECT_EQ(info.m_colTiles, 2);
        const int dw = info.m_size.width(), dh = info.m_size.height();
        for (const QPointF &p : {QPointF(0, 0), QPointF(10, 20), QPointF(dw - 1, 0), QPointF(0, dh - 1),
                                 QPointF(dw - 1, dh - 1)}) {
            const QPointF got = info.m_association.map(p);
            const QPointF want = expectedSource(orientation, p.x(), p.y(), W, H, sx, sy);
            EXPECT_NEAR(got.x(), want.x(), 1e-9) << p.x() << "," << p.y();
            EXPECT_NEAR(got.y(), want.y(), 1e-9) << p.x() << "," << p.y();
            // Inside the source's pixels: nothing maps to the left of or above it.
            EXPECT_GE(got.x(), 0.0);
            EXPECT_LT(got.x(), 300.0);
            EXPECT_GE(got.y(), 0.0);
            EXPECT_LT(got.y(), 200.0);
        }
    }
    ViewTileList list(m_owner);
    list.setOutputSize(QSize(600, 257), 1.0, 0);
    EXPECT_EQ(list.info().m_rowTiles, 3);
    EXPECT_EQ(list.info().m_colTiles, 2);
    EXPECT_TRUE(list.info().m_association.isIdentity()) << "no source: the transform waits for one";
}

// Every view tile at zooms 2, 1, 0.5 and 0.3 in all four quarter turns against the NumPy model;
// at 1:1 the edges of the displayed image show the source's edges; pixels beyond the displayed
// image are black; turned views that minify are bilinear. A source whose tiles' pads are black
// shows the same picture: the filter's neighbours across a tile edge come from the next tile, not
// from the pad (read, a minified view showed black lines along the tile edges).
TEST_F(ViewTileListTest, TilesMatchTheModel)
{
    for (const bool padsBlack : {false, true}) {
    SCOPED_TRACE(padsBlack ? "pads black" : "pads hold the picture");
    const AssetPtr<TileStack> stack = padsBlack ? m_ownPixelsOnly.stack() : m_stack;
    const double zooms[] = {2.0, 1.0, 0.5, 0.3};
    QByteArray input = QStringLiteral("source %1 %2\n").arg(kSource.width()).arg(kSource.height()).toLatin1();
    for (int orientation = 0; orientation < 4; ++orientation)
        for (double zoom : zooms)
            input += QStringLiteral("case %1 %2\n").arg(orientation).arg(zoom, 0, 'g', 17).toLatin1();
    const QStringList model = lumoratest::numpyScriptLines(QStringLiteral("view_tile_model.py"), input);
    if (model.isEmpty())
        GTEST_SKIP() << "Python 3 with NumPy is needed for the model";

    int index = 0, lines = 0;
    for (int orientation = 0; orientation < 4; ++orientation)
        for (double zoom : zooms) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << " zoom " << zoom);
            ViewTileList list(m_owner);
            setUp(list, zoom, orientation, stack);
            const ViewFrameInfo &info = list.info();
            const int tiles = info.m_rowTiles * info.m_colTiles;
            QImage displayed(info.m_rowTiles * 256, info.m_colTiles * 256, QImage::Format_RGB32);
            for (int offset = 0; offset < tiles; ++offset, ++lines) {
                ViewTile *tile = list.grabTile(offset);
                ASSERT_EQ(runViewTile(tile), 0);
                ASSERT_LT(lines, model.size());
                const QStringList fields = model[lines].split(' ');
                ASSERT_EQ(fields.size(), 3);
                ASSERT_EQ(fields[0].toInt(), index);
                ASSERT_EQ(fields[1].toInt(), offset);
                const QByteArray want = QByteArray::fromHex(fields[2].toLatin1());
                const QByteArray got = rgbBytes(tile->image());
                ASSERT_EQ(got.size(), want.size());
                for (int i = 0; i < got.size(); ++i)
                    if (got[i] != want[i]) {
                        const int pixel = i / 3;
                        ADD_FAILURE() << "tile " << offset << " pixel " << pixel % 256 << "," << pixel / 256 << " channel "
                                      << i % 3 << ": " << int(quint8(got[i])) << ", model " << int(quint8(want[i]));
                        break;
                    }
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 256; ++x)
                        displayed.setPixel(tile->position().x() + x, tile->position().y() + y, tile->image().pixel(x, y));
                list.returnTile(offset);
            }
            // Beyond the displayed image: black.
            const QSize size = info.m_size;
            EXPECT_EQ(displayed.pixel(displayed.width() - 1, displayed.height() - 1) & 0xffffff, 0u);
            if (size.width() < displayed.width()) {
                EXPECT_EQ(displayed.pixel(size.width(), 0) & 0xffffff, 0u);
            }
            if (zoom == 1.0) {
                // No black line: every edge pixel shows its source pixel, and the red corner is there.
                const double W = kSource.width(), H = kSource.height();
                auto check = [&](int x, int y) {
                    const QPointF s = expectedSource(orientation, x, y, W, H, 1.0, 1.0);
                    const int sx = int(s.x()), sy = int(s.y());
                    const QRgb want = qRgb(markedSample(sx, sy, 0) >> 8, markedSample(sx, sy, 1) >> 8,
                                           markedSample(sx, sy, 2) >> 8);
                    EXPECT_EQ(displayed.pixel(x, y), want) << "displayed " << x << "," << y;
                };
                for (int x = 0; x < size.width(); ++x) {
                    check(x, 0);
                    check(x, size.height() - 1);
                }
                for (int y = 0; y < size.height(); ++y) {
                    check(0, y);
                    check(size.width() - 1, y);
                }
            }
            ViewTileSampler::Geometry geometry;
            geometry.sourceSize = kSource;
            geometry.stackTile = QSize(64, 64);
            geometry.association = info.m_association;
            EXPECT_EQ(ViewTileSampler(geometry).isBilinear(), zoom < 1.0);
            ++index;
        }
    EXPECT_EQ(lines, model.size());
    }
}

// A tile grabbed twice is counted twice and goes back to the pool with its last return; a tile
// taken from the pool keeps its image.
TEST_F(ViewTileListTest, GrabReturnAndReuse)
{
    ViewTileList first(m_owner);
    setUp(first, 2.0, 0);
    ViewTile *tile = first.grabTile(3);
    EXPECT_EQ(first.grabTile(3), tile);
    EXPECT_EQ(tile->references(), 2);
    EXPECT_EQ(tile->offset(), 3);
    EXPECT_EQ(tile->position(), QPoint(0, 256));
    EXPECT_EQ(tile->state(), ViewTile::Idle);
    EXPECT_EQ(first.tileCount(), 1);
    EXPECT_TRUE(m_owner.holds(tile));
    ASSERT_EQ(runViewTile(tile), 0);
    EXPECT_EQ(tile->state(), ViewTile::Done);
    const uchar *pixels = tile->image().constBits();

    first.returnTile(3);
    EXPECT_EQ(first.tileCount(), 1);
    const int pooled = ViewTileList::poolSize();
    first.returnTile(3);
    EXPECT_TRUE(first.isEmpty());
    EXPECT_FALSE(m_owner.holds(tile));
    EXPECT_EQ(ViewTileList::poolSize(), pooled + 1);

    ViewTileList second(m_owner);
    setUp(second, 1.0, 1);
    ViewTile *again = second.grabTile(1);
    EXPECT_EQ(again, tile) << "the pool hands out its last tile";
    EXPECT_EQ(again->image().constBits(), pixels) << "no new image for a reused tile";
    EXPECT_EQ(again->state(), ViewTile::Idle);
    EXPECT_EQ(again->list(), &second);
    second.returnTile(1);
}

// A tile whose source failed takes the source's error; started again once the source works, it
// gathers its source tiles anew and succeeds.
TEST_F(ViewTileListTest, AFailedTileGathersAnew)
{
    ViewTileList list(m_owner);
    setUp(list, 1.0, 0);
    std::mutex mutex;
    std::vector<AssetPtr<StackTile>> started;
    m_marked.before = [&](StackTile &tile) {
        std::lock_guard<std::mutex> lock(mutex);
        started.emplace_back(&tile);
    };
    m_marked.failing = true;
    ViewTile *tile = list.grabTile(0);
    EXPECT_EQ(runViewTile(tile), StackTile::kFailed);
    EXPECT_EQ(tile->state(), ViewTile::Failed);
    // The failure reached the tile with the first failed source; the others end first.
    for (;;) {
        std::lock_guard<std::mutex> lock(mutex);
        if (std::none_of(started.begin(), started.end(), [](const AssetPtr<StackTile> &t) { return t->isActive(); }))
            break;
    }
    m_marked.before = nullptr;
    m_marked.failing = false;
    EXPECT_EQ(runViewTile(tile), 0);
    EXPECT_EQ(tile->state(), ViewTile::Done);
    EXPECT_EQ(tile->image().pixel(0, 0), qRgb(255, 0, 0));
    list.returnTile(0);
}

// A view tile that only its caller holds is stopped while it waits for a source: it ends with the
// cancellation error at its next run, which comes first. A tile that another frame holds too is
// left alone.
TEST_F(ViewTileListTest, StoppingARunningTile)
{
    pipetest::Latch *latch = holdBackSource();
    ViewTileList list(m_owner);
    setUp(list, 1.0, 0);
    ViewTile *tile = list.grabTile(0);
    ViewTile *shared = list.grabTile(1);
    list.grabTile(1);
    start(tile);
    start(shared);
    latch->waitStarted();
    list.tryStopTiles({tile, shared});
    EXPECT_TRUE(tile->isDeadWalking());
    EXPECT_FALSE(shared->isDeadWalking());
    EXPECT_GE(tile->priority(), 999999);
    latch->open(0);
    EXPECT_EQ(runViewTile(tile), ViewTile::kCancelled);
    EXPECT_EQ(runViewTile(shared), 0);
    list.returnTile(0);
    list.returnTile(1);
    list.returnTile(1);
    EXPECT_TRUE(list.isEmpty());
}

// A tile handed back while it waits for a source leaves the list at once, without waiting; it ends
// with the cancellation error once the source ends and then goes back to the pool by itself.
TEST_F(ViewTileListTest, ReturningARunningTileDoesNotWait)
{
    pipetest::Latch *latch = holdBackSource();
    ViewTileList list(m_owner);
    setUp(list, 1.0, 0);
    ViewTile *tile = list.grabTile(0);
    start(tile);
    latch->waitStarted();
    const int pooled = ViewTileList::poolSize();
    list.returnTile(0);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(m_owner.holds(tile));
    EXPECT_TRUE(tile->isDeadWalking());
    EXPECT_LT(tile->priority(), 0) << "it no longer pushes its sources";
    EXPECT_EQ(ViewTileList::poolSize(), pooled) << "not pooled while it runs";

    latch->open(0);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ViewTileList::poolSize() == pooled && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ViewTileList::poolSize(), pooled + 1);
    EXPECT_EQ(tile->waitList()->error(), ViewTile::kCancelled);
    EXPECT_EQ(tile->state(), ViewTile::Failed);
    EXPECT_EQ(tile->list(), nullptr);
}

using ViewTileListDeathTest = ViewTileListTest;

TEST_F(ViewTileListDeathTest, Invariants)
{
    EXPECT_DEATH(
        {
            ViewTileList list(m_owner);
            setUp(list, 1.0, 0);
            list.grabTile(0);
            list.setOutputSize(QSize(10, 10), 1.0, 0);
        },
        "Can't change the specs of a tilelist while there are tiles in it");
    EXPECT_DEATH(
        {
            ViewTileList list(m_owner);
            setUp(list, 1.0, 0);
            list.grabTile(0);
            list.setSrcImage(AssetPtr<TileStack>());
        },
        "Can't change the specs of a tilelist while there are tiles in it");
    EXPECT_DEATH(
        {
            ViewTileList list(m_owner);
            setUp(list, 1.0, 0);
            list.returnTile(2);
        },
        "returning a tile that isn't checked out");
    EXPECT_DEATH(
        {
            ViewTileList list(m_owner);
            setUp(list, 1.0, 0);
            list.grabTile(0);
        },
        "Deleting a non-empty list");
}
