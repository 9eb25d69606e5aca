/*
 * Runs the automatic noise sampler on small made-up pictures and compares its tiles, windows,
 * candidates and palette slots with values worked out by hand, by plain loops or by a Python
 * library. Whole runs go through sample(), which reads rows from a Picture and leaves its results
 * in two places: the candidate index and the slots reached with getSample(). Other tests call
 * single stages, such as addCandidate(), calcCellStats() and isOriented(), on data they place
 * themselves. No sampler is shared between tests, and the random generators created here have
 * fixed seeds.
 */
#include "JAutoSampler.h"
#include "JColorPalette.h"
#include "JImageAdapter.h"
#include "JNoiseSample.h"
#include "JStatus.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <vector>

namespace {

std::vector<_QxPixel> flat(int width, int height, std::uint16_t r, std::uint16_t g, std::uint16_t b)
{
    return std::vector<_QxPixel>(std::size_t(width) * std::size_t(height), _QxPixel{r, g, b, 65535});
}

// An in-memory image behind the library's callbacks, as the exports see one.
struct Picture {
    Picture(int width, int height, std::vector<_QxPixel> pixels)
        : memory(width, height, std::move(pixels)),
          adapter(&memory, qxtest::MemoryImage::readRow, nullptr, width, height)
    {
    }
    // Has to stay ahead of adapter: members are built in declaration order, and the adapter's
    // constructor is given this one's address. For the same reason a Picture is used where it was
    // built and not copied.
    qxtest::MemoryImage memory;
    QxImageAdapter adapter;
};

// A status whose caller always answers `answer`, keeping every fraction it hears.
struct RecordingStatus {
    // The wrapper receives this and &status, so status must be declared before it. steps and
    // fractions are built after it, so report() may run only once the constructor has finished.
    explicit RecordingStatus(int answer) : answer(answer), wrapper(this, &status, report) {}
    static int report(void *self, const char *step, float fraction)
    {
        auto *me = static_cast<RecordingStatus *>(self);
        // The set folds repeated step names into one entry, while fractions keeps one value per
        // call in call order.
        me->steps.insert(step);
        me->fractions.push_back(fraction);
        // With 0 the sampler carries on; with 1 sample() stops and returns false.
        return me->answer;
    }
    int answer;
    JStatus status;
    QxStatusWrapper wrapper;
    std::set<std::string> steps;
    std::vector<float> fractions;
};

int usedSlots(JAutoSampler &sampler)
{
    int used = 0;
    for (int i = 0; i < sampler.sampleCount(); ++i)
        used += sampler.getSample(i)->used ? 1 : 0;
    return used;
}

// The pointers lead to the index's own records, so the list is good only while the index lives and
// those records stay in it.
std::vector<const JAutoSampleRec *> records(const JAutoSampleIndex &index)
{
    std::vector<const JAutoSampleRec *> all;
    for (JAutoSampleIndexIter it(index); it.hasMore();)
        all.push_back(it.next());
    return all;
}

JAutoSampleRec candidate(JRect<int> rect, JLabCoord colour, float score, float lumaVar = 0.0f)
{
    JAutoSampleRec record;
    record.rect = rect;
    record.color = colour;
    record.score = score;
    record.lumaVar = lumaVar;
    record.used = true;
    return record;
}

} // namespace

TEST(JAutoSampler, TooNarrowOrCancelledGivesNoSamples)
{
    // 127 is one pixel short of the largest window. That counts as success with nothing found, and
    // no row is read, however tall the picture is.
    Picture narrow(127, 5000, qxtest::noisyPicture(127, 5000, 0.01f, 1));
    JAutoSampler sampler;
    EXPECT_TRUE(sampler.sample(&narrow.adapter, false, nullptr));
    EXPECT_EQ(usedSlots(sampler), 0);
    EXPECT_TRUE(narrow.memory.reads().empty());

    Picture grey(300, 300, flat(300, 300, 30000, 30000, 30000));
    // The first report already cancels, which is why no row has been read and only one step name
    // has been heard.
    RecordingStatus cancelling(1);
    EXPECT_FALSE(sampler.sample(&grey.adapter, false, &cancelling.status));
    EXPECT_EQ(usedSlots(sampler), 0);
    EXPECT_TRUE(grey.memory.reads().empty());
    EXPECT_EQ(cancelling.steps, std::set<std::string>{"Profiling image..."});
}

