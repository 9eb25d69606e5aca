#include "MasterTestSupport.h"
#include "MessageCapture.h"
#include "NoiseTestSupport.h"

#include "AutoNoiseProfileAsset.h"
#include "ImageMasterAllocator.h"
#include "MemoryManager.h"
#include "NoiseEngineAllocator.h"
#include "NoiseEngineAsset.h"
#include "NoiseProfileContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace librarytest;

namespace {

class NoiseEngineTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_profiles.isValid());
        ASSERT_NE(NoiseEngineAllocator::instance(), nullptr);
    }

    // A container whose level n holds "level<n>", or "bad" for the level given, which the
    // stand-in library refuses.
    QString writeProfile(const QString &name, int badLevel = -1)
    {
        NoiseProfileContainer container;
        for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level)
            container.levels[level] = level == badLevel ? QByteArray("bad") : "level" + QByteArray::number(level);
        const QString path = m_profiles.filePath(name);
        writeNoiseProfileContainer(path, container);
        return path;
    }

    static AssetPtr<NoiseEngineAsset> engine(const QString &key)
    {
        return AssetPtr<NoiseEngineAsset>(NoiseEngineAllocator::instance()->findAsset(key));
    }

    QTemporaryDir m_profiles;
};

} // namespace

// Keys name one engine each: the same key the same engine, another mip level another engine;
// keys of neither form give none.
TEST_F(NoiseEngineTest, KeysFindOneEngineEach)
{
    const QString path = writeProfile(QStringLiteral("keys.mzp"));
    const AssetPtr<NoiseEngineAsset> first = engine(path + QStringLiteral(":0"));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(engine(path + QStringLiteral(":0")).get(), first.get());
    const AssetPtr<NoiseEngineAsset> second = engine(path + QStringLiteral(":2"));
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second.get(), first.get());
    EXPECT_FALSE(first->isAutomatic());
    EXPECT_EQ(first->profilePath(), path);
    EXPECT_EQ(second->mip(), 2);

    const AssetPtr<NoiseEngineAsset> automatic = engine(QStringLiteral("auto:3:17:4"));
    ASSERT_FALSE(automatic.isNull());
    EXPECT_TRUE(automatic->isAutomatic());
    EXPECT_EQ(automatic->masterID(), DbID(3, 17));
    EXPECT_EQ(automatic->mip(), 4);
    EXPECT_EQ(NoiseEngineAllocator::automaticKey(DbID(3, 17), 4), QStringLiteral("auto:3:17:4"));

    // A profile path may hold colons of its own: the level follows the last one.
    const AssetPtr<NoiseEngineAsset> colons = engine(QStringLiteral("/a:b/c.mzp:1"));
    ASSERT_FALSE(colons.isNull());
    EXPECT_EQ(colons->profilePath(), QStringLiteral("/a:b/c.mzp"));

    for (const char *bad : {"no-level", "p.mzp:5", "p.mzp:-1", "p.mzp:x", ":0", "auto:x:1:0", "auto:1:0", "auto:0:1:0"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(engine(QString::fromLatin1(bad)).isNull());
    }
}

// Eight threads asking for one key at once get one engine.
TEST_F(NoiseEngineTest, ConcurrentLookUpsShareOneEngine)
{
    const QString key = writeProfile(QStringLiteral("threads.mzp")) + QStringLiteral(":3");
    std::vector<Asset *> found(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&, i] { found[i] = engine(key).get(); });
    for (std::thread &thread : threads)
        thread.join();
    for (Asset *asset : found)
        EXPECT_EQ(asset, found.front());
    EXPECT_NE(found.front(), nullptr);
}

// The engine reads its own level of the container: a level the library refuses fails the run,
// the others set the engine up. A file that is not there, or no library, ends the run with error
// 1 and one log line.
TEST_F(NoiseEngineTest, RunsEndWithTheirProfilesLevel)
{
    NoiseLibraryScope library;
    const QString path = writeProfile(QStringLiteral("levels.mzp"), 2);
    const AssetPtr<NoiseEngineAsset> good = engine(path + QStringLiteral(":1"));
    EXPECT_EQ(waitFor(good), 0);
    EXPECT_TRUE(good->valid());
    EXPECT_EQ(good->contextCount(), 1);

    lumoratest::MessageCapture messages;
    EXPECT_EQ(waitFor(engine(path + QStringLiteral(":2"))), 1);
    EXPECT_EQ(waitFor(engine(m_profiles.filePath(QStringLiteral("missing.mzp")) + QStringLiteral(":0"))), 1);
    EXPECT_TRUE(messages.contains(QStringLiteral("no noise profile file")));
}

