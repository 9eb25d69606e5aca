#pragma once

// The folder import job's test fixture: a test catalog with a destination folder, job rows made
// from import settings, a job run to its end, the rows' states and the reports the user got.

#include "MasterTestSupport.h"

#include "AssetHub.h"
#include "AssetManager.h"
#include "CatalogTestSupport.h"
#include "ContainerAsset.h"
#include "DbManager.h"
#include "FolderChain.h"
#include "FolderImportAsset.h"
#include "ImportJobTable.h"
#include "ImportManager.h"
#include "ImportMasterTable.h"
#include "ImportSettings.h"
#include "NoticeWatchingPrompter.h"
#include "PathAllocator.h"
#include "ScriptedPrompter.h"
#include "SpawnedTool.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace importtest {

inline ImportMasterTable &masterRows()
{
    return *CatalogTables::instance().importMasterTable();
}

// Delivers the hub's notices and the work they leave for the event loop (the boxes), until none
// is left.
inline void deliverNotices()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(AssetHub::instance());
}

class ImportJobTest : public librarytest::MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(DBmkdirRecursive(MString(pathOf("dest")), db(), false));
        const BaseAssetPtr node = PathAllocator::instance()->findAsset(MString(pathOf("dest")), db());
        ASSERT_FALSE(node.isNull());
        const AssetPtr<ContainerAsset> container(
            AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", node->id()));
        ASSERT_EQ(waitFor(BaseAssetPtr(container.get())), 0);
        m_destination = container->ID();
    }
    void TearDown() override
    {
        // Reports still on their way go to this test's prompter, never to a box.
        deliverNotices();
        EXPECT_EQ(m_prompter.insideNotices(), QStringList());
        MasterTest::TearDown();
    }

    ImportSettings settingsFor(const QString &source) const
    {
        ImportSettings settings;
        settings.ImportPath = source;
        settings.MoveCopy = ImportSettings::Reference;
        settings.LibraryUuid = DbManager::guidOf(db()).toString();
        settings.LibraryID = m_destination.id();
        return settings;
    }

    QUuid newJob(const QString &data, int state = ImportJobTable::Created) const
    {
        ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
        const QUuid uid = QUuid::createUuid();
        const ImportJobTable::ImportJob made =
            jobs.createJob(ImportJobTable::ImportJob(DbManager::guidOf(db()), false, MString(data)), uid);
        EXPECT_EQ(made.uid(), uid);
        if (state != ImportJobTable::Created) {
            EXPECT_TRUE(jobs.updateJobState(made, state));
        }
        return uid;
    }

    // Runs the job to its end and answers its error.
    int runJob(const AssetPtr<FolderImportAsset> &job) const
    {
        for (int waits = 0; waits < 100000 && !job->valid(); ++waits)
            waitFor(BaseAssetPtr(job.get()));
        EXPECT_TRUE(job->valid());
        return job->result();
    }

    // The same on a thread of its own while this, the GUI thread, delivers the hub's notices: the
    // questions the job asks on its worker reach the prompter and get their answers.
    int runJobAnswering(const AssetPtr<FolderImportAsset> &job) const
    {
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            AutoUser user;
            while (!job->valid())
                job->waitBlock(user);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 300000));
        waiter.join();
        return job->result();
    }

    static QMap<QString, int> statesOf(const QUuid &job)
    {
        QMap<QString, int> states;
        for (const ImportMasterTable::State state : {ImportMasterTable::Listed, ImportMasterTable::MasterCreated,
                                                     ImportMasterTable::MetadataFiled, ImportMasterTable::Finished}) {
            for (const ImportMasterTable::ImportMaster &row : masterRows().getMasters(job, state, 0))
                states.insert(row.path().qstring(), int(state));
        }
        return states;
    }

    // The warnings the job posted, once the hub delivered them.
    static QStringList reports(lumoratest::ScriptedPrompter &prompter)
    {
        deliverNotices();
        return prompter.warnings();
    }

    DbID m_destination;
    lumoratest::NoticeWatchingPrompter m_prompter;
};

// --- the killed imports' children and their runs ---

// The catalog of an import child whose arguments begin with a home folder, a catalog folder, the
// catalog's guid, a source folder, a job uid and "new" for a catalog still to be made: the one the
// manager's start-up opened (a catalog listed before), else opened or made now; then the catalog
// objects are started. 0 when it is open, else the child's exit code (3: no catalog, 4: no objects).
inline int openChildCatalog(const QStringList &arguments)
{
    DbManager *manager = DbManager::instance();
    const QUuid guid(arguments.value(2));
    QDir().mkpath(arguments.value(1));
    DbIndex db = DbManager::indexOf(guid);
    if (db == 0)
        db = manager->open(MString("Kill"), MString("Kill"), guid, MString(arguments.value(1)), true, false,
                           arguments.value(5) == QLatin1String("new"));
    if (db == 0)
        return 3;
    return librarytest::startCatalogObjects() ? 0 : 4;
}

// The rest of an import child once its jobs are recorded: prints "opened", lets the import manager
// run the recorded jobs until none is left, looking every pollMs (and calling poll first, when
// given), then prints "done" and lets the catalogs go. The child's exit code.
inline int runRecordedJobs(int pollMs, const std::function<void()> &poll = {})
{
    std::printf("opened\n");
    std::fflush(stdout);
    installFolderImportJobMaker();
    ImportManager::instance()->init();
    ImportJobTable &jobs = *CatalogTables::instance().importJobTable();
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (poll)
            poll();
        if (jobs.jobs(-1).isEmpty())
            loop.quit();
    });
    timer.start(pollMs);
    loop.exec();
    std::printf("done\n");
    std::fflush(stdout);
    DbManager::instance()->unlockAllCatalogs();
    return 0;
}

// Reads the child's output into said until it holds the text (or the child ended, or a minute
// went by); false, with what it said, when it does not.
inline ::testing::AssertionResult waitForText(lumoratest::SpawnedChild &child, const QByteArray &text, QByteArray &said)
{
    QElapsedTimer waited;
    waited.start();
    while (!said.contains(text) && child.waitForOutput(50) && waited.elapsed() < 60000)
        said += child.takeOutput();
    said += child.takeOutput();
    if (said.contains(text))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << text.toStdString() << "\" in: " << said.toStdString()
                                         << child.error().toStdString();
}

// The md5 sums of the files below the folder (hidden ones too when asked), sorted: a multiset.
inline QStringList md5sBelow(const QString &folder, bool hidden)
{
    QStringList sums;
    QDirIterator files(folder, hidden ? QDir::Files | QDir::Hidden : QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QByteArray bytes = lumoratest::readBytes(files.next());
        sums << QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    }
    sums.sort();
    return sums;
}

} // namespace importtest