TEST(JAutoSampler, TilesOverlapAndEdgeStripsNeedTheLargestWindow)
{
    // Tiles are up to 1024 pixels wide and start 904 apart, so neighbours share 120 pixels. At
    // width 1024 the second tile would have 1024 - 904 = 120 columns, too few for a 128-pixel
    // window; at width 1032 it has exactly 128 and is read as columns 904 to 1031.
    const struct {
        int width;
        std::set<std::pair<int, int>> columnRanges;
        // Progress is the tile's offset in pixels over the picture's area, and skipped tiles
        // report it too: five values come from four tile positions and the final 1. The list is
        // compared only at width 1024, so the other case leaves it empty.
        std::vector<float> fractions;
    } cases[] = {
        // The tiles at 904 are 120 pixels wide or high: skipped.
        {1024, {{0, 1023}}, {0.0f, 904.0f / 1024 / 1024, 904.0f * 1024 / 1024 / 1024,
                             (904.0f * 1024 + 904) / 1024 / 1024, 1.0f}},
        {1032, {{0, 1023}, {904, 1031}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        Picture picture(c.width, 1024, qxtest::noisyPicture(c.width, 1024, 0.005f, 3));
        JAutoSampler sampler;
        RecordingStatus status(0);
        ASSERT_TRUE(sampler.sample(&picture.adapter, false, &status.status));
        std::set<std::pair<int, int>> ranges;
        for (const auto &read : picture.memory.reads())
            ranges.insert({read.leftX, read.rightX});
        EXPECT_EQ(ranges, c.columnRanges);
        // One read is one row of one tile, so two column ranges give 2048 reads. The tiles
        // starting at row 904 would add 120 reads each if they were not skipped.
        EXPECT_EQ(picture.memory.reads().size(), 1024u * c.columnRanges.size());
        // The last tile read was the first tile when there is one column.
        if (c.width == 1024) {
            // Cells are 8 pixels wide and the grid has one fewer than would fit: 1024 / 8 - 1 =
            // 127.
            EXPECT_EQ(sampler.cellMean().width, 127);
            EXPECT_EQ(sampler.cellMean().height, 127);
            ASSERT_EQ(status.fractions.size(), c.fractions.size());
            for (std::size_t i = 0; i < c.fractions.size(); ++i)
                EXPECT_FLOAT_EQ(status.fractions[i], c.fractions[i]) << i;
        }
    }
}

// Every window of a flat grey image is uniform and none is oriented; all share one colour and
// larger windows score lower, so the newcomer-wins rule leaves the last 128-pixel window.
TEST(JAutoSampler, FlatGreyKeepsTheLast128PixelWindow)
{
    Picture grey(1024, 1024, flat(1024, 1024, 32768, 32768, 32768));
    JAutoSampler sampler;
    ASSERT_TRUE(sampler.sample(&grey.adapter, false, nullptr));
    const auto all = records(sampler.index());
    ASSERT_EQ(all.size(), 1u);
    // The window spans 16 cells each way. Its left edge is cell 110 and it ends at pixel 1008,
    // within the 127 cells, which cover 1016 pixels.
    const JRect<int> last{880, 880, 1008, 1008};
    EXPECT_EQ(all[0]->rect.left, last.left);
    EXPECT_EQ(all[0]->rect.bottom, last.bottom);
    // range 0 and every variance at the floor: 100 * 1e-6 / 0.01 = 0.01, over 256 cells.
    EXPECT_NEAR(all[0]->score, 0.01f * 0.01f / 256.0f, 1e-12f);
    ASSERT_EQ(usedSlots(sampler), 1);
    int row, col;
    JColorPalette::getPalette()->findNearestEntry(all[0]->color, row, col);
    // Slots are numbered along the palette's rows, twelve to a row, so the colour alone decides
    // where a record lands.
    EXPECT_TRUE(sampler.getSample(row * 12 + col)->used);
    EXPECT_EQ(sampler.getSample(row * 12 + col)->rect.left, 880);
}

TEST(JAutoSampler, CandidateRules)
{
    const JLabCoord grey(50.0f, 0.0f, 0.0f);
    const JLabCoord blue(50.0f, 0.0f, -30.0f);
    // It differs from grey by 9 in one coordinate, which counts as similar. Blue differs from grey
    // by 30, which does not, so the cases can test overlap and colour separately.
    const JLabCoord nearGrey(50.0f, 9.0f, 0.0f);
    const struct {
        const char *name;
        std::vector<JAutoSampleRec> added;
        std::vector<int> kept; // indexes into added
    } cases[] = {
        {"overlapping, equal score: the newcomer", {candidate({0, 0, 64, 64}, grey, 1), candidate({32, 32, 96, 96}, blue, 1)}, {1}},
        {"overlapping, better score stays", {candidate({0, 0, 64, 64}, grey, 1), candidate({32, 32, 96, 96}, blue, 2)}, {0}},
        {"similar colour, equal score: the newcomer", {candidate({0, 0, 64, 64}, grey, 1), candidate({500, 0, 564, 64}, nearGrey, 1)}, {1}},
        {"touching and colours apart: both", {candidate({0, 0, 64, 64}, grey, 1), candidate({64, 0, 128, 64}, blue, 5)}, {0, 1}},
        // The overlapping window is removed before the similar one turns the newcomer away.
        {"overlap removed even when a similar one wins",
         {candidate({0, 0, 64, 64}, blue, 3), candidate({500, 0, 564, 64}, grey, 1), candidate({32, 0, 96, 64}, nearGrey, 2)},
         {1}},
    };
    // Lower scores win and a tie goes to the newcomer. In the last case the newcomer scores 2: it
    // overlaps the blue record with 3 and removes it, then meets the similar grey record with 1
    // and is dropped itself, leaving just index 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JAutoSampler sampler;
        // The order of the calls is part of the case, since the result depends on which record was
        // there first.
        for (const JAutoSampleRec &record : c.added)
            sampler.addCandidate(record);
        // The left edge can stand for the record because no two records of a case share one.
        std::set<int> lefts, expected;
        for (const JAutoSampleRec *record : records(sampler.index()))
            lefts.insert(record->rect.left);
        for (int i : c.kept)
            expected.insert(c.added[std::size_t(i)].rect.left);
        EXPECT_EQ(lefts, expected);
    }
}

// The index's answers against a plain scan of all records.
TEST(JAutoSampler, IndexQueriesMatchAPlainScan)
{
    JAutoSampleIndex index;
    // The arguments are the bucket count, the side of a position cell in pixels and the colour
    // distance that counts as similar.
    index.init(32771, 128, 10.0f);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> position(0, 1200), size(0, 2);
    std::uniform_real_distribution<float> lightness(0.0f, 100.0f), chroma(-60.0f, 60.0f);
    const auto make = [&] {
        // Sides are 32, 64 or 128, never more than a position cell. An overlapping record can
        // still start in the cell before: one at 10 with side 128 ends at 138 and overlaps a query
        // starting at 130, though their cells are 0 and 1.
        const int x = position(random), y = position(random), s = 32 << size(random);
        return candidate({x, y, x + s, y + s}, JLabCoord(lightness(random), chroma(random), chroma(random)), 1);
    };
    std::vector<const JAutoSampleRec *> all;
    for (int i = 0; i < 600; ++i) {
        auto *record = new JAutoSampleRec(make());
        // The index takes the pointer itself, so the answers below can be compared with the plain
        // scan by address.
        index.add(record);
        all.push_back(record);
    }
    for (int q = 0; q < 300; ++q) {
        const JAutoSampleRec query = make();
        std::vector<JAutoSampleRec *> found;
        index.findOverlapping(query, found);
        std::set<const JAutoSampleRec *> got(found.begin(), found.end()), want;
        // A query has to look into several cells, and different cells can fall into the same
        // bucket. The set drops repeats, so a smaller set shows that a record was returned more
        // than once.
        EXPECT_EQ(got.size(), found.size()) << "listed twice";
        for (const JAutoSampleRec *r : all)
            if (r->rect.intersects(query.rect))
                want.insert(r);
        ASSERT_EQ(got, want) << "overlapping, query " << q;
        // The vector still holds the overlap results, so the query must replace its content and
        // not append to it.
        index.findSimilar(query, found);
        got = std::set<const JAutoSampleRec *>(found.begin(), found.end());
        EXPECT_EQ(got.size(), found.size()) << "listed twice";
        want.clear();
        // 100 is the square of the distance 10 given to init(), and a record at exactly that
        // distance is left out.
        for (const JAutoSampleRec *r : all)
            if (r->color.deltaESqr(query.color) < 100.0f)
                want.insert(r);
        ASSERT_EQ(got, want) << "similar, query " << q;
    }
    // Removing unlinks from both chains.
    const JAutoSampleRec first = *all[0];
    const auto overlapping = std::count_if(all.begin(), all.end(), [&](const JAutoSampleRec *r) {
        return r->rect.intersects(first.rect);
    });
    std::vector<JAutoSampleRec *> found;
    index.findOverlapping(first, found);
    // Walks the list collected beforehand, so the removals do not disturb the chain being
    // searched. From here on only the size of all is used, not its pointers.
    for (JAutoSampleRec *r : found)
        index.remove(r);
    index.findOverlapping(first, found);
    EXPECT_TRUE(found.empty());
    // These records were found by position; searching by colour shows that they left the other
    // chain as well.
    index.findSimilar(first, found);
    for (const JAutoSampleRec *r : found)
        EXPECT_FALSE(r->rect.intersects(first.rect));
    EXPECT_EQ(records(index).size(), all.size() - std::size_t(overlapping));
}

TEST(JAutoSampler, RectanglesThatOnlyTouchDoNotIntersect)
{
    // Right and bottom edges are exclusive, so a neighbour starting at 10 shares no pixel, while
    // one starting at 9 shares the pixel (9, 9). The rectangle from 5 to 5 is empty and intersects
    // nothing, although comparing edges alone (0 < 5 and 5 < 10) would place it inside.
    const JRect<int> a{0, 0, 10, 10};
    const struct {
        JRect<int> other;
        bool intersects;
    } cases[] = {{{10, 0, 20, 10}, false}, {{0, 10, 10, 20}, false}, {{9, 9, 20, 20}, true},
                 {{5, 5, 5, 8}, false}, {{2, 2, 3, 3}, true}, {{-5, -5, 0, 0}, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(a.intersects(c.other), c.intersects) << c.other.left << "," << c.other.top;
        // The answer must not depend on which rectangle asks.
        EXPECT_EQ(c.other.intersects(a), c.intersects);
    }
}

TEST(JAutoSampler, OrientationAtExactlyTwice)
{
    JAutoSampler sampler;
    // A single cell is enough, because isOriented() takes its rectangle in cells and not in
    // pixels.
    sampler.cellDirVar().alloc(1, 1);
    const float other = 1.0f;
    const float sumOther = 1e-6f + other;
    const float twice = 2.0f * sumOther - 1e-6f;
    // The boundary test only means something if 1e-6 plus this value gives exactly twice the other
    // sum in float arithmetic. If rounding broke that, the test stops here.
    ASSERT_EQ(1e-6f + twice, 2.0f * sumOther);
    const JRect<int> cell{0, 0, 1, 1};
    const auto set = [&](float horizontal) {
        sampler.cellDirVar().plane(0)[0] = horizontal;
        for (int d = 1; d < 4; ++d)
            sampler.cellDirVar().plane(d)[0] = other;
    };
    set(twice);
    // Exactly twice is not enough. The next float above it is, so the comparison is a strict one.
    EXPECT_FALSE(sampler.isOriented(cell));
    set(std::nextafter(twice, 3.0f));
    EXPECT_TRUE(sampler.isOriented(cell));
    // The same variances no longer matter once the sampler is set to chart mode.
    sampler.setChart(true);
    EXPECT_FALSE(sampler.isOriented(cell));
}

// Horizontal stripes of 0 and 1: five values along a row agree, across rows they alternate
// (variance 0.24), so 49 pixels give 49 x 0.24 / 64 in every direction but the horizontal.
TEST(JAutoSampler, DirectionalVariancesOfStripes)
{
    JPixelRect tile(3);
    tile.alloc(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            tile.plane(0)[y * 32 + x] = float(y % 2);
    JAutoSampler sampler;
    for (const auto &[row, col] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 1}}) {
        // Five alternating values such as 0, 1, 0, 1, 0 have mean 0.4 and variance 0.4 - 0.16 =
        // 0.24, and starting with 1 gives the same. The expected result is thus 0.18375. Along a
        // row the values are equal, so zero is compared exactly.
        float h, v, d, a;
        sampler.calcDVars(tile, row, col, h, v, d, a);
        EXPECT_EQ(h, 0.0f);
        EXPECT_NEAR(v, 49 * 0.24 / 64, 1e-5);
        EXPECT_NEAR(d, 49 * 0.24 / 64, 1e-5);
        EXPECT_NEAR(a, 49 * 0.24 / 64, 1e-5);
    }
}

TEST(JAutoSampler, CellStatisticsAgainstAPlainSum)
{
    JPixelRect tile(3);
    // 40 x 24 pixels would hold 5 x 3 cells of 8; one fewer each way leaves the 4 x 2 grid
    // expected below.
    tile.alloc(40, 24);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(0.2f, 0.8f);
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 40 * 24; ++i)
            tile.plane(p)[i] = p == 2 ? 0.5f : value(random);
    JAutoSampler sampler;
    sampler.calcCellStats(tile);
    ASSERT_EQ(sampler.cellMean().width, 4);
    ASSERT_EQ(sampler.cellMean().height, 2);
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c) {
                long double sum = 0, squares = 0;
                for (int y = 8 * r; y < 8 * r + 8; ++y)
                    for (int x = 8 * c; x < 8 * c + 8; ++x) {
                        // at() takes plane, column, row, and the cell grids are read in the same
                        // order with c before r.
                        sum += tile.at(p, x, y);
                        squares += (long double)tile.at(p, x, y) * tile.at(p, x, y);
                    }
                const long double mean = sum / 64, variance = std::max<long double>(squares / 64 - mean * mean, 1e-6L);
                EXPECT_NEAR(sampler.cellMean().at(p, c, r), double(mean), 1e-7);
                // For the constant plane 0.5, its square and their sums are exact in binary, so
                // the tolerance can be far tighter than for the random planes.
                EXPECT_NEAR(sampler.cellVar().at(p, c, r), double(variance), p == 2 ? 1e-12 : 1e-6);
            }
    // A constant plane's variance sits at the floor.
    EXPECT_EQ(sampler.cellVar().at(2, 1, 1), 1e-6f);
}

