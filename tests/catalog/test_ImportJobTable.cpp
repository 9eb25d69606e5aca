#include "CatalogTestSupport.h"
#include "AssetDB.h"
#include "MessageCapture.h"

#include "CatalogHooks.h"
#include "CatalogTables.h"
#include "DbManager.h"
#include "ImportJobTable.h"
#include "ImportMasterTable.h"
#include "MSqlQuery.h"

#include <gtest/gtest.h>

using lumoratest::cli;
using lumoratest::cliLines;
using Master = ImportMasterTable::ImportMaster;

namespace {

class ImportJobTest : public lumoratest::CatalogTest
{
protected:
    void TearDown() override
    {
        ImportJobTable::setJobAddedHook({});
        MSqlQuery query(DbManager::rootDb(), true);
        query.run(QStringLiteral("DELETE FROM ImportJob"));
    }
    QUuid catalogUuid() const { return DbManager::guidOf(db()); }
    ImportJobTable::ImportJob newJob(const QString &data = QString(), bool tmp = false)
    {
        return m_jobs.createJob(ImportJobTable::ImportJob(catalogUuid(), tmp, MString(data)), QUuid::createUuid());
    }
    QStringList fileRows() const
    {
        return cliLines(m_catalog.file("base"), QStringLiteral("SELECT path, id, state FROM ImportMaster ORDER BY path;"));
    }

    ImportJobTable &m_jobs = *CatalogTables::instance().importJobTable();
    ImportMasterTable &m_files = *CatalogTables::instance().importMasterTable();
};

} // namespace

// A job is stored under the uid given with its settings text as it is, the import manager is
// told, and its state moves to scanned; unknown jobs read as the default record.
TEST_F(ImportJobTest, JobsAreCreatedReadAndRemoved)
{
    int told = 0;
    ImportJobTable::setJobAddedHook([&told] { ++told; });
    const QUuid uid = QUuid::createUuid();
    ImportJobTable::ImportJob described(catalogUuid(), true, MString("<x a='1'>O'Brien</x>"));
    const ImportJobTable::ImportJob stored = m_jobs.createJob(described, uid);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(stored.uid(), uid);
    EXPECT_EQ(stored.db(), catalogUuid());
    EXPECT_EQ(stored.state(), ImportJobTable::Created);
    EXPECT_TRUE(stored.tmp());
    EXPECT_EQ(stored.data(), "<x a='1'>O'Brien</x>");

    EXPECT_TRUE(m_jobs.job(QUuid::createUuid()).uid().isNull());
    ASSERT_TRUE(m_jobs.updateJobState(stored, ImportJobTable::Scanned));
    ASSERT_TRUE(m_jobs.updateJobData(stored, MString("new;'data'")));
    EXPECT_EQ(m_jobs.job(uid).state(), ImportJobTable::Scanned);
    EXPECT_EQ(m_jobs.job(uid).data(), "new;'data'");
    EXPECT_EQ(m_jobs.jobs(ImportJobTable::Scanned).size(), 1);
    EXPECT_EQ(m_jobs.jobs(ImportJobTable::Created).size(), 0);
    ASSERT_TRUE(m_jobs.removeJob(stored));
    EXPECT_TRUE(m_jobs.job(uid).uid().isNull());
    EXPECT_EQ(told, 1);
}

// A gathering job (a copy run's) is not told of until it is released, and the start's clean-up
// keeps it whether or not the other jobs are kept: it lists pictures whose originals may be gone.
TEST_F(ImportJobTest, AGatheringJobIsReleasedAndSurvivesTheCleanUp)
{
    int told = 0;
    ImportJobTable::setJobAddedHook([&told] { ++told; });
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        for (const ImportJobTable::ImportJob &job : m_jobs.jobs(-1))
            m_jobs.removeJob(job);
        const ImportJobTable::ImportJob temporary = newJob(QStringLiteral("browse"), true);
        const ImportJobTable::ImportJob waiting = newJob(QStringLiteral("folder"));
        const QUuid uid = QUuid::createUuid();
        const ImportJobTable::ImportJob gathering =
                m_jobs.createJob(ImportJobTable::ImportJob(uid, catalogUuid(), ImportJobTable::Gathering, false, MString("run")), uid);
        ASSERT_EQ(gathering.state(), ImportJobTable::Gathering);
        ASSERT_TRUE(m_jobs.cleanUp(keep));
        QStringList left;
        for (const ImportJobTable::ImportJob &job : m_jobs.jobs(-1))
            left << job.data().qstring();
        left.sort();
        EXPECT_EQ(left, keep ? QStringList({"folder", "run"}) : QStringList({"run"}));
        told = 0;
        ASSERT_TRUE(m_jobs.releaseJob(gathering));
        EXPECT_EQ(told, 1);
        EXPECT_EQ(m_jobs.job(uid).state(), ImportJobTable::Created);
    }
    ImportJobTable::setJobAddedHook({});
}

