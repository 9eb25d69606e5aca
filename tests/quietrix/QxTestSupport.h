#pragma once

#include "JIncrRaster.h"

#include "Quietrix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class JNoiseProfile;

namespace qxtest {

// The folder of the test executable; the built library lies one folder up and the Python
// models in its quietrix/ subfolder.
std::string executableDir();
std::string libraryPath();
std::string scriptPath(const std::string &name);
// Debian's python3 with NumPy, or an empty string (tests skip then).
std::string pythonWithNumpy();

struct CommandResult {
    int exitCode = -1;
    std::string output;
};
// Runs a shell command (arguments quoted by the caller) and collects its standard output.
CommandResult runCommand(const std::string &command);
// A path quoted for the shell.
std::string quoted(const std::string &path);

// The library as the program loads it: by file name at run time, unloaded after the test.
class LoadedLibrary : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    template <typename Function>
    Function bind(const char *name)
    {
        return reinterpret_cast<Function>(symbol(name));
    }
    void *symbol(const char *name);

    void *m_handle = nullptr;
};

// A temporary folder, removed with its contents when it goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::vector<unsigned char> readFile(const std::string &path);
void writeFile(const std::string &path, const void *bytes, std::size_t n);

// Runs body in a forked child under a watchdog of `seconds`, so a hang fails the test instead
// of the run. Failures inside the child fail the test; the parent must hold no threads.
void runWithWatchdog(const std::function<void()> &body, unsigned seconds = 20);

// Everything written to the standard output stream while body runs.
std::string captureStdout(const std::function<void()> &body);

// A one-float raster served from a table of rows (row-major, width x height), counting how
// often each row is computed.
class TableRaster : public JIncrRaster
{
public:
    TableRaster(int width, int height, std::vector<float> values);
    void computeScanline(int row, float *out) override;
    void refDependencies(int) override {}
    int computeCount(int row) const { return m_computed[std::size_t(row)]; }
    const std::vector<float> &values() const { return m_values; }

private:
    std::vector<float> m_values;
    std::vector<std::atomic<int>> m_computed;
};

// Reproducible values uniform in [low, high).
std::vector<float> randomValues(std::size_t n, unsigned seed, float low = -1.0f, float high = 1.0f);

// Fetches every row of a raster (referenced first, as the denoiser does) into a table.
std::vector<float> fetchAll(JIncrRaster &raster);

// Runs a NumPy model (raster_model.py for the wavelet and variance rasters, noise_model.py for
// the maps and sharpening) on a batch of jobs in one Python process. Each job names an
// operation, its key=value parameters and its input bands (width x height); run() answers
// false when Python or the model failed.
class RasterModel
{
public:
    explicit RasterModel(std::string script = "raster_model.py") : m_script(std::move(script)) {}
    int add(const std::string &operation, const std::string &parameters,
            const std::vector<const std::vector<float> *> &inputs, int width, int height);
    bool run();
    const std::vector<float> &result(int job) const { return m_results[std::size_t(job)]; }

private:
    std::string m_script;
    TempDir m_dir;
    std::string m_jobs;
    std::vector<std::vector<float>> m_results;
    int m_files = 0;
};

// Compares two bands (rows of `width`) bit for bit, naming the first few pixels that differ.
void expectBitEqual(int width, const std::vector<float> &actual, const std::vector<float> &expected);

// The vector paths off for the life of the object, then on again.
class ScalarPaths
{
public:
    ScalarPaths();
    ~ScalarPaths();
};

// An RGB image in memory behind the library's row callbacks (callerData is the image). Reads
// come from `source` and writes go to `output`, so a denoise always reads the original pixels.
// Every request is checked: inside the image, leftX <= rightX, and never two reads or two
// writes at the same time (each callback lingers a moment to widen the window). Requests are
// logged in the order they arrive.
class MemoryImage
{
public:
    struct Request {
        int y, leftX, rightX;
    };

    MemoryImage(int width, int height, std::vector<_QxPixel> pixels);
    static void readRow(void *image, int y, int leftX, int rightX, _QxPixel *pixels);
    static void writeRow(void *image, int y, int leftX, int rightX, _QxPixel *pixels);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const _QxPixel &output(int x, int y) const { return m_output[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]; }
    const std::vector<_QxPixel> &outputPixels() const { return m_output; }
    // How often pixel (x, y) was written, and the leftX of the request that wrote it last.
    int writeCount(int x, int y) const { return m_writeCount[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]; }
    int lastWriterLeft(int x, int y) const { return m_lastWriter[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]; }
    std::vector<Request> reads() const;
    std::vector<Request> writes() const;
    // A request outside the image, or two reads or two writes at once, was seen.
    bool outsideRequest() const { return m_outside; }
    bool overlappingCalls() const { return m_overlap; }

private:
    bool check(int y, int leftX, int rightX, std::atomic<int> &inFlight);

    int m_width;
    int m_height;
    std::vector<_QxPixel> m_source;
    std::vector<_QxPixel> m_output;
    std::vector<int> m_writeCount;
    std::vector<int> m_lastWriter;
    std::atomic<int> m_readsInFlight{0};
    std::atomic<int> m_writesInFlight{0};
    std::atomic<bool> m_outside{false};
    std::atomic<bool> m_overlap{false};
    mutable std::mutex m_logLock;
    std::vector<Request> m_reads;
    std::vector<Request> m_writes;
};

// A reproducible test picture: a smooth colour gradient with a few edges, plus Gaussian noise
// of sigma (fraction of full scale) in each of R, G and B.
std::vector<_QxPixel> noisyPicture(int width, int height, float sigma, unsigned seed);

// A test chart of the 72 palette colours, 6 rows of 12 square patches of `patch` pixels, with
// Gaussian noise of sigma[c] (fraction of full scale) added to R, G and B.
std::vector<_QxPixel> paletteChart(int patch, const float sigma[3], unsigned seed);

// The profile's stream, as the library saves it to memory.
std::vector<unsigned char> profileStream(JNoiseProfile &profile);

// A profile made in-process: one sample at mid-grey whose Y, Cr and Cb noise is sigma, sigma/2
// and sigma/2 at level 0, halving per level; its maps built.
std::unique_ptr<JNoiseProfile> flatProfile(float sigma);

// A settings block at the library's defaults for an image of width x height.
_QxQuietrixSettings defaultSettings(int width, int height);

} // namespace qxtest

#define QX_REQUIRE_NUMPY()                                                                         \
    do {                                                                                           \
        if (qxtest::pythonWithNumpy().empty())                                                     \
            GTEST_SKIP() << "python3 with NumPy is not available (python3-numpy)";                 \
    } while (0)
