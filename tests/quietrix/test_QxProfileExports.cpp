// The profile and one-shot exports as the program calls them: through the built library,
// loaded at run time.
#include "JColorPalette.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"
#include "QxSettings.h"
#include "QxTestSupport.h"

#include "Quietrix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using LoadedLibrary = qxtest::LoadedLibrary;
using qxtest::MemoryImage;

namespace {

// Samples measured at every level, so building the profile changes none of their values.
std::unique_ptr<JNoiseProfile> threeSampleProfile()
{
    auto profile = std::make_unique<JNoiseProfile>();
    const JLabCoord colours[3] = {{30.0f, 10.0f, -5.0f}, {55.0f, 0.0f, 0.0f}, {80.0f, -20.0f, 30.0f}};
    for (int i = 0; i < 3; ++i) {
        JNoiseSample sample;
        sample.lab = colours[i];
        // Noise grows with the sample and falls with channel and level. Sample 2, channel 1, level
        // 3 gets 0.02 * 3 / (2 * 4) = 0.0075.
        for (int c = 0; c < 3; ++c)
            for (int level = 0; level < 5; ++level)
                sample.noise[c][level] = 0.02f * float(i + 1) / float((c + 1) * (level + 1));
        profile->addSample(sample);
    }
    profile->buildProfile();
    return profile;
}

// A progress callback that keeps the step names it hears and answers `answer`.
struct Progress {
    // self has to point at the Progress part of an object, because the void pointer is cast
    // straight back. A non-zero answer asks the library to cancel.
    static int report(void *self, const char *step, float)
    {
        auto *me = static_cast<Progress *>(self);
        me->steps.insert(step);
        return me->answer;
    }
    // A set keeps one entry however often a step is reported, so count() tells only whether the
    // step was heard at all.
    std::set<std::string> steps;
    int answer = 0;
};

// An image whose callbacks report progress too: callerData serves both.
struct ImageWithProgress : MemoryImage, Progress {
    using MemoryImage::MemoryImage;
    static void readRow(void *self, int y, int l, int r, _QxPixel *p) { MemoryImage::readRow(base(self), y, l, r, p); }
    static void writeRow(void *self, int y, int l, int r, _QxPixel *p) { MemoryImage::writeRow(base(self), y, l, r, p); }
    static int report(void *self, const char *step, float f)
    {
        // The cast goes through the full type first. The two bases lie at different addresses
        // inside the object, so turning the void pointer directly into a Progress pointer would
        // read the image's members as if they were the progress ones.
        return Progress::report(static_cast<Progress *>(static_cast<ImageWithProgress *>(self)), step, f);
    }
    // The library hands back the pointer to the whole object, and this finds its image part for
    // the row callbacks. Passing a pointer to one of the bases as caller data would break both
    // this and report.
    static MemoryImage *base(void *self) { return static_cast<ImageWithProgress *>(self); }
};

// The standard deviation of channel G inside the middle half of every patch of a chart.
double patchSigma(const std::vector<_QxPixel> &pixels, int patch, int columns, int rows)
{
    // Each patch gets its own mean, so the colour differences between patches do not count as
    // noise. With a patch of 64, offsets 16 to 47 are read, which is 32 x 32 pixels and stays
    // clear of the patch edges. The result is the average over the patches, as a fraction of full
    // scale 65535.
    double total = 0;
    for (int pr = 0; pr < rows; ++pr)
        for (int pc = 0; pc < columns; ++pc) {
            double sum = 0, squares = 0;
            int n = 0;
            for (int y = pr * patch + patch / 4; y < pr * patch + 3 * patch / 4; ++y)
                for (int x = pc * patch + patch / 4; x < pc * patch + 3 * patch / 4; ++x) {
                    const double v = pixels[std::size_t(y) * std::size_t(columns * patch) + std::size_t(x)].g;
                    sum += v;
                    squares += v * v;
                    ++n;
                }
            // On a nearly flat patch rounding can push the variance slightly below zero, and the
            // square root would then be NaN and spoil the whole average. The clamp prevents that.
            total += std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
        }
    return total / (rows * columns) / 65535.0;
}

} // namespace

