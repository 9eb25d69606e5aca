#include "ImportJobTestSupport.h"

#include "MetaDataAsset.h"

#include "AssetHub.h"
#include "AssetManager.h"
#include "ContainerAsset.h"
#include "CatalogTestSupport.h"
#include "DbManager.h"
#include "FolderChain.h"
#include "FolderImportAsset.h"
#include "ImageMasterAsset.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "ImportSettings.h"
#include "MSqlQuery.h"
#include "QueueItemNotices.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "WorkieHub.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <map>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

using librarytest::MasterTest;
using lumoratest::cli;

namespace {

using Row = ImportMasterTable::ImportMaster;

using importtest::ImportJobTest;
using importtest::masterRows;

// The pass of adding masters and versions as the tests need it: each call turns at most ten
// listed rows into rows with a master, the master a file's entry in `masters` names (none: a
// master that is gone), and hands over as the real pass does. It records the rows done at each
// call and the job's progress.
class PassDouble
{
public:
    PassDouble()
    {
        FolderImportAsset::setMastersPass([this](FolderImportAsset &job) { return pass(job); });
    }
    ~PassDouble() { FolderImportAsset::setMastersPass({}); }

    std::map<QString, quint64> masters;
    // Called for each master made (to send it to a queue).
    std::function<void(FolderImportAsset &, const QString &path)> onMaster;
    // Called by the first pass instead of its work: the pass then ends as one that found no
    // listed row.
    std::function<void(FolderImportAsset &)> firstPassFindsNothing;

    QList<int> doneAtPass()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_doneAtPass;
    }
    QList<std::pair<int, int>> progress()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }

private:
    std::optional<TMReturnStatus> pass(FolderImportAsset &job)
    {
        ImportMasterTable &table = masterRows();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_doneAtPass << table.getMasters(job.jobUuid(), ImportMasterTable::Finished, 0).size();
            m_progress << std::pair(job.completed(), job.totalJobs());
        }
        if (job.isCancelled())
            return job.finish(0);
        if (const auto findsNothing = std::exchange(firstPassFindsNothing, {})) {
            findsNothing(job);
            job.setMastersAdded();
            return std::nullopt;
        }
        QList<Row> rows = table.getMasters(job.jobUuid(), ImportMasterTable::Listed, 10);
        for (Row &row : rows) {
            const auto found = masters.find(row.path().qstring());
            row.setId(found == masters.end() ? 999999 : found->second);
            row.setState(ImportMasterTable::MasterCreated);
            if (onMaster)
                onMaster(job, row.path().qstring());
        }
        EXPECT_TRUE(table.updateMaster(rows));
        job.setMastersAdded();
        if (!table.getMasters(job.jobUuid(), ImportMasterTable::MasterCreated, 1).isEmpty()
            || table.getMasters(job.jobUuid(), ImportMasterTable::Listed, 1).isEmpty())
            return std::nullopt;
        TMWaitList *list = job.waitList();
        list->lock()->lock();
        list->setError(0);
        return TMReturnStatus(TmTask::Requeue, list);
    }

    std::mutex m_mutex;
    QList<int> m_doneAtPass;
    QList<std::pair<int, int>> m_progress;
};

} // namespace

