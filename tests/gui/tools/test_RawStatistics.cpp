// The raw statistics: the figures of a sample set, the centre region, the planes of the
// colour-filter pattern against a plain per-pixel model, and the measurement of raw files through
// the program's decoding against NumPy on the plane dcraw extracts.

#include "BindingTestSupport.h"
#include "MetadataTestSupport.h"

#include "DNGWriter.h"
#include "Globals.h"
#include "RawStatistics.h"
#include "SpawnedTool.h"

#include <gtest/gtest.h>

#include <random>

using namespace rawstats;

namespace {

// One set of samples with its bit depth and the four figures expected of it, in the order
// smallest, largest, median, mean.
struct FiguresCase
{
    std::vector<uint16_t> samples;
    int bits;
    std::array<qint64, 4> expected;
};

// Pins the scale with literal numbers, which the per-pixel model further down relies on. For 4, 2,
// 9, 7 the sorted set is 2, 4, 7, 9: an even count takes the upper middle sample, 7, and the mean
// 22 / 4 is cut to 5. At 16 bits each figure is multiplied by 4, and the mean comes out as 20
// rather than 22, because it is cut to a whole number before it is scaled.
TEST(RawStatistics, FiguresOfASampleSetOnTheFourteenBitScale)
{
    const FiguresCase cases[] = {
        {{4, 2, 9, 7}, 14, {2, 9, 7, 5}},
        {{4, 2, 9, 7}, 12, {0, 2, 1, 1}},
        {{4000, 2000, 9000, 7000}, 12, {500, 2250, 1750, 1375}},
        // Above 14 bits the scale multiplies: the design's divisor was 0 there.
        {{4, 2, 9, 7}, 16, {8, 36, 28, 20}},
        // Odd count: the middle sample; one sample is all four.
        {{5, 1, 3}, 14, {1, 5, 3, 3}},
        {{65535}, 14, {65535, 65535, 65535, 65535}},
    };
    for (const FiguresCase &c : cases) {
        // The case table is const, so figuresOf gets a copy of the samples that it is free to
        // reorder.
        std::vector<uint16_t> samples = c.samples;
        const Figures figures = figuresOf(samples, c.bits);
        EXPECT_FALSE(figures.empty);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(figures.values[std::size_t(k)], c.expected[std::size_t(k)]) << "bits " << c.bits << " column " << k;
    }
    // An empty set has no smallest or middle sample, so it is reported through the empty flag, not
    // through figures of 0 that could pass for measured ones.
    std::vector<uint16_t> none;
    EXPECT_TRUE(figuresOf(none, 12).empty);
}

// The start is a quarter of the size rounded down to a multiple of four, the extent the same
// quarter rounded up. For a width of 6020 the quarter is 1505, giving start 1504 and width 1508;
// for a height of 4010 it is 1002, giving 1000 and 1004. An even start matters: it keeps the
// colour-filter phase of the region equal to that of the sensor.
TEST(RawStatistics, CentreRegionOnMultiplesOfFour)
{
    struct Case
    {
        int width, height;
        bool centre;
        Region expected;
    };
    const Case cases[] = {
        {6000, 4000, true, {1500, 1000, 1500, 1000}},
        {6020, 4010, true, {1504, 1000, 1508, 1004}},
        {4288, 2848, true, {1072, 712, 1072, 712}},
        {6000, 4000, false, {0, 0, 6000, 4000}},
        // Too small for a centre region: empty, shown as "-".
        {3, 2, true, {0, 0, 0, 0}},
        {0, 0, true, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        const Region r = regionOf(c.width, c.height, c.centre);
        // Tying the four fields compares them in one go and needs no comparison operator on
        // Region.
        EXPECT_EQ(std::tie(r.x0, r.y0, r.w, r.h), std::tie(c.expected.x0, c.expected.y0, c.expected.w, c.expected.h))
            << c.width << " x " << c.height;
    }
}

// The slow model: each pixel of the region put in the set of its colour by its own position.
Table modelTable(const std::vector<uint16_t> &raster, const Plane &plane, const Region &region)
{
    std::array<std::vector<uint16_t>, kRows> sets;
    for (int y = region.y0; y < region.y0 + region.h; ++y) {
        for (int x = region.x0; x < region.x0 + region.w; ++x) {
            const uint16_t v = raster[std::size_t(y) * std::size_t(plane.width) + std::size_t(x)];
            // gry is the parity of the rows that hold red, and grx the parity of the columns that
            // hold G1 in those rows and B1 in the others. With grx 1 and gry 0, pixel (0,0) is R1,
            // (1,0) is G1, (0,1) is G2 and (1,1) is B1. Positions are those of the full raster,
            // not of the region.
            const bool redRow = (y & 1) == plane.gry;
            const bool gxColumn = (x & 1) == plane.grx;
            const int row = redRow ? (gxColumn ? G1 : R1) : (gxColumn ? B1 : G2);
            // A green pixel lands in three sets: its own plane, the joint green set and the set of
            // all pixels. Red and blue land in two.
            sets[std::size_t(row)].push_back(v);
            if (row == G1 || row == G2)
                sets[GStar].push_back(v);
            sets[All].push_back(v);
        }
    }
    Table table;
    for (int row = 0; row < kRows; ++row) {
        std::vector<uint16_t> &s = sets[std::size_t(row)];
        // A colour the region does not contain keeps its default table row, which has to match the
        // row that measure() leaves for it.
        if (s.empty())
            continue;
        std::sort(s.begin(), s.end());
        // The sum is 64 bits wide, since 65538 samples of 65535 already exceed 32 bits.
        quint64 sum = 0;
        for (uint16_t v : s)
            sum += v;
        // Same order and rounding as the literal cases above: the upper middle sample for an even
        // count, and a mean cut to a whole number before scaling.
        table[std::size_t(row)].values = {scaled(s.front(), plane.bits), scaled(s.back(), plane.bits),
                                          scaled(s[s.size() / 2], plane.bits),
                                          scaled(qint64(sum / s.size()), plane.bits)};
        table[std::size_t(row)].empty = false;
    }
    return table;
}

TEST(RawStatistics, PlanesOfEachPatternPhaseMatchAPerPixelModel)
{
    // The fixed seed gives the same rasters on each run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    // The odd size gives the colours unequal sample counts. The 2 x 1 raster has a single row, so
    // some colours are absent, and its centre region is empty.
    for (const auto &[width, height] : {std::pair{37, 23}, std::pair{64, 48}, std::pair{2, 1}}) {
        std::vector<uint16_t> raster(std::size_t(width) * std::size_t(height));
        for (uint16_t &v : raster)
            v = uint16_t(random() % 4096);
        for (int phase = 0; phase < 4; ++phase) {
            // The two bits of phase run through the four combinations of column and row parity.
            const Plane plane{width, height, phase & 1, phase >> 1, 12};
            for (const bool centre : {false, true}) {
                const Region region = regionOf(width, height, centre);
                std::vector<int> progress;
                // Hands out one full sensor row, whatever the region; picking out the columns is
                // left to measure().
                const auto rows = [&](int y, uint16_t *out) {
                    std::copy_n(raster.begin() + std::ptrdiff_t(y) * width, width, out);
                };
                const std::optional<Table> table =
                    measure(plane, region, rows, nullptr, [&progress](int done) { progress.push_back(done); });
                ASSERT_TRUE(table.has_value());
                const Table expected = modelTable(raster, plane, region);
                for (int row = 0; row < kRows; ++row) {
                    EXPECT_EQ((*table)[std::size_t(row)].empty, expected[std::size_t(row)].empty);
                    EXPECT_EQ((*table)[std::size_t(row)].values, expected[std::size_t(row)].values)
                        << width << "x" << height << " phase " << phase << " centre " << centre << " row " << row;
                }
                // The progress steps are the same six, in order, for each size and region, the
                // empty centre of the 2 x 1 raster included.
                EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6}));
            }
        }
    }
}

