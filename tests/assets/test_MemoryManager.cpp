#include "Allocator.h"
#include "AnonAllocator.h"
#include "Asset.h"
#include "CachingAllocator.h"
#include "MemoryManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// Records the order in which the manager tells its allocators about a factor change.
QStringList g_factorNotices;

class RecordingAllocator : public Allocator
{
public:
    explicit RecordingAllocator(QString name) : m_name(std::move(name)) {}
    QString caption() override { return m_name; }
    QString status() override { return m_name + QStringLiteral(": fake"); }
    void sizeFactorChanged() override { g_factorNotices << m_name; }
    void registerAsset(Asset *) override {}
    void unregisterAsset(Asset *) override {}
    bool easyDelete() override { return true; }
    bool preDelete(Asset *) override { return true; }
    void doDelete(Asset *) override {}
    void touchAsset(Asset *) override {}
    void untouchAsset(Asset *) override {}
    void purgedChanged(Asset *, bool) override {}
    bool lightweightAssets() override { return false; }

private:
    QString m_name;
};

// Two kinds registered the way real modules do it: a static object whose constructor hands a
// factory to the manager before main runs. "Zeta" registers first so that name order and
// registration order differ.
struct ZetaAllocatorRegistration {
    ZetaAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator() { return new RecordingAllocator(QStringLiteral("Zeta")); }
} s_zetaRegistration;

struct AlphaAllocatorRegistration {
    AlphaAllocatorRegistration() { MemoryManager::registerAllocator(&createAllocator); }
    static Allocator *createAllocator() { return new RecordingAllocator(QStringLiteral("Alpha")); }
} s_alphaRegistration;

// The manager is made before any test changes the memory factors, so that the program's
// allocators are sized from this machine's memory as at start-up.
class ManagerFirst : public ::testing::Environment
{
public:
    void SetUp() override { MemoryManager::instance(); }
};
::testing::Environment *const s_managerFirst = ::testing::AddGlobalTestEnvironment(new ManagerFirst);

double g_fakeMemory = -1.0;
double fakeMemoryQuery() { return g_fakeMemory; }

// Sets MEMORY and LMPMEMORY for one test and puts the environment and the factors back after.
class MemoryFactors : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_memory.reset();
        m_lmp.reset();
        MemoryManager::setMemoryQuery(nullptr);
        MemoryManager::computeFactors();
    }
    void set(const char *name, const char *value)
    {
        (qstrcmp(name, "MEMORY") == 0 ? *m_memory : *m_lmp).set(value);
    }

private:
    std::optional<lumoratest::ScopedEnv> m_memory{std::in_place, "MEMORY"};
    std::optional<lumoratest::ScopedEnv> m_lmp{std::in_place, "LMPMEMORY"};
};

} // namespace

TEST_F(MemoryFactors, FactorTable)
{
    struct Case {
        const char *memory;     // null: unset
        const char *lmpmemory;  // null: unset
        double systemMb;        // what the machine reports; negative: the query fails
        double size, sizePreference, sizeFactor, cacheFactor;
    };
    const Case cases[] = {
        {"8192", nullptr, 512, 3.0, 1.0, 3.0, 1.5},        // 8 GB clamps to 3
        {"256", nullptr, 8192, 0.5, 1.0, 0.5, 0.25},       // below 512 MB clamps to 0.5
        {"lots", nullptr, 8192, 0.5, 1.0, 0.5, 0.25},      // a word reads as 0 MB
        {"nan", nullptr, 8192, 0.5, 1.0, 0.5, 0.25},
        {" 1536.5MB", nullptr, 8192, 1536.5 / 1024, 1.0, 1536.5 / 1024, 1536.5 / 2048},
        {"2048", "2", 512, 4.0, 2.0, 8.0, 2.0},            // the preference enters twice
        {nullptr, nullptr, -1, 1.0, 1.0, 1.0, 0.5},        // failed query: 1024 MB
        {nullptr, nullptr, 0, 1.0, 1.0, 1.0, 0.5},         // nonsense from the system too
        {nullptr, nullptr, 16384, 3.0, 1.0, 3.0, 1.5},
        {nullptr, "0.5", 2048, 1.0, 0.5, 0.5, 0.5},
        {nullptr, "0", 2048, 2.0, 1.0, 2.0, 1.0},          // no room at all is ignored
        {nullptr, "-2", 2048, 2.0, 1.0, 2.0, 1.0},
        {nullptr, "many", 2048, 2.0, 1.0, 2.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "MEMORY=" << (c.memory ? c.memory : "(unset)")
                                        << " LMPMEMORY=" << (c.lmpmemory ? c.lmpmemory : "(unset)")
                                        << " system=" << c.systemMb);
        set("MEMORY", c.memory);
        set("LMPMEMORY", c.lmpmemory);
        g_fakeMemory = c.systemMb;
        MemoryManager::setMemoryQuery(&fakeMemoryQuery);
        MemoryManager::computeFactors();
        EXPECT_DOUBLE_EQ(MemoryManager::size(), c.size);
        EXPECT_DOUBLE_EQ(MemoryManager::sizePreference(), c.sizePreference);
        EXPECT_DOUBLE_EQ(MemoryManager::sizeFactor(), c.sizeFactor);
        EXPECT_DOUBLE_EQ(MemoryManager::cacheFactor(), c.cacheFactor);
    }
}