// A job started again after its walk (row in state 1) makes no scanner and works from the rows:
// listed rows get masters, rows with masters are completed, done rows are left alone.
TEST_F(ImportJobTest, ResumedJobWorksFromItsRows)
{
    PassDouble pass;
    lumoratest::ScriptedPrompter prompter;
    QDir().mkpath(pathOf("src"));
    lumoratest::writeBytes(pathOf("src/unlisted.DNG"), "x");
    const QUuid uid = newJob(settingsFor(pathOf("src")).toString(), ImportJobTable::Scanned);
    ASSERT_TRUE(masterRows().addMasters({Row(uid, MString("/src/listed.DNG"), 0, ImportMasterTable::Listed),
                                         Row(uid, MString("/src/made.DNG"), 0, ImportMasterTable::Listed),
                                         Row(uid, MString("/src/filed.DNG"), 0, ImportMasterTable::Listed),
                                         Row(uid, MString("/src/done.DNG"), 0, ImportMasterTable::Listed)}));
    // A batch cut short between its two commits left "filed" with its metadata in, not yet done.
    QList<Row> advanced = {Row(uid, MString("/src/made.DNG"), 999998, ImportMasterTable::MasterCreated),
                           Row(uid, MString("/src/filed.DNG"), 8, ImportMasterTable::MetadataFiled),
                           Row(uid, MString("/src/done.DNG"), 7, ImportMasterTable::Finished)};
    ASSERT_TRUE(masterRows().updateMaster(advanced));

    const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    EXPECT_EQ(runJob(job), 0);
    EXPECT_EQ(statesOf(uid),
              (QMap<QString, int>{{"/src/listed.DNG", 3}, {"/src/made.DNG", 3}, {"/src/filed.DNG", 3}, {"/src/done.DNG", 3}}));
    EXPECT_EQ(job->completed(), 4);
    EXPECT_EQ(cli(m_catalog.file("base"), QString("SELECT id FROM ImportMaster WHERE path = '/src/done.DNG';")), "7");
    EXPECT_EQ(job->phase(), 8);
    EXPECT_TRUE(job->isComplete());
    // Both masters are gone: the user hears of the two files, once.
    const QStringList told = reports(prompter);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("2 file(s) from " + pathOf("src"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("/src/listed.DNG: "));
}

// 2,500 rows with masters complete in batches of 1000, 1000 and 500, each but the last followed
// by a pass: with every row done, nothing listed or made is left for one. The progress only
// rises, to completed equal to total.
TEST_F(ImportJobTest, BatchesOfAThousand)
{
    PassDouble pass;
    lumoratest::ScriptedPrompter prompter;
    const QUuid uid = newJob(settingsFor(pathOf("src")).toString(), ImportJobTable::Scanned);
    QList<Row> rows;
    for (int i = 0; i < 2500; ++i)
        rows << Row(uid, MString(QString("/src/IMG_%1.DNG").arg(i, 4, 10, QChar('0'))), 0, ImportMasterTable::Listed);
    ASSERT_TRUE(masterRows().addMasters(rows));
    for (Row &row : rows) {
        row.setId(999999);
        row.setState(ImportMasterTable::MasterCreated);
    }
    ASSERT_TRUE(masterRows().updateMaster(rows));

    const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    EXPECT_EQ(runJob(job), 0);
    EXPECT_EQ(pass.doneAtPass(), (QList<int>{0, 1000, 2000}));
    const QList<std::pair<int, int>> progress = pass.progress();
    for (int i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i].first, progress[i - 1].first);
        EXPECT_GE(progress[i].second, progress[i - 1].second);
    }
    EXPECT_EQ(job->completed(), 2500);
    EXPECT_EQ(job->totalJobs(), 2500);
    EXPECT_TRUE(job->isIdle());
    const QStringList told = reports(prompter);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].count("/src/IMG_"), FolderImportAsset::kReportedFiles);
    EXPECT_TRUE(told[0].contains("2500 file(s)")) << told[0].toStdString();
}

// A new job over an empty folder: the walk lists nothing, the job ends with both counts 0, and
// nobody is told anything.
TEST_F(ImportJobTest, EmptyFolder)
{
    PassDouble pass;
    lumoratest::ScriptedPrompter prompter;
    QDir().mkpath(pathOf("empty"));
    const QUuid uid = newJob(settingsFor(pathOf("empty")).toString());
    const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    EXPECT_EQ(runJob(job), 0);
    EXPECT_EQ(job->completed(), 0);
    EXPECT_EQ(job->totalJobs(), 0);
    EXPECT_TRUE(job->isIdle());
    EXPECT_EQ(CatalogTables::instance().importJobTable()->job(uid).state(), ImportJobTable::Scanned);
    EXPECT_TRUE(reports(prompter).isEmpty());
}

