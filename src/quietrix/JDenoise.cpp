#include "JDenoise.h"

#include "JColorRasters.h"
#include "JDenoiseThread.h"
#include "JEx.h"
#include "JImageAdapter.h"
#include "JImageLib.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"
#include "JShrinkRaster.h"
#include "JSharpenRasters.h"
#include "JStatus.h"
#include "JVarianceRasters.h"
#include "JWaveletRasters.h"

#include <algorithm>
#include <utility>

int JDenoise::rows_per_thread_override = -1;
int JDenoise::denoise_levels_override = -1;

namespace {

constexpr int kMargin = 32;
constexpr int kMaxRowsPerRequest = 128;

template <typename T>
void deleteAndNull(T *&p)
{
    delete std::exchange(p, nullptr);
}

// "Removing noise: " and which profile: its file name and how it was chosen.
qtless::QString progressText(const JNoiseProfile *profile)
{
    using qtless::QObject;
    qtless::QString label = QObject::tr("User selected:");
    if (profile && profile->origin() == JNoiseProfile::AutoMatched)
        label = QObject::tr("Auto matched:");
    else if (profile && profile->origin() == JNoiseProfile::UsingPrevious)
        label = QObject::tr("Using previous:");
    qtless::QString description = QObject::tr("[New profile: unnamed.qzp]");
    if (profile && !profile->getFileName().isEmpty())
        description = qtless::QString().sprintf(QObject::tr("[%s %s.qzp]"), label.utf8(),
                                                profile->getFileName().utf8());
    return QObject::tr("Removing noise: ") + description;
}

} // namespace

JDenoise::JDenoise()
    : m_rowsPerThread(rows_per_thread_override != -1 ? rows_per_thread_override : kMaxRowsPerRequest)
{
}

JDenoise::~JDenoise()
{
    setNumThreads(0);
    cleanup();
}

void JDenoise::setNumThreads(int n)
{
    n = std::clamp(n, 0, MaxThreads);
    if (n == m_numThreads)
        return;
    // Each worker's destructor stops and joins it.
    m_threads.reset();
    m_numThreads = 0;
    if (n < 1)
        return;
    auto threads = std::make_unique<std::unique_ptr<JDenoiseThread>[]>(std::size_t(n));
    for (int i = 0; i < n; ++i)
        threads[i] = std::make_unique<JDenoiseThread>(m_background);
    m_threads = std::move(threads);
    m_numThreads = n;
}

bool JDenoise::removeNoise(JImageAdapter *in, const JRect<int> *rect, JImageAdapter *out, JStatus *status)
{
    if (!in || !out || !rect)
        throw JEx("Image and rectangle required");
    // Outside the image the callbacks would be asked for rows and columns the caller lacks.
    if (rect->left < 0 || rect->top < 0 || rect->right > in->width() || rect->bottom > in->height() ||
        rect->left > rect->right || rect->top > rect->bottom)
        throw JEx(qtless::QObject::tr("Rectangle outside the image"));
    const int height = rect->bottom - rect->top;
    const int width = rect->right - rect->left;
    if (height == 0 || width == 0)
        return true;

    if (m_numThreads > 0) {
        const int override = rows_per_thread_override;
        m_rowsPerThread = override >= 1 ? override : std::max(std::min(height / m_numThreads, kMaxRowsPerRequest), 1);
    }

    const int limit = std::max(JImageLib::DenoiseStripWidth, 1);
    int strips = 1;
    int stripWidth = width;
    while (stripWidth > limit) {
        ++strips;
        stripWidth = width / strips;
    }

    if (status) {
        status->begin(progressText(m_profile), height * strips);
        status->setProgress(0);
        status->setValidLines(0);
    }
    bool result = true;
    for (int s = 0; s < strips && result; ++s) {
        const int first = rect->left + s * stripWidth;
        // A strip ends on the first column of the next, which the next strip writes again.
        const int last = s == strips - 1 ? rect->right - 1 : std::min(first + stripWidth, rect->right - 1);
        result = removeNoiseAux(in, out, status, rect->top, rect->bottom - 1, first, last, s);
    }
    if (status)
        status->end();
    return result;
}

bool JDenoise::removeNoiseAux(JImageAdapter *in, JImageAdapter *out, JStatus *status, int top, int bottom, int left,
                              int right, int strip)
{
    const int rows = bottom - top + 1;
    bool completed = true;
    try {
        init(in, out, left, right);
        // Reserves every intermediate row the strip needs, through the rasters' dependencies.
        for (int y = top; y <= bottom; ++y)
            m_outputRaster->refScanline(y);
        if (m_numThreads == 0) {
            for (int y = top; y <= bottom; ++y) {
                m_outputRaster->getScanline(y);
                m_outputRaster->unrefScanline(y);
            }
        } else {
            completed = runBatches(out, status, top, bottom, left, right, strip);
        }
    } catch (...) {
        // The graph's memory goes at once rather than with the next call.
        cleanup();
        throw;
    }
    if (status) {
        status->setProgress((strip + 1) * rows);
        status->setValidLines(rows);
    }
    cleanup();
    return completed;
}