TEST(JAutoSampler, PhotographKeepsTheQuietestChartTheNoisiest)
{
    // A colour taken straight from the palette entry at row 3, column 4 leads to slot 3 * 12 + 4 =
    // 40.
    const JLabCoord colour = JColorPalette::getPalette()->getColor(3, 4);
    const struct {
        bool chart;
        float first, second, kept;
    } cases[] = {{false, 2.0f, 1.0f, 1.0f}, {false, 1.0f, 2.0f, 1.0f}, {true, 1.0f, 2.0f, 2.0f},
                 {true, 2.0f, 1.0f, 2.0f}, {false, 1.5f, 1.5f, 1.5f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.chart) + " " + std::to_string(c.first) + " " + std::to_string(c.second));
        JAutoSampler sampler;
        sampler.setChart(c.chart);
        sampler.addSample(candidate({0, 0, 32, 32}, colour, 1, c.first));
        sampler.addSample(candidate({64, 0, 96, 32}, colour, 1, c.second));
        const JAutoSampleRec *slot = sampler.getSample(3 * 12 + 4);
        EXPECT_TRUE(slot->used);
        EXPECT_EQ(slot->lumaVar, c.kept);
        // On equal values the slot keeps the record it has.
        if (c.first == c.second) {
            // The first record starts at 0 and the second at 64. Here a tie favours the older one,
            // the opposite of addCandidate().
            EXPECT_EQ(slot->rect.left, 0);
        }
    }
}