// Profile a chart, hand the buffer to a context and denoise the chart tile by tile.
TEST_F(LoadedLibrary, BuiltProfileDenoisesThroughAContext)
{
    auto build = bind<QxBuildProfile2Function>("QxBuildProfile2");
    auto init = bind<QxInit3Function>("QxInit3");
    auto denoise = bind<QxRemoveNoise3Function>("QxRemoveNoise3");
    auto cleanup = bind<QxCleanup3Function>("QxCleanup3");
    auto freeMemory = bind<QxFreeMemoryFunction>("QxFreeMemory");
    const float sigma[3] = {0.02f, 0.02f, 0.02f};
    const int patch = 64, width = 12 * patch, height = 6 * patch;
    const std::vector<_QxPixel> noisy = qxtest::paletteChart(patch, sigma, 21);
    MemoryImage chart(width, height, noisy);

    unsigned char *data = nullptr;
    int size = 0;
    ASSERT_EQ(build(&chart, &data, &size, MemoryImage::readRow, width, height, 1, nullptr), 0);
    ASSERT_NE(data, nullptr);
    void *context = nullptr;
    ASSERT_EQ(init(&context, data, size, MemoryImage::readRow, MemoryImage::writeRow, nullptr), 0);
    // The context keeps its own profile: the buffer may go at once.
    freeMemory(data);

    _QxQuietrixSettings settings = qxtest::defaultSettings(width, height);
    settings.numThreads = 2;
    // The chart is 768 x 384, so the steps give three rows of three tiles that meet without
    // overlap. All nine calls go through the one context.
    for (int top = 0; top < height; top += 128)
        for (int left = 0; left < width; left += 256)
            ASSERT_EQ(denoise(&context, &chart, &settings, {left, top, left + 256, top + 128}), 0);
    EXPECT_EQ(cleanup(&context), 0);
    // Exactly one write per pixel means that no tile left a gap and none wrote beyond its own
    // rectangle. The steps of 17 and 13 test a spread of pixels in every tile instead of all
    // 294912.
    for (int y = 0; y < height; y += 17)
        for (int x = 0; x < width; x += 13)
            ASSERT_EQ(chart.writeCount(x, y), 1) << x << "," << y;
    // Both figures come from the same windows, once on the input and once on the output. The limit
    // asks that at least half the noise is gone.
    const double before = patchSigma(noisy, patch, 12, 6);
    const double after = patchSigma(chart.outputPixels(), patch, 12, 6);
    EXPECT_LT(after, before * 0.5) << "noise " << before << " -> " << after;
}

