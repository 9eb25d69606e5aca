#include "ImageTestHelpers.h"
#include "MImage.h"
#include "MImageMedian.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using imagetest::at16;
using imagetest::VectorsOff;

namespace {

enum class Shape { Square, Diamond, Separable };

struct Filter
{
    const char *name;
    Shape shape;
    int reach;
    std::function<void(MImage &, int, volatile bool &)> run;
};

const Filter kFilters[] = {
    {"medPlane3", Shape::Square, 1, [](MImage &m, int p, volatile bool &c) { medPlane3(m, p, 0, c); }},
    {"medPlane5", Shape::Diamond, 3, [](MImage &m, int p, volatile bool &c) { medPlane5(m, p, 0, c); }},
    {"medPlane13", Shape::Diamond, 2, [](MImage &m, int p, volatile bool &c) { medPlane13(m, p, 0, c, nullptr); }},
    {"medPlane7", Shape::Separable, 4, [](MImage &m, int p, volatile bool &c) { medPlane7(m, p, 0, c); }},
    {"medPlane7l", Shape::Separable, 3, [](MImage &m, int p, volatile bool &c) { medPlane7l(m, p, 0, c); }},
    {"medPlane5l", Shape::Separable, 2, [](MImage &m, int p, volatile bool &c) { medPlane5l(m, p, 0, c); }},
};

uint16_t medianOf(std::vector<uint16_t> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The filter worked out slowly on an untouched copy, one strip (rows of the strip, its own pads).
std::vector<uint16_t> slowMedianPlane(const MImage &orig, int plane, const Filter &filter)
{
    const int r = filter.reach;
    std::vector<uint16_t> out;
    for (int y = 0; y < orig.height(); ++y)
        for (int x = 0; x < orig.width(); ++x) {
            if (filter.shape == Shape::Separable) {
                std::vector<uint16_t> rowMedians;
                for (int dy = -r; dy <= r; ++dy) {
                    std::vector<uint16_t> row;
                    for (int dx = -r; dx <= r; ++dx)
                        row.push_back(at16(orig, x + dx, y + dy, plane));
                    rowMedians.push_back(medianOf(row));
                }
                out.push_back(medianOf(rowMedians));
                continue;
            }
            std::vector<uint16_t> window;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (filter.shape == Shape::Square || std::abs(dx) + std::abs(dy) <= r)
                        window.push_back(at16(orig, x + dx, y + dy, plane));
            out.push_back(medianOf(window));
        }
    return out;
}

std::vector<uint16_t> medianPlaneSamples(const MImage &image, int plane)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(at16(image, x, y, plane));
    return out;
}

// Every sample of the buffer except the image samples of one plane: pads, other planes.
std::vector<uint16_t> outsidePlane(const MImage &image, int plane)
{
    std::vector<uint16_t> out;
    for (int s = 0; s < image.strips(); ++s) {
        const MImage &strip = *image.subImages()[s];
        for (int k = 0; k < strip.numChannels(); ++k)
            for (int y = -strip.pad(); y < strip.height() + strip.pad(); ++y)
                for (int x = -strip.pad(); x < strip.width() + strip.pad(); ++x)
                    if (k != plane || x < 0 || y < 0 || x >= strip.width() || y >= strip.height())
                        out.push_back(at16(strip, x, y, k));
    }
    return out;
}

std::unique_ptr<MImage> randomImage(int width, int height, int pad, int strips, uint32_t seed, bool extremes)
{
    auto image = std::make_unique<MImage>(strips, width, height, 3, 2, true, pad);
    imagetest::fillRandom16(*image, seed);
    if (extremes) {
        // Only the values where a sign error in the bias would show.
        static const uint16_t values[] = {0, 1, 32767, 32768, 65534, 65535};
        for (int s = 0; s < image->strips(); ++s) {
            MImage *strip = image->subImages()[s];
            for (std::ptrdiff_t i = 0; i < strip->totalBytes() / 2; ++i)
                strip->data16()[i] = values[strip->data16()[i] % 6];
        }
    }
    return image;
}

// A plane whose samples come from a picture of text lines: '#' is 50000, anything else 1000; the
// pads repeat the edges.
std::unique_ptr<MImage> pictureImage(const std::vector<const char *> &rows, int pad)
{
    const int height = int(rows.size());
    const int width = int(std::strlen(rows[0]));
    auto image = std::make_unique<MImage>(1, width, height, 1, 2, true, pad);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            at16(*image, x, y, 0) = rows[std::size_t(y)][x] == '#' ? 50000 : 1000;
    image->extendEdges();
    return image;
}

std::vector<std::string> pictureOf(const MImage &image)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x)
            row += at16(image, x, y, 0) == 50000 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(MImageMedian, EveryFilterEqualsTheSlowMedianAndItsScalarTwin)
{
    int cases = 0;
    for (const Filter &filter : kFilters)
        for (int pad : {filter.reach, filter.reach + 1, 6})
            for (int height = 1; height <= 4; ++height)
                for (int width = 1; width <= 19; ++width)
                    for (int strips : {1, 2}) {
                        if (strips > height || (strips == 2 && width % 3 != 0))
                            continue;
                        const bool extremes = width % 2 == 0;
                        SCOPED_TRACE(testing::Message() << filter.name << " width " << width << " height " << height
                                                        << " pad " << pad << " strips " << strips
                                                        << (extremes ? " extremes" : ""));
                        const uint32_t seed = uint32_t(++cases);
                        auto image = randomImage(width, height, pad, strips, seed, extremes);
                        auto twin = randomImage(width, height, pad, strips, seed, extremes);
                        std::vector<std::vector<uint16_t>> expected;
                        for (int s = 0; s < strips; ++s)
                            expected.push_back(slowMedianPlane(*image->subImages()[s], 1, filter));
                        const auto outside = outsidePlane(*image, 1);
                        volatile bool cancel = false;
                        filter.run(*image, 1, cancel);
                        {
                            VectorsOff scalar;
                            filter.run(*twin, 1, cancel);
                        }
                        for (int s = 0; s < strips; ++s) {
                            EXPECT_EQ(medianPlaneSamples(*image->subImages()[s], 1), expected[std::size_t(s)]) << "strip " << s;
                            EXPECT_EQ(medianPlaneSamples(*twin->subImages()[s], 1), expected[std::size_t(s)]) << "twin, strip " << s;
                        }
                        EXPECT_EQ(outsidePlane(*image, 1), outside) << "pads or other planes written";
                        EXPECT_EQ(outsidePlane(*twin, 1), outside) << "twin wrote pads or other planes";
                    }
}

