// The bound on a file renderer's copied tiles: the bookkeeping on its own (order of release,
// copies again, a viewer's copies, deliveries), and through the TIFF renderer, where tiles a later
// step copied go beyond the bound while tiles not copied yet and a viewer's tiles keep their
// pixels, and the file is read once.

#include "RendererTestSupport.h"

#include "SourceTileBound.h"

#include <QTemporaryDir>

namespace {

using namespace rendertest;

using Released = std::vector<std::pair<int, int>>;

TEST(SourceTileBound, ReleasesTheLeastRecentlyCopiedBeyondItsLimit)
{
    EXPECT_EQ(SourceTileBound::limitFor(10), SourceTileBound::kMinimumTiles);
    EXPECT_EQ(SourceTileBound::limitFor(48), 48 * SourceTileBound::kTileRows);

    SourceTileBound bound;
    Released released;
    const auto purge = [&released](int column, int row) { released.emplace_back(column, row); };
    const int limit = SourceTileBound::kMinimumTiles;
    for (int i = 0; i < limit; ++i)
        bound.copied(i, 0, false, 1, purge);
    EXPECT_TRUE(released.empty());
    // Copied again, tile 0 becomes the most recent: tile 1 goes first.
    bound.copied(0, 0, false, 1, purge);
    bound.copied(0, 1, false, 1, purge);
    EXPECT_EQ(released, (Released{{1, 0}}));
    EXPECT_FALSE(bound.holds(1, 0));

    // A viewer's copy takes the tile out of the bound; a delivery makes it in flight again.
    bound.copied(2, 0, true, 1, purge);
    EXPECT_FALSE(bound.holds(2, 0));
    bound.delivering(3, 0);
    EXPECT_FALSE(bound.holds(3, 0));
    EXPECT_EQ(bound.count(), limit - 2);
    released.clear();
    bound.copied(0, 2, false, 1, purge);
    bound.copied(0, 3, false, 1, purge);
    bound.copied(0, 4, false, 1, purge);
    EXPECT_EQ(released, (Released{{4, 0}})) << "the limit counts kept copies only";

    bound.clear();
    EXPECT_EQ(bound.count(), 0);
}

class SourceTileBoundRendererTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        ASSERT_TRUE(m_dir.isValid());
    }

    // The source, a step that copies it, and a last step after that one.
    AssetPtr<TileStack> stackOver(const QString &file, QSize size, FileTiffRenderer **renderer)
    {
        auto pipe = std::make_unique<ImagePipeline>();
        pipe->addFilter(new SizedSource<TiffSrcFilter>(size), ImagePipeline::Last, QString());
        pipe->addFilter(new StandInFilter(QStringLiteral("Copy"), pipetest::running()), ImagePipeline::Last, QString());
        pipe->addFilter(new StandInFilter(QStringLiteral("Last"), pipetest::running()), ImagePipeline::Last, QString());
        pipe->numberSteps();
        m_pipe = lumoratest::keepForProcess(pipe.release());
        AssetPtr<TileStack> stack(new TileStack(*m_pipe, nullptr, BaseAssetPtr(), 0, false));
        *renderer = new FileTiffRenderer(stack, file);
        stack->addChildAsset(QStringLiteral("TiffRenderer"), BaseAssetPtr(*renderer));
        return stack;
    }

    pipetest::ScopedTileSize m_smallTiles{64, 64, 4};
    QTemporaryDir m_dir;
    ImagePipeline *m_pipe = nullptr;
};

TEST_F(SourceTileBoundRendererTest, CopiedTilesGoBeyondTheBoundTilesInFlightStay)
{
    // 40 columns: the bound keeps two rows of copies.
    constexpr int kColumns = 40;
    constexpr int kRows = 8;
    const RgbImage image = patternImage(kColumns * 64, kRows * 64, 8);
    const QString file = m_dir.filePath(QStringLiteral("wide.tif"));
    ASSERT_TRUE(writeTiff(file, image));
    FileTiffRenderer *renderer = nullptr;
    AssetPtr<TileStack> stack = stackOver(file, QSize(image.width, image.height), &renderer);
    ASSERT_EQ(SourceTileBound::limitFor(kColumns), 2 * kColumns);

    // The copying step's tiles of rows 0 to 3, in order, as an output asks for them.
    constexpr int kAsked = 4;
    for (int row = 0; row < kAsked; ++row)
        for (int column = 0; column < kColumns; ++column) {
            SCOPED_TRACE(testing::Message() << "tile " << column << "," << row);
            AssetPtr<StackTile> tile = stack->tileAt(column, row, 1);
            ASSERT_EQ(requestTile(tile), 0);
            ASSERT_TRUE(tileMatches(*tile->image(), column, row, image));
        }
    EXPECT_EQ(renderer->copiedTilesKept(), 2 * kColumns);
    // The pass delivered row 3 as a whole at its first tile and reads on by itself while the rest
    // of the row is asked for: its pause, not the last request, is the state looked at.
    EXPECT_EQ(pipetest::waitUnlent(*renderer), 0);
    for (int row = 0; row < kRows; ++row) {
        SCOPED_TRACE(testing::Message() << "source row " << row);
        const bool copiedRecently = row >= kAsked - 2 && row < kAsked;
        // The pass read ahead past row 3; those tiles were not copied and keep their pixels.
        const bool readAhead = row >= kAsked && row < kAsked + LineRingRenderer::kReadAheadRows;
        for (int column = 0; column < kColumns; column += 13)
            EXPECT_EQ(stack->getCachedBuffer(0, column, row)->image() != nullptr, copiedRecently || readAhead)
                << "column " << column;
    }

    // The rest of the image: the pass goes on from its pause and never reads the file again.
    for (int row = kAsked; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            SCOPED_TRACE(testing::Message() << "tile " << column << "," << row);
            AssetPtr<StackTile> tile = stack->tileAt(column, row, 1);
            ASSERT_EQ(requestTile(tile), 0);
            ASSERT_TRUE(tileMatches(*tile->image(), column, row, image));
        }
    EXPECT_EQ(renderer->opens.load(), 1);
    EXPECT_EQ(renderer->copiedTilesKept(), 2 * kColumns);

    // A viewer's tiles of the last step: their source tiles stay however many there are.
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            stack->getCachedBuffer(0, column, row)->doPurge();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < kColumns; ++column) {
            SCOPED_TRACE(testing::Message() << "last-step tile " << column << "," << row);
            AssetPtr<StackTile> tile = stack->tileAt(column, row, -1);
            ASSERT_EQ(requestTile(tile), 0);
            ASSERT_TRUE(tileMatches(*tile->image(), column, row, image));
        }
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < kColumns; ++column)
            ASSERT_NE(stack->getCachedBuffer(0, column, row)->image(), nullptr) << column << "," << row;
}

} // namespace
