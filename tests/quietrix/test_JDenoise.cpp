#include "JDenoise.h"
#include "JEx.h"
#include "JImageAdapter.h"
#include "JImageLib.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"
#include "JStatus.h"
#include "QxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the progress callback heard, and what it answers.
struct ProgressLog {
    std::vector<std::pair<std::string, float>> calls;
    int answer = 0;

    static int record(void *log, const char *step, float fraction)
    {
        auto *self = static_cast<ProgressLog *>(log);
        self->calls.emplace_back(step, fraction);
        return self->answer;
    }
};

// A denoiser with a profile of 2 % noise and default filter settings, over memory images.
class Denoiser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_profile = qxtest::flatProfile(0.02f);
        m_settings.buildNoiseMaps(*m_profile);
        m_denoiser.setProfile(m_profile.get());
        m_denoiser.setFilterSettings(&m_settings);
    }
    void TearDown() override
    {
        JImageLib::DenoiseStripWidth = 3400;
        JDenoise::rows_per_thread_override = -1;
        JDenoise::denoise_levels_override = -1;
    }

    static std::unique_ptr<qxtest::MemoryImage> picture(int width, int height)
    {
        return std::make_unique<qxtest::MemoryImage>(width, height, qxtest::noisyPicture(width, height, 0.02f, 5));
    }
    static QxImageAdapter adapterOf(qxtest::MemoryImage &image)
    {
        return QxImageAdapter(&image, qxtest::MemoryImage::readRow, qxtest::MemoryImage::writeRow, image.width(),
                              image.height());
    }
    bool run(qxtest::MemoryImage &image, JRect<int> rect, ProgressLog *progress = nullptr)
    {
        QxImageAdapter adapter = adapterOf(image);
        JStatus status;
        QxStatusWrapper wrapper(progress, &status, ProgressLog::record);
        return m_denoiser.removeNoise(&adapter, &rect, &adapter, progress ? &status : nullptr);
    }

    std::unique_ptr<JNoiseProfile> m_profile;
    JNoiseFilterSettings m_settings;
    JDenoise m_denoiser;
};

} // namespace

// Up to 3400 columns make one strip; 3401 make two of 1700, the first ending on the column
// where the second starts, which is written twice, the second strip last.
TEST_F(Denoiser, WideRectanglesAreCutIntoStripsThatShareAColumn)
{
    for (int width : {3400, 3401}) {
        SCOPED_TRACE(width);
        auto image = picture(width, 5);
        ASSERT_TRUE(run(*image, {0, 0, width, 5}));
        std::set<std::pair<int, int>> columns;
        for (const auto &write : image->writes())
            columns.insert({write.leftX, write.rightX});
        const std::set<std::pair<int, int>> expected =
            width == 3400 ? std::set<std::pair<int, int>>{{0, 3399}} : std::set<std::pair<int, int>>{{0, 1700}, {1700, 3400}};
        EXPECT_EQ(columns, expected);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < width; ++x) {
                const int times = width == 3401 && x == 1700 ? 2 : 1;
                ASSERT_EQ(image->writeCount(x, y), times) << x << ", " << y;
            }
        if (width == 3401) {
            EXPECT_EQ(image->lastWriterLeft(1700, 2), 1700);
        }
    }
}

// The columns the image has beyond the strip, up to 32 on each side, are read as margin.
TEST_F(Denoiser, MarginsAreTheColumnsTheImageHas)
{
    const int width = 200;
    const struct {
        int left, lastColumn, firstRead, lastRead;
    } cases[] = {{0, 100, 0, 132},   {1, 100, 0, 132},   {32, 100, 0, 132},
                 {33, 100, 1, 132},  {60, width - 34, 28, width - 2},
                 {60, width - 33, 28, width - 1}, {60, width - 2, 28, width - 1}, {60, width - 1, 28, width - 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " .. " << c.lastColumn);
        auto image = picture(width, 6);
        ASSERT_TRUE(run(*image, {c.left, 0, c.lastColumn + 1, 6}));
        for (const auto &read : image->reads()) {
            ASSERT_EQ(read.leftX, c.firstRead);
            ASSERT_EQ(read.rightX, c.lastRead);
        }
        for (const auto &write : image->writes()) {
            ASSERT_EQ(write.leftX, c.left);
            ASSERT_EQ(write.rightX, c.lastColumn);
        }
    }
}

