/*
 * Exercises tiled images from building the grid to the release of the last tile. An image owns its
 * tiles through child pointers, each tile refers back to its image, and a tile that has pixels
 * takes one more hold on it; most tests count these references and the destructions they lead to.
 * Buffers are made on demand by image(), computed through run() or runTile(), and dropped by
 * doPurge() or by the tile allocator. TestTiledImage and CountingTile supply known pixels and
 * count events, while the fixture builds images and tears them down in the order the ownership
 * rules need.
 */
#include "AssetTestSupport.h"

#include "MImageTile.h"
#include "TiledImageTestSupport.h"
#include "MImage.h"

#include <gtest/gtest.h>

#include <QMutexLocker>
#include <QRandomGenerator>

#include <thread>
#include <vector>

using namespace assettest;

namespace {

// The test pattern every tile is filled with, by image pixel.
quint16 pattern(int x, int y)
{
    // A step right adds 7 and a step down adds 13, so neighbouring pixels differ and swapped
    // coordinates are noticed unless x equals y. In a 600 x 300 image the largest value is 599 * 7
    // + 299 * 13 = 8080, well short of wrapping.
    return quint16(x * 7 + y * 13);
}

// Atomic because the concurrent test purges tiles from several threads at once. The counters must
// outlive the images and tiles that point to them.
struct Counters {
    std::atomic<int> tilesDestroyed{0}, imagesDestroyed{0}, tilePurges{0}, tileRuns{0}, imageRuns{0};
};

// A tile that counts its destruction and runs on the resource its image names.
class CountingTile : public MImageTileAsset
{
public:
    CountingTile(BaseTiledImageAsset *image, Allocator *allocator, int x, int y, int width, int height, int channels,
                 int bytesPerChannel, bool planar, int pad, Counters *counters, TMResource *resource)
        : MImageTileAsset(image, allocator, x, y, width, height, channels, bytesPerChannel, planar, pad),
          m_counters(counters), m_resource(resource)
    {
    }
    ~CountingTile() override
    {
        if (m_counters)
            ++m_counters->tilesDestroyed;
    }
    // Without a resource of its own the tile runs where the base class puts it.
    TMResource *resource() const override { return m_resource ? m_resource : MImageTileAsset::resource(); }

private:
    Counters *m_counters;
    TMResource *m_resource;
};

// A small tiled image of 16-bit planar samples whose pixels are the test pattern. It computes
// single tiles in runTile and all of them in run.
class TestTiledImage : public MTiledImageAsset
{
public:
    // A null allocator selects the program's own default for images. With plainTiles the grid is
    // made of ordinary tiles, whose destruction is not counted here.
    explicit TestTiledImage(Allocator *allocator, Counters *counters = nullptr, TMResource *resource = nullptr,
                            bool plainTiles = false)
        : MTiledImageAsset(BaseAssetPtr(), allocator), m_counters(counters), m_resource(resource),
          m_plainTiles(plainTiles)
    {
    }
    ~TestTiledImage() override
    {
        if (m_counters)
            ++m_counters->imagesDestroyed;
    }

    TMResource *resource() const override { return m_resource ? m_resource : MTiledImageAsset::resource(); }
    QString caption() override { return QStringLiteral("Test image"); }
    bool valid() override { return m_valid.load(); }
    // Builds the 600 x 300 grid that the running test relies on: three columns and two rows,
    // without pads.
    bool allocate() override { return newImage(600, 300, 1, 2, true, 256, 0); }

