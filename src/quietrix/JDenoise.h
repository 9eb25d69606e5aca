#pragma once

#include "JMutex.h"
#include "JRect.h"

#include <memory>
#include <vector>

class JDenoiseGraph;
class JDenoiseThread;
class JImageAdapter;
class JNoiseFilterSettings;
class JNoiseProfile;
class JStatus;

// Removes noise from a rectangle of an image seen through image adapters: the engine's top
// filter. The rectangle is cut into vertical strips, each denoised by raster graphs
// (JDenoiseGraph) of at most JImageLib::DenoiseStripWidth columns that are deleted after it.
//
// With worker threads and a strip wide enough, the strip is cut again into one part per worker,
// of disjoint columns, and each worker pulls the rows of its own part's graph: workers share no
// rows, and none waits for another, since each gets its next rows as soon as it has done its
// last. A strip too narrow for that gives one graph whose rows the workers pull in turn, in
// batches that all end before the next begins. Requests are rowsPerThread rows a worker, and
// cancellation is polled as they finish. The caller's read and write callbacks are then called
// from the workers, at most one read and one write at a time across all graphs. Without
// workers the calling thread computes every row and cancellation is polled after each strip.
//
// One JDenoise serves one call at a time. Profile and filter settings stay the caller's and
// must not change during a call; the filter settings' maps must have been built.
class JDenoise
{
public:
    // Process-wide tuning, read when a denoise starts and set by the exported tuning calls
    // before the calls that are to use it; -1 means the denoiser chooses.
    static int rows_per_thread_override;
    static int denoise_levels_override;
    // More workers than this are not made (a larger count counts as this).
    static constexpr int MaxThreads = 64;
    // The narrowest part of a strip a worker gets to itself: its margins cost 64 columns.
    static constexpr int MinWorkerColumns = 256;

    JDenoise();
    ~JDenoise();
    JDenoise(const JDenoise &) = delete;
    JDenoise &operator=(const JDenoise &) = delete;

    void setProfile(JNoiseProfile *profile) { m_profile = profile; }
    void setFilterSettings(JNoiseFilterSettings *settings) { m_filterSettings = settings; }
    void setTurbo(bool turbo) { m_turbo = turbo; }
    // Reaches the workers only when they are made, that is when the thread count changes.
    void setBackground(bool background) { m_background = background; }
    // Replaces the workers by n new ones when n differs from the count; n below 1 leaves none.
    void setNumThreads(int n);
    int numThreads() const { return m_numThreads; }
    int rowsPerThread() const { return m_rowsPerThread; }

    // Denoises rect (which must lie inside in's image) from in to out, which may be the same
    // adapter; in must give the original pixels throughout, since rows are read again for
    // each strip. False when the caller cancelled. Status may be null.
    bool removeNoise(JImageAdapter *in, const JRect<int> *rect, JImageAdapter *out, JStatus *status);
    // One strip: rows top .. bottom and columns left .. right, all inclusive.
    bool removeNoiseAux(JImageAdapter *in, JImageAdapter *out, JStatus *status, int top, int bottom, int left,
                        int right, int strip);
    // Builds the one graph of a strip, first deleting any graphs a failed call left.
    void init(JImageAdapter *in, JImageAdapter *out, int left, int right);
    void cleanup();

    // The first graph, for tests: its wavelet levels (0 without a graph) and whether it
    // sharpens; and how many graphs the current strip has.
    int graphLevels() const;
    bool graphSharpens() const;
    int graphCount() const { return int(m_graphs.size()); }

private:
    // How many parts a strip of that many columns is cut into: one per worker, or one.
    int partsFor(int columns) const;
    // Builds parts graphs over disjoint columns of left .. right.
    void buildGraphs(JImageAdapter *in, JImageAdapter *out, int left, int right, int parts);
    // Computes rows top .. bottom of the output rasters on the workers: in batches when they
    // share one graph, else each worker on its own part without waiting for the others.
    bool runOwnParts(JImageAdapter *out, JStatus *status, int top, int bottom, int left, int right, int strip);
    bool runBatches(JImageAdapter *out, JStatus *status, int top, int bottom, int left, int right, int strip);

    bool m_turbo = true;
    bool m_background = false;
    int m_numThreads = 0;
    int m_rowsPerThread;
    std::unique_ptr<std::unique_ptr<JDenoiseThread>[]> m_threads;
    JNoiseProfile *m_profile = nullptr;
    JNoiseFilterSettings *m_filterSettings = nullptr;

    // The graphs of the current strip, one per part; none outside one.
    std::vector<std::unique_ptr<JDenoiseGraph>> m_graphs;
    // Shared by the graphs of one strip, so that the caller's callbacks are entered once at a
    // time across them.
    JMutex m_readLock;
    JMutex m_writeLock;
};