// A job's files move through their states; a path listed twice is kept once, the same path of
// another job is a row of its own; progress counts the finished files; a failing update leaves the
// batch's rows as they were.
TEST_F(ImportJobTest, FilesOfAJob)
{
    const ImportJobTable::ImportJob job = newJob();
    const ImportJobTable::ImportJob other = newJob();
    EXPECT_EQ(m_files.jobToDbIndex(job.uid()), db());
    const auto file = [](const ImportJobTable::ImportJob &owner, const char *path) {
        return Master(owner.uid(), MString(path), 0, ImportMasterTable::Listed);
    };
    ASSERT_TRUE(m_files.addMasters({file(job, "/p/d.nef"), file(job, "/p/it's a.jpg"), file(job, "/p/c.tif"),
                                    file(job, "/p/b.dng"), file(job, "/p/d.nef")}));
    ASSERT_TRUE(m_files.addMaster(file(other, "/p/d.nef")));
    ASSERT_TRUE(m_files.addMaster(file(other, "/p/d.nef")));
    EXPECT_TRUE(m_files.addMasters({}));
    EXPECT_EQ(fileRows().size(), 5);
    EXPECT_EQ(m_files.getProgress(job.uid()), std::make_pair(0, 4));

    QList<Master> listed = m_files.getMasters(job.uid(), ImportMasterTable::Listed, 2);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(0).path(), "/p/b.dng");
    EXPECT_EQ(listed.at(1).path(), "/p/c.tif");
    const ImportMasterTable::State states[] = {ImportMasterTable::MasterCreated, ImportMasterTable::Finished};
    for (qsizetype i = 0; i < listed.size(); ++i) {
        listed[i].setId(100 + quint64(i));
        listed[i].setState(states[i]);
    }
    ASSERT_TRUE(m_files.updateMaster(listed));
    Master meta = listed.at(0);
    meta.setState(ImportMasterTable::MetadataFiled);
    ASSERT_TRUE(m_files.updateMaster(meta));
    EXPECT_TRUE(m_files.updateMaster(QList<Master>{}));
    EXPECT_EQ(m_files.getProgress(job.uid()), std::make_pair(1, 4));
    EXPECT_EQ(m_files.getMasters(job.uid(), ImportMasterTable::Listed, 0).size(), 2);

    cli(m_catalog.file("base"), QStringLiteral("CREATE TRIGGER fail BEFORE UPDATE ON ImportMaster WHEN NEW.id = 666 "
                                               "BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    QList<Master> rest = m_files.getMasters(job.uid(), ImportMasterTable::Listed, 0);
    rest[0].setState(ImportMasterTable::Finished);
    rest[1].setId(666);
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_files.updateMaster(rest));
    }
    EXPECT_EQ(fileRows(), QStringList({"/p/b.dng|100|2", "/p/c.tif|101|3", "/p/d.nef|0|0", "/p/d.nef|0|0",
                                       "/p/it's a.jpg|0|0"}));

    const QList<MString> active = m_files.getActiveJobs(db());
    EXPECT_EQ(QSet<QString>({active.value(0).qstring(), active.value(1).qstring()}),
              QSet<QString>({job.uid().toString(), other.uid().toString()}));
    EXPECT_EQ(active.size(), 2);

    ASSERT_TRUE(m_files.removeMaster(rest.at(0)));
    EXPECT_EQ(m_files.getProgress(job.uid()), std::make_pair(1, 3));
    ASSERT_TRUE(m_files.removeMasters(job.uid()));
    EXPECT_EQ(m_files.getProgress(job.uid()), std::make_pair(0, 0));
    EXPECT_EQ(fileRows(), QStringList({"/p/d.nef|0|0"}));
}

