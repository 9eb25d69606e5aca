#include "AssetTestSupport.h"
#include "LibraryTestSupport.h"
#include "MessageCapture.h"
#include "WriteBackDoubles.h"

#include "PathAllocator.h"
#include "Settings.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace librarytest;
using lumoratest::MessageCapture;

namespace {

constexpr quint64 kVersionsDb = 73;

// A version allocator with a cache of one whose versions are stand-ins made by id, without a
// catalog; kept for the process, as its versions may outlive a test in its cache.
class StandInVersions : public VersionAllocator
{
public:
    StandInVersions() : VersionAllocator(nullptr, QStringLiteral("StandInVersions"), 0, 0, 0) {}

    AssetPtr<FakeVersion> version(quint64 row) { return AssetPtr<FakeVersion>(findDeadAsset(DbID(kVersionsDb, row))); }
    bool inMemory(quint64 row)
    {
        FindLocker<DbID> locker(findLock());
        return assets().count(DbID(kVersionsDb, row)) != 0;
    }

protected:
    Asset *create(const DbID &) override
    {
        return new FakeVersion(this, &assettest::lastingAllocator(), assettest::manualResource());
    }
};

StandInVersions &newVersions()
{
    return *lumoratest::keepForProcess(new StandInVersions);
}

DbID versionID(quint64 row)
{
    return DbID(kVersionsDb, row);
}

// Version rows edited with the sqlite3 program, looked up through the registered allocator with
// stand-ins for the masters and versions of later layers.
class VersionRows : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped())
            return;
        const BaseAssetPtr folder = PathAllocator::instance()->findAsset(MString("/rows"), db());
        ASSERT_FALSE(folder.isNull());
        lumoratest::cli(m_catalog.file("base"),
                        QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (1001, 1, 0, 0), (2001, 2, 0, 0),"
                                       " (2002, 2, 0, 0), (2003, 2, 0, 0), (2004, 2, 0, 0);"
                                       "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid) VALUES"
                                       " (1001, 'img.jpg', %1, '', '', 0, 'u');"
                                       "INSERT INTO Version (id, masterID, remove) VALUES (2001, 0, 0), (2002, 1999, 0),"
                                       " (2003, 1001, 0), (2004, 1001, 1);")
                            .arg(folder->id().id()));
    }
    DbID id(quint64 row) const { return DbID(db(), row); }
    bool registered(quint64 row)
    {
        FindLocker<DbID> locker(m_versions.findLock());
        return m_versions.assets().count(id(row)) != 0;
    }

    librarytest::StandInMakers m_makers;
    VersionAllocator &m_versions = *VersionAllocator::instance();
};

} // namespace

// A row whose master id is not valid, whose master cannot be found, or that is marked removed gives
// no version, with or without the row check, and nothing is registered; a maker that throws gives
// none either, with the master's file name in the log. A live row gives one version per id.
TEST_F(VersionRows, RowsThatGiveNoVersion)
{
    const struct {
        quint64 row;
        const char *what;
    } cases[] = {{2001, "master id not valid"}, {2002, "master not found"}, {2004, "row marked removed"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(m_versions.findAsset(id(c.row)).isNull());
        EXPECT_TRUE(m_versions.findDeadAsset(id(c.row)).isNull());
        EXPECT_FALSE(registered(c.row));
    }

    const auto standIn = CatalogObjectMakers::installed().version;
    CatalogObjectMakers::installed().version = [](const BaseAssetPtr &, const VersionTableItem &) -> Asset * {
        throw std::runtime_error("no memory");
    };
    {
        MessageCapture log;
        EXPECT_TRUE(m_versions.findAsset(id(2003)).isNull());
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to new IoAsset: ")));
        EXPECT_TRUE(log.contains(QStringLiteral("img.jpg")));
        EXPECT_FALSE(registered(2003));
    }
    CatalogObjectMakers::installed().version = standIn;
    const BaseAssetPtr first = m_versions.findAsset(id(2003));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(m_versions.findAsset(id(2003)), first);
    EXPECT_EQ(m_versions.findDeadAsset(id(2003)), first);
}

// A version in memory whose row is marked removed afterwards is not found, though still in
// memory (findDeadAsset gives it), and is found again once its row is live; an id of no row gives
// nothing and registers nothing.
TEST_F(VersionRows, AVersionInMemoryIsFoundOnlyWhileItsRowIsLive)
{
    const BaseAssetPtr made = m_versions.findAsset(id(2003));
    ASSERT_FALSE(made.isNull());
    lumoratest::cli(m_catalog.file("base"), QStringLiteral("UPDATE Version SET remove = 1 WHERE id = 2003;"));
    EXPECT_TRUE(m_versions.findAsset(id(2003)).isNull());
    EXPECT_EQ(m_versions.findDeadAsset(id(2003)), made);
    lumoratest::cli(m_catalog.file("base"), QStringLiteral("UPDATE Version SET remove = 0 WHERE id = 2003;"));
    EXPECT_EQ(m_versions.findAsset(id(2003)), made);
    EXPECT_TRUE(m_versions.findAsset(id(2999)).isNull());
    EXPECT_FALSE(registered(2999));
    EXPECT_TRUE(m_versions.findAsset(DbID()).isNull());
}

// A version the program's maker makes from its live row is valid at once, holding the row's
// fields, so its first use reads nothing more; one whose row names no settings is not valid (its
// run reads the row again).
TEST_F(VersionRows, AVersionMadeFromAWholeRowIsValidAtOnce)
{
    const auto standIn = CatalogObjectMakers::installed().version;
    CatalogObjectMakers::installed().version = m_makers.saved().version;
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (2005, 2, 0, 0);"
                                   "INSERT INTO Version (id, masterID, thumbID, settingID, name, remove) VALUES"
                                   " (2005, 1001, 3005, 4005, 'second', 0);"));
    const AssetPtr<VersionAsset> whole(dynamic_cast<VersionAsset *>(m_versions.findAsset(id(2005)).asset()));
    ASSERT_FALSE(whole.isNull());
    EXPECT_TRUE(whole->valid());
    EXPECT_EQ(whole->getName().qstring(), QStringLiteral("second"));
    EXPECT_EQ(whole->getThumbID(), id(3005));
    EXPECT_EQ(whole->getSettingsID(), id(4005));
    const AssetPtr<VersionAsset> noSettings(dynamic_cast<VersionAsset *>(m_versions.findAsset(id(2003)).asset()));
    ASSERT_FALSE(noSettings.isNull());
    EXPECT_FALSE(noSettings->valid());
    CatalogObjectMakers::installed().version = standIn;
}