TEST_F(Denoiser, GraphFollowsLevelsAndSharpening)
{
    auto image = picture(40, 4);
    QxImageAdapter adapter = adapterOf(*image);
    const struct {
        bool lowFrequency;
        int override, levels;
    } levels[] = {{false, -1, 4}, {true, -1, 5}, {false, 2, 2}, {true, 3, 3}, {false, 5, 5},
                  {true, 4, 4},   {true, 1, 5},  {false, 6, 4}};
    for (const auto &c : levels) {
        SCOPED_TRACE(testing::Message() << c.lowFrequency << " " << c.override);
        m_settings.setLowFreqFlag(c.lowFrequency);
        JDenoise::denoise_levels_override = c.override;
        m_denoiser.init(&adapter, &adapter, 0, 39);
        EXPECT_EQ(m_denoiser.graphLevels(), c.levels);
    }
    JDenoise::denoise_levels_override = -1;

    // The amount is compared in double: the float below 1.001 does not sharpen, the float
    // nearest to it does.
    const struct {
        float amount;
        bool sharpens;
    } amounts[] = {{1.0f, false}, {1.00099992752f, false}, {1.00100004673f, true}, {1.6f, true}};
    for (const auto &c : amounts) {
        SCOPED_TRACE(c.amount);
        m_settings.setUSMAmount(c.amount);
        m_denoiser.init(&adapter, &adapter, 0, 39);
        EXPECT_EQ(m_denoiser.graphSharpens(), c.sharpens);
    }
    m_denoiser.cleanup();
    EXPECT_EQ(m_denoiser.graphLevels(), 0);
}

TEST_F(Denoiser, RowsPerRequestFollowHeightAndThreads)
{
    qxtest::runWithWatchdog([this] {
        m_denoiser.setNumThreads(4);
        const struct {
            int height, override, rows;
        } cases[] = {{1000, -1, 128}, {100, -1, 25}, {3, -1, 1}, {100, 7, 7}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.height);
            JDenoise::rows_per_thread_override = c.override;
            auto image = picture(8, c.height);
            EXPECT_TRUE(run(*image, {0, 0, 8, c.height}));
            EXPECT_EQ(m_denoiser.rowsPerThread(), c.rows);
            EXPECT_EQ(int(image->writes().size()), c.height);
        }
    });
}