TEST(MImageMedian, ShapesThatTellTheWindowsApart)
{
    const struct {
        const char *name;
        std::function<void(MImage &, volatile bool &)> run;
        std::vector<const char *> input;
        std::vector<const char *> output;
    } cases[] = {
        // A lone sample and a one-sample line disappear under the 3 x 3 median.
        {"medPlane3 lone sample and line", [](MImage &m, volatile bool &c) { medPlane3(m, 0, 0, c); },
         {".......", ".#.....", ".......", "#######", "......."},
         {".......", ".......", ".......", ".......", "......."}},
        // Two crossing lines: the crossing alone keeps 13 bright samples of its diamond.
        {"medPlane5 crossing lines", [](MImage &m, volatile bool &c) { medPlane5(m, 0, 0, c); },
         {"....#....", "....#....", "....#....", "....#....", "#########", "....#....", "....#....", "....#....",
          "....#...."},
         {".........", ".........", ".........", ".........", "....#....", ".........", ".........", ".........",
          "........."}},
        // A 5 x 5 square loses exactly its corners under the 25-sample diamond.
        {"medPlane5 square", [](MImage &m, volatile bool &c) { medPlane5(m, 0, 0, c); },
         {".........", ".........", "..#####..", "..#####..", "..#####..", "..#####..", "..#####..", ".........",
          "........."},
         {".........", ".........", "...###...", "..#####..", "..#####..", "..#####..", "...###...", ".........",
          "........."}},
        // The corner of a bright quadrant turns dark under the 13-sample diamond, its edges stay.
        {"medPlane13 quadrant", [](MImage &m, volatile bool &c) { medPlane13(m, 0, 0, c, nullptr); },
         {"........", "........", "........", "...#####", "...#####", "...#####", "...#####"},
         {"........", "........", "........", "....####", "...#####", "...#####", "...#####"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto image = pictureImage(c.input, 4);
        volatile bool cancel = false;
        c.run(*image, cancel);
        std::vector<std::string> expected(c.output.begin(), c.output.end());
        EXPECT_EQ(pictureOf(*image), expected);
    }
    // Five taps: the upper two rows bright, the lower three bright in two of their five columns.
    // The row medians at the centre are two bright and three dark, so it turns dark, though 16 of
    // its 25 samples are bright.
    auto rows = pictureImage({".......", ".#####.", ".#####.", ".##....", ".##....", ".##....", "......."}, 2);
    volatile bool cancel = false;
    medPlane5l(*rows, 0, 0, cancel);
    EXPECT_EQ(at16(*rows, 3, 3, 0), 1000);
}

TEST(MImageMedian, CancelOnEntryAndAfterARow)
{
    for (const Filter &filter : kFilters) {
        SCOPED_TRACE(filter.name);
        // On entry: nothing changes.
        auto image = randomImage(13, 6, 4, 1, 7, false);
        const auto before = imagetest::allBytes(*image);
        volatile bool cancel = true;
        filter.run(*image, 0, cancel);
        EXPECT_EQ(imagetest::allBytes(*image), before);

        // Mid-run: a field of 1 with lone 9s the filter removes, and one 0 in row 2 whose low
        // byte is the cancel flag itself. Filtering row 2 writes 1 there, which sets the flag, so
        // the filter stops after row 2: rows 0 to 2 lose their 9s, rows 3 to 7 keep them.
        auto field = std::make_unique<MImage>(1, 24, 8, 1, 2, true, 4);
        field->clear(1, 1, 1);
        for (int y = 0; y < 8; ++y)
            for (int x = (y % 4) + 1; x < 24; x += 8)
                at16(*field, x, y, 0) = 9;
        uint16_t &flagSample = at16(*field, 22, 2, 0);
        flagSample = 0;
        filter.run(*field, 0, *reinterpret_cast<volatile bool *>(&flagSample));
        for (int y = 0; y < 8; ++y) {
            int nines = 0;
            for (int x = 0; x < 24; ++x)
                nines += at16(*field, x, y, 0) == 9;
            EXPECT_EQ(nines, y <= 2 ? 0 : 3) << "row " << y;
        }
    }
}

TEST(MImageMedian, UnfilterableImagesAreLeftAlone)
{
    for (const Filter &filter : kFilters) {
        SCOPED_TRACE(filter.name);
        volatile bool cancel = false;
        auto smallPad = randomImage(9, 5, filter.reach - 1, 1, 3, false);
        auto chunky = std::make_unique<MImage>(1, 9, 5, 3, 2, false, 4);
        imagetest::fillRandom16(*chunky, 4);
        auto eightBit = std::make_unique<MImage>(1, 9, 5, 3, 1, true, 4);
        eightBit->clear(1, 2, 3);
        auto good = randomImage(9, 5, 4, 1, 5, false);
        const struct {
            MImage *image;
            int plane;
        } refusals[] = {{smallPad.get(), 0}, {chunky.get(), 0}, {eightBit.get(), 0}, {good.get(), 3}, {good.get(), -1}};
        for (const auto &r : refusals) {
            const auto before = imagetest::allBytes(*r.image);
            filter.run(*r.image, r.plane, cancel);
            EXPECT_EQ(imagetest::allBytes(*r.image), before);
        }
    }
}

TEST(MImageMedian, DiamondOfThirteenWithALentBuffer)
{
    auto lent = randomImage(37, 9, 2, 3, 11, false);
    auto own = randomImage(37, 9, 2, 3, 11, false);
    std::vector<short> buffer(std::size_t(7 * lent->rowWords()), 0x5555);
    volatile bool cancel = false;
    medPlane13(*lent, 2, 0, cancel, buffer.data());
    medPlane13(*own, 2, 0, cancel, nullptr);
    EXPECT_EQ(imagetest::allBytes(*lent), imagetest::allBytes(*own));
}

TEST(MImageMedian, ThreeByThreeAgreesWithImageMagick)
{
    if (!lumoratest::haveTool(QStringLiteral("convert")))
        GTEST_SKIP() << "ImageMagick's convert not found";
    const int width = 61, height = 37;
    MImage image(1, width, height, 1, 2, true, 2);
    imagetest::fillRandom16(image, 99);
    // Structure as well as noise, so that most windows are not decided by chance alone.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x / 7 + y / 5) % 2)
                at16(image, x, y, 0) = uint16_t(at16(image, x, y, 0) / 4 + 40000);
    image.extendEdges();
    QByteArray pgm = QByteArray("P5\n") + QByteArray::number(width) + " " + QByteArray::number(height) + "\n65535\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t v = at16(image, x, y, 0);
            pgm.append(char(v >> 8)).append(char(v & 0xff));
        }
    // ImageMagick repeats the edge beyond the image, as extendEdges fills the pads.
    const QByteArray out = lumoratest::runTool(QStringLiteral("convert"),
                                               {QStringLiteral("pgm:-"), QStringLiteral("-statistic"),
                                                QStringLiteral("Median"), QStringLiteral("3x3"),
                                                QStringLiteral("-depth"), QStringLiteral("16"), QStringLiteral("pgm:-")},
                                               pgm);
    ASSERT_GE(out.size(), 2 * width * height);
    const auto *samples = reinterpret_cast<const uint8_t *>(out.constData() + out.size() - 2 * width * height);
    volatile bool cancel = false;
    medPlane3(image, 0, 0, cancel);
    int differences = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::ptrdiff_t i = 2 * (std::ptrdiff_t(y) * width + x);
            differences += at16(image, x, y, 0) != uint16_t(samples[i] << 8 | samples[i + 1]);
        }
    EXPECT_EQ(differences, 0);
}

