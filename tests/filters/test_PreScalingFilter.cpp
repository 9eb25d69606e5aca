// The pre-scaling step: when it runs, the stretched size and transform, and tiles of a stretched
// pattern equal to a NumPy model of the bilinear stretch.

#include "MetadataTestSupport.h"
#include "PreScalingFilter.h"
#include "ReaderDoubles.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pipetest;

namespace {

class PreScalingTest : public StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        ensureWorkers();
        m_reader = new filtertest::ReaderDouble;
        m_version->reader = BaseAssetPtr(new filtertest::ReaderAssetDouble(m_reader));
        auto *source = new DoubleFilter(QStringLiteral("Source"), patternSource(QSize(1, 1)));
        source->onRun = [](StackTile &tile) { makePattern(tile, 65535); };
        m_source = source;
        m_pipeline.addFilter(source, ImagePipeline::Last, QString());
        m_pipeline.addFilter(m_filter = new PreScalingFilter, ImagePipeline::Last, QString());
        m_pipeline.numberSteps();
    }

    // A stack over a pattern of the given size, stretched by the factors.
    AssetPtr<TileStack> stretched(QSize size, double sx, double sy)
    {
        m_reader->setScale(sx, sy);
        m_source->setAnswers(patternSource(size));
        return AssetPtr<TileStack>(new TileStack(m_pipeline, nullptr, BaseAssetPtr(m_version), 0, false));
    }

    ImagePipeline m_pipeline;
    DoubleFilter *m_source = nullptr;
    PreScalingFilter *m_filter = nullptr;
    filtertest::ReaderDouble *m_reader = nullptr; // owned by its asset
    AssetPtr<TestVersion> m_version = layeredVersion();

    static AssetPtr<TestVersion> layeredVersion()
    {
        AssetPtr<TestVersion> version(new TestVersion);
        version->layered = true;
        return version;
    }
};

} // namespace

TEST_F(PreScalingTest, RunsForScaledReadersAndStretchesTheSize)
{
    struct Case {
        double sx, sy;
        QSize in, out;
        bool runs;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1.0, 1.0, QSize(2000, 3000), QSize(2000, 3000), false},
        {2.0, 1.0, QSize(2000, 3000), QSize(4000, 3000), true},
        {1.5, 1.0, QSize(2001, 3000), QSize(3002, 3000), true},
        {1.0, 1.5, QSize(2000, 3001), QSize(2000, 4502), true},
        {nan, 1.0, QSize(20, 30), QSize(20, 30), false},
        {1.0, 1e9, QSize(20, 30), QSize(20, 30), false},
        {-2.0, 1.0, QSize(20, 30), QSize(20, 30), false},
    };
    const ProcessingSettings settings(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " x " << c.sy);
        AssetPtr<TileStack> stack = stretched(c.in, c.sx, c.sy);
        EXPECT_EQ(m_filter->needsToRun(settings, stack->pipeSettings()), c.runs);
        EXPECT_EQ(m_filter->size(settings, stack->pipeSettings(), c.in), c.out);
        EXPECT_TRUE(m_filter->transform(settings, stack->pipeSettings(), c.in).isIdentity());
    }
    // Factors that are not numbers, not positive or absurd count as 1: the sizes cannot overflow.
    // On an odd width the stretch moves by (sx - 1) / 2 as well: u -> 1.5 u + 0.25.
    const QTransform odd = PreScalingFilter::stretchTransform(QSize(2001, 3000), 1.5, 1.0);
    EXPECT_DOUBLE_EQ(odd.map(QPointF(10.0, 7.0)).x(), 15.25);
    EXPECT_DOUBLE_EQ(odd.map(QPointF(10.0, 7.0)).y(), 7.0);
    const QTransform even = PreScalingFilter::stretchTransform(QSize(2000, 3000), 2.0, 1.0);
    EXPECT_DOUBLE_EQ(even.map(QPointF(10.0, 7.0)).x(), 20.0);
}

// Whole tiles, padding included, inside, at the image's edges and beyond them, equal the model;
// the model's clamped edges mean nothing wraps.
TEST_F(PreScalingTest, TilesEqualTheBilinearModel)
{
    if (lumoratest::python3().isEmpty())
        GTEST_SKIP() << "python3 not found";
    struct Case {
        QSize in;
        double sx, sy;
        int col, row;
    };
    // 4 x 2 puts the output pixel (41, 41) at the source position (10.25, 20.5).
    const Case cases[] = {
        {QSize(300, 200), 4.0, 2.0, 0, 0}, {QSize(301, 201), 1.5, 1.0, 1, 0}, {QSize(301, 201), 1.5, 1.0, 0, 0},
        {QSize(600, 300), 1.0, 0.75, 2, 0}, {QSize(333, 250), 1.25, 1.7, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.width() << " x " << c.in.height() << " by " << c.sx << ", " << c.sy
                                        << " tile " << c.col << ", " << c.row);
        AssetPtr<TileStack> stack = stretched(c.in, c.sx, c.sy);
        AssetPtr<StackTile> tile = stack->tileAt(c.col, c.row, -1);
        ASSERT_EQ(runTile(tile), 0);
        const MImage &image = *tile->image();
        const QStringList lines = lumoratest::runReferenceScript(
            QStringLiteral("prescale_reference.py"),
            {QString::number(c.in.width()), QString::number(c.in.height()), QString::number(c.sx, 'g', 17),
             QString::number(c.sy, 'g', 17), QString::number(tile->x()), QString::number(tile->y()), "256", "256", "4"},
            {});
        ASSERT_EQ(lines.size(), 3 * image.paddedHeight());
        int mismatches = 0;
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < image.paddedHeight(); ++y) {
                const QStringList words = lines[p * image.paddedHeight() + y].split(' ');
                ASSERT_EQ(words.size(), image.paddedWidth());
                for (int x = 0; x < image.paddedWidth(); ++x) {
                    const int got = image.data16()[p * image.planeWords() + std::ptrdiff_t(y) * image.rowWords() + x];
                    if (got != words[x].toInt() && ++mismatches < 5)
                        ADD_FAILURE() << "plane " << p << " at " << x << ", " << y << ": " << got << " not " << words[x].toStdString();
                }
            }
        EXPECT_EQ(mismatches, 0);
    }
}