TEST_F(LoadedLibrary, SampleListingCallsBackInOrder)
{
    auto list = bind<QxReadProfileSamples2Function>("QxReadProfileSamples2");
    auto listFile = bind<QxReadProfileSamplesFunction>("QxReadProfileSamples");
    auto profile = threeSampleProfile();
    const std::vector<unsigned char> bytes = qxtest::profileStream(*profile);
    qxtest::TempDir dir;
    std::string file = dir.file("three.qzp");
    qxtest::writeFile(file, bytes.data(), bytes.size());

    struct Seen {
        std::vector<std::pair<int, int>> calls;
        std::vector<_QxProfileSample> records;
    };
    // The lambda captures nothing, so it converts to a plain function pointer, and its results
    // have to travel through the first argument. The record is copied at once, so the checks below
    // do not depend on the pointer staying valid after the callback returns.
    const QxSampleCallback keep = [](void *seen, int count, int index, const _QxProfileSample *sample) {
        static_cast<Seen *>(seen)->calls.push_back({count, index});
        static_cast<Seen *>(seen)->records.push_back(*sample);
    };
    Seen fromMemory, fromFile;
    ASSERT_EQ(list(&fromMemory, bytes.data(), int(bytes.size()), keep), 0);
    ASSERT_EQ(listFile(&fromFile, file.data(), keep), 0);
    for (const Seen *seen : {&fromMemory, &fromFile}) {
        // Each call carries the total as well as the index, so a caller knows from the first call
        // how many samples will follow. Memory and file must give the same sequence.
        EXPECT_EQ(seen->calls, (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}, {3, 2}}));
        for (int i = 0; i < 3; ++i) {
            const JNoiseSample &want = profile->getSample(i);
            const _QxProfileSample &got = seen->records[std::size_t(i)];
            // The bitwise OR is zero only if all four edges are zero, so one check covers the
            // whole rectangle.
            EXPECT_EQ(got.region.left | got.region.top | got.region.right | got.region.bottom, 0);
            EXPECT_EQ(got.lab[0], want.lab.L);
            EXPECT_EQ(got.lab[2], want.lab.b);
            // The noise table is compared bit for bit: the values must pass through the stream
            // without any rounding.
            EXPECT_EQ(std::memcmp(got.noise, want.noise, sizeof got.noise), 0);
            float y, cr, cb, r, g, b;
            // The colours in the record are derived from the L*a*b* value. Exact equality holds
            // because the expected ones come from the same conversion of the same numbers, so no
            // tolerance is needed.
            want.lab.toYCrCb(y, cr, cb);
            want.lab.toRGB(r, g, b);
            EXPECT_EQ(got.ycrcb[1], cr);
            EXPECT_EQ(got.rgb[2], b);
        }
    }
    // A profile without samples is not an error: the listing answers 0 and never runs the
    // callback.
    JNoiseProfile empty;
    const std::vector<unsigned char> none = qxtest::profileStream(empty);
    Seen nothing;
    EXPECT_EQ(list(&nothing, none.data(), int(none.size()), keep), 0);
    EXPECT_TRUE(nothing.calls.empty());
}

TEST_F(LoadedLibrary, ReadProfileFillsTheTenFilterFieldsOnly)
{
    auto read = bind<QxReadProfileFunction>("QxReadProfile");
    auto freeMemory = bind<QxFreeMemoryFunction>("QxFreeMemory");
    auto profile = threeSampleProfile();
    profile->settings()->setStrength(JImageLib::Y, 0.35f);
    profile->settings()->setUSMAmount(2.2f);
    profile->settings()->setLowFreqFlag(true);
    qxtest::TempDir dir;
    const std::string file = dir.file("read.qzp");
    profile->save(file.c_str());

    const char *path = "kept";
    // The values are given by position, so a new or moved field in the structure shifts them. The
    // ten ones stand where the filter fields are and get overwritten; the others are distinct
    // numbers that must survive.
    _QxQuietrixSettings settings{path, 7, 8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 10, 11, 12, 13};
    _QxQuietrixSettings expected = settings;
    // The expected structure starts as a copy of the input and gets only the filter fields, so the
    // comparison below catches both a wrong filter value and a change to any other field.
    CopyFromJNoiseFilterSettings(profile->settings(), &expected);
    unsigned char *data = nullptr;
    int size = 0;
    ASSERT_EQ(read(file.c_str(), &data, &size, &settings), 0);
    EXPECT_EQ(std::memcmp(&settings, &expected, sizeof settings), 0);
    // This compares the pointer, not the text: the read must leave the caller's own string in
    // place and not swap in the name of the file it opened.
    EXPECT_EQ(settings.profilePath, path);
    // The last five values given above add up to 9 + 10 + 11 + 12 + 13 = 55.
    EXPECT_EQ(settings.numThreads + settings.turbo + settings.background + settings.width + settings.height, 55);
    EXPECT_EQ(settings.lowFreqFlag, 1);
    // The buffer is the file's stream as the library writes it.
    EXPECT_EQ(std::vector<unsigned char>(data, data + size), qxtest::readFile(file));
    freeMemory(data);
}

