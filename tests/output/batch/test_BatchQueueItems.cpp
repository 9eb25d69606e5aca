#include "BatchQueueItems.h"

#include "BatchProcessingSupport.h"
#include "BatchQueue.h"
#include "CameraReaderFactory.h"
#include "FileExportBatch.h"
#include "QueueHomeSupport.h"
#include "OptionList.h"
#include "QueueItemNotices.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "SettingsRequestor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

using queuetest::QueueHome;

namespace {

// Versions at hierarchy ids of catalog 1: the version of HID(1, n) is DbID(1, 10 n); ids above
// 100 have none.
class Versions
{
public:
    Versions()
    {
        BatchQueueItems::setVersionLookup([](const HID &hid) {
            return hid.id() > 100 ? DbID() : DbID(hid.database(), hid.id() * 10);
        });
    }
    ~Versions() { BatchQueueItems::setVersionLookup({}); }
};

QList<BatchItem *> pendingItems(BatchQueue &queue)
{
    QList<BatchItem *> items;
    while (BatchItem *item = queue.getNextRunable()) {
        queue.makeActiveItem(item);
        items << item;
    }
    return items;
}

} // namespace

// Items carry their version, hierarchy id, queue, the queue's name (a temporary queue's original
// one), the job name and destination last given (or the fixed destination) and the relative
// flag; ids without a version are skipped.
TEST(BatchQueueItemsTest, ItemsOfVersions)
{
    QueueHome home;
    Versions versions;
    const struct {
        const char *label;
        int dstMode;
        bool temporary;
        const char *dstDir;
        bool relative;
        const char *queueName;
    } cases[] = {
        {"asks", BatchQueue::AskFolder, false, "/last", false, "Web"},
        {"fixed", BatchQueue::FixedFolder, false, "/fixed", false, "Web"},
        {"relative", BatchQueue::RelativeFolder, false, "/fixed", true, "Web"},
        {"temporary", BatchQueue::AskFolder, true, "/last", false, "Original"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        BatchQueue queue(MString("Web"));
        queue.m_dstDirMode = test.dstMode;
        queue.setDstDir(MString("/fixed"));
        queue.setLastDstDir(QStringLiteral("/last"));
        queue.setLastJobName(QStringLiteral("Wedding"));
        queue.isTempQueue = test.temporary;
        queue.originalTempQueueName = MString("Original");
        queue.outputs() << new FileOutputFormat;
        EXPECT_EQ(BatchQueueItems::staticQueueItems({HID(1, 1), HID(1, 500), HID(1, 2)}, &queue, {HID(1, 2)}), 2);
        const QList<BatchItem *> items = pendingItems(queue);
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0]->m_versionId, DbID(1, 10));
        EXPECT_EQ(items[1]->m_versionId, DbID(1, 20));
        EXPECT_EQ(items[1]->m_hid, HID(1, 2));
        EXPECT_FALSE(items[0]->m_masterVersionAdded);
        EXPECT_TRUE(items[1]->m_masterVersionAdded);
        for (const BatchItem *item : items) {
            EXPECT_EQ(item->m_queue, &queue);
            EXPECT_EQ(item->m_relativeDst, test.relative);
            EXPECT_EQ(item->m_dstDir.qstring(), QLatin1String(test.dstDir));
            EXPECT_EQ(item->m_jobName.qstring(), QStringLiteral("Wedding"));
            EXPECT_EQ(item->m_queueName.qstring(), QLatin1String(test.queueName));
            EXPECT_EQ(item->m_outputs.size(), 1);
        }
        for (BatchItem *item : items)
            queue.removeItem(item);
    }
    QCoreApplication::sendPostedEvents(AssetHub::instance());
}

// Images a folder import sends to a named queue become its items on the GUI thread; a name that
// only an internal queue has takes none.
TEST(BatchQueueItemsTest, NoticeFillsTheNamedQueue)
{
    QueueHome home;
    Versions versions;
    BatchQueueItems::installNoticeHandler();
    BatchQueue *other = queuetest::listedQueue(QStringLiteral("Print"));
    BatchQueue *web = queuetest::listedQueue(QStringLiteral("Web"));
    globals->addBatchQueue(FileExportBatch::instance());
    NotifyBatchQueueItems({HID(1, 3), HID(1, 4)}, MString("Web"));
    NotifyBatchQueueItems({HID(1, 5)}, MString("Save As"));
    EXPECT_EQ(web->totalCount(), 0);
    QCoreApplication::sendPostedEvents(AssetHub::instance());
    EXPECT_EQ(web->totalCount(), 2);
    EXPECT_EQ(other->totalCount(), 0);
    EXPECT_EQ(FileExportBatch::instance()->totalCount(), 0);
    web->cancel();
    NotifyBatchQueueItems::setHandler({});
    QCoreApplication::sendPostedEvents(AssetHub::instance());
}