TEST(RawStatistics, ACancelledMeasurementGivesNothing)
{
    // The flag is set before the call, so the measurement has to end without a table. The other
    // tests pass a null pointer instead, for a run that cannot be cancelled.
    std::atomic<bool> cancel{true};
    const Plane plane{8, 8, 1, 0, 14};
    const auto rows = [](int, uint16_t *out) { std::fill_n(out, 8, uint16_t(1)); };
    EXPECT_FALSE(measure(plane, regionOf(8, 8, false), rows, &cancel).has_value());
}

TEST(RawStatistics, SeriesTextOnePairPerIsoAscending)
{
    // The quotes are part of the text, and each pair is followed by a space, the last one too. An
    // empty series is just the two quotes.
    EXPECT_EQ(seriesText({}), QStringLiteral("\"\""));
    EXPECT_EQ(seriesText({{200, 530}, {100, 512}}), QStringLiteral("\"100,512 200,530 \""));
    // A later version of the same ISO replaces the earlier one.
    EXPECT_EQ(seriesText({{100, 512}, {100, 600}}), QStringLiteral("\"100,600 \""));
}

// Raw files measured through the program's own decoding with every raw development flag off,
// against the reference script over dcraw's plane of the same file.
class RawStatisticsFiles : public bindingtest::BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // A skip or fatal failure in the base class only returns from its own SetUp, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (lumoratest::python3().isEmpty() || !lumoratest::haveTool(QStringLiteral("dcraw")))
            GTEST_SKIP() << "python3 with NumPy and dcraw are needed for the reference figures";
        // The flags are program-wide, so they are kept for TearDown. Three of the four are plain
        // bools: a changed order here would still compile, and TearDown reads them back by
        // position.
        m_saved = {globals->blackSub(), globals->inputScale(), globals->applyGains(), globals->hrON()};
        globals->setBlackSub(false);
        globals->setInputScale(false);
        globals->setApplyGains(false);
        globals->sethrON(0);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. m_saved is then empty and no flag is touched.
        // The flags go back before the base class takes its own setup down.
        if (globals && m_saved) {
            globals->setBlackSub(std::get<0>(*m_saved));
            globals->setInputScale(std::get<1>(*m_saved));
            globals->setApplyGains(std::get<2>(*m_saved));
            globals->sethrON(std::get<3>(*m_saved));
        }
        BindingTest::TearDown();
    }

    // sensor "whole": the file has masked borders, which the program measures too.
    void expectReference(const QString &name, const QString &source, const QString &sensor = QString())
    {
        const AssetPtr<VersionAsset> version = versionOf(name, source);
        ASSERT_FALSE(version.isNull());
        for (const bool centre : {false, true}) {
            SCOPED_TRACE(centre ? "centre" : "whole sensor");
            const VersionFigures figures = measureVersion(version, centre, nullptr);
            ASSERT_TRUE(figures.error.isEmpty()) << figures.error.toStdString();
            // The script gets the bit depth that the program measured with, so both sides scale
            // their figures alike.
            const QStringList lines = lumoratest::runReferenceScript(
                QStringLiteral("raw_stats_reference.py"),
                QStringList{pathOf(name), centre ? QStringLiteral("1") : QStringLiteral("0"), QString::number(figures.bits)} +
                    (sensor.isEmpty() ? QStringList() : QStringList{sensor}),
                {});
            // One line for each table row and one more, which is not compared here.
            ASSERT_EQ(lines.size(), kRows + 1);
            for (int row = 0; row < kRows; ++row) {
                const QStringList fields = lines.at(row).split(u' ');
                // A line is a label and four figures, hence the column + 1 below.
                ASSERT_EQ(fields.size(), 5) << lines.at(row).toStdString();
                for (int column = 0; column < kColumns; ++column)
                    EXPECT_EQ(figures.table[std::size_t(row)].values[std::size_t(column)],
                              fields.at(column + 1).toLongLong())
                        << fields.at(0).toStdString() << " column " << column;
            }
        }
    }

    // Holds a value only once SetUp has got as far as changing the flags.
    std::optional<std::tuple<bool, bool, bool, int>> m_saved;
};

