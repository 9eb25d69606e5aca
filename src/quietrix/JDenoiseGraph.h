#pragma once

class JImageAdapter;
class JIncrRaster;
class JMutex;
class JNoiseFilterSettings;

// The raster graph that denoises one vertical strip of an image (see JDenoise): caller rows
// become Y, Cr and Cb, each channel is split into wavelet bands, each band is shrunk against the
// noise the filter settings' maps expect at the local colour, the bands are summed, the luminance
// is optionally sharpened, and the sink writes 16-bit rows of columns left .. right through the
// output adapter. The graph reads the columns the image has beyond the strip, up to 32 on each
// side, as margin.
//
// A graph owns its rasters and is used by one thread at a time; graphs of neighbouring strips
// share nothing but the locks handed in, which keep the caller's read callback, and its write
// callback, to one call at a time across them.
class JDenoiseGraph
{
public:
    // levels: wavelet levels, 2 .. 5. readLock and writeLock may be null: the graph's own locks
    // then serialise its calls.
    JDenoiseGraph(JImageAdapter *in, JImageAdapter *out, int left, int right, const JNoiseFilterSettings &settings,
                  int levels, bool turbo, JMutex *readLock, JMutex *writeLock);
    ~JDenoiseGraph();
    JDenoiseGraph(const JDenoiseGraph &) = delete;
    JDenoiseGraph &operator=(const JDenoiseGraph &) = delete;

    // The sink, whose rows the callers reference and fetch.
    JIncrRaster *output() const { return m_outputRaster; }
    int levels() const { return m_levels; }
    int leftMargin() const { return m_leftMargin; }
    bool sharpens() const { return m_sharpenRaster != nullptr; }

private:
    void destroy();

    // Index [channel][level].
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
