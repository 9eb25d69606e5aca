#include "VersionTestSupport.h"

#include "AssetRequestor.h"
#include "OptionList.h"
#include "Pipes.h"
#include "ImagePipeline.h"
#include "MImage.h"
#include "StandInFilter.h"
#include "PipeFilter.h"
#include "Settings.h"
#include "TMMangler.h"
#include "TileStack.h"
#include "PathAsset.h"
#include "PathLock.h"

#include <gtest/gtest.h>

#include <QScopeGuard>


#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using namespace librarytest;

namespace {

QString corpusDng()
{
    return lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
}

QStringList childNames(const AssetPtr<TileStack> &stack)
{
    QStringList names;
    for (const char *name : {"JpegRenderer", "TiffRenderer", "HealingRenderer"}) {
        if (!stack->childAsset(QString::fromLatin1(name)).isNull())
            names << QString::fromLatin1(name);
    }
    return names;
}

using VersionStackTest = VersionOnImagesTest;

} // namespace

// Renderer children by the master's camera text; the crop flag picks one of two stacks.
TEST_F(VersionStackTest, StacksAndTheirRenderers)
{
    const AssetPtr<VersionAsset> jpeg = versionOf(QStringLiteral("a.jpg"), corpusJpeg());
    ASSERT_FALSE(jpeg.isNull());
    ASSERT_EQ(jpeg->imageMaster()->getCamera(), MString("GenericJpeg"));
    const AssetPtr<TileStack> cropped = jpeg->tileStack(0);
    ASSERT_FALSE(cropped.isNull());
    EXPECT_EQ(childNames(cropped), (QStringList{"JpegRenderer", "HealingRenderer"}));
    // A JPEG file decodes itself at its shallow levels, not below.
    EXPECT_EQ(childNames(jpeg->tileStack(1)), (QStringList{"JpegRenderer", "HealingRenderer"}));
    EXPECT_EQ(childNames(jpeg->tileStack(2)), (QStringList{"JpegRenderer", "HealingRenderer"}));
    EXPECT_EQ(childNames(jpeg->tileStack(3)), QStringList{"HealingRenderer"});
    const AssetPtr<TileStack> uncropped = jpeg->tileStack(0, false);
    EXPECT_NE(uncropped.get(), cropped.get());
    EXPECT_TRUE(cropped->pipeSettings().crop());
    EXPECT_FALSE(uncropped->pipeSettings().crop());
    EXPECT_EQ(jpeg->tileStack(0, true).get(), cropped.get());
    EXPECT_EQ(jpeg->tileStack(0, false).get(), uncropped.get());
    EXPECT_EQ(jpeg->stackConstructionDepth(), 0);

    const AssetPtr<VersionAsset> raw = versionOf(QStringLiteral("b.dng"), corpusDng());
    ASSERT_FALSE(raw.isNull());
    EXPECT_NE(raw->imageMaster()->getCamera(), MString("GenericJpeg"));
    EXPECT_EQ(childNames(raw->tileStack(0)), QStringList{"HealingRenderer"});
}

// On the GUI thread a version whose file is gone still gets its stack: the master and its reader
// have run, and nothing waits for them again.
TEST_F(VersionStackTest, AStackWithoutAReader)
{
    const AssetPtr<VersionAsset> made = versionOf(QStringLiteral("f.jpg"), corpusJpeg());
    ASSERT_FALSE(made.isNull());
    const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("missing.jpg"));
    ASSERT_FALSE(master.isNull());
    AssetPtr<VersionAsset> version(new VersionAsset(master, &assettest::lastingAllocator()));
    version->setVTI(made->vti());
    const AssetPtr<TileStack> stack = version->tileStack(0);
    ASSERT_FALSE(stack.isNull());
    EXPECT_FALSE(master->fileExists());
    EXPECT_EQ(childNames(stack), QStringList{"HealingRenderer"});
    EXPECT_EQ(version->tileStack(0).get(), stack.get());
}