TEST_F(LoadedLibrary, WriteProfileKeepsColourStrengths)
{
    auto write = bind<QxWriteProfileFunction>("QxWriteProfile");
    auto profile = threeSampleProfile();
    // This factor is set in the stream alone. Finding 1.6 in the written file shows that the write
    // starts from the buffer's profile and replaces the filter fields without resetting the colour
    // samples.
    profile->settings()->colorSamples()[7].strengthFactors[0] = 1.6f;
    const std::vector<unsigned char> bytes = qxtest::profileStream(*profile);
    qxtest::TempDir dir;
    const std::string file = dir.file("written.qzp");
    _QxQuietrixSettings settings = qxtest::defaultSettings(1, 1);
    settings.lumaStrength = 15.0f;
    settings.usmAmount = 300.0f;
    ASSERT_EQ(write(file.c_str(), bytes.data(), int(bytes.size()), &settings), 0);

    JNoiseProfile written;
    written.load(file.c_str());
    // The expected values go through the same conversion as the settings structure, so the test
    // holds whatever scaling or limits that conversion applies to 15 and 300.
    JNoiseFilterSettings wanted;
    CopyToJNoiseFilterSettings(&settings, &wanted);
    EXPECT_EQ(written.settings()->getStrength(JImageLib::Y), wanted.getStrength(JImageLib::Y));
    EXPECT_EQ(written.settings()->getUSMAmount(), wanted.getUSMAmount());
    EXPECT_EQ(written.settings()->colorSamples()[7].strengthFactors[0], 1.6f);
    EXPECT_EQ(written.sampleCount(), 3);
}