// A new job walks its folder first: the listed files go through the pass and the batches. The
// walk and the passes run side by side, so a pass may find nothing listed and the walk list its
// files and end before the job looks for a batch: those files are imported all the same.
TEST_F(ImportJobTest, NewJobWalksThenImports)
{
    for (const bool walkEndsAfterALook : {false, true}) {
        SCOPED_TRACE(walkEndsAfterALook ? "the walk ends after a pass found nothing" : "walk and passes as they come");
        PassDouble pass;
        lumoratest::ScriptedPrompter prompter;
        const QString folder = walkEndsAfterALook ? QStringLiteral("late") : QStringLiteral("new");
        for (int i = 0; i < 25; ++i)
            lumoratest::writeBytes(pathOf(QString("%1/IMG_%2.JPG").arg(folder).arg(i)), "x");
        const QUuid uid = newJob(settingsFor(pathOf(folder)).toString());
        if (walkEndsAfterALook) {
            pass.firstPassFindsNothing = [uid](FolderImportAsset &) {
                ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
                QElapsedTimer clock;
                clock.start();
                while (jobs.job(uid).state() != ImportJobTable::Scanned && clock.elapsed() < 60000)
                    QThread::msleep(2);
                EXPECT_EQ(jobs.job(uid).state(), ImportJobTable::Scanned);
                // The walk marks the row before it counts as ended.
                QThread::msleep(20);
            };
        }
        const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        EXPECT_EQ(runJob(job), 0);
        const QList<int> states = statesOf(uid).values();
        EXPECT_EQ(states.size(), 25);
        EXPECT_EQ(states.count(3), 25);
        EXPECT_EQ(job->completed(), 25);
        EXPECT_EQ(job->totalJobs(), 25);
        // The double's masters are gone: every file is named as left out.
        const QStringList told = reports(prompter);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains("25 file(s)")) << told[0].toStdString();
    }
}

// Jobs that cannot run end with an error and tell the user; a job whose settings do not read
// whole touches nothing.
TEST_F(ImportJobTest, ErrorsEndTheJobAndAreReported)
{
    PassDouble pass;
    const ImportSettings good = settingsFor(pathOf("src"));
    QDir().mkpath(pathOf("src"));
    ImportSettings noContainer = good;
    noContainer.LibraryID = 999999;
    ImportSettings noSource = good;
    noSource.ImportPath.clear();
    ImportSettings gone = good;
    gone.ImportPath = pathOf("gone");
    QString partial = good.toString();
    partial.replace("mibp:QueueName", "mibp:Elsewhere");
    struct Case
    {
        const char *name;
        QString data;
        int error;
        const char *told;
    };
    const Case cases[] = {
        {"no destination container", noContainer.toString(), 404, "error 404"},
        {"no source folder", noSource.toString(), 1, "error 1"},
        {"settings not read whole", partial, 1, "error 1"},
        {"settings not XMP", "<x:xmpmeta><unclosed", 1, "error 1"},
        {"missing source folder", gone.toString(), 2, "error 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lumoratest::ScriptedPrompter prompter;
        const QString before = cli(m_catalog.file("base"), "SELECT count(*) FROM Paths; SELECT count(*) FROM ImportMaster;");
        const QUuid uid = newJob(c.data);
        const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        EXPECT_EQ(runJob(job), c.error);
        if (c.error == 1) {
            EXPECT_EQ(cli(m_catalog.file("base"), "SELECT count(*) FROM Paths; SELECT count(*) FROM ImportMaster;"), before);
        }
        const QStringList told = reports(prompter);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(c.told)) << told[0].toStdString();
    }
}

// The job's name says whether it browses into the temporary catalog.
TEST_F(ImportJobTest, Names)
{
    ImportSettings scan = settingsFor(pathOf("src"));
    scan.LibraryUuid = DbManager::guidOf(DbManager::tmpDb()).toString();
    const AssetPtr<FolderImportAsset> scanJob(new FolderImportAsset(newJob(scan.toString())));
    const AssetPtr<FolderImportAsset> importJob(new FolderImportAsset(newJob(settingsFor(pathOf("src")).toString())));
    EXPECT_EQ(scanJob->name(), "Scan");
    EXPECT_EQ(importJob->name(), "Import");
}

