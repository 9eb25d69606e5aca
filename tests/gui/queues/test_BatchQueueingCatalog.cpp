#include "BatchQueueing.h"

#include "BatchQueue.h"
#include "BatchQueueItems.h"
#include "CatalogTestSupport.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace {

// Over a catalog written by sqlite3: versions 2 and 3 of the master whose version is 1, version
// 4 of a master that names no version; HID 9 has no row.
class QueueingCatalogTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        lumoratest::cli(m_catalog.file("base"),
                        QStringLiteral("INSERT INTO Master (id, masterVersionHID, remove) VALUES (100, 1, 0), (200, NULL, 0);"
                                       "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove)"
                                       " VALUES (1, 5, 11, 0, 'a', 2, 100, 0, 0), (2, 5, 12, 1, 'b', 2, 100, 0, 0),"
                                       " (3, 5, 13, 2, 'c', 2, 100, 0, 0), (4, 5, 14, 3, 'd', 2, 200, 0, 0);"));
        BatchQueueing::Reach reach;
        reach.promptForLibrary = [](BatchQueue &) { return true; };
        reach.tellDone = [](const QString &) {};
        BatchQueueing::setReach(reach);
    }
    void TearDown() override { BatchQueueing::resetReach(); }

    // The versions queued, as "hid:version" with "*" for a master added.
    QStringList queue(bool withFile, const QList<int> &sent)
    {
        BatchQueue queue(MString("Copies"));
        queue.m_dstDirMode = BatchQueue::FixedFolder;
        if (withFile)
            queue.outputs() << new FileOutputFormat;
        queue.outputs() << new CopyOutputFormat;
        QList<HID> hids;
        for (int id : sent)
            hids << HID(db(), id);
        BatchQueueing::staticQueueItems(hids, &queue, false);
        QStringList queued;
        while (BatchItem *item = queue.getNextRunable()) {
            queue.makeActiveItem(item);
            queued << QStringLiteral("%1:%2%3").arg(item->m_hid.id()).arg(item->m_versionId.id())
                              .arg(item->m_masterVersionAdded ? QStringLiteral("*") : QString());
            queue.removeItem(item);
        }
        return queued;
    }

    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// Copy outputs add the master version of each version sent, once, after them; a copy-only queue
// keeps only master versions (and versions whose master names none). The versions are the rows'
// as sqlite3 reads them.
TEST_F(QueueingCatalogTest, CopyOutputsAddTheirMasters)
{
    const QStringList versions = lumoratest::cliLines(
            m_catalog.file("base"), QStringLiteral("SELECT hid || ':' || childID FROM Container ORDER BY hid;"));
    ASSERT_EQ(versions.size(), 4);
    EXPECT_EQ(queue(true, {2, 3, 9, 4}), (QStringList{versions[1], versions[2], versions[3], versions[0] + u'*'}));
    EXPECT_EQ(queue(false, {2, 3, 9, 4}), (QStringList{versions[3], versions[0] + u'*'}));
    EXPECT_EQ(queue(false, {1, 2}), QStringList{versions[0]});
}
