// The round trip through the external editor: groups of at most ten opened when their last item
// leaves, whatever the order; a cancel that opens what was rendered; and items rendered for real
// on a temporary catalog into "<version>_edit.tif" beside their images, each leaving one import
// job in the root database (read with sqlite3), with the temporary catalog's folder looked up.

#include "BatchProcessingSupport.h"

#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "ICCManager.h"
#include "ImportJobTable.h"
#include "RoundtripQueue.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace batchtest;
using Job = RoundtripQueue::Job;

// Items whose first output wrote a file of a temporary folder, and what the editor was given.
class JobFixture
{
public:
    JobFixture()
    {
        jobs.setOpener([this](const QStringList &files) { opened << files; });
    }
    ~JobFixture() { qDeleteAll(items); }

    BatchItem *item(bool written = true)
    {
        auto *item = new BatchItem;
        auto *output = new FileOutputFormat;
        const QString file = dir.filePath(QStringLiteral("edit_%1.tif").arg(items.size()));
        if (written) {
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write("II*\0", 4) == 4);
        }
        output->m_lastFilename = MString(file);
        item->m_outputs << output;
        items << item;
        return item;
    }
    QString fileOf(int index) const { return items[index]->m_outputs.first()->m_lastFilename.qstring(); }
    QStringList filesOf(std::initializer_list<int> indexes) const
    {
        QStringList files;
        for (int index : indexes)
            files << fileOf(index);
        return files;
    }

    QTemporaryDir dir;
    RoundtripQueue::JobController jobs;
    QList<BatchItem *> items;
    QList<QStringList> opened;
};