// The program's export of a 12-bit raw holds its codes in 16-bit samples with a white level of
// 4095: measured, it gives the codes themselves, not 16 times them.
TEST_F(RawStatisticsFiles, AnExportOfATwelveBitRawMatchesNumPyOnDcrawsPlane)
{
    // Random codes spread over the planes make a mixed-up plane or a wrong scale show in the
    // figures.
    const QString source = QStringLiteral("twelve.srw");
    const lumoratest::ToolResult written = lumoratest::spawnTool(
        lumoratest::python3(), {lumoratest::fixtureFile(QStringLiteral("raw_writer.py")), pathOf(source),
                                QStringLiteral("kind=srw"), QStringLiteral("layout=packed12"), QStringLiteral("width=200"),
                                QStringLiteral("height=120"), QStringLiteral("pattern=random")});
    ASSERT_TRUE(written.finished && written.exitCode == 0) << written.err.toStdString();
    const AssetPtr<ImageMasterAsset> master = importedMaster(source);
    ASSERT_FALSE(master.isNull());
    const QString exported = QStringLiteral("twelve.dng");
    // The writer runs as an asset of its own; waitFor() returning 0 means the file is complete and
    // can be measured.
    const AssetPtr<DNGWriter> writer(new DNGWriter(master, MString(pathOf(exported))));
    ASSERT_EQ(waitFor(BaseAssetPtr(writer.get())), 0);
    expectReference(exported, QString());
}

TEST_F(RawStatisticsFiles, CorpusDngMatchesNumPyOnDcrawsPlane)
{
    const QString images = lumoratest::testImagesDir();
    if (images.isEmpty())
        GTEST_SKIP() << "shared test images not found";
    expectReference(QStringLiteral("chart.dng"), images + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng"),
                    QStringLiteral("whole"));
}

} // namespace