bool JDenoise::runBatches(JImageAdapter *out, JStatus *status, int top, int bottom, int left, int right, int strip)
{
    const int rows = bottom - top + 1;
    int next = top;
    do {
        const int batchStart = next;
        for (int i = 0; i < m_numThreads; ++i) {
            const int end = std::min(next + m_rowsPerThread, bottom + 1);
            m_threads[i]->postRequest(m_outputRaster, next, end - 1);
            next = end;
        }
        // Every worker replies before anything else happens, also when one of them failed.
        std::exception_ptr failure;
        for (int i = 0; i < m_numThreads; ++i) {
            std::exception_ptr error = m_threads[i]->waitForReply();
            if (error && !failure)
                failure = error;
        }
        rethrowAsJEx(failure);
        for (int y = batchStart; y < next; ++y)
            out->resampleInterleaved(y, left, right);
        if (status) {
            const int done = next - top;
            status->setProgress(done + strip * rows);
            status->setValidLines(strip == 0 ? done : rows);
            if (status->queryCancelled())
                return false;
        }
    } while (next <= bottom);
    return true;
}

void JDenoise::init(JImageAdapter *in, JImageAdapter *out, int left, int right)
{
    using JImageLib::YCrCbIndex;
    cleanup();
    if (!m_filterSettings)
        throw JEx("Filter settings required");
    const JNoiseFilterSettings &settings = *m_filterSettings;

    const int imageWidth = in->width();
    m_leftMargin = left >= kMargin + 1 ? kMargin : 0;
    const int rightMargin = right < imageWidth - (kMargin + 1) ? kMargin : 0;
    int levels = settings.getLowFreqFlag() ? 5 : 4;
    if (denoise_levels_override >= 2 && denoise_levels_override <= 5)
        levels = denoise_levels_override;
    m_levels = levels;

    m_inputRaster = new JIncrRaster_AdapterToRGBX(in, left - m_leftMargin, right + rightMargin);
    for (int c = 0; c < 3; ++c)
        m_channelRasters[c] = new JIncrRaster_RGBXToYCrCb(m_inputRaster, YCrCbIndex(c));
    for (int c = 0; c < 3; ++c) {
        buildIncrWavelet(m_channelRasters[c], levels, m_detailBands[c], m_lowPassBands[c]);
        for (int l = 0; l < levels; ++l)
            m_lowPassBands[c][l]->setTurbo(m_turbo);
    }

    for (int c = 0; c < 3; ++c) {
        const YCrCbIndex channel = YCrCbIndex(c);
        JIncrRaster *levelRasters[JIncrRaster_Sum::MaxInputs];
        for (int l = 0; l < levels; ++l) {
            if (channel == JImageLib::Y)
                m_varianceRasters[c][l] = new JIncrRaster_Variance(*m_detailBands[c][l], 4);
            else
                m_varianceRasters[c][l] = new JIncrRaster_VarianceStepAbs(*m_detailBands[c][l], 2, l + 1);
            m_varianceRasters[c][l]->setTurbo(m_turbo);
            const J3DMap *strengthMap = settings.strengthMapIsNoOp(channel) ? nullptr : settings.getStrengthMap(channel);
            const J3DMap *noiseMap = settings.getNoiseMap(channel, std::min(l, 4));
            // The level-1 low passes give the local colour at which noise is looked up.
            auto *shrink = new JIncrRaster_Shrink(*m_detailBands[c][l], *m_lowPassBands[JImageLib::Y][1],
                                                  *m_lowPassBands[JImageLib::Cr][1], *m_lowPassBands[JImageLib::Cb][1],
                                                  *m_varianceRasters[c][l], *noiseMap, strengthMap);
            m_shrinkRasters[c][l] = shrink;
            shrink->setThreshold(1.0f - settings.getStrength(channel));
            shrink->setContrast(settings.getContrast(channel));
            levelRasters[l] = shrink;
        }
        levelRasters[levels] = m_lowPassBands[c][levels - 1];
        m_sumRasters[c] = new JIncrRaster_Sum(levelRasters, levels + 1);
    }

    JIncrRaster *luminance = m_sumRasters[JImageLib::Y];
    if (double(settings.getUSMAmount()) > 1.001) {
        auto *sharpen = new JIncrRaster_Sharpen(*luminance, settings.getUSMRadius(), settings.getUSMAmount());
        m_sharpenRaster = sharpen;
        sharpen->suppressHalos(settings.getUSMSuppressHalos());
        luminance = sharpen;
    }
    m_outputRaster = new JIncrRaster_ToRGB(*luminance, *m_sumRasters[JImageLib::Cr], *m_sumRasters[JImageLib::Cb], out,
                                           left, right, m_leftMargin);
}

void JDenoise::cleanup()
{
    // Consumers first; no raster touches its sources when it goes.
    deleteAndNull(m_outputRaster);
    deleteAndNull(m_sharpenRaster);
    for (int c = 0; c < 3; ++c) {
        deleteAndNull(m_sumRasters[c]);
        for (int l = 0; l < 5; ++l) {
            deleteAndNull(m_shrinkRasters[c][l]);
            deleteAndNull(m_varianceRasters[c][l]);
            deleteAndNull(m_detailBands[c][l]);
            deleteAndNull(m_lowPassBands[c][l]);
        }
        deleteAndNull(m_channelRasters[c]);
    }
    deleteAndNull(m_inputRaster);
    m_levels = 0;
    m_leftMargin = 0;
}
