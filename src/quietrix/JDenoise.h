#pragma once

#include "JRect.h"

#include <memory>

class JDenoiseThread;
class JImageAdapter;
class JIncrRaster;
class JNoiseFilterSettings;
class JNoiseProfile;
class JStatus;

// Removes noise from a rectangle of an image seen through image adapters: the engine's top
// filter. The rectangle is cut into vertical strips of at most JImageLib::DenoiseStripWidth
// columns; for each strip a graph of rasters is built (init): caller rows become Y, Cr and Cb,
// each channel is split into wavelet bands, each band is shrunk against the noise the filter
// settings' maps expect at the local colour, the bands are summed, the luminance is optionally
// sharpened, and the sink writes 16-bit rows through the output adapter. The graph reads 32
// columns of margin either side where the image has them and is deleted after its strip.
//
// With worker threads the output rows are pulled through the graph in batches, one request of
// rowsPerThread rows per thread; cancellation is polled after each batch. The caller's read and
// write callbacks are then called from the workers, at most one read and one write at a time.
// Without workers the calling thread computes every row and nothing can cancel.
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
    // Builds the graph of one strip, first deleting any graph a failed call left.
    void init(JImageAdapter *in, JImageAdapter *out, int left, int right);
    void cleanup();

    // The current graph, for tests: its wavelet levels (0 without a graph), its left margin and
    // whether it sharpens.
    int graphLevels() const { return m_levels; }
    int graphLeftMargin() const { return m_leftMargin; }
    bool graphSharpens() const { return m_sharpenRaster != nullptr; }

private:
    // Computes rows top .. bottom of the output raster in batches on the workers.
    bool runBatches(JImageAdapter *out, JStatus *status, int top, int bottom, int left, int right, int strip);

    bool m_turbo = true;
    bool m_background = false;
    int m_numThreads = 0;
    int m_rowsPerThread;
    std::unique_ptr<std::unique_ptr<JDenoiseThread>[]> m_threads;
    JNoiseProfile *m_profile = nullptr;
    JNoiseFilterSettings *m_filterSettings = nullptr;

    // The graph of the current strip; all null outside one. Index [channel][level].
    JIncrRaster *m_inputRaster = nullptr;
    JIncrRaster *m_channelRasters[3] = {};
    JIncrRaster *m_detailBands[3][5] = {};
    JIncrRaster *m_lowPassBands[3][5] = {};
    JIncrRaster *m_varianceRasters[3][5] = {};
    JIncrRaster *m_shrinkRasters[3][5] = {};
    JIncrRaster *m_sumRasters[3] = {};
    JIncrRaster *m_sharpenRaster = nullptr;
    JIncrRaster *m_outputRaster = nullptr;
    int m_levels = 0;
    int m_leftMargin = 0;
};
