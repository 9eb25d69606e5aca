#include "JDenoise.h"

#include "JDenoiseGraph.h"
#include "JDenoiseThread.h"
#include "JEx.h"
#include "JImageAdapter.h"
#include "JImageLib.h"
#include "JIncrRaster.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"
#include "JStatus.h"

#include <algorithm>
#include <utility>

int JDenoise::rows_per_thread_override = -1;
int JDenoise::denoise_levels_override = -1;

namespace {

constexpr int kMaxRowsPerRequest = 128;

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

    // The strip width bounds a graph's width; a strip cut into parts for the workers has graphs
    // of a part's width, so it may be as many times wider.
    const int limit = std::max(JImageLib::DenoiseStripWidth, 1);
    int strips = 1;
    int stripWidth = width;
    while (stripWidth / partsFor(stripWidth) > limit) {
        ++strips;
        stripWidth = width / strips;
    }

    if (m_numThreads > 0) {
        // Workers on parts of their own each pull every row of their part; workers sharing one
        // graph share its rows.
        const int override = rows_per_thread_override;
        const int share = partsFor(stripWidth) > 1 ? height : height / m_numThreads;
        m_rowsPerThread = override >= 1 ? override : std::max(std::min(share, kMaxRowsPerRequest), 1);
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
        // The strip's progress asked the caller; without workers this is where a cancel is heard.
        if (result && s + 1 < strips && status && status->queryCancelled())
            result = false;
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
        buildGraphs(in, out, left, right, partsFor(right - left + 1));
        // Reserves every intermediate row the strip needs, through the rasters' dependencies.
        for (const auto &graph : m_graphs)
            for (int y = top; y <= bottom; ++y)
                graph->output()->refScanline(y);
        if (m_numThreads == 0) {
            JIncrRaster *output = m_graphs.front()->output();
            for (int y = top; y <= bottom; ++y) {
                output->getScanline(y);
                output->unrefScanline(y);
            }
        } else {
            completed = runBatches(out, status, top, bottom, left, right, strip);
        }
    } catch (...) {
        // The graphs' memory goes at once rather than with the next call.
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

bool JDenoise::runOwnParts(JImageAdapter *out, JStatus *status, int top, int bottom, int left, int right, int strip)
{
    // No worker waits for another: each gets its next rows as soon as it has done its last,
    // and the rows every worker has done are handed on and reported as they come.
    const int rows = bottom - top + 1;
    JReplyQueue replies;
    // Per worker: the rows below `done` are finished, those below `posted` asked for.
    std::vector<int> done(std::size_t(m_numThreads), top), posted(std::size_t(m_numThreads), top);
    int outstanding = 0;
    const auto post = [&](int worker) {
        int &from = posted[std::size_t(worker)];
        const int end = std::min(from + m_rowsPerThread, bottom + 1);
        m_threads[worker]->postRequest(m_graphs[std::size_t(worker)]->output(), from, end - 1, &replies, worker);
        from = end;
        ++outstanding;
    };
    for (int i = 0; i < m_numThreads; ++i)
        post(i);
    std::exception_ptr failure;
    bool cancelled = false;
    int reported = top;
    while (outstanding > 0) {
        const int worker = replies.pop();
        --outstanding;
        std::exception_ptr error = m_threads[worker]->waitForReply();
        if (error && !failure)
            failure = error;
        done[std::size_t(worker)] = posted[std::size_t(worker)];
        if (failure || cancelled)
            continue;
        const int finished = *std::min_element(done.begin(), done.end());
        for (int y = reported; y < finished; ++y)
            out->resampleInterleaved(y, left, right);
        reported = std::max(reported, finished);
        // The caller is asked at every reply, so a cancel stops the workers after their rows
        // in hand.
        if (status) {
            status->setProgress(reported - top + strip * rows);
            status->setValidLines(strip == 0 ? reported - top : rows);
            cancelled = status->queryCancelled();
        }
        if (!cancelled && posted[std::size_t(worker)] <= bottom)
            post(worker);
    }
    rethrowAsJEx(failure);
    return !cancelled;
}

bool JDenoise::runBatches(JImageAdapter *out, JStatus *status, int top, int bottom, int left, int right, int strip)
{
    if (m_graphs.size() > 1)
        return runOwnParts(out, status, top, bottom, left, right, strip);
    const int rows = bottom - top + 1;
    int next = top;
    do {
        const int batchStart = next;
        for (int i = 0; i < m_numThreads; ++i) {
            const int end = std::min(next + m_rowsPerThread, bottom + 1);
            m_threads[i]->postRequest(m_graphs.front()->output(), next, end - 1);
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

int JDenoise::partsFor(int columns) const
{
    return m_numThreads > 1 && columns / m_numThreads >= MinWorkerColumns ? m_numThreads : 1;
}

void JDenoise::init(JImageAdapter *in, JImageAdapter *out, int left, int right)
{
    buildGraphs(in, out, left, right, 1);
}

void JDenoise::buildGraphs(JImageAdapter *in, JImageAdapter *out, int left, int right, int parts)
{
    cleanup();
    if (!m_filterSettings)
        throw JEx("Filter settings required");
    int levels = m_filterSettings->getLowFreqFlag() ? 5 : 4;
    if (denoise_levels_override >= 2 && denoise_levels_override <= 5)
        levels = denoise_levels_override;
    const int columns = right - left + 1;
    // One graph keeps its own locks; several share the denoiser's.
    JMutex *readLock = parts > 1 ? &m_readLock : nullptr;
    JMutex *writeLock = parts > 1 ? &m_writeLock : nullptr;
    try {
        for (int part = 0; part < parts; ++part) {
            const int first = left + int((long long)columns * part / parts);
            const int last = left + int((long long)columns * (part + 1) / parts) - 1;
            m_graphs.push_back(std::make_unique<JDenoiseGraph>(in, out, first, last, *m_filterSettings, levels, m_turbo,
                                                               readLock, writeLock));
        }
    } catch (...) {
        cleanup();
        throw;
    }
}

void JDenoise::cleanup()
{
    m_graphs.clear();
}

int JDenoise::graphLevels() const
{
    return m_graphs.empty() ? 0 : m_graphs.front()->levels();
}

bool JDenoise::graphSharpens() const
{
    return !m_graphs.empty() && m_graphs.front()->sharpens();
}