// Where a one-shot denoise takes its profile from, and when it saves it.
TEST_F(LoadedLibrary, OneShotProfileChoices)
{
    auto removeNoise = bind<QxRemoveNoise2Function>("QxRemoveNoise2");
    const int width = 160, height = 160;
    qxtest::TempDir dir;
    const std::string stored = dir.file("stored.qzp");
    auto profile = threeSampleProfile();
    profile->save(stored.c_str());
    const std::vector<unsigned char> storedBytes = qxtest::readFile(stored);
    const std::string missing = dir.file("missing.qzp");

    // path, build and save go into the settings. The rest is what must follow: the return value,
    // whether the profiling step was reported, and whether the bytes of the stored file changed.
    const struct {
        const char *name;
        const char *path;
        int build, save;
        int result;
        bool profiled;
        bool fileReplaced;
    } cases[] = {
        {"loads the named file", stored.c_str(), 0, 0, 0, false, false},
        {"a missing file fails", missing.c_str(), 0, 0, 1, false, false},
        {"builds and saves over the file", stored.c_str(), 1, 1, 0, true, true},
        {"no path: builds even unasked", nullptr, 0, 0, 0, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The third case overwrites this file, so it is restored before every case. That keeps the
        // cases independent of their order and gives the byte comparison below a known start.
        qxtest::writeFile(stored, storedBytes.data(), storedBytes.size());
        // A new image for every case, so that the recorded steps and writes belong to that case
        // alone.
        ImageWithProgress image(width, height, qxtest::noisyPicture(width, height, 0.02f, 5));
        _QxQuietrixSettings settings = qxtest::defaultSettings(width, height);
        settings.profilePath = c.path;
        settings.buildProfile = c.build;
        settings.saveProfile = c.save;
        int result = -1;
        const std::string printed = qxtest::captureStdout([&] {
            result = removeNoise(&image, &settings, {0, 0, width, height}, nullptr, 0, ImageWithProgress::readRow,
                                 ImageWithProgress::writeRow, ImageWithProgress::report);
        });
        EXPECT_EQ(result, c.result) << printed;
        EXPECT_EQ(image.steps.count("Profiling image...") == 1, c.profiled);
        EXPECT_EQ(qxtest::readFile(stored) != storedBytes, c.fileReplaced);
        if (c.result == 1) {
            EXPECT_EQ(printed, "Quietrix error: Error opening " + missing + ": No such file or directory\n");
        } else {
            // One write for each of the 160 rows: every row goes out whole, in a single call.
            EXPECT_EQ(image.writes().size(), std::size_t(height));
        }
        if (c.fileReplaced) {
            // Changed bytes alone could also be a damaged file, so the result is loaded again and
            // must hold samples.
            JNoiseProfile saved;
            saved.load(stored.c_str());
            EXPECT_GT(saved.sampleCount(), 0);
        }
    }
}

TEST_F(LoadedLibrary, BuildProfileOutputs)
{
    auto build2 = bind<QxBuildProfile2Function>("QxBuildProfile2");
    auto build = bind<QxBuildProfileFunction>("QxBuildProfile");
    const float sigma[3] = {0.01f, 0.01f, 0.01f};
    MemoryImage chart(12 * 48, 6 * 48, qxtest::paletteChart(48, sigma, 2));
    unsigned char sentinel = 0;
    // Both outputs start with values that can be recognised later. If either output pointer is
    // null the call still succeeds but must leave the other one alone: data keeps pointing at the
    // sentinel, and size stays 5.
    unsigned char *data = &sentinel;
    int size = 5;
    EXPECT_EQ(build2(&chart, &data, nullptr, MemoryImage::readRow, chart.width(), chart.height(), 1, nullptr), 0);
    EXPECT_EQ(data, &sentinel);
    EXPECT_EQ(build2(&chart, nullptr, &size, MemoryImage::readRow, chart.width(), chart.height(), 1, nullptr), 0);
    EXPECT_EQ(size, 5);

    qxtest::TempDir dir;
    std::string file = dir.file("built.qzp");
    ASSERT_EQ(build(&chart, file.data(), MemoryImage::readRow, chart.width(), chart.height(), 1, nullptr), 0);
    JNoiseProfile saved;
    saved.load(file.c_str());
    // One sample per patch, but three pairs of palette colours lie closer than 10 (CIE 1976) and
    // the sampler keeps one window of each such pair.
    EXPECT_EQ(saved.sampleCount(), 69);
    // Without a file name the build still runs and answers 0; there is just nowhere to save the
    // result.
    EXPECT_EQ(build(&chart, nullptr, MemoryImage::readRow, chart.width(), chart.height(), 1, nullptr), 0);

    // Saved through a symbolic link: the link stays and its target holds the profile.
    const std::string target = dir.file("target.qzp"), link = dir.file("link.qzp");
    // The target is relative, so it is resolved from the directory of the link and not from the
    // working directory. It does not exist yet, which means that the save has to create it through
    // a dangling link.
    ASSERT_EQ(::symlink("target.qzp", link.c_str()), 0);
    std::string linkName = link;
    ASSERT_EQ(build(&chart, linkName.data(), MemoryImage::readRow, chart.width(), chart.height(), 1, nullptr), 0);
    struct stat status;
    // lstat describes the link itself. stat would follow it to the target and could not tell
    // whether the save had replaced the link with an ordinary file.
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    JNoiseProfile throughLink;
    throughLink.load(target.c_str());
    // The chart has 12 x 6 = 72 patches, less one for each of the three close pairs.
    EXPECT_EQ(throughLink.sampleCount(), 69);

    // An image without pixels has no profile.
    for (const auto &[width, height] : {std::pair{0, 0}, std::pair{0, 10}, std::pair{10, -1}, std::pair{-4, -4}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        unsigned char *none = nullptr;
        int noneSize = 0;
        int result = 0;
        const std::string printed = qxtest::captureStdout(
            [&] { result = build2(&chart, &none, &noneSize, MemoryImage::readRow, width, height, 0, nullptr); });
        // The size is refused before any output is set, so the pointer stays null and there is
        // nothing to free.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(printed, "Quietrix error: Image size required\n");
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(LoadedLibrary, FailuresAnswerOneWithTheirLine)
{
    // A profile without samples still gives a complete stream. The truncated case below passes it
    // with its size reduced by one byte, so the missing last byte is all that is wrong with it.
    JNoiseProfile profile;
    const std::vector<unsigned char> valid = qxtest::profileStream(profile);
    const unsigned char garbage[12] = {0, 0, 0xAE, 0x05, 0, 0, 0, 20, 0, 0, 0, 0};
    _QxQuietrixSettings settings = qxtest::defaultSettings(1, 1);
    std::string file = "/nonexistent/profile.qzp";
    // Each case wraps its call in a function without arguments, so exports with different
    // signatures fit one table. The lambdas refer to the locals above and must run while those are
    // alive, as they do in the loop below.
    const struct {
        const char *name;
        std::function<int()> call;
        std::string line;
    } cases[] = {
        {"build without a row callback",
         [&] { return bind<QxBuildProfile2Function>("QxBuildProfile2")(nullptr, nullptr, nullptr, nullptr, 200, 200, 0, nullptr); },
         "Quietrix exception: Profile build failed: Row callback required\n"},
        {"listing without a buffer",
         [&] { return bind<QxReadProfileSamples2Function>("QxReadProfileSamples2")(nullptr, nullptr, 0,
                                                                                     [](void *, int, int, const _QxProfileSample *) {}); },
         "Quietrix error: Error opening : No such file or directory\n"},
        {"context from another version",
         [&] {
             void *context = nullptr;
             const int result = bind<QxInit3Function>("QxInit3")(&context, garbage, 12, nullptr, nullptr, nullptr);
             EXPECT_NE(context, nullptr);
             EXPECT_EQ(bind<QxCleanup3Function>("QxCleanup3")(&context), 0);
             return result;
         },
         "Quietrix error: Invalid version or corrupted noise profile\n"},
        {"context from a truncated stream",
         [&] {
             // Init sets the handle even though reading the stream fails, so the cleanup below is
             // needed to avoid a leak.
             void *context = nullptr;
             const int result = bind<QxInit3Function>("QxInit3")(&context, valid.data(), int(valid.size()) - 1, nullptr,
                                                                 nullptr, nullptr);
             bind<QxCleanup3Function>("QxCleanup3")(&context);
             return result;
         },
         "Quietrix error: Unexpected end of file\n"},
        {"one-shot without settings",
         [&] { return bind<QxRemoveNoise2Function>("QxRemoveNoise2")(nullptr, nullptr, {0, 0, 1, 1}, nullptr, 0, nullptr,
                                                                      nullptr, nullptr); },
         "Quietrix error: Settings required\n"},
        {"write without a buffer",
         [&] { return bind<QxWriteProfileFunction>("QxWriteProfile")("/tmp/x.qzp", nullptr, 10, &settings); },
         "Quietrix error: Profile buffer required\n"},
        {"read a missing file",
         [&] {
             unsigned char *data = nullptr;
             int size = 0;
             return bind<QxReadProfileFunction>("QxReadProfile")(file.c_str(), &data, &size, &settings);
         },
         "Quietrix error: Error opening /nonexistent/profile.qzp: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int result = 0;
        const std::string printed = qxtest::captureStdout([&] { result = c.call(); });
        EXPECT_EQ(result, 1);
        // The whole output is compared, so a second message or any stray print fails the case as
        // well.
        EXPECT_EQ(printed, c.line);
    }
}

// A caller that cancels at once: the one-shot call still succeeds, after the first batch.
TEST_F(LoadedLibrary, CancelledOneShotEndsAfterTheFirstBatch)
{
    auto rowsPerThread = bind<QxSetRowsPerThreadFunction>("QxSetRowsPerThread");
    auto removeNoise = bind<QxRemoveNoise2Function>("QxRemoveNoise2");
    auto profile = threeSampleProfile();
    const std::vector<unsigned char> bytes = qxtest::profileStream(*profile);
    qxtest::runWithWatchdog([&] {
        // Four rows for each of two threads make a batch of 8 rows. The image has 40, so a run
        // that was not cancelled would need five batches.
        ASSERT_EQ(rowsPerThread(4), 0);
        ImageWithProgress image(64, 40, qxtest::noisyPicture(64, 40, 0.02f, 8));
        image.answer = 1;
        _QxQuietrixSettings settings = qxtest::defaultSettings(64, 40);
        settings.numThreads = 2;
        EXPECT_EQ(removeNoise(&image, &settings, {0, 0, 64, 40}, bytes.data(), int(bytes.size()),
                              ImageWithProgress::readRow, ImageWithProgress::writeRow, ImageWithProgress::report),
                  0);
        // The rows are collected in a set because two threads may write them in any order. Only
        // which rows were written matters here.
        std::set<int> rows;
        for (const auto &write : image.writes())
            rows.insert(write.y);
        // The batch in progress is finished and written, rows 0 to 7, and no further one is
        // started.
        EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    });
}

// Profiling the palette chart at several noise levels: one sample per patch whose colour keeps
// its own window, and a finest-level noise that grows in proportion to sigma in every channel.
TEST(QxBuildProfile2, ChartNoiseIsProportionalToSigma)
{
    const float sigmas[4] = {0.005f, 0.01f, 0.02f, 0.04f};
    const int patch = 64, width = 12 * patch, height = 6 * patch;
    // Indexed by channel first, then by noise level, so that the fit below can run along one
    // channel.
    double medians[3][4];
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(sigmas[s]);
        const float sigma[3] = {sigmas[s], sigmas[s], sigmas[s]};
        MemoryImage chart(width, height, qxtest::paletteChart(patch, sigma, 30 + unsigned(s)));
        unsigned char *data = nullptr;
        int size = 0;
        ASSERT_EQ(QxBuildProfile2(&chart, &data, &size, MemoryImage::readRow, width, height, 1, nullptr), 0);
        JNoiseProfile profile;
        profile.load(data, size);
        // The buffer is released here while the profile is read further down, so load must not
        // keep a pointer into it.
        QxFreeMemory(data);
        // Three pairs of palette colours lie closer than 10 apart, and a window of one of a pair
        // drives out the other's unless the noise moves their means apart: 69 to 72 samples,
        // each within 3 of a palette colour (the noise and clipping move a patch's mean L*a*b*
        // a little; the nearest two palette colours lie 5.6 apart).
        EXPECT_GE(profile.sampleCount(), 69);
        for (int i = 0; i < profile.sampleCount(); ++i) {
            int row, col;
            // deltaESqr gives the squared distance, so the limit of 3 is squared too and the
            // comparison is against 9.
            const JLabCoord colour = JColorPalette::getPalette()->findNearestEntry(profile.getSample(i).lab, row, col);
            EXPECT_LT(colour.deltaESqr(profile.getSample(i).lab), 3.0f * 3.0f) << i;
        }
        for (int c = 0; c < 3; ++c) {
            std::vector<double> ratios;
            for (int i = 0; i < profile.sampleCount(); ++i)
                ratios.push_back(profile.getSample(i).noise[c][0] / sigmas[s]);
            // Only the middle element has to be in its sorted place, so a full sort is not needed.
            // With 69 samples that is index 34, the true median; with 72 it is index 36, the upper
            // of the two middle values. Multiplying by sigma then turns the ratio back into a
            // noise value.
            std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
            medians[c][s] = ratios[ratios.size() / 2] * sigmas[s];
        }
    }
    const char *names[3] = {"Y", "Cr", "Cb"};
    for (int c = 0; c < 3; ++c) {
        // Least squares through the origin: noise = k sigma.
        double sxy = 0, sxx = 0;
        for (int s = 0; s < 4; ++s) {
            sxy += sigmas[s] * medians[c][s];
            sxx += double(sigmas[s]) * sigmas[s];
        }
        // The fit leans towards the strongest noise: the squares of the four sigmas add up to
        // 0.002125, and 0.04 alone gives 0.0016 of that, about three quarters.
        const double k = sxy / sxx;
        // The deviation is relative, so weak and strong noise count alike. A median of 0.021 where
        // the line gives 0.020 counts as 0.05, and the limit below is 0.08.
        double worst = 0;
        for (int s = 0; s < 4; ++s)
            worst = std::max(worst, std::abs(medians[c][s] / (k * sigmas[s]) - 1.0));
        // The figures are printed on a pass too, which shows how much room is left before the
        // limit.
        std::printf("chart profile, channel %s: median level-0 noise = %.4f sigma, largest deviation %.1f %%\n",
                    names[c], k, worst * 100);
        EXPECT_LT(worst, 0.08) << names[c];
    }
}