    TMReturnStatus run() override
    {
        if (m_counters)
            ++m_counters->imageRuns;
        for (BaseTileAsset *tile : tiles()) {
            // The user lives for one pass of the loop. It keeps the tile's buffer from being
            // purged while it is filled, and frees that tile for purging before the next one is
            // taken.
            AutoUser user;
            user.use(tile);
            fill(tile);
        }
        // Set before the wait list is completed, so that whoever learns of the completion finds
        // the image valid already.
        m_valid = true;
        // The error code is set under the list's lock, and the lock is still held when the status
        // carrying the list is returned.
        waitList()->lock()->lock();
        waitList()->setError(0);
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    // Computes one tile and completes that tile's wait list, not the image's, so the image itself
    // stays invalid after it.
    TMReturnStatus runTile(BaseTileAsset *tile) override
    {
        if (m_counters)
            ++m_counters->tileRuns;
        fill(tile);
        tile->waitList()->lock()->lock();
        tile->waitList()->setError(0);
        return TMReturnStatus(TmTask::Complete, tile->waitList());
    }
    // newImage() reaches this override while building the grid. That works because the grid is
    // built after construction; a virtual call from the base constructor would not arrive here.
    // Tiles get the image's resource, so both kinds of run land in the same queue.
    BaseTileAsset *newTile(BaseTiledImageAsset *image, Allocator *allocator, int x, int y, int width, int height,
                           int channels, int bytesPerChannel, bool planar, int pad) override
    {
        if (m_plainTiles)
            return MTiledImageAsset::newTile(image, allocator, x, y, width, height, channels, bytesPerChannel, planar,
                                             pad);
        return new CountingTile(image, allocator, x, y, width, height, channels, bytesPerChannel, planar, pad,
                                m_counters, m_resource);
    }
    // Heard from a tile that loses real pixels; purging a tile that has no buffer does not get
    // here.
    void tilePurged() override
    {
        if (m_counters)
            ++m_counters->tilePurges;
    }

    // Writes the pattern into the tile's buffer and marks it computed.
    static void fill(BaseTileAsset *tile)
    {
        // Makes the buffer if there is none, and with it the tile's hold on the image. If that
        // fails, the assertion returns from this function alone: the tile stays invalid and the
        // caller goes on.
        MImage *buffer = tile->image();
        ASSERT_NE(buffer, nullptr);
        // The loops stop at the tile's own size, not at the buffer's. The right edge tile of a 600
        // pixel wide image fills 88 columns of a 256 column buffer.
        for (int y = 0; y < tile->height(); ++y) {
            quint16 *row = buffer->scanLine16(y);
            for (int x = 0; x < tile->width(); ++x)
                row[x] = pattern(tile->x() + x, tile->y() + y);
        }
        tile->setValid(true);
    }
    static quint16 pixel(BaseTileAsset *tile, int x, int y)
    {
        // Turns image coordinates into buffer coordinates: in the tile at (256, 256), pixel (300,
        // 280) is row 24, column 44. Since image() makes a missing buffer, the tile should have
        // been filled before, or the value read means nothing.
        return tile->image()->scanLine16(y - tile->y())[x - tile->x()];
    }

private:
    Counters *m_counters;
    TMResource *m_resource;
    bool m_plainTiles;
};

// Another kind of tiled image, for the typed pointers.
using OtherTiledImage = imagetest::PlainTiledImage;

// Images have to be released inside the test body, because they and their tiles use the allocators
// and counters that live in this fixture.
class TiledImageTest : public ::testing::Test
{
protected:
    // The program's allocators are made (once per process) with the process's own memory
    // figures; only the test allocators below see a size factor of exactly 1.
    MemoryManager *m_manager = MemoryManager::instance();
    // Has to stay below m_manager: members are initialised in the order they are declared.
    ScopedMemory m_memory{"1024"};
    ProbeAllocator m_imageAllocator;
    // Room for 100 is more than the tiles any test here takes from it, so buffers go when a test
    // purges them and not by pressure on the allocator.
    TestAnonAllocator m_tileAllocator{100};
    Counters m_counters;

    // Returns the one outside reference to an image with a single 16-bit planar channel. The tile
    // allocator has to be set before newImage(), which hands it to the tiles it makes.
    ImagePtr<TestTiledImage> make(int width, int height, int tileSize = 256, int pad = 0,
                                  Allocator *tileAllocator = nullptr)
    {
        ImagePtr<TestTiledImage> image(new TestTiledImage(&m_imageAllocator, &m_counters));
        image->setTileAllocator(tileAllocator ? tileAllocator : &m_tileAllocator);
        EXPECT_TRUE(image->newImage(width, height, 1, 2, true, tileSize, pad));
        return image;
    }

    // Drops every tile's pixels and then the image: with nothing else holding them, the image
    // and all its tiles go.
    void releaseAll(ImagePtr<TestTiledImage> &image)
    {
        // The raw pointers stay good during the loop because the image still owns its tiles.
        // Purging comes first, since a tile with pixels holds the image and clear() alone would
        // then destroy nothing. Callers must have dropped their own pointers to the image and its
        // tiles, and no tile may be in use, or the counts below do not come out.
        const QList<BaseTileAsset *> tiles = image->tiles();
        const int imagesBefore = m_counters.imagesDestroyed;
        const int tilesBefore = m_counters.tilesDestroyed;
        for (BaseTileAsset *tile : tiles) {
            AssetPtr<BaseTileAsset> hold(tile);
            hold->doPurge();
        }
        image.clear();
        EXPECT_EQ(m_counters.imagesDestroyed, imagesBefore + 1);
        EXPECT_EQ(m_counters.tilesDestroyed, tilesBefore + int(tiles.size()));
    }