namespace {

// A task on the IO resource that asks the version for its mip-0 stack; it records each wait.
class StackConsumer : public IoAsset
{
public:
    explicit StackConsumer(const AssetPtr<VersionAsset> &version)
        : IoAsset(BaseAssetPtr(), &assettest::lastingAllocator()), m_version(version)
    {
    }
    bool valid() override { return !stack.isNull(); }
    TMReturnStatus run() override
    {
        try {
            stack = m_version->tileStack(0);
        } catch (const TMReturnStatus &) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++waits;
                depthAtWait = m_version->stackConstructionDepth();
            }
            m_condition.notify_all();
            throw;
        }
        return complete(stack.isNull() ? 1 : 0);
    }
    void awaitFirstWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return waits > 0; });
    }

    AssetPtr<TileStack> stack;
    int waits = 0;
    int depthAtWait = -1;

private:
    AssetPtr<VersionAsset> m_version;
    std::mutex m_mutex;
    std::condition_variable m_condition;
};

} // namespace

// A worker asking while the master loads gets the wait status, with nothing raised; it runs
// again once the master is done and gets the stack. The master's load is held up by a writer of
// the folder structure.
TEST_F(VersionStackTest, AWorkerWaitsForTheMaster)
{
    const AssetPtr<VersionAsset> made = versionOf(QStringLiteral("c.jpg"), corpusJpeg());
    ASSERT_FALSE(made.isNull());
    copyInto(corpusJpeg(), QStringLiteral("c2.jpg"));
    const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("c2.jpg"));
    ASSERT_FALSE(master.isNull());
    ASSERT_FALSE(master->valid());

    assettest::LockHeldElsewhere writer([] { return PathWriteLocker(PathAsset::rwLock()); });
    AssetPtr<VersionAsset> version(new VersionAsset(master, &assettest::lastingAllocator()));
    version->setVTI(made->vti());
    AssetPtr<StackConsumer> consumer(new StackConsumer(version));
    int error = -1;
    std::thread waiter([&] {
        AutoUser user;
        error = consumer->waitBlock(user);
    });
    consumer->awaitFirstWait();
    EXPECT_EQ(consumer->depthAtWait, 0);
    EXPECT_FALSE(master->valid());
    writer.release();
    waiter.join();
    EXPECT_EQ(error, 0);
    EXPECT_GE(consumer->waits, 1);
    EXPECT_EQ(version->stackConstructionDepth(), 0);
    ASSERT_FALSE(consumer->stack.isNull());
    EXPECT_EQ(consumer->stack.get(), version->tileStack(0).get());
}

// Asking for a stack while one of this version is being built on the same thread is a fault.
TEST_F(VersionStackTest, ReentryIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("d.jpg"), corpusJpeg());
            VersionChildMakers::installed().healingRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
                auto *version = dynamic_cast<VersionAsset *>(stack->version().asset());
                version->tileStack(1);
                return nullptr;
            };
            version->tileStack(0);
        },
        "Can not access tiles while the image is being constructed.");
}