TEST_F(Denoiser, ProgressNamesTheProfile)
{
    const struct {
        const char *path;
        int origin;
        const char *text;
    } cases[] = {
        {nullptr, JNoiseProfile::UsingPrevious, "Removing noise: [New profile: unnamed.qzp]"},
        {"/profiles/cam.qzp", JNoiseProfile::UsingPrevious, "Removing noise: [Using previous: cam.qzp]"},
        {"/profiles/cam.qzp", JNoiseProfile::AutoMatched, "Removing noise: [Auto matched: cam.qzp]"},
        {"/profiles/cam.qzp", JNoiseProfile::BuiltFromImage, "Removing noise: [User selected: cam.qzp]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.path)
            m_profile->setPath(c.path);
        m_profile->setOrigin(c.origin);
        auto image = picture(16, 10);
        ProgressLog progress;
        EXPECT_TRUE(run(*image, {0, 0, 16, 10}, &progress));
        ASSERT_FALSE(progress.calls.empty());
        for (const auto &call : progress.calls)
            EXPECT_EQ(call.first, c.text);
        // Without workers: 0 at the start, the strip complete, then the end.
        ASSERT_EQ(progress.calls.size(), 3u);
        EXPECT_EQ(progress.calls[0].second, 0.0f);
        EXPECT_EQ(progress.calls[1].second, 1.0f);
        EXPECT_EQ(progress.calls[2].second, 1.0f);
    }
}

// A caller that cancels from the start: the first batch of strip 0 still runs and is written,
// the strip reports itself complete, strip 1 never starts, and the status ends once.
TEST_F(Denoiser, CancelStopsAfterTheFirstBatch)
{
    qxtest::runWithWatchdog([this] {
        JImageLib::DenoiseStripWidth = 40;
        JDenoise::rows_per_thread_override = 4;
        m_denoiser.setNumThreads(2);
        auto image = picture(64, 40);
        ProgressLog progress;
        progress.answer = 1;
        EXPECT_FALSE(run(*image, {0, 0, 64, 40}, &progress));
        std::set<int> rows;
        for (const auto &write : image->writes()) {
            rows.insert(write.y);
            EXPECT_EQ(write.leftX, 0);
            EXPECT_EQ(write.rightX, 32);
        }
        EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        std::vector<float> fractions;
        for (const auto &call : progress.calls)
            fractions.push_back(call.second);
        // Steps of 80 (two strips of 40 rows): 0, the batch (8), strip 0 complete (40), end.
        EXPECT_EQ(fractions, (std::vector<float>{0.0f, 0.1f, 0.5f, 1.0f}));
    });
}

// Any number of workers writes the bytes the calling thread writes alone; the callbacks see
// only requests inside the image, never two reads or two writes at once.
TEST_F(Denoiser, ThreadCountsWriteTheSameBytes)
{
    qxtest::runWithWatchdog([this] {
        JImageLib::DenoiseStripWidth = 60;
        std::vector<_QxPixel> first;
        for (int threads : {0, 1, 4, 8}) {
            SCOPED_TRACE(threads);
            m_denoiser.setNumThreads(threads);
            JDenoise::rows_per_thread_override = threads == 4 ? 3 : -1;
            auto image = picture(150, 90);
            EXPECT_TRUE(run(*image, {3, 5, 147, 88}));
            EXPECT_FALSE(image->outsideRequest());
            EXPECT_FALSE(image->overlappingCalls());
            if (first.empty())
                first = image->outputPixels();
            else
                EXPECT_EQ(std::memcmp(first.data(), image->outputPixels().data(), first.size() * sizeof(_QxPixel)), 0);
        }
    }, 60);
}

// Workers on a strip wide enough each denoise a part of their own, of disjoint columns: the
// bytes are those the calling thread writes for each part alone, and the callbacks still see
// one read and one write at a time.
TEST_F(Denoiser, WorkersOnPartsOfTheirOwnWriteWhatEachPartGivesAlone)
{
    qxtest::runWithWatchdog([this] {
        const int width = 4 * JDenoise::MinWorkerColumns + 76, height = 40;
        m_denoiser.setNumThreads(4);
        auto threaded = picture(width, height);
        EXPECT_TRUE(run(*threaded, {0, 0, width, height}));
        EXPECT_FALSE(threaded->overlappingCalls());
        EXPECT_EQ(m_denoiser.rowsPerThread(), height);
        std::set<std::pair<int, int>> columns;
        for (const auto &write : threaded->writes())
            columns.insert({write.leftX, write.rightX});
        const std::set<std::pair<int, int>> parts = {{0, 274}, {275, 549}, {550, 824}, {825, 1099}};
        EXPECT_EQ(columns, parts);

        m_denoiser.setNumThreads(0);
        auto alone = picture(width, height);
        for (const auto &[first, last] : parts)
            EXPECT_TRUE(run(*alone, {first, 0, last + 1, height}));
        EXPECT_EQ(std::memcmp(threaded->outputPixels().data(), alone->outputPixels().data(),
                              threaded->outputPixels().size() * sizeof(_QxPixel)),
                  0);
    }, 60);
}

// Workers on parts of their own take no more rows once the caller cancels.
TEST_F(Denoiser, WorkersOnPartsOfTheirOwnStopWhenCancelled)
{
    qxtest::runWithWatchdog([this] {
        const int width = 4 * JDenoise::MinWorkerColumns + 76, height = 300;
        JDenoise::rows_per_thread_override = 8;
        m_denoiser.setNumThreads(4);
        auto image = picture(width, height);
        ProgressLog progress;
        progress.answer = 1;
        EXPECT_FALSE(run(*image, {0, 0, width, height}, &progress));
        std::set<int> rows;
        for (const auto &write : image->writes())
            rows.insert(write.y);
        // Each worker ends the request it has in hand: the first eight rows of its part.
        EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    }, 60);
}

// Without workers a cancel is heard after each strip: the next strip never starts.
TEST_F(Denoiser, WithoutWorkersCancelStopsAfterTheStrip)
{
    JImageLib::DenoiseStripWidth = 40;
    auto image = picture(120, 12);
    ProgressLog progress;
    progress.answer = 1;
    EXPECT_FALSE(run(*image, {0, 0, 120, 12}, &progress));
    ASSERT_FALSE(image->writes().empty());
    for (const auto &write : image->writes()) {
        EXPECT_EQ(write.leftX, 0);
        EXPECT_EQ(write.rightX, 40);
    }
}

namespace {

// Rows of a plain grey image; row `failing` throws.
class FailingImage : public JImageAdapter
{
public:
    explicit FailingImage(int failing) : m_failing(failing) {}
    int width() override { return 24; }
    int height() override { return 60; }
    void getRow(int y, int leftX, int rightX, JPixel *pixels) override
    {
        if (y == m_failing)
            throw JEx("the disk went away");
        std::fill(pixels, pixels + (rightX - leftX + 1), JPixel{30000, 30000, 30000, 65535});
    }
    void putRow(int, int, int, JPixel *) override {}

private:
    int m_failing;
};

} // namespace

// A row that fails on a worker ends the call with its error after the batch; the graph goes,
// and the denoiser serves the next call.
TEST_F(Denoiser, WorkerFailureEndsTheCallWithItsError)
{
    qxtest::runWithWatchdog([this] {
        for (int threads : {0, 3}) {
            SCOPED_TRACE(threads);
            m_denoiser.setNumThreads(threads);
            FailingImage failing(37);
            const JRect<int> rect{0, 0, 24, 60};
            try {
                m_denoiser.removeNoise(&failing, &rect, &failing, nullptr);
                ADD_FAILURE() << "no error";
            } catch (const JEx &e) {
                EXPECT_STREQ(e.what(), "the disk went away");
            }
            EXPECT_EQ(m_denoiser.graphLevels(), 0);
            FailingImage healthy(-1);
            EXPECT_TRUE(m_denoiser.removeNoise(&healthy, &rect, &healthy, nullptr));
        }
    });
}

TEST_F(Denoiser, RectanglesMustLieInsideTheImage)
{
    auto image = picture(20, 10);
    const JRect<int> outside[] = {{-1, 0, 10, 10}, {0, 0, 21, 10}, {0, 2, 10, 11}, {5, 0, 4, 10}};
    for (const auto &rect : outside) {
        SCOPED_TRACE(testing::Message() << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom);
        EXPECT_THROW(run(*image, rect), JEx);
    }
    EXPECT_TRUE(run(*image, {5, 5, 5, 10})) << "an empty rectangle is done at once";
    EXPECT_TRUE(image->reads().empty());
    EXPECT_TRUE(image->writes().empty());
}

// Flat grey with 2 % noise, denoised with a profile of that noise at full strength without
// sharpening: far less noise, the same level.
TEST_F(Denoiser, RemovesTheNoiseOfItsProfile)
{
    for (int c = 0; c < 3; ++c)
        m_settings.setStrength(JImageLib::YCrCbIndex(c), 1.0f);
    m_settings.setUSMAmount(1.0f);
    const int width = 96, height = 96;
    std::vector<_QxPixel> grey(std::size_t(width) * height);
    std::vector<float> noise = qxtest::randomValues(grey.size() * 3, 9, -0.0346f, 0.0346f); // sigma 2 %
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = _QxPixel{std::uint16_t((0.5f + noise[3 * i]) * 65535.0f), std::uint16_t((0.5f + noise[3 * i + 1]) * 65535.0f),
                           std::uint16_t((0.5f + noise[3 * i + 2]) * 65535.0f), 65535};
    qxtest::MemoryImage image(width, height, grey);
    ASSERT_TRUE(run(image, {0, 0, width, height}));
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        double sum = 0.0, squares = 0.0, inputSquares = 0.0;
        for (std::size_t i = 0; i < grey.size(); ++i) {
            const _QxPixel &out = image.outputPixels()[i];
            const double v = (channel == 0 ? out.r : channel == 1 ? out.g : out.b) / 65535.0;
            sum += v;
            squares += (v - 0.5) * (v - 0.5);
            inputSquares += double(noise[3 * i + std::size_t(channel)]) * noise[3 * i + std::size_t(channel)];
        }
        EXPECT_NEAR(sum / double(grey.size()), 0.5, 0.005);
        EXPECT_LT(std::sqrt(squares / double(grey.size())), 0.3 * std::sqrt(inputSquares / double(grey.size())));
    }
}
