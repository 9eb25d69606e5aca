/*
 * Checks the thin layers between the engine and its caller: a rectangle shown as an image, rows
 * and progress forwarded to callbacks, and the splitting of paths. The fakes only log what reaches
 * them, so each test makes a call on the adapter and then compares the log with the translated
 * arguments.
 */
#include "JEx.h"
#include "JImageAdapter.h"
#include "JStatus.h"
#include "PathInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RowCall {
    int y, leftX, rightX;
    // Compared as an address, never read through. Equality therefore proves that the caller's own
    // buffer was handed on, not a copy.
    const JPixel *pixels;
    bool operator==(const RowCall &) const = default;
};

// An image that records the rows asked of it.
class RecordingImage : public JImageAdapter
{
public:
    int width() override { return 1000; }
    int height() override { return 500; }
    void getRow(int y, int leftX, int rightX, JPixel *pixels) override { reads.push_back({y, leftX, rightX, pixels}); }
    void putRow(int y, int leftX, int rightX, JPixel *pixels) override { writes.push_back({y, leftX, rightX, pixels}); }
    std::vector<RowCall> reads, writes;
};

struct CallbackLog {
    std::vector<RowCall> rows;
    std::vector<std::pair<std::string, float>> progress;
    std::vector<int> answers;
};

void logRow(void *callerData, int y, int leftX, int rightX, _QxPixel *pixels)
{
    static_cast<CallbackLog *>(callerData)->rows.push_back({y, leftX, rightX, reinterpret_cast<JPixel *>(pixels)});
    // Marks the last pixel of the request, so that a test can see the write arrive in the buffer
    // it passed in.
    pixels[rightX - leftX].r = 7;
}

// Hands out the queued answers in order, one per call, and 0 once they run out. Zero means go on;
// anything else cancels.
int logProgress(void *callerData, const char *stepName, float fraction)
{
    auto *log = static_cast<CallbackLog *>(callerData);
    log->progress.emplace_back(stepName, fraction);
    if (log->answers.empty())
        return 0;
    const int answer = log->answers.front();
    log->answers.erase(log->answers.begin());
    return answer;
}

} // namespace

TEST(JImageRegionAdapter, ShowsItsRectangleAsAnImage)
{
    RecordingImage base;
    // The rectangle's right and bottom are exclusive, giving 300 - 100 = 200 columns, while row
    // requests include their last column. So columns 0 to 199 become 100 to 299, and row 99
    // becomes 50 + 99 = 149.
    JImageRegionAdapter region(&base, JRect<int>{100, 50, 300, 150});
    EXPECT_EQ(region.width(), 200);
    EXPECT_EQ(region.height(), 100);
    JPixel pixels[200];
    region.getRow(0, 0, 199, pixels);
    region.putRow(99, 10, 10, pixels);
    ASSERT_EQ(base.reads.size(), 1u);
    EXPECT_EQ(base.reads[0], (RowCall{50, 100, 299, pixels}));
    ASSERT_EQ(base.writes.size(), 1u);
    EXPECT_EQ(base.writes[0], (RowCall{149, 110, 110, pixels}));
}

TEST(QxImageAdapter, ForwardsRowsToTheCallersCallbacks)
{
    CallbackLog log;
    QxImageAdapter image(&log, logRow, nullptr, 64, 32);
    EXPECT_EQ(image.width(), 64);
    EXPECT_EQ(image.height(), 32);
    JPixel one{};
    image.getRow(3, 5, 5, &one);
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows[0], (RowCall{3, 5, 5, &one}));
    EXPECT_EQ(one.r, 7) << "the callback writes the engine's own buffer";
    // An image without a write callback refuses writes rather than crash.
    EXPECT_THROW(image.putRow(3, 5, 5, &one), JEx);
}

TEST(JStatus, ReportsFractionsAndCarriesTheCancelAnswer)
{
    CallbackLog log;
    JStatus status;
    QxStatusWrapper wrapper(&log, &status, logProgress);
    status.begin("Removing noise: ", 200);
    EXPECT_TRUE(log.progress.empty()) << "begin reports nothing";

    // One answer for each of the next three reports. The 7 shows that any non-zero answer cancels,
    // not just 1; setProgress() returns true to go on.
    log.answers = {0, 7, 0};
    EXPECT_TRUE(status.setProgress(50));
    EXPECT_FALSE(status.queryCancelled());
    EXPECT_FALSE(status.setProgress(100));
    EXPECT_TRUE(status.queryCancelled());
    EXPECT_TRUE(status.setProgress(150)) << "a later go-on undoes the cancel";
    EXPECT_FALSE(status.queryCancelled());

    log.answers = {1};
    EXPECT_FALSE(status.setProgress(200));
    // Reports 1.0 once more even though the caller has just cancelled, which makes five entries
    // from four setProgress() calls.
    status.end();
    const std::vector<std::pair<std::string, float>> expected = {{"Removing noise: ", 0.25f},
                                                                {"Removing noise: ", 0.5f},
                                                                {"Removing noise: ", 0.75f},
                                                                {"Removing noise: ", 1.0f},
                                                                {"Removing noise: ", 1.0f}};
    EXPECT_EQ(log.progress, expected);
}

TEST(PathInfo, SplitsPaths)
{
    const struct {
        // The directory keeps its final slash, so directory plus name gives back the path. The
        // title ends at the last dot only: "c.d.qzp" leaves "c.d", and ".qzp" leaves nothing.
        const char *path, *directory, *name, *title;
    } cases[] = {
        {"/a/b/c.d.qzp", "/a/b/", "c.d.qzp", "c.d"},
        {"/a/b/", "/a/b/", "", ""},
        {"name.qzp", "", "name.qzp", "name"},
        {"/a/b/noext", "/a/b/", "noext", "noext"},
        {"/a/b/.qzp", "/a/b/", ".qzp", ""},
        {"", "", "", ""},
    };
    // One object serves all the cases, so a result left over from a longer path would show up in
    // the next one.
    PathInfo info;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(info.getDirectory(c.path), c.directory);
        EXPECT_STREQ(info.getName(c.path), c.name);
        EXPECT_STREQ(info.getTitle(c.path), c.title);
    }
}
