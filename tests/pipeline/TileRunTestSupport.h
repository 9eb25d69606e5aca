#pragma once

// Doubles and helpers for the tests of stack tiles' runs: filters that make a pattern, pass it
// on, multiply it, fetch it from the step before, wait or fail; the scheduler's CPU workers; and
// waits that lend the tile no priority.

#include "MError.h"
#include "MImage.h"
#include "PipelineTestSupport.h"
#include "ResourceManager.h"
#include "TMMangler.h"
#include "TMRequestor.h"
#include "TMResource.h"
#include "TileMapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pipetest {

// The scheduler's resources, made once per test program unless another test made them;
// tiles run on its CPU workers.
inline void ensureWorkers()
{
    if (!ResourceManager::cpu())
        lumoratest::keepForProcess(new ResourceManager());
}

// The pattern value of sample (x, y, c) of a step's image, pads included, kept to 0 .. white.
inline uint16_t patternSample(int x, int y, int c, int white)
{
    return uint16_t(unsigned(x * 7 + y * 131 + c * 1001 + 300000) % unsigned(white + 1));
}

// Whether every sample of the tile's padded image is the pattern passed through f.
inline bool holdsPattern(const StackTile &tile, int white, const std::function<int(int)> &f = {})
{
    const MImage *image = tile.image();
    if (!image)
        return false;
    const int pad = image->pad();
    for (int c = 0; c < image->numChannels(); ++c)
        for (int y = 0; y < image->paddedHeight(); ++y)
            for (int x = 0; x < image->paddedWidth(); ++x) {
                const int expected = patternSample(tile.x() + x - pad, tile.y() + y - pad, c, white);
                const uint16_t got = image->data16()[c * image->planeWords() + y * image->rowWords() + x];
                if (got != (f ? f(expected) : expected)) {
                    ADD_FAILURE() << "sample " << x << ", " << y << ", " << c << " of tile " << tile.col() << ", "
                                  << tile.row() << ": " << got;
                    return false;
                }
            }
    return true;
}

// A filter whose answers are a stand-in's and whose work is the test's. It records which tile ran
// and touched which step.
class DoubleFilter : public StandInFilter
{
public:
    using Body = std::function<void(StackTile &)>;

    DoubleFilter(const QString &name, const Answers &answers, Body body = {})
        : StandInFilter(name, answers), onRun(std::move(body))
    {
    }

    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const override
    {
        return onPrerequisites ? onPrerequisites(tile) : QList<BaseAssetPtr>();
    }
    void run(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_runs.push_back(&tile);
        }
        if (onRun)
            onRun(tile);
    }
    void tileTouched(const ProcessingSettings &, const PipeSettings &, StackTile &tile) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_touched.push_back(&tile);
    }
    Allocator *tileAllocator(const PipeSettings &pipe) const override
    {
        return tilesAllocator ? tilesAllocator : StandInFilter::tileAllocator(pipe);
    }

    // How often the tile (any tile: null) ran this step.
    int runs(const StackTile *tile = nullptr) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return tile ? int(std::count(m_runs.begin(), m_runs.end(), tile)) : int(m_runs.size());
    }
    std::vector<const StackTile *> touched() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_touched;
    }
    void forget()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_runs.clear();
        m_touched.clear();
    }

    Body onRun;
    std::function<QList<BaseAssetPtr>(StackTile &)> onPrerequisites;
    // The allocator of the step's tiles, set before the stack makes any; null: the pipeline's.
    Allocator *tilesAllocator = nullptr;

private:
    mutable std::mutex m_mutex;
    mutable std::vector<const StackTile *> m_runs;
    mutable std::vector<const StackTile *> m_touched;
};

// Fills the tile with sample(x, y, c) of the step's image: three planes of the stack's tile size
// and padding, the pads included.
inline void fillTile(StackTile &tile, const std::function<uint16_t(int, int, int)> &sample)
{
    const QSize size = tile.pipeSettings().tileSize();
    const int pad = tile.pipeSettings().tilePad();
    MImage image(1, size.width(), size.height(), 3, 2, true, pad);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                image.data16()[c * image.planeWords() + y * image.rowWords() + x] =
                    sample(tile.x() + x - pad, tile.y() + y - pad, c);
    tile.setImage(&image, false);
}

// Fills the tile with the pattern.
inline void makePattern(StackTile &tile, int white)
{
    fillTile(tile, [white](int x, int y, int c) { return patternSample(x, y, c, white); });
}

// Multiplies every sample of the tile's host image, limited to 65535.
inline void multiplySamples(StackTile &tile, int factor)
{
    MImage *image = tile.image();
    ASSERT_NE(image, nullptr);
    for (std::ptrdiff_t i = 0; i < image->totalBytes() / 2; ++i)
        image->data16()[i] = uint16_t(std::min(65535, image->data16()[i] * factor));
}