namespace {

// A viewer of the version that keeps the ready wait's question until told to answer.
class SlowViewer : public AssetRequestor
{
public:
    void assetWantsToChange(const BaseAssetPtr &, ReadyWait *wait) override { m_kept = wait; }
    bool asked() const { return m_kept != nullptr; }
    void answer()
    {
        ReadyWait *wait = std::exchange(m_kept, nullptr);
        wait->submitState(this, ReadyWait::Ready);
    }

private:
    ReadyWait *m_kept = nullptr;
};

// A change of main-layer options by name.
Settings mainChange(std::initializer_list<std::pair<const char *, QVariant>> options)
{
    Settings change(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(0);
    layer->setLayerPos(0);
    layer->setOptions(new OptionList(true));
    for (const auto &[name, value] : options)
        EXPECT_TRUE(value.typeId() == QMetaType::Double
                        ? layer->options()->setDouble(QString::fromLatin1(name), 0, value.toDouble())
                        : layer->options()->setInt(QString::fromLatin1(name), 0, value.toInt()))
            << name;
    change.addLayer(layer);
    return change;
}

// A change that edits layer 1: an option, or the deletion of a region.
Settings layerChange(bool deleteRegion)
{
    Settings change(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(1);
    layer->setLayerPos(1);
    if (deleteRegion) {
        layer->addDeleteRegion(2);
    } else {
        layer->setOptions(new OptionList(true));
        layer->options()->setDouble(QStringLiteral("exposureval"), 0, 1.0);
    }
    change.addLayer(layer);
    return change;
}

class VersionChangeTest : public VersionStackTest
{
protected:
    void SetUp() override
    {
        VersionStackTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        version = versionOf(QStringLiteral("e.jpg"), corpusJpeg());
        ASSERT_FALSE(version.isNull());
        viewer.addAsset(BaseAssetPtr(version.get()), 0);
    }
    void TearDown() override
    {
        if (!version.isNull())
            viewer.removeAsset(BaseAssetPtr(version.get()));
        VersionStackTest::TearDown();
    }
    static int step(const char *name) { return VersionAsset::mainStep(name); }

    AssetPtr<VersionAsset> version;
    SlowViewer viewer;
};

} // namespace

// The first changed step each change records.
TEST_F(VersionChangeTest, TheFirstChangedStep)
{
    const struct
    {
        const char *name;
        Settings change;
        int step;
    } cases[] = {
        {"exposure", mainChange({{"exposureval", 1.0}}), step("Exposure")},
        {"layer 1 option", layerChange(false), step("CloneLayer")},
        {"layer 1 region deleted", layerChange(true), step("CloneLayer")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.step, 0);
        Settings change(c.change);
        EXPECT_TRUE(version->recordSettingsChange(&change));
        EXPECT_EQ(version->firstChangedStep(), c.step);
        EXPECT_TRUE(version->getDirty());
        ASSERT_TRUE(viewer.asked());
        viewer.answer();
        EXPECT_EQ(version->firstChangedStep(), VersionAsset::kNothingPending);
        version->setDirty(false);
    }
}

// A write of the version's records that ends while its change waits for the viewers (it rendered
// the stacks before they took the change) leaves the version to be written again once the stacks
// take it: the change's thumbnail and preview are stored, not the look before (five pictures kept
// the undone look of a paste in the catalog after its redo, across restarts).
TEST_F(VersionChangeTest, AWriteDuringTheWaitIsDoneAgainOnceTheChangeIsApplied)
{
    Settings change = mainChange({{"exposureval", 1.0}});
    EXPECT_TRUE(version->recordSettingsChange(&change));
    ASSERT_TRUE(viewer.asked());
    // The writer's end, as it clears the flag.
    version->setDirty(false);
    viewer.answer();
    // Dirty again, and handed to the preview requestor (which this layer's tests give no writer).
    EXPECT_TRUE(version->getDirty());
    version->setDirty(false);
}

// A reset keeps a lower step that is pending; two changes start one wait, applied once from the
// lower step.
TEST_F(VersionChangeTest, PendingChangesJoin)
{
    const AssetPtr<TileStack> stack = version->tileStack(0);
    const int revision = stack->currentSettingsRevision();
    Settings early = mainChange({{"rn_threshold", 3}});
    ASSERT_LT(step("RawNoise"), step("CloneLayer")) << "the case needs a step below the clone layer";
    EXPECT_TRUE(version->recordSettingsChange(&early));
    Settings reset(false);
    reset.setForceReset(true);
    EXPECT_FALSE(version->recordSettingsChange(&reset)) << "it rides on the wait under way";
    EXPECT_EQ(version->firstChangedStep(), step("RawNoise"));
    viewer.answer();
    EXPECT_FALSE(viewer.asked()) << "one ready wait for both";
    EXPECT_EQ(stack->currentSettingsRevision(), revision + 1) << "applied once";
    EXPECT_EQ(version->firstChangedStep(), VersionAsset::kNothingPending);
}

// A change no pipeline step reads does nothing.
TEST_F(VersionChangeTest, ANoOpChange)
{
    Settings change = mainChange({{"rating", 3}});
    ASSERT_TRUE(change.mainLayer()->options()->contains(QStringLiteral("rating"), 0));
    EXPECT_FALSE(version->recordSettingsChange(&change));
    EXPECT_FALSE(version->getDirty());
    EXPECT_FALSE(viewer.asked());
    EXPECT_FALSE(version->readyWaitActive());
}

// The histogram is invalidated only by changes before the auto-level step; every applied change
// resets the preview and the thumbnail and drops the statistics before their step.
TEST_F(VersionChangeTest, WhatAnAppliedChangeResets)
{
    ASSERT_LT(step("AutoLevel"), step("Exposure"));
    const BaseAssetPtr histogram = version->autoLevelHistogram();
    const BaseAssetPtr preview = version->preview();
    const struct
    {
        const char *name;
        Settings change;
        bool histogram;
    } cases[] = {
        {"exposure, after the auto-level step", mainChange({{"exposureval", 1.0}}), false},
        {"layer 1, before it", layerChange(false), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_children.take();
        Settings change(c.change);
        ASSERT_TRUE(version->recordSettingsChange(&change));
        viewer.answer();
        const QStringList heard = m_children.take();
        EXPECT_EQ(heard.contains(QStringLiteral("invalidate histogram")), c.histogram) << heard.join(", ").toStdString();
        EXPECT_TRUE(heard.contains(QStringLiteral("reset preview")));
        EXPECT_TRUE(heard.contains(QStringLiteral("reset thumb 2")));
    }
}

// An applied exposure change keeps what the stack stored for the steps before "Exposure" and
// invalidates what it stored from there on. The JPEG source stand-in gives pixels, and the
// white-balance and fill-light stand-ins run as slow steps, so that the stack keeps a step on
// each side.
TEST_F(VersionChangeTest, AnExposureChangeKeepsTheTilesBeforeIt)
{
    const int before = step("WhiteBalance");
    const int exposure = step("Exposure");
    const int after = step("FillLight");
    ASSERT_TRUE(before >= 0 && before < exposure && exposure < after);
    std::vector<std::pair<StandInFilter *, StandInFilter::Answers>> restore;
    for (const int s : {before, after}) {
        auto *standIn = dynamic_cast<StandInFilter *>(Pipe::instance().filter(s));
        ASSERT_NE(standIn, nullptr) << "step " << s << " is real here";
        restore.emplace_back(standIn, standIn->answers());
        StandInFilter::Answers slow;
        slow.needsToRun = slow.slow = true;
        standIn->setAnswers(slow);
    }
    auto *source = dynamic_cast<StandInFilter *>(Pipe::instance().filter(step("JpegSrc")));
    ASSERT_NE(source, nullptr) << "the JPEG source is real here";
    restore.emplace_back(source, source->answers());
    StandInFilter::Answers pixels;
    pixels.needsToRun = pixels.pixelSource = true;
    pixels.size = [](const QSize &) { return QSize(600, 400); };
    source->setAnswers(pixels);
    const auto putBack = qScopeGuard([&] {
        for (auto &[standIn, answers] : restore)
            standIn->setAnswers(answers);
    });

    const AssetPtr<TileStack> stack = version->tileStack(0);
    ASSERT_FALSE(stack.isNull());
    ASSERT_TRUE(stack->isBufferedStep(before) && stack->isBufferedStep(after));
    const int revision = stack->currentSettingsRevision();
    const AssetPtr<StackTile> early = stack->getCachedBuffer(before, 0, 0);
    const AssetPtr<StackTile> late = stack->getCachedBuffer(after, 0, 0);
    ASSERT_TRUE(early && late);
    const QSize size = stack->activeSize(0, 0, before);
    ASSERT_TRUE(early->setCachedRevision(new MImage(1, size.width(), size.height(), 3, 2, true, 4), true, revision, 0));
    ASSERT_TRUE(late->setCachedRevision(new MImage(1, size.width(), size.height(), 3, 2, true, 4), true, revision, 0));

    Settings change = mainChange({{"exposureval", 1.0}});
    ASSERT_TRUE(version->recordSettingsChange(&change));
    viewer.answer();
    EXPECT_EQ(stack->currentSettingsRevision(), revision + 1);
    EXPECT_TRUE(early->valid()) << "the white balance comes before the change";
    EXPECT_EQ(stack->getCachedBuffer(before, 0, 0), early.get());
    EXPECT_FALSE(late->valid()) << "the fill light reads the changed exposure";
}