TEST_F(NoiseEngineTest, WithoutTheLibraryARunFailsWithOneLine)
{
    NoiseLibraryScope none(nullptr);
    const AssetPtr<NoiseEngineAsset> engine =
        NoiseEngineTest::engine(writeProfile(QStringLiteral("nolib.mzp")) + QStringLiteral(":0"));
    lumoratest::MessageCapture messages;
    EXPECT_EQ(waitFor(engine), 1);
    EXPECT_FALSE(engine->valid());
    EXPECT_EQ(messages.lines(), QStringList{QStringLiteral("NoiseEngineAsset::run() - Quietrix library not loaded")});

    // A library that failed to load counts as none.
    NoiseEngineLibrary unloaded;
    NoiseLibraryScope broken(&unloaded);
    const AssetPtr<NoiseEngineAsset> other =
        NoiseEngineTest::engine(writeProfile(QStringLiteral("nolib2.mzp")) + QStringLiteral(":0"));
    EXPECT_EQ(waitFor(other), 1);
}

namespace {

// Holds denoise calls inside the library until as many as expected are there at once.
struct HeldCalls {
    std::mutex mutex;
    std::condition_variable condition;
    int expected = 0;
    int arrived = 0;

    static void read(void *data, int, int, int, _QxPixel *)
    {
        auto *calls = static_cast<HeldCalls *>(data);
        std::unique_lock<std::mutex> lock(calls->mutex);
        ++calls->arrived;
        calls->condition.notify_all();
        calls->condition.wait(lock, [calls] { return calls->arrived >= calls->expected; });
    }
};

} // namespace

// Contexts are reused: calls one after another share the run's context, calls at the same time
// get one each, and those stay in the pool for later calls. A purge cleans every one up.
TEST_F(NoiseEngineTest, ContextsArePooled)
{
    NoiseLibraryScope library(fakeNoiseLibrary(), &HeldCalls::read);
    const AssetPtr<NoiseEngineAsset> engine =
        NoiseEngineTest::engine(writeProfile(QStringLiteral("pool.mzp")) + QStringLiteral(":0"));
    const int liveBefore = fakeNoiseCount("FakeNoiseContextsLive");
    ASSERT_EQ(waitFor(engine), 0);
    AutoUser user;
    user.use(engine);
    _QxQuietrixSettings settings{};
    HeldCalls alone;
    alone.expected = 1;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(engine->removeNoise(&alone, &settings, _QxRect{0, 0, 1, 1}), 0);
    EXPECT_EQ(engine->contextCount(), 1);

    HeldCalls together;
    together.expected = 3;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] { EXPECT_EQ(engine->removeNoise(&together, &settings, _QxRect{0, 0, 1, 1}), 0); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(engine->contextCount(), 3);
    EXPECT_EQ(engine->idleContextCount(), 3);
    EXPECT_EQ(fakeNoiseCount("FakeNoiseContextsLive"), liveBefore + 3);

    const int madeBefore = fakeNoiseCount("FakeNoiseContextsMade");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(engine->removeNoise(&alone, &settings, _QxRect{0, 0, 1, 1}), 0);
    EXPECT_EQ(fakeNoiseCount("FakeNoiseContextsMade"), madeBefore);

    user.clear();
    engine->doPurge();
    EXPECT_FALSE(engine->valid());
    EXPECT_EQ(engine->contextCount(), 0);
    EXPECT_EQ(fakeNoiseCount("FakeNoiseContextsLive"), liveBefore);
    // The next run sets the engine up again.
    EXPECT_EQ(waitFor(engine), 0);
    EXPECT_EQ(engine->contextCount(), 1);
}

// The automatic noise profile asset: the flag and the name reset what was built only when they
// change (the name only when it had one); the profile goes into the record's own level.
TEST_F(NoiseEngineTest, AutomaticProfileFlagsAndRecord)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    copyInto(corpusJpeg(), QStringLiteral("auto.jpg"));
    const AssetPtr<ImageMasterAsset> master = masterOf(QStringLiteral("auto.jpg"));
    ASSERT_FALSE(master.isNull());
    const AssetPtr<AutoNoiseProfileAsset> profile(master->autoNoiseProfileAsset(3));
    ASSERT_FALSE(profile.isNull());
    EXPECT_EQ(profile->mip(), 3);
    EXPECT_EQ(AssetPtr<AutoNoiseProfileAsset>(master->autoNoiseProfileAsset(3)).get(), profile.get());

    NoiseProfileContainer record;
    record.levels[3] = "old";
    EXPECT_FALSE(profile->getProfile(record));
    EXPECT_EQ(record.levels[3], QByteArray("old"));

    NoiseLibraryScope none(nullptr);
    lumoratest::MessageCapture messages;
    EXPECT_EQ(waitFor(profile), 1);
    EXPECT_EQ(messages.lines(),
              QStringList{QStringLiteral("AutoNoiseProfileAsset::run() - Quietrix library not loaded")});
}