// A batch files its masters' EXIF and version metadata: nodes made from the root down, one Browse
// row per version and node. A master whose EXIF cannot be read is done without metadata, and the
// user hears of it; the others of the batch get theirs.
TEST_F(ImportJobTest, BatchFilesMetadata)
{
    if (!QFileInfo::exists(librarytest::corpusJpeg()))
        GTEST_SKIP() << "the shared test images are missing";
    PassDouble pass;
    copyInto(librarytest::corpusJpeg(), "a.JPG");
    Settings settings(true);
    std::map<QString, DbID> versions;
    for (const QString name : {"a.JPG", "missing.JPG"}) {
        const AssetPtr<ImageMasterAsset> master = masterOf(name);
        ASSERT_FALSE(master.isNull());
        ASSERT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
        versions[name] = master->addVersion(DbID(db(), 5), DbID(db(), 6), QFileInfo(pathOf(name)), settings, "2024-05-01 10:00:00.000");
        ASSERT_TRUE(versions[name].isValid());
        pass.masters[pathOf(name)] = master->getID().id();
    }
    const QUuid uid = newJob(settingsFor(folder()).toString(), ImportJobTable::Scanned);
    ASSERT_TRUE(masterRows().addMasters({Row(uid, MString(pathOf("a.JPG")), 0, ImportMasterTable::Listed),
                                         Row(uid, MString(pathOf("missing.JPG")), 0, ImportMasterTable::Listed)}));

    const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    EXPECT_EQ(runJob(job), 0);
    EXPECT_EQ(statesOf(uid), (QMap<QString, int>{{pathOf("a.JPG"), 3}, {pathOf("missing.JPG"), 3}}));
    const QString meta = m_catalog.file("meta");
    EXPECT_GT(cli(meta, QString("SELECT count(*) FROM Browse WHERE childID = %1;").arg(versions["a.JPG"].id())).toInt(), 0);
    EXPECT_EQ(cli(meta, QString("SELECT count(*) FROM Browse WHERE childID = %1;").arg(versions["missing.JPG"].id())), "0");
    // One row per version, node and value (a node holds a row for each value below it).
    EXPECT_EQ(cli(meta, "SELECT count(*) FROM (SELECT 1 FROM Browse GROUP BY id, childID, value HAVING count(*) > 1);"), "0");
    // Every node of the tree hangs under a node that exists, and its path is its parent's plus a name.
    EXPECT_EQ(cli(meta, "SELECT count(*) FROM MetaData m WHERE m.parent != 0 AND NOT EXISTS (SELECT 1 FROM MetaData p "
                        "WHERE p.id = m.parent AND m.path = p.path || ';' || m.value);"),
              "0");
    EXPECT_GT(cli(meta, "SELECT count(*) FROM MetaData WHERE path LIKE 'Root of All Meta;EXIF;%';").toInt(), 0);
    const QStringList told = reports(m_prompter);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(pathOf("missing.JPG"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(pathOf("a.JPG")));
}

// A batch whose commit fails announces nothing: the metadata nodes it filed under count in memory
// exactly the versions their committed rows hold.
TEST_F(ImportJobTest, AFailedBatchAnnouncesNothing)
{
    if (!QFileInfo::exists(librarytest::corpusJpeg()))
        GTEST_SKIP() << "the shared test images are missing";
    PassDouble pass;
    copyInto(librarytest::corpusJpeg(), "a.JPG");
    Settings settings(true);
    const AssetPtr<ImageMasterAsset> master = masterOf("a.JPG");
    ASSERT_FALSE(master.isNull());
    ASSERT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
    ASSERT_TRUE(master->addVersion(DbID(db(), 5), DbID(db(), 6), QFileInfo(pathOf("a.JPG")), settings,
                                   "2024-05-01 10:00:00.000")
                    .isValid());
    pass.masters[pathOf("a.JPG")] = master->getID().id();
    const QUuid uid = newJob(settingsFor(folder()).toString(), ImportJobTable::Scanned);
    ASSERT_TRUE(masterRows().addMasters({Row(uid, MString(pathOf("a.JPG")), 0, ImportMasterTable::Listed)}));
    cli(m_catalog.file("base"), "CREATE TRIGGER fail BEFORE UPDATE ON ImportMaster WHEN NEW.state = 3 BEGIN "
                                "SELECT RAISE(ABORT, 'injected'); END;");

    const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
    EXPECT_EQ(runJob(job), 1);
    const QString meta = m_catalog.file("meta");
    EXPECT_EQ(cli(meta, "SELECT count(*) FROM Browse;"), "0");
    const QStringList paths = lumoratest::cliLines(meta, "SELECT path FROM MetaData WHERE path LIKE 'Root of All Meta;EXIF;%';");
    ASSERT_FALSE(paths.isEmpty()) << "the nodes are made before the batch's transaction";
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const AssetPtr<MetaDataAsset> node(AssetManager::instance().getAsset(MString(path), "metadata", DbID(db(), 0)));
        ASSERT_FALSE(node.isNull());
        ASSERT_EQ(waitFor(BaseAssetPtr(node.get())), 0);
        EXPECT_EQ(node->versionCount(), 0);
    }
    cli(m_catalog.file("base"), "DROP TRIGGER fail;");
}

