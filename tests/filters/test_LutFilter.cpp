// The lookup-table step's base: which files run it, tables applied to the whole padded tile, and
// what it refuses.

#include "FilterTestSupport.h"
#include "FilterTileTestSupport.h"
#include "LutFilter.h"
#include "MError.h"

#include <vector>

namespace {

// A step whose table the test gives (null for none).
class TableStep : public LutFilter
{
public:
    explicit TableStep(const quint16 *table) : m_table(table) {}

protected:
    // The false that applyLut gives for a missing table or image goes back to run(), which the
    // last test sees as an MError.
    bool runLut(const PipeSettings &pipe, StackTile &tile) const override { return applyLut(pipe, tile, m_table); }

private:
    // Not owned: the array must outlive the step and, unless null, hold an entry for each 16-bit
    // code.
    const quint16 *m_table;
};

// Has 65536 entries, one for each quint16 value, so no sample can index past the end. The plain
// function pointer accepts only lambdas without captures.
std::vector<quint16> tableOf(quint16 (*f)(int))
{
    std::vector<quint16> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[std::size_t(i)] = f(i);
    return table;
}

TEST(LutFilter, RunsForRenderedFilesOnly)
{
    const TableStep step(nullptr);
    const ProcessingSettings settings(nullptr);
    EXPECT_EQ(step.name(), QStringLiteral("LUT"));
    const std::pair<const char *, bool> cases[] = {
        {"GenericJpeg", true}, {"GenericTiff", true}, {"Canon EOS 30D", false}, {"Other", false}};
    for (const auto &[camera, runs] : cases)
        EXPECT_EQ(step.needsToRun(settings, filtertest::FilePipe(camera).pipe), runs) << camera;
    // The temporary FilePipe lives until the end of the full statement, so its pipe stays valid
    // during the call.
    EXPECT_FALSE(step.isSlow(settings, filtertest::FilePipe("GenericJpeg").pipe));
    EXPECT_FALSE(step.isPixelSource(settings, filtertest::FilePipe("GenericJpeg").pipe));
    EXPECT_EQ(step.size(settings, filtertest::FilePipe("GenericJpeg").pipe, QSize(321, 123)), QSize(321, 123));
}

class LutTileTest : public filtertest::FilterTileTest
{
};

// The identity keeps every sample, pads included; another table reaches the pads too.
TEST_F(LutTileTest, MapsEverySampleOfThePaddedTile)
{
    const std::vector<quint16> identity = tableOf([](int i) { return quint16(i); });
    const std::vector<quint16> inverse = tableOf([](int i) { return quint16(65535 - i); });
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 7);
    // Taken before the first run, because the steps write their result into the tile's own image.
    const auto before = filtertest::copyOf(*tile->image());
    // Two bytes a sample, so the count spans the whole buffer and not just the active area.
    const std::size_t count = std::size_t(before->totalBytes() / 2);

    TableStep(identity.data()).run(*m_settings, m_stack->pipeSettings(), *tile.get());
    EXPECT_TRUE(std::equal(before->data16(), before->data16() + count, tile->image()->data16()));

    // Runs on the tile the identity has just left unchanged, so the first copy still serves as
    // reference: a sample of 7 must now be 65528.
    TableStep(inverse.data()).run(*m_settings, m_stack->pipeSettings(), *tile.get());
    const MImage &image = *tile->image();
    for (int c = 0; c < 3; ++c)
        for (int y : {0, 3, 100, image.paddedHeight() - 1})
            for (int x : {0, 2, 130, image.paddedWidth() - 1})
                EXPECT_EQ(filtertest::at(image, x, y, c), 65535 - filtertest::at(*before, x, y, c)) << x << "," << y;
}

// No table or no image: false and nothing written; the run of such a step fails the tile.
TEST_F(LutTileTest, RefusesWithoutTableOrImage)
{
    // A valid table, so that the refusal of the empty tile below can only come from its missing
    // image.
    const std::vector<quint16> zero(65536, 0);
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 8);
    const auto before = filtertest::copyOf(*tile->image());
    EXPECT_FALSE(LutFilter::applyLut(m_stack->pipeSettings(), *tile.get(), nullptr));
    EXPECT_TRUE(std::equal(before->data16(), before->data16() + before->totalBytes() / 2, tile->image()->data16()));

    AssetPtr<StackTile> empty = m_stack->tileAt(0, 0, -1);
    ASSERT_EQ(empty->image(), nullptr);
    EXPECT_FALSE(LutFilter::applyLut(m_stack->pipeSettings(), *empty.get(), zero.data()));
    // Reaching the line after run() means nothing was thrown, which must count as a failure too.
    try {
        TableStep(nullptr).run(*m_settings, m_stack->pipeSettings(), *tile.get());
        ADD_FAILURE() << "no error";
    } catch (const MError &error) {
        EXPECT_EQ(error.type(), StackTile::kFailed);
    }
}

} // namespace