// 25 at once make groups of 10, 10 and 5; a group opens when its own last item leaves, in the
// order its items were queued, while the other groups keep their jobs.
TEST(RoundtripJobs, GroupsOfTenOpenWhenTheirLastItemLeaves)
{
    JobFixture f;
    for (int k = 0; k < 25; ++k)
        f.jobs.addItem(f.item());
    QList<QList<Job>> groups = f.jobs.groups();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].size(), 10);
    EXPECT_EQ(groups[1].size(), 10);
    EXPECT_EQ(groups[2].size(), 5);

    // Interleaved: the second group's items and the first's, backwards and mixed.
    for (int k : {19, 3, 12, 0, 9, 10, 11, 1, 2, 4, 5, 6, 7, 13, 14, 15, 16, 17})
        f.jobs.removeItem(f.items[k]);
    EXPECT_TRUE(f.opened.isEmpty());
    groups = f.jobs.groups();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0][8].state(), Job::Queued);
    EXPECT_EQ(groups[0][0].state(), Job::Done);
    EXPECT_EQ(groups[0][0].outputPath(), f.fileOf(0));

    f.jobs.removeItem(f.items[18]);
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_EQ(f.opened[0], f.filesOf({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    f.jobs.removeItem(f.items[8]);
    ASSERT_EQ(f.opened.size(), 2);
    EXPECT_EQ(f.opened[1], f.filesOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (int k = 20; k < 25; ++k)
        f.jobs.removeItem(f.items[k]);
    ASSERT_EQ(f.opened.size(), 3);
    EXPECT_EQ(f.opened[2], f.filesOf({20, 21, 22, 23, 24}));
    EXPECT_TRUE(f.jobs.groups().isEmpty());
}

// 3 and then 4 while they render share a group; 4 sent after it was opened make a new one.
// Items without a written file, or without an output, complete their group and open nothing.
TEST(RoundtripJobs, LateItemsJoinTheOpenGroupFailedOnesOpenNothing)
{
    JobFixture f;
    for (int k = 0; k < 3; ++k)
        f.jobs.addItem(f.item());
    f.jobs.removeItem(f.items[1]);
    for (int k = 0; k < 4; ++k)
        f.jobs.addItem(f.item(k != 2));
    ASSERT_EQ(f.jobs.groups().size(), 1);
    EXPECT_EQ(f.jobs.groups()[0].size(), 7);
    for (int k : {0, 2, 3, 4, 5})
        f.jobs.removeItem(f.items[k]);
    EXPECT_TRUE(f.opened.isEmpty());
    f.jobs.removeItem(f.items[6]);
    ASSERT_EQ(f.opened.size(), 1);
    // The fifth item wrote nothing, so it is not opened.
    EXPECT_EQ(f.opened[0], f.filesOf({0, 1, 2, 3, 4, 6}));

    for (int k = 0; k < 4; ++k)
        f.jobs.addItem(f.item(false));
    f.items[8]->m_outputs.clear();
    ASSERT_EQ(f.jobs.groups().size(), 1);
    for (int k = 7; k < 11; ++k)
        f.jobs.removeItem(f.items[k]);
    EXPECT_EQ(f.opened.size(), 1);
    EXPECT_TRUE(f.jobs.groups().isEmpty());
    // Nothing left to remove from: logged, nothing changes.
    f.jobs.removeItem(f.items[0]);
    EXPECT_EQ(f.opened.size(), 1);
}

// A removed item's address may come back for a new item (the heap gives it again): the new job
// is its own, and the finished one keeps its file.
TEST(RoundtripJobs, AnAddressGivenAgainIsANewJob)
{
    JobFixture f;
    BatchItem *first = f.item();
    f.jobs.addItem(first);
    f.jobs.addItem(f.item());
    f.jobs.removeItem(first);
    const QString firstFile = f.fileOf(0);
    first->m_outputs.first()->m_lastFilename = MString(f.dir.filePath(QStringLiteral("again.tif")));
    QFile again(f.dir.filePath(QStringLiteral("again.tif")));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly) && again.write("x", 1) == 1);
    again.close();
    f.jobs.addItem(first);
    ASSERT_EQ(f.jobs.groups()[0].size(), 3);
    f.jobs.removeItem(f.items[1]);
    EXPECT_TRUE(f.opened.isEmpty());
    f.jobs.removeItem(first);
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_EQ(f.opened[0], (QStringList{firstFile, f.fileOf(1), f.dir.filePath(QStringLiteral("again.tif"))}));
}

// Items removed from four threads at once, as the batch assets of one queue end on the
// workers: every group opens once, with all of its files, and none is left.
TEST(RoundtripJobs, RemovalsFromManyThreads)
{
    JobFixture f;
    std::mutex openedMutex;
    f.jobs.setOpener([&](const QStringList &files) {
        std::lock_guard<std::mutex> lock(openedMutex);
        f.opened << files;
    });
    constexpr int kItems = 95;
    for (int k = 0; k < kItems; ++k)
        f.jobs.addItem(f.item());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&f, t] {
            for (int k = kItems - 1 - t; k >= 0; k -= 4)
                f.jobs.removeItem(f.items[k]);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_EQ(f.opened.size(), 10);
    QStringList all;
    for (const QStringList &group : std::as_const(f.opened)) {
        EXPECT_LE(group.size(), 10);
        all << group;
    }
    all.sort();
    QStringList expected;
    for (int k = 0; k < kItems; ++k)
        expected << f.fileOf(k);
    expected.sort();
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(f.jobs.groups().isEmpty());
}

TEST(RoundtripQueueRules, TheQueueAndItsSettings)
{
    RoundtripQueue queue;
    EXPECT_EQ(queue.name(), QStringLiteral("External Editor"));
    EXPECT_TRUE(queue.isInternal());
    EXPECT_TRUE(BatchQueue::isExcluded(&queue));
    EXPECT_FALSE(queue.isOnHeap());
    EXPECT_EQ(queue.dstDirMode(), int(BatchQueue::RelativeFolder));
    ASSERT_EQ(queue.outputs().size(), 1);
    auto *output = static_cast<FileOutputFormat *>(queue.outputs().first());
    EXPECT_EQ(output->getType(), int(OutputFormat::File));
    EXPECT_EQ(output->m_fileFormat, int(OutputFormat::Tiff16));
    EXPECT_EQ(output->m_tiffDpi, 150);
    EXPECT_EQ(output->m_rename.qstring(), QStringLiteral("[vname]_edit[ext]"));
    EXPECT_FALSE(output->m_allowOverwrite);
    EXPECT_EQ(output->m_outputProfilePath.qstring(), QStringLiteral("Adobe.icm"));

    const struct {
        int format, space, dpi;
        const char *name, *file;
    } cases[] = {
        {1, 3, 300, "L-Star RGB", "LStar-RGB.icc"},
        {2, 1, 72, "sRGB", "srgb.icm"},
        {2, 12, 150, "Ekta Space PS 5", "EktaSpacePS5.icm"},
        {2, 13, 150, "RIMM", "rimm.icm"},
    };
    for (const auto &c : cases) {
        ExternalEditor::EditorSettings settings;
        settings.setFormat(c.format);
        settings.setColorSpace(c.space);
        settings.setDpi(c.dpi);
        queue.setSettings(settings);
        EXPECT_EQ(output->m_fileFormat, c.format);
        EXPECT_EQ(output->m_tiffDpi, c.dpi);
        EXPECT_EQ(output->m_outputProfileName.qstring(), QString::fromLatin1(c.name));
        EXPECT_EQ(output->m_outputProfilePath.qstring(), QString::fromLatin1(c.file));
    }
    // Every working space's file is one the colour layer knows by that number.
    for (int space = 0; space < ICCManager::kWorkingSpaceCount; ++space)
        EXPECT_EQ(RoundtripQueue::profiles().at(space), ICCManager::workingSpace(space).qstring()) << space;
    EXPECT_TRUE(RoundtripQueue::profiles().last().isEmpty());
    EXPECT_TRUE(RoundtripQueue::profilesDisplay().last().isEmpty());
}

QString tiffInfo(const QString &path)
{
    return QString::fromLatin1(lumoratest::spawnTool(QStringLiteral("tiffinfo"), {path}).out);
}

QString iccDescription(const QString &path)
{
    const QByteArray json = lumoratest::spawnTool(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-G"), path}).out;
    return QJsonDocument::fromJson(json).array().at(0).toObject().value(QStringLiteral("ICC_Profile:ProfileDescription")).toString();
}

class RoundtripRunTest : public BatchRunTest
{
protected:
    void SetUp() override
    {
        BatchRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *tool : {"tiffinfo", "exiftool"})
            if (!lumoratest::haveTool(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " not installed";
        m_queue = std::make_unique<RoundtripQueue>();
        m_queue->jobs().setOpener([this](const QStringList &files) {
            std::lock_guard<std::mutex> lock(m_openedMutex);
            m_opened << files;
        });
        ExternalEditor::EditorSettings settings;
        settings.setColorSpace(1);
        m_queue->setSettings(settings);
    }
    void TearDown() override
    {
        for (const ImportJobTable::ImportJob &job : CatalogTables::instance().importJobTable()->jobs(-1))
            CatalogTables::instance().importJobTable()->removeJob(job);
        for (AssetPtr<BatchAsset> &asset : m_assets)
            releaseLast(asset);
        m_assets.clear();
        m_queue.reset();
        BatchRunTest::TearDown();
    }

    // A version of a pattern TIFF named after its file without the extension, as a camera's
    // "IMG_0001" is.
    AssetPtr<VersionAsset> namedVersion(const QString &base)
    {
        const AssetPtr<VersionAsset> version = tiffVersion(base + QStringLiteral(".tif"), 48, 32);
        if (!version.isNull()) {
            EXPECT_EQ(version->rename(MString(base), true), 0);
        }
        return version;
    }
    // An item of the version queued in the round trip as the sending does it.
    BatchItem *queued(const AssetPtr<VersionAsset> &version)
    {
        auto *item = new BatchItem;
        item->m_versionId = version->getID();
        item->m_queue = m_queue.get();
        item->m_relativeDst = true;
        item->m_queueName = MString(m_queue->name());
        m_queue->queueItem(item);
        return item;
    }
    // Renders the item and lets its batch asset go, which removes it from the queue.
    int render(BatchItem *item)
    {
        EXPECT_TRUE(m_queue->makeActiveItem(item));
        ReportRecorder reports;
        AssetPtr<BatchAsset> asset(new BatchAsset(item, BaseAssetPtr()));
        asset->setReports(&reports);
        const int error = runStaged(asset);
        releaseLast(asset);
        return error;
    }
    QList<QStringList> opened()
    {
        std::lock_guard<std::mutex> lock(m_openedMutex);
        return m_opened;
    }
    // The import jobs' settings as the root database holds them (sqlite3), in stored order.
    QList<ImportSettings> storedJobs()
    {
        const QString root = globals->getUserHome().qstring() + QStringLiteral("/rootdb");
        QList<ImportSettings> jobs;
        const QString rows = lumoratest::cli(root, QStringLiteral("SELECT hex(data) FROM ImportJob ORDER BY rowid;"));
        for (const QString &row : rows.split(u'\n', Qt::SkipEmptyParts)) {
            ImportSettings settings;
            EXPECT_TRUE(settings.fromString(QString::fromUtf8(QByteArray::fromHex(row.toLatin1()))));
            jobs << settings;
        }
        return jobs;
    }

    std::unique_ptr<RoundtripQueue> m_queue;
    std::mutex m_openedMutex;
    QList<QStringList> m_opened;
};

// An edit copy beside its image named after the version, a 16-bit TIFF at 150 dpi; after the
// settings change to 8-bit L-Star RGB, the item queued before keeps its copy of the output and
// the one queued after renders the new way. Each copy leaves one import job naming its folder
// and its file alone, and the group opens both copies once the last is removed.
TEST_F(RoundtripRunTest, EditCopiesImportJobsAndSettings)
{
    const AssetPtr<VersionAsset> first = namedVersion(QStringLiteral("IMG_0001"));
    const AssetPtr<VersionAsset> second = namedVersion(QStringLiteral("IMG_0002"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    BatchItem *early = queued(first);
    ExternalEditor::EditorSettings lstar;
    lstar.setFormat(1);
    lstar.setColorSpace(3);
    m_queue->setSettings(lstar);
    BatchItem *late = queued(second);

    ASSERT_EQ(render(early), 0);
    const QString earlyFile = pathOf(QStringLiteral("IMG_0001_edit.tif"));
    ASSERT_TRUE(QFileInfo::exists(earlyFile)) << filesIn(folder()).join(u' ').toStdString();
    const QString info = tiffInfo(earlyFile);
    EXPECT_TRUE(info.contains(QLatin1String("Bits/Sample: 16"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QLatin1String("Resolution: 150, 150 pixels/inch"))) << info.toStdString();
    EXPECT_TRUE(opened().isEmpty());

    ASSERT_EQ(render(late), 0);
    const QString lateFile = pathOf(QStringLiteral("IMG_0002_edit.tif"));
    ASSERT_TRUE(QFileInfo::exists(lateFile));
    EXPECT_TRUE(tiffInfo(lateFile).contains(QLatin1String("Bits/Sample: 8")));
    MString lstarPath;
    ICCManager::getProfileFullPathName(MString(QStringLiteral("LStar-RGB.icc")), lstarPath);
    EXPECT_EQ(iccDescription(lateFile), iccDescription(lstarPath.qstring()));
    EXPECT_NE(iccDescription(earlyFile), iccDescription(lateFile));
    ASSERT_EQ(opened().size(), 1);
    EXPECT_EQ(opened()[0], (QStringList{earlyFile, lateFile}));

    const QList<ImportSettings> jobs = storedJobs();
    ASSERT_EQ(jobs.size(), 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(jobs[k].ImportPath, folder());
        EXPECT_EQ(jobs[k].SelectedFiles, QStringList{QFileInfo(k == 0 ? earlyFile : lateFile).fileName()});
        EXPECT_EQ(jobs[k].MoveCopy, int(ImportSettings::Reference));
        EXPECT_EQ(jobs[k].Organize, 0);
        EXPECT_FALSE(jobs[k].Recurse);
        EXPECT_FALSE(jobs[k].RenameOn);
        EXPECT_EQ(jobs[k].LibraryID, 1u);
        EXPECT_EQ(QUuid(jobs[k].LibraryUuid), DbManager::guidOf(db()));
    }
    const QString root = globals->getUserHome().qstring() + QStringLiteral("/rootdb");
    EXPECT_EQ(lumoratest::cli(root, QStringLiteral("SELECT DISTINCT db, tmp FROM ImportJob;")).trimmed(),
              DbManager::guidOf(db()).toString() + QStringLiteral("|0"));

    // A copy that exists already gives the next one a name of its own.
    BatchItem *again = queued(first);
    ASSERT_EQ(render(again), 0);
    EXPECT_EQ(filesIn(folder()).filter(QStringLiteral("IMG_0001_edit")).size(), 2);
}

// A cancel with 2 of 5 rendered removes the 3 waiting at once; the group is complete and the 2
// copies open; only they were registered for import.
TEST_F(RoundtripRunTest, CancelOpensWhatWasRendered)
{
    QList<BatchItem *> items;
    for (int k = 1; k <= 5; ++k) {
        const AssetPtr<VersionAsset> version = namedVersion(QStringLiteral("IMG_000%1").arg(k));
        ASSERT_FALSE(version.isNull());
        items << queued(version);
    }
    ASSERT_EQ(render(items[0]), 0);
    ASSERT_EQ(render(items[3]), 0);
    EXPECT_TRUE(opened().isEmpty());
    m_queue->cancel();
    EXPECT_EQ(m_queue->totalCount(), 0);
    ASSERT_EQ(opened().size(), 1);
    EXPECT_EQ(opened()[0], (QStringList{pathOf(QStringLiteral("IMG_0001_edit.tif")), pathOf(QStringLiteral("IMG_0004_edit.tif"))}));
    EXPECT_EQ(storedJobs().size(), 2);
    EXPECT_TRUE(m_queue->jobs().groups().isEmpty());
}

// A version of the temporary catalog is imported into the folder that holds it: the folder's own
// entry names it, a stack's entry the stack's folder; a folder without an entry, or a hid the
// catalog does not know, registers nothing.
TEST_F(RoundtripRunTest, TemporaryCatalogFolderLookUp)
{
    const DbIndex temporary = DbManager::tmpDb();
    ASSERT_NE(temporary, 0u);
    ContainerTable &containers = *CatalogTables::instance().containerTable();
    const auto newContainer = [&] {
        ContainerItem container;
        container.setPathID(DbID(temporary, 1));
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(container, temporary));
        return container;
    };
    const auto place = [&](ContainerItem &container, const DbID &child, int type, bool stack) {
        ContainerChildItem entry;
        entry.setID(child);
        entry.setType(type);
        entry.setIsStack(stack);
        EXPECT_TRUE(containers.addChildItem(container, entry, false));
        return entry.hid();
    };
    ContainerItem top = newContainer();
    ContainerItem folderOf = newContainer();
    ContainerItem stack = newContainer();
    ContainerItem loose = newContainer();
    place(top, folderOf.getID(), 4, false);
    place(folderOf, stack.getID(), 4, true);
    const DbID version(temporary, 900001);
    const HID inFolder = place(folderOf, version, 2, false);
    const HID inStack = place(stack, version, 2, false);
    const HID inLoose = place(loose, version, 2, false);

    const QString copy = pathOf(QStringLiteral("IMG_0001_edit.tif"));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("II*\0", 4) == 4);
    file.close();
    const struct {
        HID hid;
        bool registered;
        quint64 folder;
    } cases[] = {
        {inFolder, true, folderOf.getID().id()},
        {inStack, true, folderOf.getID().id()},
        {inLoose, false, 0},
        {HID(temporary, 987654321), false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hid.id());
        BatchItem item;
        item.m_versionId = version;
        item.m_hid = c.hid;
        const qsizetype before = storedJobs().size();
        EXPECT_EQ(m_queue->importFile(&item, copy), c.registered);
        const QList<ImportSettings> jobs = storedJobs();
        ASSERT_EQ(jobs.size(), before + (c.registered ? 1 : 0));
        if (c.registered) {
            EXPECT_EQ(jobs.last().LibraryID, c.folder);
            EXPECT_EQ(QUuid(jobs.last().LibraryUuid), DbManager::guidOf(temporary));
        }
    }
}

} // namespace
