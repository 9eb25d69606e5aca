#include "QxTestSupport.h"

#include "JCPUInfo.h"
#include "JColorPalette.h"
#include "JNoiseProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qxtest {

std::string executableDir()
{
    // Resolving the link makes the result independent of the working directory the tests are
    // started from.
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

std::string libraryPath()
{
    return executableDir() + "/../libquietrix.so";
}

std::string scriptPath(const std::string &name)
{
    return executableDir() + "/quietrix/" + name;
}

std::string pythonWithNumpy()
{
    // The static is initialised once, so the interpreters are probed on the first call and later
    // calls reuse the answer, even an empty one.
    static const std::string found = [] {
        for (const char *candidate : {"/usr/bin/python3", "python3"}) {
            // Importing numpy is the actual probe: an interpreter that exists but lacks the module
            // exits non-zero and the next candidate is tried.
            if (runCommand(std::string(candidate) + " -c 'import numpy' 2>/dev/null").exitCode == 0)
                return std::string(candidate);
        }
        return std::string();
    }();
    return found;
}

CommandResult runCommand(const std::string &command)
{
    CommandResult result;
    FILE *pipe = popen(command.c_str(), "r");
    // The result still holds exitCode -1 and no output here, so a failed start reads as a failed
    // command.
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    // The pipe is drained to its end before pclose, so a command with much output can't block on a
    // full pipe. Appending by length keeps zero bytes.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit status and is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const std::string &path)
{
    std::string text = "'";
    // A single quote can't be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : path)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

void LoadedLibrary::SetUp()
{
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's symbols out of the lookup of other objects.
    m_handle = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_handle, nullptr) << dlerror();
}

void LoadedLibrary::TearDown()
{
    // GoogleTest calls TearDown even after a fatal failure in SetUp, when the handle is still
    // null.
    if (m_handle)
        dlclose(m_handle);
}

void *LoadedLibrary::symbol(const char *name)
{
    return dlsym(m_handle, name);
}

TempDir::TempDir()
{
    // mkdtemp overwrites the six X characters in place, so it needs this writable string, which
    // then holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "quietrix-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        ADD_FAILURE() << "no temporary folder";
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload reports errors without throwing them, which matters in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<unsigned char> readFile(const std::string &path)
{
    // A file that can't be opened yields an empty vector, not an error; callers notice by the
    // size.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const void *bytes, std::size_t n)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(bytes), std::streamsize(n));
    // A fatal assertion returns from this helper only; the caller carries on with the failure
    // recorded.
    ASSERT_TRUE(out.good()) << path;
}

void runWithWatchdog(const std::function<void()> &body, unsigned seconds)
{
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGALRM's default action ends the child when the time is up, and the parent recognises
        // that signal below.
        alarm(seconds);
        body();
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the parent. It also
        // skips stdio flushing, hence the flush before it. The exit code is how check failures
        // reach the parent.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status))
        FAIL() << (WTERMSIG(status) == SIGALRM ? "hung: the watchdog ended it" : "crashed") << " (signal "
               << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (see its output above)";
}

std::string captureStdout(const std::function<void()> &body)
{
    // Earlier text must leave the buffer before the switch, or it would land in the capture. The
    // flush after body does the reverse, keeping its text out of the restored output.
    std::fflush(stdout);
    std::FILE *file = std::tmpfile();
    const int saved = dup(STDOUT_FILENO);
    // Redirecting the descriptor rather than the stream also catches writes that bypass stdio.
    dup2(fileno(file), STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    // Both descriptors share one file offset, which now stands at the end of the captured text.
    std::rewind(file);
    int c;
    while ((c = std::fgetc(file)) != EOF)
        text += char(c);
    std::fclose(file);
    return text;
}

// Atomics can't be copied or moved, so the counters are created at their final number, one per
// row, starting at zero.
TableRaster::TableRaster(int width, int height, std::vector<float> values)
    : JIncrRaster(width, height), m_values(std::move(values)), m_computed(std::size_t(height))
{
}

void TableRaster::computeScanline(int row, float *out)
{
    // The counter is atomic, so rows may be computed on several threads at once.
    ++m_computed[std::size_t(row)];
    std::copy_n(m_values.begin() + std::ptrdiff_t(row) * width(), width(), out);
}

std::vector<float> randomValues(std::size_t n, unsigned seed, float low, float high)
{
    // The same seed repeats the values with one standard library; another may map the generator's
    // output to floats differently.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(low, high);
    std::vector<float> values(n);
    for (float &v : values)
        v = distribution(generator);
    return values;
}

std::vector<float> fetchAll(JIncrRaster &raster)
{
    std::vector<float> table(std::size_t(raster.width()) * std::size_t(raster.height()));
    // All rows are referenced before the first is fetched, and each reference is dropped only
    // after its row has been copied out.
    for (int y = 0; y < raster.height(); ++y)
        raster.refScanline(y);
    for (int y = 0; y < raster.height(); ++y) {
        const float *row = raster.getScanline(y);
        std::copy_n(row, raster.width(), table.begin() + std::ptrdiff_t(y) * raster.width());
        raster.unrefScanline(y);
    }
    return table;
}

// Only records the job and writes its inputs; nothing is computed until run(). The returned number
// is both the index for result() and the number in the output file's name.
int RasterModel::add(const std::string &operation, const std::string &parameters,
                     const std::vector<const std::vector<float> *> &inputs, int width, int height)
{
    std::string names;
    for (const std::vector<float> *input : inputs) {
        // m_files keeps counting across jobs, so no job overwrites another's input.
        const std::string name = m_dir.file("in" + std::to_string(m_files++) + ".f32");
        writeFile(name, input->data(), input->size() * sizeof(float));
        names += (names.empty() ? "" : ",") + name;
    }
    const int job = int(m_results.size());
    m_jobs += "op=" + operation + " " + parameters + " width=" + std::to_string(width) +
              " height=" + std::to_string(height) + " in=" + names + " out=" +
              m_dir.file("out" + std::to_string(job) + ".f32") + "\n";
    // Reserves the job's slot, which stays empty until run() fills it.
    m_results.emplace_back();
    return job;
}

bool RasterModel::run()
{
    const std::string jobs = m_dir.file("jobs.txt");
    writeFile(jobs, m_jobs.data(), m_jobs.size());
    const CommandResult result =
        runCommand(pythonWithNumpy() + " " + quoted(scriptPath(m_script)) + " " + quoted(jobs));
    if (result.exitCode != 0)
        return false;
    for (std::size_t job = 0; job < m_results.size(); ++job) {
        const std::vector<unsigned char> bytes = readFile(m_dir.file("out" + std::to_string(job) + ".f32"));
        // Whole floats only: 10 bytes would give 2 values. A missing output file leaves an empty
        // result.
        m_results[job].resize(bytes.size() / sizeof(float));
        std::memcpy(m_results[job].data(), bytes.data(), m_results[job].size() * sizeof(float));
    }
    return true;
}

void expectBitEqual(int width, const std::vector<float> &actual, const std::vector<float> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    int mismatches = 0;
    // Comparing bytes tells 0.0 from -0.0 and accepts identical NaNs, unlike ==. At most five
    // pixels are reported; with width 5, index 13 is pixel (3, 2).
    for (std::size_t i = 0; i < actual.size() && mismatches < 5; ++i)
        if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0) {
            ADD_FAILURE() << "pixel (" << i % std::size_t(width) << ", " << i / std::size_t(width)
                          << "): " << actual[i] << " against " << expected[i];
            ++mismatches;
        }
}

// m_output must be declared before the two vectors sized from it. A last writer of -1 marks a
// pixel never written.
MemoryImage::MemoryImage(int width, int height, std::vector<_QxPixel> pixels)
    : m_width(width), m_height(height), m_source(std::move(pixels)),
      m_output(std::size_t(width) * std::size_t(height), _QxPixel{0, 0, 0, 0}),
      m_writeCount(m_output.size(), 0), m_lastWriter(m_output.size(), -1)
{
}

bool MemoryImage::check(int y, int leftX, int rightX, std::atomic<int> &inFlight)
{
    // The previous count is non-zero when another call of the same kind is still running. The
    // count goes up even for a rejected request, so callers must lower it either way.
    if (inFlight.fetch_add(1) != 0)
        m_overlap = true;
    if (y < 0 || y >= m_height || leftX < 0 || rightX >= m_width || leftX > rightX) {
        m_outside = true;
        return false;
    }
    return true;
}

void MemoryImage::readRow(void *image, int y, int leftX, int rightX, _QxPixel *pixels)
{
    auto *self = static_cast<MemoryImage *>(image);
    if (self->check(y, leftX, rightX, self->m_readsInFlight)) {
        // rightX is inclusive: columns 2 to 5 are four pixels.
        std::copy_n(self->m_source.begin() + std::ptrdiff_t(y) * self->m_width + leftX, rightX - leftX + 1, pixels);
        std::this_thread::yield();
        std::lock_guard lock(self->m_logLock);
        self->m_reads.push_back({y, leftX, rightX});
    }
    --self->m_readsInFlight;
}

void MemoryImage::writeRow(void *image, int y, int leftX, int rightX, _QxPixel *pixels)
{
    auto *self = static_cast<MemoryImage *>(image);
    if (self->check(y, leftX, rightX, self->m_writesInFlight)) {
        const std::size_t start = std::size_t(y) * std::size_t(self->m_width) + std::size_t(leftX);
        std::copy_n(pixels, rightX - leftX + 1, self->m_output.begin() + std::ptrdiff_t(start));
        // Per-pixel records let a test find gaps, repeated writes and which request came last.
        for (int i = 0; i <= rightX - leftX; ++i) {
            ++self->m_writeCount[start + std::size_t(i)];
            self->m_lastWriter[start + std::size_t(i)] = leftX;
        }
        std::this_thread::yield();
        std::lock_guard lock(self->m_logLock);
        self->m_writes.push_back({y, leftX, rightX});
    }
    --self->m_writesInFlight;
}

std::vector<MemoryImage::Request> MemoryImage::reads() const
{
    // The log is copied under the lock, so the caller's list stays unchanged while callbacks go
    // on.
    std::lock_guard lock(m_logLock);
    return m_reads;
}

std::vector<MemoryImage::Request> MemoryImage::writes() const
{
    std::lock_guard lock(m_logLock);
    return m_writes;
}

std::vector<_QxPixel> noisyPicture(int width, int height, float sigma, unsigned seed)
{
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, sigma);
    std::vector<_QxPixel> pixels(std::size_t(width) * std::size_t(height));
    auto level = [&](float v) {
        const float scaled = (v + noise(generator)) * 65535.0f;
        // Clamping comes first because converting an out-of-range float to an integer is
        // undefined. The conversion truncates: 0.5 without noise gives 32767.
        return std::uint16_t(std::clamp(scaled, 0.0f, 65535.0f));
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / float(width);
            const float v = float(y) / float(height);
            // A bright square over the gradient gives edges the denoiser must keep.
            const float edge = (x % 64 < 32 && y % 64 < 32) ? 0.2f : 0.0f;
            // Braced initialisers are evaluated left to right, so noise is drawn in R, G, B order.
            // Blue gets no edge term.
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                _QxPixel{level(0.2f + 0.5f * u + edge), level(0.3f + 0.3f * v + edge), level(0.6f - 0.3f * u), 65535};
        }
    return pixels;
}

std::vector<_QxPixel> paletteChart(int patch, const float sigma[3], unsigned seed)
{
    const JColorPalette *palette = JColorPalette::getPalette();
    const int width = patch * palette->ncols();
    const int height = patch * palette->nrows();
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<_QxPixel> pixels(std::size_t(width) * std::size_t(height));
    auto level = [&](float v, float s) {
        // Unit noise is scaled per channel, so a sigma of 0 leaves that channel exact. Values are
        // rounded here: 0.5 gives 32768.
        return std::uint16_t(std::clamp(std::round((v + s * noise(generator)) * 65535.0f), 0.0f, 65535.0f));
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float rgb[3];
            // Integer division picks the patch: with patch 10, pixel x 47, y 25 takes row 2,
            // column 4.
            palette->getColor(y / patch, x / patch).toRGB(rgb[0], rgb[1], rgb[2]);
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                _QxPixel{level(rgb[0], sigma[0]), level(rgb[1], sigma[1]), level(rgb[2], sigma[2]), 65535};
        }
    return pixels;
}

std::vector<unsigned char> profileStream(JNoiseProfile &profile)
{
    unsigned char *data = nullptr;
    int size = 0;
    profile.save(&data, &size);
    std::vector<unsigned char> bytes(data, data + size);
    // The buffer that save allocated belongs to the caller and is released once copied.
    delete[] data;
    return bytes;
}

std::unique_ptr<JNoiseProfile> flatProfile(float sigma)
{
    auto profile = std::make_unique<JNoiseProfile>();
    JNoiseSample sample;
    sample.lab = JLabCoord(53.0f, 0.0f, 0.0f);
    // With sigma 0.08, level 2 gets 0.02 in the first channel and 0.01 in the others.
    for (int c = 0; c < 3; ++c)
        for (int level = 0; level < 5; ++level)
            sample.noise[c][level] = (c == 0 ? sigma : sigma * 0.5f) / float(1 << level);
    profile->addSample(sample);
    profile->buildProfile();
    return profile;
}

_QxQuietrixSettings defaultSettings(int width, int height)
{
    // The braces zero every field that isn't set below.
    _QxQuietrixSettings settings{};
    settings.lumaStrength = settings.lumaSmoothness = settings.lumaContrast = 10.0f;
    settings.chromaStrength = settings.chromaSmoothness = settings.chromaContrast = 10.0f;
    settings.usmAmount = 0.0f;
    settings.usmRadius = 1.2f;
    settings.usmSuppressHalos = 1;
    settings.turbo = 1;
    settings.width = width;
    settings.height = height;
    return settings;
}

ScalarPaths::ScalarPaths()
{
    JCPUInfo::setVectorPathsForTesting(false);
}

ScalarPaths::~ScalarPaths()
{
    // Switches the paths on whatever their earlier state, so the end of a nested object also ends
    // the outer one's effect.
    JCPUInfo::setVectorPathsForTesting(true);
}

} // namespace qxtest