// Jobs are listed for open catalogs only. A catalog still in the catalog list keeps its jobs while
// it is not open; one gone from the list and not open loses them.
TEST_F(ImportJobTest, JobsOfCatalogsNotOpen)
{
    const ImportJobTable::ImportJob open = newJob();
    const QUuid listed = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    {
        MSqlQuery query(DbManager::rootDb(), true);
        ASSERT_TRUE(query.run(QStringLiteral("INSERT INTO DB (localName, name, guid, url, mounted) VALUES "
                                             "('away', 'away', ?, '/nowhere', 0)"),
                              {listed.toString()}));
    }
    const ImportJobTable::ImportJob away = m_jobs.createJob(ImportJobTable::ImportJob(listed, false, MString()), QUuid::createUuid());
    const ImportJobTable::ImportJob lost = m_jobs.createJob(ImportJobTable::ImportJob(gone, false, MString()), QUuid::createUuid());
    ASSERT_FALSE(lost.uid().isNull());

    const QList<ImportJobTable::ImportJob> all = m_jobs.jobs(-1);
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().uid(), open.uid());
    EXPECT_EQ(m_jobs.job(away.uid()).uid(), away.uid()) << "kept for when it is open again";
    EXPECT_TRUE(m_jobs.job(lost.uid()).uid().isNull());
    EXPECT_EQ(m_files.jobToDbIndex(away.uid()), 0u);

    MSqlQuery query(DbManager::rootDb(), true);
    query.run(QStringLiteral("DELETE FROM DB WHERE guid = ?"), {listed.toString()});
}