// Faint vertical lines make every window oriented in a photograph; a chart takes them and
// leaves its directional grid unsized.
TEST(JAutoSampler, ChartsIgnoreDirection)
{
    std::vector<_QxPixel> lines = flat(256, 256, 30000, 30000, 30000);
    // The even width makes these vertical lines: each row starts at an even index, so the same
    // columns are brighter in every row. An odd width would give a checkerboard.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i % 2 == 0)
            lines[i] = {30300, 30300, 30300, 65535};
    for (bool chart : {false, true}) {
        SCOPED_TRACE(chart);
        Picture picture(256, 256, lines);
        JAutoSampler sampler;
        ASSERT_TRUE(sampler.sample(&picture.adapter, chart, nullptr));
        // In a chart the windows pass and, sharing one colour, fill one slot; in a photograph all
        // are rejected. The directional grid is 256 / 8 - 1 = 31 cells wide when it is built.
        EXPECT_EQ(usedSlots(sampler), chart ? 1 : 0);
        EXPECT_EQ(sampler.cellDirVar().width, chart ? 0 : 31);
    }
}

TEST(JNoiseSample, WindowSizeDecidesTheMeasuredBands)
{
    Picture picture(200, 200, qxtest::noisyPicture(200, 200, 0.02f, 9));
    // Small windows cannot supply all five bands: 16 pixels give two, 32 give three, and from 64
    // on all are measured. The largest ends at 168 and 178, inside the 200-pixel picture.
    const struct {
        int side;
        int measured;
    } cases[] = {{32, 3}, {64, 5}, {128, 5}, {16, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.side);
        JNoiseSample sample;
        // Starting from the opposite values shows that analyze() sets both fields itself.
        sample.used = false;
        sample.state = 3;
        const JRect<int> rect{40, 50, 40 + c.side, 50 + c.side};
        sample.analyze(&picture.adapter, rect);
        EXPECT_TRUE(sample.used);
        EXPECT_EQ(sample.state, 0);
        EXPECT_EQ(sample.region.right, rect.right);
        for (int ch = 0; ch < 3; ++ch)
            for (int level = 0; level < 5; ++level)
                if (level < c.measured) {
                    EXPECT_GT(sample.noise[ch][level], 0.0f) << ch << " " << level;
                } else {
                    // -1 marks a band that was not measured, which keeps it apart from any
                    // measured noise.
                    EXPECT_EQ(sample.noise[ch][level], -1.0f) << ch << " " << level;
                }
        float y, cr, cb;
        sample.lab.toYCrCb(y, cr, cb);
        EXPECT_EQ(sample.ycrcb[0], y);
        EXPECT_EQ(sample.ycrcb[2], cb);
    }
}