// A pipeline of doubles named "D0", "D1", ... with the given answers; the first draws the pattern
// of the white point unless a test says otherwise.
struct DoublePipe {
    explicit DoublePipe(const std::vector<StandInFilter::Answers> &answers, int white = 65535)
        : pipe(std::make_unique<ImagePipeline>())
    {
        for (size_t i = 0; i < answers.size(); ++i) {
            auto *filter = new DoubleFilter(QStringLiteral("D%1").arg(i), answers[i]);
            pipe->addFilter(filter, ImagePipeline::Last, QString());
            steps.push_back(filter);
        }
        pipe->numberSteps();
        steps[0]->onRun = [white](StackTile &tile) { makePattern(tile, white); };
    }
    DoubleFilter &operator[](size_t step) { return *steps[step]; }

    std::unique_ptr<ImagePipeline> pipe;
    std::vector<DoubleFilter *> steps; // owned by the pipeline
};

inline StandInFilter::Answers patternSource(QSize size, quint16 white = 0)
{
    StandInFilter::Answers answers = source(size);
    answers.whitePoint = white;
    return answers;
}

inline StandInFilter::Answers slowStep()
{
    StandInFilter::Answers answers = running();
    answers.slow = true;
    return answers;
}

// A step that moves pixels, so it starts afresh from the kept tiles of the step before.
inline StandInFilter::Answers movingStep()
{
    StandInFilter::Answers answers = running();
    answers.transform = [](const QSize &) { return QTransform::fromTranslate(0.5, 0); };
    return answers;
}

// Ends the calling run with a wait when the asset is not complete yet; its run is started when
// needed. The standard wait of code that runs as a scheduler task.
inline void waitFor(Asset &asset)
{
    TMWaitList *list = asset.waitRedispatch();
    if (!list->isComplete())
        throw TMReturnStatus(TmTask::Wait, list);
    list->lock()->unlock();
}

// A moving step's work: the tile of the step before at the same place, named as a prerequisite,
// waited for and copied (read under its wait-list lock and a use, as kept tiles are read).
inline void fetchFromStepBefore(DoubleFilter &filter)
{
    filter.onPrerequisites = [](StackTile &tile) {
        return QList<BaseAssetPtr>{tile.stack()->tileAt(tile.col(), tile.row(), tile.step() - 1)};
    };
    filter.onRun = [](StackTile &tile) {
        for (const BaseAssetPtr &prerequisite : tile.prerequisites())
            waitFor(*prerequisite.asset());
        const TileMapper mapper(tile.prerequisites(), tile.pipeSettings().mip());
        const AssetPtr<StackTile> before = mapper.tileAt(tile.col(), tile.row(), tile.step() - 1, -1);
        AutoUser user;
        user.use(before.get());
        std::lock_guard<TMMutex> lock(*before->waitList()->lock());
        tile.setImage(mapper.imageAt(tile.col(), tile.row(), tile.step() - 1, -1), false);
    };
}

// An asset a filter waits for, completed by the test with an error of its choice.
class Latch : public Asset
{
public:
    Latch() : Asset(BaseAssetPtr(), &assettest::lastingAllocator()) {}

    TMReturnStatus run() override
    {
        int error;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_started = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            error = m_error;
        }
        // Not under m_mutex: the wait-list lock comes first (waitRedispatch asks valid() under it).
        waitList()->lock()->lock();
        waitList()->setError(error);
        m_done = error == 0;
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return m_done.load(); }
    // Waits until a run of the latch has started.
    void waitStarted()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    void open(int error)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_error = error;
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_open = false;
    std::atomic<bool> m_done{false};
    int m_error = 0;
};

// A task that stands on a wait list as the scheduler puts waiters there, lending a priority of
// its choice; woken, it records the error it was woken with.
class ListWaiter : public TmTask
{
public:
    explicit ListWaiter(int priority) : m_priority(priority)
    {
        updatePriority();
    }

    TMResource *resource() const override { return ResourceManager::cpu(); }
    int waitListPriority() override { return m_priority; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override
    {
        m_error = wokeError();
        m_woken.open();
        return TMReturnStatus(TmTask::Complete, nullptr);
    }

    // Joins the list as a parked waiter; the caller holds the list's lock.
    void standOn(TMWaitList *list)
    {
        setActive(true);
        setWokeOn(list);
        setBlocked(true);
        list->addWaiter(this);
    }
    // The error it was woken with, once woken.
    int waitWoken()
    {
        m_woken.wait();
        return m_error;
    }
    bool woken() { return m_woken.isOpen(); }

private:
    int m_priority;
    std::atomic<int> m_error{-1};
    assettest::Gate m_woken;
};

// Waits until the task's run has ended with a wait and the scheduler parked it: from then on
// nothing of the run is on any thread.
inline void waitParked(Asset &asset)
{
    while (!(asset.isBlocked() && asset.uses() == 0))
        std::this_thread::yield();
}

// Waits for the end of the asset's current run without lending it any priority, as a thread that
// only watches; the asset must already be started.
inline int waitUnlent(Asset &asset)
{
    TMWaitList *list = asset.waitList();
    std::lock_guard<TMMutex> lock(*list->lock());
    while (!list->isComplete())
        TMMangler::instance().block(list);
    return list->error();
}

// Asks for the tile with the GUI's priority and waits for it; the error of its run.
inline int runTile(const AssetPtr<StackTile> &tile)
{
    AutoUser user;
    return tile->waitBlock(user);
}

} // namespace pipetest
