#include "BatchQueueLoading.h"

#include "FileDownloadBatch.h"
#include "FileExportBatch.h"
#include "PreviewManager.h"
#include "QueueHomeSupport.h"
#include "ScriptedPrompter.h"
#include "ChildProcess.h"
#include "SpawnedTool.h"

#include <gtest/gtest.h>

using queuetest::QueueHome;

// Start-up reads every queue file in name order (ignoring case), skips files without a name and
// files that cannot be read, then lists the internal queues in their order, also without a
// batches folder.
TEST(BatchQueueLoadingTest, LoadAllQueues)
{
    for (const bool withFolder : {true, false}) {
        SCOPED_TRACE(withFolder);
        QueueHome home;
        lumoratest::ScriptedPrompter prompter;
        BatchQueue *roundTrip = nullptr;
        if (withFolder) {
            lumoratest::writeBytes(home.batches() + QStringLiteral("/web.batch"), "[batch]\nname-en=web\n");
            lumoratest::writeBytes(home.batches() + QStringLiteral("/Archive.batch"), "[batch]\nname-en=Archive\n");
            lumoratest::writeBytes(home.batches() + QStringLiteral("/Nameless.batch"), "[batch]\nname-de=Namenlos\n");
            lumoratest::writeBytes(home.batches() + QStringLiteral("/notes.txt"), "[batch]\nname-en=Notes\n");
            QDir().mkpath(home.batches() + QStringLiteral("/folder.batch"));
        } else {
            QDir(home.batches()).removeRecursively();
        }
        static BatchQueue *registered = [] {
            static BatchQueue *queue = new BatchQueue(MString("Round trip"));
            registerInternalBatchQueue([] { return queue; });
            return queue;
        }();
        roundTrip = registered;
        loadAllBatchQueues();
        QStringList expected;
        if (withFolder)
            expected << "Archive" << "web";
        expected << PreviewManager::instance()->name() << "Save As" << "Download" << "Round trip";
        EXPECT_EQ(QueueHome::listedNames(), expected);
        const QList<RegisteredQueue *> listed = globals->getBatchList();
        EXPECT_EQ(listed.at(listed.size() - 3), FileExportBatch::instance());
        EXPECT_EQ(listed.at(listed.size() - 2), FileDownloadBatch::instance());
        EXPECT_EQ(listed.last(), roundTrip);
        if (withFolder) {
            EXPECT_EQ(prompter.transientMessages(),
                      (QStringList{"added batch: Archive (4 s)", "added batch:  (4 s)", "added batch: web (4 s)"}));
        }
        for (RegisteredQueue *queue : listed)
            globals->removeBatchQueue(queue);
        if (withFolder)
            qDeleteAll(listed.mid(0, 2));
    }
}

// The built-in queues: their own files in the user home, kept out of the queue lists.
TEST(BatchQueueLoadingTest, BuiltInQueues)
{
    QueueHome home;
    EXPECT_EQ(FileExportBatch::BuildFilename(), home.userHome() + QStringLiteral("/SaveAs.batch"));
    EXPECT_EQ(FileDownloadBatch::BuildFilename(), home.userHome() + QStringLiteral("/Download.batch"));
    EXPECT_EQ(FileExportBatch::instance()->queueFilePath(), FileExportBatch::BuildFilename());
    EXPECT_EQ(FileDownloadBatch::instance()->name(), QStringLiteral("Download"));
    for (BatchQueue *queue : {static_cast<BatchQueue *>(FileExportBatch::instance()),
                              static_cast<BatchQueue *>(FileDownloadBatch::instance()),
                              static_cast<BatchQueue *>(PreviewManager::instance())}) {
        EXPECT_TRUE(BatchQueue::isExcluded(queue));
        EXPECT_FALSE(queue->isOnHeap());
    }
    ASSERT_TRUE(FileDownloadBatch::instance()->saveQueue());
    EXPECT_TRUE(QFileInfo::exists(FileDownloadBatch::BuildFilename()));
    EXPECT_TRUE(home.batchFiles().isEmpty());
}

namespace {

// The two built-in batch queues made from the files in the user home given, in a process of
// their own (each is made once a process): name, names and hot key of each.
LUMORA_TEST_CHILD(builtInBatchQueues)
{
    lumoratest::ScopedGlobals scoped(arguments.value(0) + QStringLiteral("/settings.ini"));
    scoped->setFolders(MString(arguments.value(0)), MString(lumoratest::defaultSystemHome()));
    for (BatchQueue *queue : {static_cast<BatchQueue *>(FileExportBatch::instance()),
                              static_cast<BatchQueue *>(FileDownloadBatch::instance())}) {
        QTextStream(stdout) << queue->name() << '|' << queue->names().value(0) << '|' << queue->m_hotkey.toString() << '|'
                            << queue->m_hotkeyId << '|' << queue->dstDir().qstring() << Qt::endl;
    }
    return 0;
}

} // namespace

// Files that name the built-in queues otherwise and give them hot keys still yield "Save As" and
// "Download" without a key; their other settings are read. Without files they are new queues.
TEST(BatchQueueLoadingTest, BuiltInQueuesKeepTheirNamesAndHaveNoKey)
{
    QueueHome home;
    const QString user = home.path(QStringLiteral("builtin"));
    QDir().mkpath(user);
    for (const char *file : {"SaveAs.batch", "Download.batch"}) {
        BatchQueue queue(MString("Something else"));
        queue.setNamesQuietly(MString("Something else"));
        queue.m_hotkey = QKeySequence(QStringLiteral("Ctrl+Shift+E"));
        queue.setDstDir(MString("/exports"));
        ASSERT_TRUE(queue.saveQueue());
        ASSERT_TRUE(QFile::copy(queue.queueFilePath(), user + u'/' + QLatin1String(file)));
        ASSERT_TRUE(lumoratest::readBytes(user + u'/' + QLatin1String(file)).contains("Ctrl+Shift+E"));
    }
    const struct {
        const char *label;
        QString folder;
        const char *expected;
    } cases[] = {
        {"files", user, "Save As|Save As||-1|/exports\nDownload|Download||-1|/exports"},
        {"none", home.path(QStringLiteral("fresh")), "Save As|Save As||-1|\nDownload|Download||-1|"},
    };
    QDir().mkpath(home.path(QStringLiteral("fresh")));
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        lumoratest::SpawnedChild child;
        ASSERT_TRUE(child.start("builtInBatchQueues", {test.folder}));
        ASSERT_TRUE(child.waitForEnd(120000));
        ASSERT_EQ(child.exitCode(), 0) << child.error().toStdString();
        EXPECT_EQ(QString::fromUtf8(child.takeOutput()).trimmed(), QString::fromLatin1(test.expected));
    }
}
