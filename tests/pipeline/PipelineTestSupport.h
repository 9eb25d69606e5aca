#pragma once

#include "AssetTestSupport.h"
#include "CachingAllocator.h"
#include "ImagePipeline.h"
#include "MemoryManager.h"
#include "OptionList.h"
#include "PipeVersion.h"
#include "ResourceManager.h"
#include "Settings.h"
#include "StandInFilter.h"
#include "TileSize.h"
#include "TestSupport.h"
#include "TileStack.h"

#include <gtest/gtest.h>

#include <QSize>
#include <QStringList>
#include <QTransform>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pipetest {

// How a test's version makes its settings snapshots. Workers call it as their tile runs begin
// while the test may replace it to change the settings mid-run, so each call runs a copy taken
// under the lock, and the closure replaced is destroyed outside it.
class SnapshotMaker
{
public:
    using Maker = std::function<ProcessingSettings *()>;

    SnapshotMaker() = default;
    SnapshotMaker(const SnapshotMaker &other) : m_maker(other.get()) {}
    SnapshotMaker &operator=(Maker maker)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::swap(m_maker, maker);
        }
        return *this;
    }
    SnapshotMaker &operator=(const SnapshotMaker &other) { return *this = other.get(); }

    // The maker in force; empty when none was given.
    Maker get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_maker;
    }
    ProcessingSettings *operator()() const { return get()(); }

private:
    mutable std::mutex m_mutex;
    Maker m_maker;
};

// A version for stacks: it hands out empty settings snapshots and counts them, and answers the
// camera, reader, name and stacks it is given.
class TestVersion : public Asset, public PipeVersion
{
public:
    TestVersion() : Asset(BaseAssetPtr(), &assettest::lastingAllocator()) {}

    TMReturnStatus run() override
    {
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return true; }

    ProcessingSettings *processingSettingsAcquire() override
    {
        ++acquired;
        if (const SnapshotMaker::Maker maker = settingsMaker.get())
            return maker();
        if (!layered.load())
            return new ProcessingSettings(nullptr);
        // The main layer without option lists: the tests build no option tables.
        Settings main;
        auto *layer = new SettingsLayer;
        layer->setLayerID(0);
        layer->setLayerPos(0);
        main.addLayer(layer);
        return new ProcessingSettings(&main);
    }
    void processingSettingsRelease(ProcessingSettings *settings) override
    {
        ++released;
        delete settings;
    }
    MString cameraName() override { return camera; }
    BaseAssetPtr cameraReaderAsset() override { return reader; }
    QString versionName() override { return name; }
    AssetPtr<TileStack> tileStack(int mip, bool crop) override
    {
        const auto it = stacks.find({mip, crop});
        return it != stacks.end() ? AssetPtr<TileStack>(it->second) : AssetPtr<TileStack>();
    }

    std::atomic<int> acquired{0};
    std::atomic<int> released{0};
    // Snapshots with the main layer; without, they hold no layer at all.
    std::atomic<bool> layered{false};
    // When set, makes every snapshot instead (tests whose steps read layer options).
    SnapshotMaker settingsMaker;
    MString camera;
    BaseAssetPtr reader;
    QString name;
    // Not counted: the stacks hold the version as their parent.
    std::map<std::pair<int, bool>, TileStack *> stacks;
};

// A filter that counts its own deletion.
class CountedFilter : public StandInFilter
{
public:
    CountedFilter(const QString &name, int *deleted) : StandInFilter(name), m_deleted(deleted) {}
    ~CountedFilter() override { ++*m_deleted; }

private:
    int *m_deleted;
};

// The names of a pipeline's filters in step order.
inline QStringList namesOf(const ImagePipeline &pipe)
{
    QStringList names;
    for (int step = 0; step < pipe.count(); ++step)
        names << pipe.filter(step)->name();
    return names;
}

// Answers for stand-ins.
inline StandInFilter::Answers source(QSize size)
{
    StandInFilter::Answers answers;
    answers.needsToRun = true;
    answers.pixelSource = true;
    answers.size = [size](const QSize &) { return size; };
    return answers;
}

inline StandInFilter::Answers running()
{
    StandInFilter::Answers answers;
    answers.needsToRun = true;
    return answers;
}

inline StandInFilter::Answers idle()
{
    return StandInFilter::Answers();
}

// A pipeline of stand-ins named "S0", "S1", ... with the given answers, steps numbered.
struct StandInPipe {
    explicit StandInPipe(const std::vector<StandInFilter::Answers> &answers) : pipe(std::make_unique<ImagePipeline>())
    {
        for (size_t i = 0; i < answers.size(); ++i) {
            auto *filter = new StandInFilter(QStringLiteral("S%1").arg(i), answers[i]);
            pipe->addFilter(filter, ImagePipeline::Last, QString());
            steps.push_back(filter);
        }
        pipe->numberSteps();
    }

    std::unique_ptr<ImagePipeline> pipe;
    std::vector<StandInFilter *> steps; // owned by the pipeline
};

// Stacks in these tests use 256-pixel tiles with a padding of 4; the geometry in force before
// comes back afterwards.
class ScopedTileSize
{
public:
    ScopedTileSize(unsigned int width, unsigned int height, unsigned int pad)
        : m_width(TileSize::width()), m_height(TileSize::height()), m_pad(TileSize::pad())
    {
        TileSize::setSize(width, height, pad);
    }
    ~ScopedTileSize() { TileSize::setSize(m_width, m_height, m_pad); }
    ScopedTileSize(const ScopedTileSize &) = delete;
    ScopedTileSize &operator=(const ScopedTileSize &) = delete;

private:
    unsigned int m_width, m_height, m_pad;
};

// The "TileStack" allocator keeps its first stacks with a cache reference, which counts as a
// user. Stacks made once its cache is full are held only by their users, so that tests see them
// let go of their tiles and go; this fills the cache with idle stacks kept for the process.
inline void fillStackCache()
{
    static ImagePipeline *const s_pipe = [] {
        auto *pipe = new ImagePipeline;
        pipe->addFilter(new StandInFilter(QStringLiteral("Idle")), ImagePipeline::Last, QString());
        pipe->numberSteps();
        return lumoratest::keepForProcess(pipe);
    }();
    auto *caching = dynamic_cast<CachingAllocator *>(TileStack::stackAllocator());
    ASSERT_NE(caching, nullptr);
    while (caching->assetCount() < caching->cacheSize())
        AssetPtr<TileStack>(new TileStack(*s_pipe, nullptr, BaseAssetPtr(), 0, false));
}

// A settings layer with the id and position and an empty option list.
inline SettingsLayer *layerWithOptions(int id, int position)
{
    auto *layer = new SettingsLayer;
    layer->setLayerID(id);
    layer->setLayerPos(position);
    layer->setOptions(new OptionList(true));
    return layer;
}

// Tests of stacks: 256-pixel tiles with a padding of 4, and stacks that are not cached.
class StackTest : public ::testing::Test
{
protected:
    void SetUp() override { fillStackCache(); }

    ScopedTileSize m_tileSize{256, 256, 4};
};

// A stack test whose assets run: the scheduler's resources (two workers of each kind) and the
// memory manager, made once for the test program unless another test made them.
class RunningStackTest : public StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        if (!ResourceManager::io())
            lumoratest::keepForProcess(new ResourceManager(2, 2));
        MemoryManager::instance();
    }
};

} // namespace pipetest