    static int indexOf(const ImagePtr<TestTiledImage> &image, BaseTileAsset *tile)
    {
        // Gives -1 for a null tile or one of another grid, so a failed lookup never matches an
        // expected index.
        return int(image->tiles().indexOf(tile));
    }
};

} // namespace

// --- the grid ---------------------------------------------------------------------------------

TEST_F(TiledImageTest, GridOf600By300InTilesOf256)
{
    auto image = make(600, 300);
    struct Expected {
        int x, y, width, height;
    };
    // Tiles run row by row, so the index is row * 3 + column. The last column keeps 600 - 2 * 256
    // = 88 pixels and the last row 300 - 256 = 44.
    const Expected expected[] = {{0, 0, 256, 256},   {256, 0, 256, 256},  {512, 0, 88, 256},
                                 {0, 256, 256, 44},  {256, 256, 256, 44}, {512, 256, 88, 44}};
    ASSERT_EQ(image->tiles().size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        BaseTileAsset *tile = image->tiles()[i];
        EXPECT_EQ(tile->x(), expected[i].x);
        EXPECT_EQ(tile->y(), expected[i].y);
        EXPECT_EQ(tile->width(), expected[i].width);
        EXPECT_EQ(tile->height(), expected[i].height);
        EXPECT_EQ(tile->channels(), 1);
        EXPECT_EQ(tile->bytesPerChannel(), 2);
        EXPECT_TRUE(tile->planar());
        EXPECT_EQ(tile->parentImage(), image.get());
        EXPECT_EQ(tile->parent(), image.asset());
        EXPECT_EQ(tile->allocator(), &m_tileAllocator);
        EXPECT_FALSE(tile->valid());
        EXPECT_EQ(tile->refs(), 1) << "held by the image's child pointer alone";
    }
    // Holds the index of the first tile of each row.
    EXPECT_EQ(image->rowStart(), (std::vector<int>{0, 3}));
    EXPECT_EQ(image->width(), 600);
    EXPECT_EQ(image->height(), 300);
    EXPECT_EQ(image->channels(), 1);
    EXPECT_EQ(image->bytesPerChannel(), 2);
    EXPECT_TRUE(image->planar());
    EXPECT_EQ(image->tileSize(), QSize(256, 256));
    EXPECT_EQ(image->tilePad(), 0);
    EXPECT_EQ(image->childRefs(), 6);
    // The six tiles refer to the image too, but those references are left out here, so that what
    // remains is the pointer in this test.
    EXPECT_EQ(image->effectiveRefs(), 1);
    EXPECT_EQ(image->tiles()[4]->caption(), QStringLiteral("Test image (tile @ 256, 256)"));

    // The size and the tile size belong to the grid once it is built.
    EXPECT_FALSE(image->setSize(100, 100));
    image->setTileSize(64, 64);
    EXPECT_EQ(image->width(), 600);
    EXPECT_EQ(image->tileSize(), QSize(256, 256));

    // 512 pixels high: two tile rows, and a third entry that belongs to no row.
    auto tall = make(600, 512, 256, 4);
    EXPECT_EQ(tall->tiles().size(), 6);
    // The heights checked in these tests give height / tile height + 1 entries: 300 / 256 + 1 = 2,
    // 512 / 256 + 1 = 3, and 0 gives 1. The extra entry equals the number of tiles.
    EXPECT_EQ(tall->rowStart(), (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(tall->tilePad(), 4);
    // The pad counts on both sides, so 4 pixels add 8 to each dimension.
    EXPECT_EQ(tall->tiles()[2]->paddedWidth(), 88 + 8);
    EXPECT_EQ(tall->tiles()[2]->paddedHeight(), 256 + 8);
    EXPECT_EQ(tall->tiles()[2]->tilePad(), 4);

    releaseAll(image);
    releaseAll(tall);
}

TEST_F(TiledImageTest, SizeAndTileSizeBeforeTheGridAndRefusedGrids)
{
    // Made by hand because make() would build the grid at once, and this test needs the state
    // before it.
    ImagePtr<TestTiledImage> image(new TestTiledImage(&m_imageAllocator, &m_counters));
    image->setTileAllocator(&m_tileAllocator);
    EXPECT_EQ(image->width(), 0);
    EXPECT_EQ(image->tileSize(), QSize(256, 256));
    EXPECT_EQ(image->tileAtXY(0, 0), nullptr);
    EXPECT_TRUE(image->tilesIn(QRect(0, 0, 10, 10)).isEmpty()) << "no width, no tile columns";
    EXPECT_TRUE(image->setSize(600, 300));
    EXPECT_EQ(image->width(), 600);
    EXPECT_EQ(image->tileAtXY(10, 10), nullptr) << "a size alone makes no tiles";
    EXPECT_TRUE(image->tilesIn(QRect(0, 0, 600, 300)).isEmpty());
    EXPECT_FALSE(image->setSize(70000, 10));
    image->setTileSize(128, 64);
    EXPECT_EQ(image->tileSize(), QSize(128, 64));
    // One bad dimension rejects the whole call: the earlier 128 x 64 stays.
    image->setTileSize(0, 64);
    EXPECT_EQ(image->tileSize(), QSize(128, 64));

    struct Refused {
        int width, height, channels, bytesPerChannel, tileSize, pad;
    };
    const Refused refused[] = {
        {600, 300, 1, 2, 0, 0},   // no tile size: the grid would never end
        {600, 300, 1, 2, -256, 0},
        {70000, 300, 1, 2, 256, 0}, // beyond 65535 pixels a side
        {600, -1, 1, 2, 256, 0},
        {600, 300, 0, 2, 256, 0},   // no channels
        {600, 300, 1, 3, 256, 0},   // no such sample size
        {600, 300, 1, 2, 256, -1},
    };
    // All cases run on the same image, so a refusal must leave it as it was: no tiles, and still
    // the width of 600 from setSize().
    for (const Refused &r : refused) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " c" << r.channels << " b"
                                        << r.bytesPerChannel << " t" << r.tileSize << " p" << r.pad);
        EXPECT_FALSE(image->newImage(r.width, r.height, r.channels, r.bytesPerChannel, true, r.tileSize, r.pad));
        EXPECT_TRUE(image->tiles().isEmpty());
        EXPECT_EQ(image->width(), 600);
    }
    // Zero by zero is accepted, unlike the negative height above, and gives a grid without tiles.
    EXPECT_TRUE(image->newImage(0, 0, 1, 2, true, 256, 0));
    EXPECT_TRUE(image->tiles().isEmpty());
    EXPECT_EQ(image->rowStart(), std::vector<int>{0});
    // With no tiles there are no pixels to purge, so clearing the last pointer is enough to
    // destroy the image.
    image.clear();
    EXPECT_EQ(m_counters.imagesDestroyed, 1);
}

TEST_F(TiledImageTest, TileOfAPixelIsClampedIntoTheImage)
{
    auto image = make(600, 300);
    struct Case {
        int x, y, index;
    };
    // Each coordinate is clamped on its own: (-100, 280) becomes column 0 in row 1, index 3, and
    // (520, 10000) becomes column 2 in the last row, index 5. The pairs 255 and 256 check both
    // sides of a tile border.
    const Case cases[] = {
        {-5, -5, 0}, {10000, 10000, 5}, {0, 0, 0},      {255, 255, 0}, {256, 0, 1},  {599, 0, 2},
        {0, 256, 3}, {599, 299, 5},     {-100, 280, 3}, {300, -1, 1},  {520, 10000, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(indexOf(image, image->tileAtXY(c.x, c.y)), c.index) << c.x << ", " << c.y;

    // The lookups use the tile size the grid was built with, also where it is not a power of
    // two (250 x 250 in tiles of 100: 3 x 3 tiles).
    auto hundreds = make(250, 250, 100);
    ASSERT_EQ(hundreds->tiles().size(), 9);
    // Column 150 / 100 = 1 and row 210 / 100 = 2 give 2 * 3 + 1 = 7.
    EXPECT_EQ(indexOf(hundreds, hundreds->tileAtXY(150, 210)), 7);
    EXPECT_EQ(indexOf(hundreds, hundreds->tileAtXY(249, 99)), 2);
    // Pixels 99 and 100 lie on both sides of a border, so the 2 x 2 rectangle touches tiles 0, 1,
    // 3 and 4. value(3) yields null for a shorter list, which indexOf turns into -1 instead of a
    // crash.
    EXPECT_EQ(indexOf(hundreds, hundreds->tilesIn(QRect(99, 99, 2, 2)).value(3)), 4);
    auto large = make(1000, 600, 512);
    ASSERT_EQ(large->tiles().size(), 4);
    EXPECT_EQ(indexOf(large, large->tileAtXY(600, 550)), 3);
    EXPECT_EQ(indexOf(large, large->tileAtXY(511, 512)), 2);

    releaseAll(image);
    releaseAll(hundreds);
    releaseAll(large);
}

TEST_F(TiledImageTest, TilesOfARectangleInRowOrder)
{
    auto image = make(600, 300);
    struct Case {
        QRect rect;
        std::vector<int> indices;
    };
    // The results match integer division of the rectangle's inclusive edges by 256, which
    // truncates toward zero. A rectangle at -300 of width 100 ends at -201, and -201 / 256 is 0,
    // so column 0 is found; one at -600 ends at -501, which gives -1 and no tile. An empty
    // rectangle at 0 has its right edge at -1, which again gives 0.
    const Case cases[] = {
        {QRect(250, 250, 10, 10), {0, 1, 3, 4}},
        {QRect(0, 0, 600, 300), {0, 1, 2, 3, 4, 5}},
        {QRect(500, 100, 1000, 1000), {1, 2, 4, 5}}, // clamped to the grid
        {QRect(-300, 0, 100, 10), {0}},              // ends less than a tile left of the image
        {QRect(-600, 0, 100, 10), {}},               // further left
        {QRect(0, -600, 10, 100), {}},
        {QRect(800, 0, 10, 10), {}},                 // right of the last column
        {QRect(0, 0, 0, 0), {0}},                    // no width at left 0 still touches column 0
        {QRect(300, 10, 1, 280), {1, 4}},
    };
    for (const Case &c : cases) {
        std::vector<int> indices;
        for (BaseTileAsset *tile : image->tilesIn(c.rect))
            indices.push_back(indexOf(image, tile));
        EXPECT_EQ(indices, c.indices) << c.rect.x() << ", " << c.rect.y() << " " << c.rect.width() << "x"
                                      << c.rect.height();
    }
    releaseAll(image);
}

// Images up to 65535 pixels a side have their full grid, with the program's own allocators.
TEST_F(TiledImageTest, LargeImagesHaveTheirFullGrid)
{
    EXPECT_EQ(BaseTiledImageAsset::s_allocator, m_manager->getAllocatorByName(QStringLiteral("MTiledImage")));
    EXPECT_EQ(BaseTiledImageAsset::s_tileAllocator, m_manager->getAllocatorByName(QStringLiteral("MImageTile")));
    auto *tileAllocator = dynamic_cast<AnonAllocator *>(BaseTiledImageAsset::s_tileAllocator);
    ASSERT_NE(tileAllocator, nullptr);
    // This allocator is shared by the whole process and may hold tiles already, so the checks
    // compare with the count found here.
    const int tilesBefore = tileAllocator->assetCount();

    struct Case {
        int width, height, columns, rows;
    };
    // 20000 / 256 is 78.1 and 15000 / 256 is 58.6, which round up to 79 x 59 = 4661 tiles. 65535
    // needs 256 columns, the last one 255 pixels wide.
    for (const Case c : {Case{20000, 15000, 79, 59}, Case{65535, 300, 256, 2}}) {
        SCOPED_TRACE(c.width);
        // Null for the allocator and true for plain tiles bring in the program's defaults, so the
        // tile counts are read from the allocator and not from m_counters.
        ImagePtr<TestTiledImage> image(new TestTiledImage(nullptr, &m_counters, nullptr, true));
        EXPECT_EQ(image->allocator(), BaseTiledImageAsset::s_allocator);
        EXPECT_EQ(image->tileAllocator(), BaseTiledImageAsset::s_tileAllocator);
        ASSERT_TRUE(image->newImage(c.width, c.height, 1, 1, true, 256, 0));
        ASSERT_EQ(image->tiles().size(), c.columns * c.rows);
        EXPECT_EQ(tileAllocator->assetCount(), tilesBefore + c.columns * c.rows);
        EXPECT_NE(dynamic_cast<MImageTileAsset *>(image->tiles()[0]), nullptr);

        BaseTileAsset *last = image->tileAtXY(c.width - 1, c.height - 1);
        EXPECT_EQ(last, image->tiles().last());
        EXPECT_EQ(last->x(), (c.columns - 1) * 256);
        EXPECT_EQ(last->y(), (c.rows - 1) * 256);
        EXPECT_EQ(last->width(), c.width - (c.columns - 1) * 256);
        EXPECT_EQ(last->height(), c.height - (c.rows - 1) * 256);
        BaseTileAsset *middle = image->tileAtXY(c.width / 2, c.height / 2);
        // Dividing and multiplying again rounds down to the tile's origin: 10000 / 256 = 39, and
        // 39 * 256 = 9984.
        EXPECT_EQ(middle->x(), c.width / 2 / 256 * 256);
        EXPECT_EQ(middle->y(), c.height / 2 / 256 * 256);
        EXPECT_EQ(image->tilesIn(QRect(0, 0, c.width, c.height)).size(), c.columns * c.rows);
        EXPECT_EQ(image->tilesIn(QRect(c.width - 1, 0, 1, c.height)).size(), c.rows);

        // Nothing holds pixels, so the image goes with its last outside reference.
        image.clear();
        EXPECT_EQ(tileAllocator->assetCount(), tilesBefore);
    }
    EXPECT_EQ(m_counters.imagesDestroyed, 2);
}

// --- tile buffers -----------------------------------------------------------------------------

TEST_F(TiledImageTest, TileBuffersAreMadeOnFirstUseAtTheTileSize)
{
    struct Case {
        int width, height, channels, bytesPerChannel;
        bool planar;
        int tileSize, pad, tile, bufferSide;
    };
    // The last two numbers are the index of the tile looked at and the side its buffer must have.
    // Edge tiles get a full-size buffer as well: tile 5 of 150 x 84 in tiles of 64 covers 22 x 20
    // pixels but has a 64 x 64 buffer.
    const Case cases[] = {
        {600, 300, 1, 2, true, 256, 0, 5, 256},  // an 88 x 44 edge tile
        {600, 300, 3, 1, false, 256, 4, 5, 256}, // chunky, padded
        {600, 300, 1, 4, true, 256, 2, 0, 256},  // float
        {150, 84, 1, 2, true, 64, 0, 5, 64},     // a 22 x 20 edge tile: the tile size in force
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "x" << c.bytesPerChannel << " tiles of " << c.tileSize);
        ImagePtr<TestTiledImage> image(new TestTiledImage(&m_imageAllocator, &m_counters));
        image->setTileAllocator(&m_tileAllocator);
        ASSERT_TRUE(image->newImage(c.width, c.height, c.channels, c.bytesPerChannel, c.planar, c.tileSize, c.pad));
        auto *tile = dynamic_cast<MImageTileAsset *>(image->tiles()[c.tile]);
        ASSERT_NE(tile, nullptr);
        EXPECT_FALSE(tile->hasImage());
        const int refsBefore = image->refs();

        MImage *buffer = tile->image();
        ASSERT_NE(buffer, nullptr);
        EXPECT_TRUE(tile->hasImage());
        EXPECT_EQ(buffer->width(), c.bufferSide);
        EXPECT_EQ(buffer->height(), c.bufferSide);
        EXPECT_EQ(buffer->numChannels(), c.channels);
        EXPECT_EQ(buffer->bytesPerChannel(), c.bytesPerChannel);
        EXPECT_EQ(buffer->planer(), c.planar);
        EXPECT_EQ(buffer->pad(), c.pad);
        EXPECT_EQ(image->refs(), refsBefore + 1) << "the tile holds its image while it has pixels";
        // A second call returns the same buffer and must not take a second hold on the image,
        // because a purge gives back just one.
        EXPECT_EQ(tile->image(), buffer);
        EXPECT_EQ(image->refs(), refsBefore + 1);
        EXPECT_EQ(tile->uses(), 0) << "the use taken while making the buffer is given back";
        EXPECT_EQ(m_tileAllocator.listOrder().front(), tile) << "making the buffer counts as a use";
        releaseAll(image);
    }
}

TEST_F(TiledImageTest, PurgeDropsTheBufferAndTheHoldOnTheImage)
{
    auto image = make(600, 300);
    // This pointer keeps the tile alive by itself, so that its state can be inspected after the
    // purge.
    AssetPtr<MImageTileAsset> tile(static_cast<MImageTileAsset *>(image->tiles()[5]));
    const int refsBefore = image->refs();
    TestTiledImage::fill(tile.get());
    EXPECT_TRUE(tile->valid());
    EXPECT_EQ(image->refs(), refsBefore + 1);

    tile->doPurge();
    EXPECT_FALSE(tile->valid());
    EXPECT_FALSE(tile->hasImage());
    EXPECT_EQ(image->refs(), refsBefore);
    EXPECT_EQ(m_counters.tilePurges, 1);
    EXPECT_EQ(image->tiles()[5], tile.get()) << "a purged tile keeps its place";
    EXPECT_EQ(tile->width(), 88);

    // Asking for the image after a purge makes a new buffer and takes the hold on the image again.
    ASSERT_NE(tile->image(), nullptr);
    EXPECT_TRUE(tile->hasImage());
    EXPECT_FALSE(tile->valid()) << "a new buffer is not computed";
    EXPECT_EQ(image->refs(), refsBefore + 1);

    // A tile without pixels loses nothing, and its image hears nothing.
    auto *bareTile = static_cast<MImageTileAsset *>(image->tileAtXY(0, 0));
    ASSERT_NE(bareTile, nullptr);
    AssetPtr<MImageTileAsset> bare(bareTile);
    // Marked valid without having a buffer, to show that a purge resets the flag even when there
    // are no pixels to drop.
    bareTile->setValid(true);
    bare->doPurge();
    EXPECT_FALSE(bare->valid());
    EXPECT_EQ(m_counters.tilePurges, 1);

    // A tile in use keeps its pixels.
    {
        // The block ends the use before the clean-up; otherwise releaseAll() could not purge this
        // tile, and its pixels would keep the image alive.
        AutoUser user;
        user.use(tile);
        tile->doPurge();
        EXPECT_TRUE(tile->hasImage());
    }
    // Both pointers go first, because releaseAll() expects all six tiles to be destroyed.
    tile.clear();
    bare.clear();
    releaseAll(image);
}

// The tile allocator keeps the pixels of the most recently used tiles only.
TEST_F(TiledImageTest, AllocatorPurgesTheLeastRecentlyUsedBuffers)
{
    // Declared before the image so that it is destroyed after it, even if an assertion leaves the
    // test early.
    TestAnonAllocator tiles(2);
    auto image = make(600, 300, 256, 0, &tiles);
    auto *t0 = static_cast<MImageTileAsset *>(image->tiles()[0]);
    auto *t2 = static_cast<MImageTileAsset *>(image->tiles()[2]);
    auto *t3 = static_cast<MImageTileAsset *>(image->tiles()[3]);
    // Two buffers fill the room for two. The third one, made for t3, leaves t0 as the least
    // recently used, and that is the one to lose its pixels.
    ASSERT_NE(t0->image(), nullptr);
    ASSERT_NE(t2->image(), nullptr);
    EXPECT_TRUE(t0->hasImage());
    EXPECT_EQ(m_counters.tilePurges, 0);
    ASSERT_NE(t3->image(), nullptr); // pushes t0 out of the kept part
    EXPECT_FALSE(t0->hasImage());
    EXPECT_TRUE(t2->hasImage());
    EXPECT_TRUE(t3->hasImage());
    EXPECT_EQ(m_counters.tilePurges, 1);
    EXPECT_TRUE(tiles.checkList());
    releaseAll(image);
}

// --- running ----------------------------------------------------------------------------------

TEST_F(TiledImageTest, TilesAndImagesRunThroughTheImage)
{
    // Tasks put on this resource wait until processTasks() is called, so the state between
    // queueing and running can be checked.
    TMResource *manual = manualResource();
    ImagePtr<TestTiledImage> image(new TestTiledImage(&m_imageAllocator, &m_counters, manual));
    image->setTileAllocator(&m_tileAllocator);
    ASSERT_TRUE(image->allocate());

    AssetPtr<BaseTileAsset> tile(image->tileAtXY(300, 280));
    // Returns false because the tile is not computed yet, and queues the one task that will do it.
    EXPECT_FALSE(tile->validate());
    EXPECT_EQ(manual->queuedCount(), 1);
    TMMangler::instance().processTasks(manual, 1000);
    EXPECT_EQ(m_counters.tileRuns, 1);
    EXPECT_TRUE(tile->valid());
    EXPECT_TRUE(tile->validate());
    {
        AutoUser user;
        // Zero is the error code that runTile() stored in the tile's wait list.
        EXPECT_EQ(tile->waitBlock(user), 0) << "computed already: no second run";
        EXPECT_EQ(TestTiledImage::pixel(tile.get(), 300, 280), pattern(300, 280));
        // The first pixel of the tile's bottom row: column 0, row 43 of the buffer.
        EXPECT_EQ(TestTiledImage::pixel(tile.get(), 256, 299), pattern(256, 299));
    }
    EXPECT_EQ(m_counters.tileRuns, 1);

    // The image has a validity flag of its own, so it still has to run although one of its tiles
    // is computed. That run fills the tiles directly and does not go through runTile().
    EXPECT_FALSE(image->validate());
    TMMangler::instance().processTasks(manual, 1000);
    EXPECT_EQ(m_counters.imageRuns, 1);
    for (BaseTileAsset *t : image->tiles())
        EXPECT_TRUE(t->valid());
    EXPECT_EQ(TestTiledImage::pixel(image->tileAtXY(599, 0), 599, 0), pattern(599, 0));
    tile.clear();
    releaseAll(image);
}

// --- letting tiles go -------------------------------------------------------------------------

TEST_F(TiledImageTest, TileStaysWhileTheImageIsInUse)
{
    auto image = make(600, 300);
    // Held from outside: a reader's tile stays when the reader lets it go.
    AssetPtr<BaseTileAsset> reader(image->tiles()[1]);
    // One reference is the image's child pointer, the other is the reader.
    EXPECT_EQ(reader->refs(), 2);
    reader.clear();
    EXPECT_EQ(m_counters.tilesDestroyed, 0);
    EXPECT_EQ(image->tiles()[1]->refs(), 1);
    EXPECT_EQ(image->childRefs(), 6);

    // Held by a tile's pixels alone: the same.
    BaseTileAsset *withPixels = image->tiles()[0];
    // Filling makes a buffer, and that buffer's hold on the image counts like a reference from
    // outside. It is why clearing the test's pointer below destroys nothing.
    TestTiledImage::fill(withPixels);
    reader = image->tiles()[4];
    image.clear();
    EXPECT_EQ(m_counters.imagesDestroyed, 0) << "the pixels of tile 0 hold the image";
    EXPECT_EQ(m_counters.tilesDestroyed, 0);
    reader.clear();
    EXPECT_EQ(m_counters.tilesDestroyed, 0);

    // Once those pixels go, nothing holds the image any more: everything goes.
    {
        // Holds tile 0 through its own purge. The purge drops the last hold on the image, so the
        // five other tiles go at once; tile 0 and the image follow when this pointer goes out of
        // scope.
        AssetPtr<BaseTileAsset> purger(withPixels);
        purger->doPurge();
        EXPECT_EQ(m_counters.tilesDestroyed, 5) << "every tile that nobody else holds";
    }
    EXPECT_EQ(m_counters.tilesDestroyed, 6);
    EXPECT_EQ(m_counters.imagesDestroyed, 1);
}

TEST_F(TiledImageTest, LastOutsideReferenceLetsUnusedTilesGo)
{
    auto image = make(600, 300);
    AssetPtr<BaseTileAsset> reader(image->tiles()[2]);
    image.clear();
    EXPECT_EQ(m_counters.tilesDestroyed, 5);
    EXPECT_EQ(m_counters.imagesDestroyed, 0) << "the reader's tile holds its image";
    // The one child left is the reader's tile, and its two references are the reader and the
    // image's child pointer.
    EXPECT_EQ(reader->parentImage()->childRefs(), 1);
    EXPECT_EQ(reader->refs(), 2);
    reader.clear();
    EXPECT_EQ(m_counters.tilesDestroyed, 6);
    EXPECT_EQ(m_counters.imagesDestroyed, 1);
}

// An image found again through one of its tiles, after it had let its other tiles go, still
// lets the remaining tile go once it is released again. (Comparing the child count with the
// one of the last pass alone would keep that tile, and with it the image, for ever.)
TEST_F(TiledImageTest, ImageFoundAgainThroughATileStillLetsItGo)
{
    auto image = make(600, 300);
    AssetPtr<BaseTileAsset> reader(image->tiles()[3]);
    image.clear();
    ASSERT_EQ(m_counters.tilesDestroyed, 5);
    // Has to be taken before the reader is cleared: at this point the reader's tile is all that
    // keeps the image alive.
    ImageAssetPtr again(reader->parentImage());
    reader.clear();
    EXPECT_EQ(m_counters.tilesDestroyed, 5) << "the image is in use again, so its tile stays";
    again.clear();
    EXPECT_EQ(m_counters.tilesDestroyed, 6);
    EXPECT_EQ(m_counters.imagesDestroyed, 1);
}

TEST_F(TiledImageTest, NewImageReplacesTheTiles)
{
    auto image = make(600, 300);
    AssetPtr<BaseTileAsset> old(image->tiles()[1]);
    // Gives tile 0 pixels, to show that replacing the grid destroys a tile that has a buffer too,
    // without a purge beforehand.
    TestTiledImage::fill(image->tiles()[0]);
    ASSERT_TRUE(image->newImage(300, 300, 1, 1, true, 256, 0));
    EXPECT_EQ(m_counters.tilesDestroyed, 5) << "the old tiles go, pixels and all, unless held";
    ASSERT_EQ(image->tiles().size(), 4);
    EXPECT_FALSE(image->tiles().contains(old.get()));
    EXPECT_EQ(image->tiles()[3]->width(), 44);
    EXPECT_EQ(image->tiles()[3]->bytesPerChannel(), 1);
    // The held tile has left the grid, so it no longer counts as a child; its last reference is
    // now the pointer in this test.
    EXPECT_EQ(image->childRefs(), 4);
    EXPECT_EQ(image->tileAtXY(299, 299), image->tiles()[3]);
    old.clear();
    EXPECT_EQ(m_counters.tilesDestroyed, 6);
    releaseAll(image);
}

TEST_F(TiledImageTest, SourceImagesAndTypedPointers)
{
    auto image = make(600, 300);
    OtherTiledImage *other = new OtherTiledImage(&m_imageAllocator);
    ImageAssetPtr otherPtr(other);
    AssetPtr<TestAsset> plain(new TestAsset(&m_imageAllocator));

    // A source must itself be a tiled image. A plain asset and a null pointer are both refused,
    // and the source stays unset.
    EXPECT_FALSE(image->setSourceImage(BaseAssetPtr(plain)));
    EXPECT_FALSE(image->setSourceImage(ImageAssetPtr()));
    EXPECT_TRUE(image->getSourceImage().isNull());
    EXPECT_TRUE(ImageAssetPtr(BaseAssetPtr(plain)).isNull());
    const int refs = other->refs();
    EXPECT_TRUE(image->setSourceImage(BaseAssetPtr(otherPtr)));
    EXPECT_EQ(image->getSourceImage(), otherPtr);
    EXPECT_EQ(other->refs(), refs + 1) << "the image holds its source";

    // Typed pointers check the real type when they are converted, and become null on a mismatch
    // instead of pointing to the wrong class.
    ImagePtr<TestTiledImage> typed(otherPtr);
    EXPECT_TRUE(typed.isNull()) << "another kind of tiled image";
    ImagePtr<OtherTiledImage> otherTyped(otherPtr);
    EXPECT_EQ(otherTyped.get(), other);
    ImagePtr<MTiledImageAsset> base(otherPtr);
    EXPECT_EQ(base.asset(), otherPtr.asset());
    // The assignment lets go of the other image and takes hold of this one, so the count of other
    // returns to its earlier value once otherTyped is cleared as well.
    base = ImageAssetPtr(image);
    EXPECT_EQ(base.asset(), image.asset());
    typed = base;
    EXPECT_EQ(typed.get(), image.get());
    // One for the pointer from make(), six for the tiles, and two for typed and base.
    EXPECT_EQ(image->refs(), 1 + 6 + 2);

    // typed and base refer to the image, so they have to go before releaseAll() or it would not be
    // destroyed there.
    typed.clear();
    base.clear();
    otherTyped.clear();
    releaseAll(image);
    EXPECT_EQ(other->refs(), refs) << "a released image lets its source go";
}

// Readers on several threads look tiles up, make and fill their buffers and let them go, while
// an allocator with room for three tiles purges the others: every read sees the right pixels,
// and afterwards everything goes.
TEST_F(TiledImageTest, ConcurrentReadersPurgesAndReleases)
{
    TestAnonAllocator tiles(3);
    auto image = make(192, 192, 64, 0, &tiles);
    ASSERT_EQ(image->tiles().size(), 9);
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because it changes while the threads start. The rest can be
        // captured by reference, since all threads are joined before those variables go.
        threads.emplace_back([&, t] {
            QRandomGenerator random(quint32(t + 1));
            ImageAssetPtr mine(image);
            for (int round = 0; round < kRounds; ++round) {
                const int x = int(random.bounded(192)), y = int(random.bounded(192));
                // The order matters: the reference keeps the tile alive, the use keeps its buffer
                // from being purged, and only then is the buffer fetched. At the end of a round
                // these are undone in reverse, after the lock is released.
                AssetPtr<BaseTileAsset> tile(mine->tileAtXY(x, y));
                AutoUser user;
                user.use(tile);
                MImage *buffer = tile->image();
                // Serialises the check of valid() and the filling, so two readers of one tile
                // neither fill it together nor read it half written.
                QMutexLocker<AssetMutex> lock(tile->assetMutex());
                if (buffer != tile->image())
                    ++wrong; // a buffer in use was replaced
                // A purged tile comes back with a new, invalid buffer, so it may need filling many
                // times during the test.
                if (!tile->valid())
                    TestTiledImage::fill(tile.get());
                if (TestTiledImage::pixel(tile.get(), x, y) != pattern(x, y))
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(tiles.checkList());
    EXPECT_EQ(m_counters.tilesDestroyed, 0);
    // Nine tiles share room for three, so purges must have happened; without them the test would
    // not have covered the race it is meant for.
    EXPECT_GT(m_counters.tilePurges, 0);
    for (BaseTileAsset *tile : image->tiles())
        EXPECT_EQ(tile->refs(), 1);
    releaseAll(image);
}

TEST(TiledImageDeathTest, DeletingAnImageThatHoldsTilesStops)
{
    // The block runs in a child process, so the pointer that is never freed does no harm to the
    // other tests. A 300 x 300 image has four tiles, and deleting it directly has to stop the
    // program with this message; the spelling must match the text the program prints.
    EXPECT_DEATH(
        {
            ProbeAllocator images;
            TestAnonAllocator tiles(10);
            auto *image = new TestTiledImage(&images);
            image->setTileAllocator(&tiles);
            new ImageAssetPtr(image); // held for good: only the deletion below may end it
            image->newImage(300, 300, 1, 1, true, 256, 0);
            delete image;
        },
        "Deleteing image with tile assets");
}
