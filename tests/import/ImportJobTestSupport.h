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
#include "ImportMasterTable.h"
#include "ImportSettings.h"
#include "PathAllocator.h"
#include "ScriptedPrompter.h"

#include <QCoreApplication>
#include <QMap>
#include <QTest>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace importtest {

inline ImportMasterTable &masterRows()
{
    return *CatalogTables::instance().importMasterTable();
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
        QCoreApplication::sendPostedEvents(AssetHub::instance());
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
        QCoreApplication::sendPostedEvents(AssetHub::instance());
        return prompter.warnings();
    }

    DbID m_destination;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace importtest