// Versions go to the named batch or print queue for queue types 1 and 2; import previews are
// queued only for type 0 with the preference on; type 3 sends nothing.
TEST_F(ImportJobTest, QueuesAndPreviews)
{
    if (!QFileInfo::exists(librarytest::corpusJpeg()))
        GTEST_SKIP() << "the shared test images are missing";
    copyInto(librarytest::corpusJpeg(), "q.JPG");
    Settings settings(true);
    const AssetPtr<ImageMasterAsset> master = masterOf("q.JPG");
    ASSERT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
    const DbID version = master->addVersion(DbID(db(), 5), DbID(db(), 6), QFileInfo(pathOf("q.JPG")), settings, "2024-05-01 10:00:00.000");
    makePrincipal(*master.get(), version);
    QList<std::pair<QString, QString>> sent; // kind, queue name
    NotifyBatchQueueItems::setHandler([&](const QList<HID> &items, const MString &name) {
        sent << std::pair(QString("batch %1").arg(items.size()), name.qstring());
    });
    NotifyPrintQueueItems::setHandler([&](const QList<HID> &items, const MString &name) {
        sent << std::pair(QString("print %1").arg(items.size()), name.qstring());
    });
    struct Case
    {
        int queueType;
        bool previewPreference;
        QList<std::pair<QString, QString>> sent;
        int previews;
    };
    const Case cases[] = {
        {0, true, {}, 1},
        {0, false, {}, 0},
        {1, true, {{"batch 1", "Web"}}, 0},
        {2, true, {{"print 1", "Web"}}, 0},
        {3, true, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.queueType);
        PassDouble pass;
        pass.masters[pathOf("q.JPG")] = master->getID().id();
        pass.onMaster = [&](FolderImportAsset &job, const QString &) {
            job.setCurrentMaster(master);
            if (job.settings().QueueType != ImportSettings::NoQueue)
                job.addCurrentAssetToQueue();
        };
        globals->setMakeImportPreviews(c.previewPreference);
        MSqlQuery(DbManager::rootDb(), true).run(QStringLiteral("DELETE FROM ImportPreview"));
        sent.clear();
        ImportSettings importSettings = settingsFor(folder());
        importSettings.QueueType = c.queueType;
        importSettings.QueueName = "Web";
        const QUuid uid = newJob(importSettings.toString(), ImportJobTable::Scanned);
        ASSERT_TRUE(masterRows().addMasters({Row(uid, MString(pathOf("q.JPG")), 0, ImportMasterTable::Listed)}));
        const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        EXPECT_EQ(runJob(job), 0);
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        EXPECT_EQ(sent, c.sent);
        MSqlQuery count(DbManager::rootDb(), false);
        ASSERT_TRUE(count.run(QStringLiteral("SELECT count(*) FROM ImportPreview")) && count.next());
        EXPECT_EQ(count.value(0).toInt(), c.previews);
    }

    // A version placed in several containers (its folder and "Opened Files") is one item, sent
    // through its place in the import's folder: it was queued once a placement, and output twice.
    const QString base = m_catalog.file("base");
    cli(base, QStringLiteral("INSERT INTO Container (hid, id, childID, type, remove) VALUES (90001, 999999, %1, 2, 0), "
                             "(90002, %2, %1, 2, 0);")
                      .arg(version.id())
                      .arg(m_destination.id()));
    QList<HID> items;
    NotifyBatchQueueItems::setHandler([&](const QList<HID> &sentItems, const MString &) { items = sentItems; });
    {
        PassDouble pass;
        pass.masters[pathOf("q.JPG")] = master->getID().id();
        pass.onMaster = [&](FolderImportAsset &job, const QString &) {
            job.setCurrentMaster(master);
            job.addCurrentAssetToQueue();
        };
        ImportSettings importSettings = settingsFor(folder());
        importSettings.QueueType = ImportSettings::BatchQueue;
        importSettings.QueueName = "Web";
        const QUuid uid = newJob(importSettings.toString(), ImportJobTable::Scanned);
        ASSERT_TRUE(masterRows().addMasters({Row(uid, MString(pathOf("q.JPG")), 0, ImportMasterTable::Listed)}));
        const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        EXPECT_EQ(runJob(job), 0);
        QCoreApplication::sendPostedEvents(AssetHub::instance());
    }
    EXPECT_EQ(items, QList<HID>{HID(db(), 90002)});
    globals->setMakeImportPreviews(true);
    NotifyBatchQueueItems::setHandler({});
    NotifyPrintQueueItems::setHandler({});
}