// scipy.ndimage.median_filter with each window's footprint (the separable filters: rows, then
// columns) on random planes with their pads.
TEST(MImageMedian, AgreesWithScipy)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import scipy.ndimage")});
    if (!QFileInfo(python).isExecutable() || !probe.waitForFinished(60000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3 with SciPy not installed";
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.raw")), out = dir.filePath(QStringLiteral("out.raw"));
    uint32_t seed = 500;
    for (const Filter &filter : kFilters) {
        SCOPED_TRACE(filter.name);
        QByteArray records;
        std::vector<uint16_t> ours;
        for (int width = 1; width <= 19; width += 3)
            for (int height = 1; height <= 4; ++height)
                for (int pad : {filter.reach, filter.reach + 2}) {
                    auto image = randomImage(width, height, pad, 1, ++seed, height == 2);
                    const int32_t header[3] = {image->paddedWidth(), image->paddedHeight(), pad};
                    records.append(reinterpret_cast<const char *>(header), sizeof header);
                    for (int y = -pad; y < height + pad; ++y)
                        for (int x = -pad; x < width + pad; ++x) {
                            const uint16_t v = at16(*image, x, y, 0);
                            records.append(char(v & 0xff)).append(char(v >> 8));
                        }
                    volatile bool cancel = false;
                    filter.run(*image, 0, cancel);
                    const auto filtered = medianPlaneSamples(*image, 0);
                    ours.insert(ours.end(), filtered.begin(), filtered.end());
                }
        lumoratest::writeBytes(in, records);
        const char *kind = filter.shape == Shape::Square ? "square" : filter.shape == Shape::Diamond ? "diamond" : "separable";
        lumoratest::runTool(python, {lumoratest::fixtureFile(QStringLiteral("median_reference.py")), QLatin1String(kind),
                                     QString::number(filter.reach), in, out});
        const QByteArray theirs = lumoratest::readBytes(out);
        ASSERT_EQ(std::size_t(theirs.size()), ours.size() * 2);
        std::size_t differences = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            differences += ours[i] != (uint8_t(theirs[qsizetype(2 * i)]) | uint8_t(theirs[qsizetype(2 * i + 1)]) << 8);
        EXPECT_EQ(differences, 0u);
    }
}