// A folder expands into the files its filter takes, with sub-folders when the queue recurses;
// without flattening a file keeps its sub-folder below the destination. Hidden entries stay out.
TEST(BatchQueueItemsTest, ExpandFolder)
{
    QueueHome home;
    const QString folder = home.path(QStringLiteral("card"));
    for (const char *file : {"a.jpg", "b.TIF", "notes.txt", "sub/c.jpg", "sub/deep/d.JPG", ".hidden/e.jpg", "sub/.f.jpg"})
        lumoratest::writeBytes(folder + u'/' + QLatin1String(file), "x");
    ASSERT_TRUE(CameraReaderFactory::supportedExtension(MString("a.jpg")));
    const QString top = folder + QStringLiteral("/a.jpg");
    const QString tif = folder + QStringLiteral("/b.TIF");
    const QString sub = folder + QStringLiteral("/sub/c.jpg");
    const QString deep = folder + QStringLiteral("/sub/deep/d.JPG");
    using Files = QList<BatchQueueItems::ExpandedFile>;
    const struct {
        const char *label;
        const char *filter;
        bool recursive;
        bool flatten;
        Files expected;
    } cases[] = {
        {"top only", "All files", false, false, Files{{top, "/out"}, {tif, "/out"}}},
        {"one extension", ".jpg", true, false,
         Files{{top, "/out"}, {sub, "/out/sub"}, {deep, "/out/sub/deep"}}},
        {"flattened", "jpg", true, true, Files{{top, "/out"}, {sub, "/out"}, {deep, "/out"}}},
        {"no raw files", "All raw files", true, false, Files{}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        BatchQueue queue(MString("q"));
        queue.m_filterString = QString::fromLatin1(test.filter);
        queue.m_srcDirRecursive = test.recursive;
        queue.m_dstDirFlatten = test.flatten;
        const Files files = BatchQueueItems::staticExpandFolder(folder, queue, QStringLiteral("/out"));
        EXPECT_EQ(files.size(), test.expected.size());
        for (int i = 0; i < qMin(files.size(), test.expected.size()); ++i) {
            EXPECT_EQ(files[i].path, test.expected[i].path);
            EXPECT_EQ(files[i].dstDir, test.expected[i].dstDir);
        }
    }
}

// A queue with copy outputs also takes the master version of each version sent, once and after
// the versions sent; a copy-only queue keeps only master versions. The family: versions 2 and 3
// of the master whose version is 1, version 5 its own master's, 7 of a master without a version,
// 9 without a row. Places 11 and 12 hold one version (a file opened from the command line sits
// in its folder and in the opened files), the master version, which the master names at 11; 13
// is another version of that master. The same version through another place is no second master
// version.
TEST(BatchQueueItemsTest, CollectMasters)
{
    BatchQueueItems::setMasterLookup([](const HID &hid) -> std::optional<HID> {
        switch (hid.id()) {
        case 1: case 2: case 3: return HID(1, 1);
        case 5: return HID(1, 5);
        case 7: return HID();
        case 11: case 12: case 13: return HID(1, 11);
        default: return std::nullopt;
        }
    });
    BatchQueueItems::setVersionLookup([](const HID &hid) {
        switch (hid.id()) {
        case 9: return DbID();
        case 11: case 12: return DbID(1, 110);
        default: return DbID(1, hid.id() * 10);
        }
    });
    const struct {
        const char *label;
        QList<int> sent;
        bool copiesOnly;
        QList<int> queued;
        QList<int> added;
    } cases[] = {
        {"one version", {2}, false, {2, 1}, {1}},
        {"copies only", {2}, true, {1}, {1}},
        {"two of one master", {2, 3}, false, {2, 3, 1}, {1}},
        {"master sent too", {2, 1}, true, {1}, {}},
        {"master sent first", {1, 2, 5}, false, {1, 2, 5}, {}},
        {"no master version, no row", {7, 9, 3}, true, {7, 9, 1}, {1}},
        {"none", {}, true, {}, {}},
        {"the master version through another place", {12}, false, {12}, {}},
        {"the same, copies only", {12}, true, {12}, {}},
        {"a version and the master version's other place", {13, 12}, true, {12}, {}},
        {"two versions of one master, both places' master", {13, 3}, false, {13, 3, 11, 1}, {11, 1}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        QList<HID> sent;
        for (int id : test.sent)
            sent << HID(1, id);
        const BatchQueueItems::MasterCollection collection = BatchQueueItems::collectMasters(sent, test.copiesOnly);
        QList<int> queued;
        for (const HID &hid : collection.hids)
            queued << int(hid.id());
        EXPECT_EQ(queued, test.queued);
        QSet<HID> added;
        for (int id : test.added)
            added.insert(HID(1, id));
        EXPECT_EQ(collection.mastersAdded, added);
    }
    BatchQueueItems::setMasterLookup({});
    BatchQueueItems::setVersionLookup({});
}

namespace {

// Debian's python3, which has NumPy and imageio from the packages, before any other on the path.
QString numpyPython()
{
    const QString debian = QStringLiteral("/usr/bin/python3");
    const QString python = QFileInfo(debian).isExecutable() ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return QString();
    const lumoratest::ToolResult probe =
            lumoratest::spawnTool(python, {QStringLiteral("-c"), QStringLiteral("import numpy, imageio")}, {}, 30000);
    return probe.finished && probe.exitCode == 0 ? python : QString();
}

// The mean of every sample of an image file, as NumPy reads it (imageio decodes it).
double numpyMean(const QString &file)
{
    const lumoratest::ToolResult ran = lumoratest::spawnTool(
            numpyPython(), {QStringLiteral("-c"),
                                        QStringLiteral("import sys, numpy, imageio; "
                                                       "print(numpy.asarray(imageio.imread(sys.argv[1]), dtype=float).mean())"),
                                        file});
    EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    bool ok = false;
    const double mean = QString::fromLatin1(ran.out).trimmed().toDouble(&ok);
    return ok ? mean : -1.0;
}

class QueueingAfterAnEditTest : public batchtest::BatchRunTest
{
protected:
    // Outlives the batch assets TearDown releases, which still point at its items.
    std::unique_ptr<BatchQueue> m_queue = std::make_unique<BatchQueue>(MString("Edited"));
};

} // namespace

// A version queued at once after an edit (its settings still waiting for the writer's pause) is
// output with the edit: a +1.5 EV exposure brightens the JPEG clearly against one output before.
TEST_F(QueueingAfterAnEditTest, TheOutputHasTheEdit)
{
    if (numpyPython().isEmpty())
        GTEST_SKIP() << "python3 with NumPy and imageio not installed (python3-numpy, python3-imageio)";
    const AssetPtr<VersionAsset> version = tiffVersion(QStringLiteral("edit.tif"), 96, 64);
    ASSERT_FALSE(version.isNull());
    const QString folder = pathOf(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto output = [&](BatchItem *item, const QString &stem) {
        auto *jpeg = addOutput<FileOutputFormat>(item, stem);
        jpeg->m_quality = 95;
        jpeg->m_allowOverwrite = true;
        batchtest::ReportRecorder reports;
        EXPECT_EQ(run(item, reports), 0);
        return numpyMean(folder + u'/' + stem + QStringLiteral(".jpg"));
    };
    const double before = output(newItem(version, folder), QStringLiteral("before"));
    ASSERT_GT(before, 0.0);

    const HID hid(version->getID().database(), 4242);
    BatchQueueItems::setVersionLookup([&](const HID &asked) { return asked == hid ? version->getID() : DbID(); });
    QElapsedTimer clock;
    clock.start();
    batchtest::editExposure(version, 1.5);
    ASSERT_TRUE(SettingsRequestor::instance()->isWaiting(version->getID())) << "the edit is not pending any more";
    BatchQueue &queue = *m_queue;
    queue.m_dstDirMode = BatchQueue::FixedFolder;
    queue.setDstDir(MString(folder));
    ASSERT_EQ(BatchQueueItems::staticQueueItems({hid}, &queue), 1);
    EXPECT_LT(clock.elapsed(), 100);
    BatchQueueItems::setVersionLookup({});
    BatchItem *item = queue.getNextRunable();
    ASSERT_NE(item, nullptr);
    queue.makeActiveItem(item);
    const double after = output(item, QStringLiteral("after"));
    EXPECT_GT(after, before + 25.0) << "before " << before << ", after " << after;
}