// Flushing settings: dirty settings assets are written under their own mutex; with reload set the
// version is marked not valid and its settings asset, written or not, invalidated. Versions not
// in memory are skipped, and a failed write is logged.
TEST(VersionAllocatorSettings, WriteSettings)
{
    struct Case {
        const char *what;
        bool reload;
        bool hasSettings;
        bool dirty;
        bool writeWorks;
        int writes;
        int invalidations;
    };
    const Case cases[] = {
        {"reload without a settings asset", true, false, false, true, 0, 0},
        {"reload of clean settings", true, true, false, true, 0, 1},
        {"reload of dirty settings", true, true, true, true, 1, 1},
        {"a failed write before a reload", true, true, true, false, 1, 1},
        {"dirty settings kept", false, true, true, true, 1, 0},
        {"clean settings kept", false, true, false, true, 0, 0},
    };
    StandInVersions &versions = newVersions();
    quint64 row = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const AssetPtr<FakeVersion> version = versions.version(row);
        FakeSettings *settings = c.hasSettings ? version->makeSettings() : nullptr;
        if (settings) {
            settings->setDirty(c.dirty);
            settings->writeWorks = c.writeWorks;
        }
        MessageCapture log;
        versions.writeSettings(c.reload, {versionID(999), versionID(row)});
        EXPECT_EQ(version->validFlags, c.reload ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_EQ(log.contains(QStringLiteral("Could not write the settings")), !c.writeWorks);
        if (settings) {
            EXPECT_EQ(settings->writes, c.writes);
            EXPECT_EQ(settings->invalidations, c.invalidations);
            EXPECT_EQ(settings->getDirty(), c.dirty && !c.writeWorks);
            EXPECT_EQ(settings->lockedWhileWriting, c.writes != 0);
            EXPECT_EQ(settings->lockedWhileInvalidating, c.invalidations != 0);
        }
        ++row;
    }
    EXPECT_FALSE(versions.inMemory(999)) << "nothing is made";
    versions.writeSettings(true, {});
}

// Announcing a change reaches a version with a settings asset, first through that asset's notice,
// then directly; a version without one, and an id not in memory, get nothing. Its live settings
// are that asset, or null.
TEST(VersionAllocatorSettings, FakeSettingsChangeAndLiveSettings)
{
    StandInVersions &versions = newVersions();
    const AssetPtr<FakeVersion> with = versions.version(1), without = versions.version(2);
    FakeSettings *settings = with->makeSettings();
    Settings change;
    versions.fakeSettingsChange({versionID(1), versionID(2), versionID(3)}, &change);
    ASSERT_EQ(settings->notices.size(), 1u);
    EXPECT_EQ(settings->notices[0].version, with.get());
    EXPECT_EQ(settings->notices[0].change, &change);
    EXPECT_FALSE(settings->notices[0].before);
    EXPECT_EQ(with->changes, std::vector<Settings *>{&change});
    EXPECT_EQ(with->noticesAtChange, 1) << "the notice is posted before the version hears of it";
    EXPECT_TRUE(without->changes.empty());
    EXPECT_FALSE(versions.inMemory(3));

    EXPECT_EQ(versions.liveSettings(versionID(1)).asset(), settings);
    EXPECT_TRUE(versions.liveSettings(versionID(2)).isNull());
    EXPECT_TRUE(without->madeSettingsAsset().isNull()) << "none is made";
    EXPECT_TRUE(versions.liveSettings(versionID(3)).isNull());
}

// Every version in memory applies its pending change; one that leaves memory while the walk is
// under way is skipped.
TEST(VersionAllocatorSettings, DoGuiSettingsChangedSkipsVersionsThatLeave)
{
    StandInVersions &versions = newVersions();
    AssetPtr<FakeVersion> first = versions.version(1), second = versions.version(2), third = versions.version(3);
    bool secondReached = false;
    second->onGuiChange = [&] { secondReached = true; };
    // The cache holds one version: the one in use. The last pointer to the second goes.
    first->onGuiChange = [&] { second.clear(); };
    versions.doGuiSettingsChanged();
    EXPECT_FALSE(versions.inMemory(2));
    EXPECT_FALSE(secondReached);
    EXPECT_EQ(first->guiChanges, 1);
    EXPECT_EQ(third->guiChanges, 1);
}