// A cancel from another thread, before the walk or once it has listed files, stops it; the job
// ends at its next pass with the rows it had.
TEST_F(ImportJobTest, CancelDuringTheWalk)
{
    PassDouble pass;
    constexpr int kFiles = 10000;
    QDir().mkpath(pathOf("big"));
    for (int i = 0; i < kFiles; ++i)
        lumoratest::writeBytes(pathOf(QString("big/IMG_%1.DNG").arg(i)), "x");
    for (const bool afterFirstBatch : {false, true}) {
        SCOPED_TRACE(afterFirstBatch ? "during the walk" : "before the walk");
        const QUuid uid = newJob(settingsFor(pathOf("big")).toString());
        const AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        std::thread canceller([&] {
            while (afterFirstBatch && masterRows().getProgress(uid).second == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            job->setCancel(true);
        });
        if (!afterFirstBatch)
            canceller.join();
        EXPECT_EQ(runJob(job), 0);
        if (afterFirstBatch)
            canceller.join();
        EXPECT_TRUE(job->isCancelled());
        const int listed = masterRows().getProgress(uid).second;
        EXPECT_LT(listed, kFiles);
        EXPECT_EQ(listed > 0, afterFirstBatch);
    }
}

// The progress display hears of every batch the walk lists and every batch the job commits: the
// total rises with each listed batch, the completed count with each committed one, neither
// falls, and they end equal.
TEST_F(ImportJobTest, ProgressReachesTheHub)
{
    PassDouble pass;
    class Recorder : public WorkProgressView
    {
    public:
        void updateJob(const WorkStatus &status) override { statuses << status; }
        void removeJob(int) override {}
        QList<WorkStatus> statuses;
    } recorder;
    WorkProgressView *previous = WorkieHub::progressView();
    WorkieHub::setProgressView(&recorder);
    QDir().mkpath(pathOf("walked"));
    for (int i = 0; i < 250; ++i)
        lumoratest::writeBytes(pathOf(QString("walked/IMG_%1.DNG").arg(i, 3, 10, QChar('0'))), "x");
    const AssetPtr<FolderImportAsset> job(new FolderImportAsset(newJob(settingsFor(pathOf("walked")).toString())));
    EXPECT_EQ(runJob(job), 0);
    QCoreApplication::sendPostedEvents(AssetHub::instance());
    WorkieHub::setProgressView(previous);
    QSet<int> totals;
    QSet<int> completed;
    int lastTotal = 0;
    int lastCompleted = 0;
    for (const WorkStatus &status : std::as_const(recorder.statuses)) {
        if (status.id != static_cast<Workie *>(job.get())->id())
            continue;
        EXPECT_GE(status.totalJobs, lastTotal);
        EXPECT_GE(status.completed, lastCompleted);
        EXPECT_LE(status.completed, status.totalJobs);
        lastTotal = status.totalJobs;
        lastCompleted = status.completed;
        totals << status.totalJobs;
        completed << status.completed;
    }
    EXPECT_EQ(lastTotal, 250);
    EXPECT_EQ(lastCompleted, 250);
    for (const int listed : {100, 200, 250}) {
        EXPECT_TRUE(totals.contains(listed)) << listed;
    }
    // The double takes ten rows a pass, and each pass's rows are committed as one batch.
    for (int done = 10; done <= 250; done += 10) {
        EXPECT_TRUE(completed.contains(done)) << done;
    }
}