// The position and colour buckets of real records are the ELF hashes pyelftools computes of
// their keys, taken modulo the bucket count.
TEST(JAutoSampler, BucketsAreElfHashesOfTheKeys)
{
    if (qxtest::runCommand("/usr/bin/python3 -c 'import elftools' 2>/dev/null").exitCode != 0)
        GTEST_SKIP() << "python3-pyelftools is not installed";
    const float sigma[3] = {0.01f, 0.01f, 0.01f};
    // Twelve by six patches of 64 pixels, one for each palette entry.
    Picture chart(64 * 12, 64 * 6, qxtest::paletteChart(64, sigma, 4));
    JAutoSampler sampler;
    ASSERT_TRUE(sampler.sample(&chart.adapter, true, nullptr));
    const auto all = records(sampler.index());
    ASSERT_GT(all.size(), 20u);
    std::ostringstream script;
    // Nine significant digits are enough to carry a float through text and back unchanged, so
    // Python hashes the same colours.
    script.precision(9);
    script << "import struct\nfrom elftools.elf.hash import ELFHashTable as T\n"
              "f = lambda v: struct.unpack('f', struct.pack('f', v))[0]\n"
              "for left, top, l, a, b in [";
    // The script prints one line per record in this order, and the loop at the end reads them back
    // in the same order.
    for (const JAutoSampleRec *r : all)
        script << "(" << r->rect.left << "," << r->rect.top << "," << r->color.L << "," << r->color.a << ","
               << r->color.b << "),";
    // Colour cells: each coordinate times the single 1/10, truncated toward zero.
    script << "]:\n    p = struct.pack('<ii', left // 128, top // 128)\n"
              "    c = struct.pack('<iii', *(int(f(f(v) * f(f(1) / f(10)))) for v in (l, a, b)))\n"
              "    print(T.elf_hash(p) % 32771, T.elf_hash(c) % 32771)\n";
    qxtest::TempDir dir;
    const std::string file = dir.file("hash.py");
    qxtest::writeFile(file, script.str().data(), script.str().size());
    const qxtest::CommandResult result = qxtest::runCommand("/usr/bin/python3 " + qxtest::quoted(file));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::istringstream lines(result.output);
    for (const JAutoSampleRec *r : all) {
        unsigned position = 0, colour = 0;
        ASSERT_TRUE(lines >> position >> colour);
        EXPECT_EQ(sampler.index().posBucketOf(*r), position);
        EXPECT_EQ(sampler.index().colorBucketOf(*r), colour);
    }
    // Worked by hand: 97, then 97 * 16 + 98 = 1650, then 1650 * 16 + 99 = 26499.
    EXPECT_EQ(elfHash(reinterpret_cast<const unsigned char *>("abc"), 3), 26499u);
}
