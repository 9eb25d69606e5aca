#include "AssetTestSupport.h"
#include "LibraryTestSupport.h"
#include "MessageCapture.h"
#include "WriteBackDoubles.h"

#include "AssetManager.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PreviewRequestor.h"

#include <gtest/gtest.h>

using namespace librarytest;
using lumoratest::cli;
using lumoratest::MessageCapture;

namespace {

constexpr quint64 kFirstVersion = 1101;
constexpr int kVersions = 10;

// Ten Version rows of one master in a catalog edited with the sqlite3 program; the versions are
// made, dirty, by the asset manager's look-up, and their writers run on the test thread.
class PreviewRequestorTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped())
            return;
        const BaseAssetPtr folder = PathAllocator::instance()->findAsset(MString("/previews"), db());
        ASSERT_FALSE(folder.isNull());
        QString rows = QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (1001, 1, 0, 0);"
                                      "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid)"
                                      " VALUES (1001, 'img.jpg', %1, '', '', 0, 'u');")
                           .arg(folder->id().id());
        for (quint64 row = kFirstVersion; row < kFirstVersion + kVersions; ++row)
            rows += QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (%1, 2, 0, 0);"
                                   "INSERT INTO Version (id, masterID, remove) VALUES (%1, 1001, 0);")
                        .arg(row);
        cli(m_catalog.file("base"), rows);
        TMResource *manual = m_manual;
        Allocator *children = &m_children;
        CatalogObjectMakers::installed().version = [manual, children](const BaseAssetPtr &, const VersionTableItem &) {
            auto *version = new FakeVersion(allocatorNamed("Version"), children, manual);
            version->setDirty(true);
            return static_cast<Asset *>(version);
        };
    }
    void TearDown() override
    {
        // Whatever a failed test left queued runs, so that the next test starts with free slots.
        for (int i = 0; i < 20 && !requestor->running().empty(); ++i) {
            TMMangler::instance().processTasks(m_manual, 1000);
            drainEvents();
        }
    }

    DbID id(quint64 row) const { return DbID(db(), row); }
    std::vector<DbID> ids(quint64 first, quint64 last) const
    {
        std::vector<DbID> out;
        for (quint64 row = first; row <= last; ++row)
            out.push_back(id(row));
        return out;
    }
    AssetPtr<FakeVersion> version(quint64 row) { return AssetPtr<FakeVersion>(AssetManager::instance().getAsset(id(row), "")); }
    // Runs the first writer in the queue and delivers its completion.
    void completeOne()
    {
        TMMangler::instance().processTasks(m_manual, 0);
        drainEvents();
    }

    StandInMakers m_makers;
    HubAsMonitor m_hub;
    TMResource *m_manual = assettest::manualResource();
    Allocator &m_children = assettest::lastingAllocator();
    PreviewRequestor *requestor = PreviewRequestor::instance();
};

} // namespace

// Ten versions queued at once run three writers; each completion starts the next waiting version
// in id order. A request for a version whose writer runs asks that writer to do over and leaves
// the queue.
TEST_F(PreviewRequestorTest, ThreeWritersAtATimeInIdOrder)
{
    for (quint64 row = kFirstVersion; row < kFirstVersion + kVersions; ++row)
        requestor->addVersion(id(row));
    EXPECT_EQ(requestor->running(), ids(1101, 1103));
    EXPECT_EQ(requestor->pending(), ids(1104, 1110));

    requestor->addVersion(version(1102));
    EXPECT_TRUE(version(1102)->recordWriterDouble()->doOver()) << "by pointer: at once";
    version(1102)->recordWriterDouble()->setDoOver(false);
    requestor->addVersion(id(1102));
    EXPECT_EQ(requestor->pending().front(), id(1102)) << "by id: queued until a slot is free";

    completeOne(); // 1101's writer
    EXPECT_EQ(requestor->running(), (std::vector<DbID>{id(1102), id(1103), id(1104)}));
    EXPECT_EQ(requestor->pending(), ids(1105, 1110));
    EXPECT_TRUE(version(1102)->recordWriterDouble()->doOver());

    for (quint64 next = 1105; next <= 1110; ++next) {
        SCOPED_TRACE(next);
        completeOne();
        ASSERT_EQ(requestor->running().size(), 3u);
        EXPECT_EQ(requestor->running().back(), id(next));
        EXPECT_EQ(requestor->pending(), next < 1110 ? ids(next + 1, 1110) : std::vector<DbID>());
    }
    for (int left = 3; left > 0; --left)
        completeOne();
    EXPECT_TRUE(requestor->running().empty());
    for (quint64 row = kFirstVersion; row < kFirstVersion + kVersions; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(version(row)->recordWriterDouble()->runs.load(), 1);
        EXPECT_FALSE(version(row)->getDirty());
    }
}

// A clean version, which has nothing to write, takes no slot, and an id the asset manager cannot
// find leaves the queue. A failed write is logged and gives its slot to the next waiting version;
// the version stays dirty.
TEST_F(PreviewRequestorTest, FailuresAndVersionsWithNothingToWriteFreeTheirSlots)
{
    const AssetPtr<FakeVersion> clean = version(1105);
    clean->setDirty(false);
    requestor->addVersion(clean);
    requestor->addVersion(id(1105));
    requestor->addVersion(id(9999));
    EXPECT_TRUE(requestor->running().empty());
    EXPECT_TRUE(requestor->pending().empty());

    version(1101)->recordWriterDouble()->failRuns({7});
    MessageCapture log;
    for (quint64 row = 1101; row <= 1104; ++row)
        requestor->addVersion(id(row));
    completeOne();
    EXPECT_TRUE(log.contains(QStringLiteral("Error 7 writing preview.")));
    EXPECT_EQ(requestor->running(), ids(1102, 1104));
    EXPECT_TRUE(version(1101)->getDirty());
    for (int left = 3; left > 0; --left)
        completeOne();
    EXPECT_TRUE(requestor->running().empty());
    EXPECT_EQ(clean->recordWriterDouble()->runs.load(), 0);
}