TEST_F(MemoryFactors, DetectMemorySize)
{
    set("MEMORY", "3000");
    EXPECT_DOUBLE_EQ(MemoryManager::detectMemorySize(), 3000.0);
    set("MEMORY", nullptr);
    g_fakeMemory = -1;
    MemoryManager::setMemoryQuery(&fakeMemoryQuery);
    EXPECT_DOUBLE_EQ(MemoryManager::detectMemorySize(), 1024.0);
    MemoryManager::setMemoryQuery(nullptr);
    // This machine answers with its real memory, which is more than nothing.
    const double mb = MemoryManager::systemMemorySize();
    EXPECT_GT(mb, 256.0);
    EXPECT_DOUBLE_EQ(MemoryManager::detectMemorySize(), mb);
}

TEST(MemoryManager, CreatesRegisteredAllocatorsAndFindsThemByName)
{
    MemoryManager *manager = MemoryManager::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, MemoryManager::instance());
    EXPECT_TRUE(MemoryManager::registrations().isEmpty());

    Allocator *alpha = manager->getAllocatorByName(QStringLiteral("Alpha"));
    Allocator *zeta = manager->getAllocatorByName(QStringLiteral("Zeta"));
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(zeta, nullptr);
    EXPECT_EQ(alpha->caption(), QStringLiteral("Alpha"));
    EXPECT_EQ(zeta->caption(), QStringLiteral("Zeta"));
    EXPECT_EQ(manager->getAllocatorByName(QStringLiteral("NoSuchKind")), nullptr);
    EXPECT_EQ(manager->getAllocatorByName(QStringLiteral("alpha")), nullptr); // names are exact
    EXPECT_TRUE(manager->allocatorNames().contains(QStringLiteral("Alpha")));
}

TEST(MemoryManager, CachePreferenceTellsEveryAllocatorInNameOrder)
{
    MemoryManager *manager = MemoryManager::instance();
    g_factorNotices.clear();
    const double before = MemoryManager::cacheFactor();
    manager->setCachePreference(0.25);
    EXPECT_DOUBLE_EQ(MemoryManager::cacheFactor(), MemoryManager::size() * 0.25);
    EXPECT_DOUBLE_EQ(MemoryManager::cachePreference(), 0.25);
    // Only the two recording kinds say when they are told; name order puts Alpha first.
    EXPECT_EQ(g_factorNotices, QStringList({QStringLiteral("Alpha"), QStringLiteral("Zeta")}));

    manager->setCachePreference(0.5);
    EXPECT_DOUBLE_EQ(MemoryManager::cacheFactor(), before);
}

// The limits of the program's kinds for three memory sizes, as the start-up makes them.
TEST_F(MemoryFactors, KindLimitsForThreeMemorySizes)
{
    struct Row {
        unsigned int purge, cache, minimum;
        int limits[3][2]; // purge limit / cache size at 512 MB, 2 GB and 3 GB
    };
    const Row rows[] = {
        {8, 8, 12, {{12, 12}, {16, 12}, {24, 12}}},                     // Histogram, TileStack
        {3, 6, 8, {{8, 8}, {8, 8}, {9, 9}}},                            // PluginData, UncompressedRawData
        {2, 2, 4, {{4, 4}, {4, 4}, {6, 4}}},                            // Claravix
        {50, 50, 50, {{50, 50}, {100, 50}, {150, 75}}},                 // NoiseEngine
        {200, 200, 50, {{100, 50}, {400, 200}, {600, 300}}},            // ImageMaster, Version
        {2147483647u, 2147483647u, 2147483647u,
         {{2147483647, 2147483647}, {2147483647, 2147483647}, {2147483647, 2147483647}}}, // Path
    };
    const char *memories[] = {"512", "2048", "3072"};
    for (int m = 0; m < 3; ++m) {
        set("MEMORY", memories[m]);
        set("LMPMEMORY", nullptr);
        MemoryManager::computeFactors();
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << memories[m] << " MB, " << row.purge << "/" << row.cache);
            CachingAllocator allocator(nullptr, row.purge, row.cache, row.minimum, false, QStringLiteral("Kind"));
            EXPECT_EQ(allocator.purgeLimit(), row.limits[m][0]);
            EXPECT_EQ(allocator.cacheSize(), row.limits[m][1]);
        }
        const int plain[] = {500, 2000, 3000};
        EXPECT_EQ(AnonAllocator(nullptr, 1000, false, QStringLiteral("Tiles")).purgeLimit(), plain[m]);
        const int raw[] = {4194303, 16777214, 25165821};
        EXPECT_EQ(AnonAllocator(nullptr, 0x7fffffu, false, QStringLiteral("Raw")).purgeLimit(), raw[m]);
    }
}
