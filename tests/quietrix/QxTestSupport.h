#pragma once

#include "JIncrRaster.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Runs the NumPy model of the wavelet and variance rasters (raster_model.py) on a batch of
// jobs in one Python process. Each job names an operation, its key=value parameters and its
// input bands (width x height); run() answers false when Python or the model failed.
class RasterModel
{
public:
    int add(const std::string &operation, const std::string &parameters,
            const std::vector<const std::vector<float> *> &inputs, int width, int height);
    bool run();
    const std::vector<float> &result(int job) const { return m_results[std::size_t(job)]; }

private:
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

} // namespace qxtest

#define QX_REQUIRE_NUMPY()                                                                         \
    do {                                                                                           \
        if (qxtest::pythonWithNumpy().empty())                                                     \
            GTEST_SKIP() << "python3 with NumPy is not available (python3-numpy)";                 \
    } while (0)