// The schema steps: the rebuild keeps the rows and makes pairs of job and path unique; the size
// corrections change only the masters of the named readers whose Browse values name the models.
TEST_F(ImportJobTest, SchemaSteps)
{
    const QString base = m_catalog.file("base");
    cli(base, QStringLiteral("DROP TABLE ImportMaster; CREATE TABLE ImportMaster (id INTEGER, jobUid TEXT, path TEXT, "
                             "state INTEGER); INSERT INTO ImportMaster VALUES (0, 'j', '/a', 0);"));
    const QString meta = m_catalog.file("meta");
    cli(base, QStringLiteral("INSERT INTO Master (id, camera, fileWidth, fileHeight) VALUES (1, 'NefReader', 1, 1), "
                             "(2, 'NefReader', 1, 1), (3, 'OrfReader', 1, 1), (4, 'OrfReader', 1, 1), "
                             "(5, 'CrwReader', 1, 1), (6, 'OrfReader', 1, 1); "
                             "INSERT INTO Version (id, masterID) VALUES (11, 1), (12, 2), (13, 3), (14, 4), (15, 5), "
                             "(16, 6);"));
    cli(meta, QStringLiteral("INSERT INTO Browse (id, childID, value) VALUES (1, 11, 'NIKON D90'), (1, 12, 'NIKON D80'), "
                             "(1, 13, 'E-500           '), (1, 14, 'E-330           '), (1, 15, 'NIKON D90'), "
                             "(1, 16, 'E-500');"));
    MSqlQuery query(db(), true);
    query.transaction();
    EXPECT_TRUE(m_files.upgrade(2, db(), query));
    EXPECT_TRUE(m_files.upgrade(1, db(), query));
    EXPECT_TRUE(m_files.upgrade(3, db(), query));
    ASSERT_TRUE(query.commit());
    EXPECT_EQ(cli(base, QStringLiteral("SELECT path FROM ImportMaster;")), "/a");
    EXPECT_NE(cli(base, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'ImportMaster';")).indexOf("UNIQUE"), -1);
    EXPECT_EQ(cliLines(base, QStringLiteral("SELECT id, fileWidth, fileHeight FROM Master WHERE id <= 6 ORDER BY id;")),
              QStringList({"1|4290|1", "2|1|1", "3|3328|2496", "4|3244|2433", "5|1|1", "6|1|1"}));
}

// A catalog whose import table predates the places gets their column and the job index when it is
// opened, its rows kept; places are recorded for a job's files and read back with them.
TEST_F(ImportJobTest, PlacesOfFilesAreRecorded)
{
    const QString base = m_catalog.file("base");
    const ImportJobTable::ImportJob job = newJob();
    cli(base, QStringLiteral("DROP TABLE ImportMaster; CREATE TABLE ImportMaster (id INTEGER, jobUid TEXT, path TEXT, "
                             "state INTEGER, UNIQUE (jobUid, path)); INSERT INTO ImportMaster VALUES (0, '%1', '/a', 0), "
                             "(0, '%1', '/b', 0);")
                  .arg(job.uid().toString()));
    ASSERT_TRUE(AssetDB::addLateIndexes(db()));
    ASSERT_TRUE(AssetDB::addLateIndexes(db())) << "a second open finds them there";
    EXPECT_EQ(cli(base, QStringLiteral("SELECT count(*) FROM pragma_index_list('ImportMaster') WHERE name = "
                                       "'ImportMaster_Job_State_Idx';")),
              "1");
    QList<Master> listed = m_files.getMasters(job.uid(), ImportMasterTable::Listed, 0);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed[0].placed().isEmpty());
    listed[0].setPlaced(QStringLiteral("__CATALOG_ROOT__/assets/a 100%.jpg"));
    ASSERT_TRUE(m_files.recordPlaced({listed[0]}));
    EXPECT_EQ(cliLines(base, QStringLiteral("SELECT path || '|' || ifnull(placed, 'none') FROM ImportMaster ORDER BY path;")),
              QStringList({"/a|__CATALOG_ROOT__/assets/a 100%.jpg", "/b|none"}));
    EXPECT_EQ(m_files.getMasters(job.uid(), ImportMasterTable::Listed, 1).first().placed(),
              QStringLiteral("__CATALOG_ROOT__/assets/a 100%.jpg"));
    // The synced commit leaves the connection as it found it.
    MSqlQuery level(db(), true);
    ASSERT_TRUE(level.run(QStringLiteral("PRAGMA main.synchronous")) && level.next());
    EXPECT_EQ(level.value(0).toInt(), 1) << "NORMAL";
    level.finish();
    EXPECT_TRUE(m_files.removeMaster(listed[1]));
    EXPECT_EQ(cli(base, QStringLiteral("SELECT count(*) FROM ImportMaster;")), "1");
}

// Dropping a job's entries puts back first what it placed in the library and did not catalogue:
// each such entry's source and real place go to the installed return, and its row goes only when
// the return says its files are back; catalogued entries and entries without a place go at once.
// The clean-up of a catalog whose job is gone drops its entries the same way.
TEST_F(ImportJobTest, DroppedEntriesPutBackWhatTheyPlaced)
{
    const QString base = m_catalog.file("base");
    QStringList asked;
    CatalogHooks::setPlacedFilesReturn([&asked](const QString &source, const QString &placed) {
        asked << source + u'>' + placed;
        return !source.contains(QLatin1String("stuck"));
    });
    const QString library = DbManager::instance()->expandFilesystemPath(db(), MString("__CATALOG_ROOT__/assets")).qstring();
    ASSERT_FALSE(library.startsWith(QLatin1String("__CATALOG_ROOT__")));
    for (const bool cleanUp : {false, true}) {
        SCOPED_TRACE(cleanUp ? "clean-up of a job that is gone" : "the job's entries removed");
        asked.clear();
        const ImportJobTable::ImportJob job = newJob();
        const auto file = [&job](const char *path, ImportMasterTable::State state, const char *placed) {
            Master entry(job.uid(), MString(path), state == ImportMasterTable::Listed ? 0 : 7, state);
            entry.setPlaced(QString::fromUtf8(placed));
            return entry;
        };
        const QList<Master> entries = {file("/src/a.jpg", ImportMasterTable::Listed, "__CATALOG_ROOT__/assets/a.jpg"),
                                       file("/src/stuck.jpg", ImportMasterTable::Listed, "__CATALOG_ROOT__/assets/stuck.jpg"),
                                       file("/src/c.jpg", ImportMasterTable::MasterCreated, "__CATALOG_ROOT__/assets/c.jpg"),
                                       file("/src/d.jpg", ImportMasterTable::Listed, "")};
        for (const Master &entry : entries)
            ASSERT_TRUE(m_files.addMaster(Master(job.uid(), entry.path(), 0, ImportMasterTable::Listed)));
        ASSERT_TRUE(m_files.recordPlaced(entries));
        ASSERT_TRUE(m_files.updateMaster(entries));
        if (cleanUp) {
            ASSERT_TRUE(m_jobs.removeJob(job));
            EXPECT_FALSE(m_files.cleanUp(db())) << "one entry could not be put back";
        } else {
            EXPECT_FALSE(m_files.removeMasters(job.uid())) << "one entry could not be put back";
        }
        asked.sort();
        EXPECT_EQ(asked, QStringList({"/src/a.jpg>" + library + "/a.jpg", "/src/stuck.jpg>" + library + "/stuck.jpg"}));
        EXPECT_EQ(cliLines(base, QStringLiteral("SELECT path || '|' || state FROM ImportMaster ORDER BY path;")),
                  QStringList({"/src/stuck.jpg|0"}));
        // The next start tries the one left again.
        CatalogHooks::setPlacedFilesReturn([&asked](const QString &source, const QString &) {
            asked << source;
            return true;
        });
        asked.clear();
        if (!cleanUp) {
            ASSERT_TRUE(m_jobs.removeJob(job));
        }
        EXPECT_TRUE(m_files.cleanUp(db()));
        EXPECT_EQ(asked, QStringList({"/src/stuck.jpg"}));
        EXPECT_EQ(cli(base, QStringLiteral("SELECT count(*) FROM ImportMaster;")), "0");
        CatalogHooks::setPlacedFilesReturn([&asked](const QString &source, const QString &placed) {
            asked << source + u'>' + placed;
            return !source.contains(QLatin1String("stuck"));
        });
    }
    CatalogHooks::setPlacedFilesReturn({});
}
