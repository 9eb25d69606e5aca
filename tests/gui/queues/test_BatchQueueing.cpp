#include "BatchQueueing.h"

#include "FileExportBatch.h"
#include "QueueItemNotices.h"
#include "QueueingTestSupport.h"

#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using queuestest::hids;
using queuestest::QueueingHome;

namespace {

QSettings &settings()
{
    return *globals->appSettings();
}

} // namespace

// The questions a queue needs, asked in order and each only when the queue has no answer kept:
// two queueings into each kind of queue, with the folder choosers' start folders.
TEST(BatchQueueingTest, QuestionsByTheQueuesNeeds)
{
    const struct {
        const char *label;
        const char *rename;       // the output's rename template
        bool askEveryTime;        // the output asks for the job each time
        int dstMode;
        const char *dstDir;       // the configured destination
        bool promptOnce;
        QStringList jobQuestions; // "offered reset"
        QStringList folderStarts;
        QStringList jobNames;     // of the items, in order
        QStringList dstDirs;
    } cases[] = {
        {"no needs", "[oname]", false, BatchQueue::FixedFolder, "/fixed", false, {}, {}, {"", "", "", ""},
         {"/fixed", "/fixed", "/fixed", "/fixed"}},
        {"job asked once", "[jobname]_[oname]", false, BatchQueue::FixedFolder, "/fixed", false, {"jobname 0"}, {},
         {"Wedding", "Wedding", "Wedding", "Wedding"}, {"/fixed", "/fixed", "/fixed", "/fixed"}},
        {"job every time", "[jobseq]", true, BatchQueue::FixedFolder, "/fixed", false, {"jobname 0", "Wedding 0"}, {},
         {"Wedding", "Wedding", "Party", "Party"}, {"/fixed", "/fixed", "/fixed", "/fixed"}},
        {"destination once", "[oname]", false, BatchQueue::AskFolder, "/configured", true, {},
         {"Select a destination: /configured"}, {"", "", "", ""}, {"/a", "/a", "/a", "/a"}},
        {"destination every time", "[oname]", false, BatchQueue::AskFolder, "/configured", false, {},
         {"Select a destination: /configured", "Select a destination: /configured"}, {"", "", "", ""},
         {"/a", "/a", "/b", "/b"}},
        {"no configured destination", "[oname]", false, BatchQueue::AskFolder, "", false, {},
         {"Select a destination: CATALOGS", "Select a destination: /a"}, {"", "", "", ""}, {"/a", "/a", "/b", "/b"}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        QueueingHome home;
        globals->setDBHome(MString(home.m_home.path(QStringLiteral("catalogs"))));
        BatchQueue *queue = queuetest::listedQueue(QStringLiteral("Web"));
        queue->outputs().first()->m_rename = QString::fromLatin1(test.rename);
        queue->outputs().first()->m_askForJob = test.askEveryTime;
        queue->initAskForJob();
        queue->m_dstDirMode = test.dstMode;
        queue->setDstDir(MString(test.dstDir));
        queue->m_promptOnce = test.promptOnce;
        home.jobAnswers = {BatchQueueing::JobNameAnswer{QStringLiteral("Wedding"), false},
                           BatchQueueing::JobNameAnswer{QStringLiteral("Party"), false}};
        home.prompter.scriptFolder(QStringLiteral("/a"));
        home.prompter.scriptFolder(QStringLiteral("/b"));

        EXPECT_EQ(BatchQueueing::staticQueueItems(hids({4, 5}), queue, true), 2);
        EXPECT_EQ(BatchQueueing::staticQueueItems(hids({6, 7}), queue, true), 2);

        EXPECT_EQ(home.jobQuestions, test.jobQuestions);
        QStringList starts;
        for (const QString &question : home.prompter.folderQuestions())
            starts << QString(question).replace(globals->getDBHome().qstring(), QStringLiteral("CATALOGS"));
        EXPECT_EQ(starts, test.folderStarts);
        const QueueingHome::Taken taken = QueueingHome::take(*queue);
        EXPECT_EQ(taken.hids, (QStringList{"4", "5", "6", "7"}));
        EXPECT_EQ(taken.jobNames, test.jobNames);
        EXPECT_EQ(taken.dstDirs, test.dstDirs);
        EXPECT_EQ(home.messages, (QStringList{"2 versions sent to Web batch", "2 versions sent to Web batch"}));
        EXPECT_TRUE(home.prompter.informationBoxes().isEmpty());
    }
}

// The job name prompt's answer is remembered in the settings (and by a queue whose outputs do not
// ask every time); a reset restarts the job's counter at 1, written to the sequences file. An
// empty name is taken as given.
TEST(BatchQueueingTest, JobNameAnswerIsKept)
{
    QueueingHome home;
    settings().setValue(QStringLiteral("/Dialogs/JobNamePrompt/jobName"), QStringLiteral("Last"));
    settings().setValue(QStringLiteral("/Dialogs/JobNamePrompt/ResetJobSeq"), true);
    Rename &renamer = *globals->getRenamer();
    renamer.sessionStart(false);
    renamer.hash()[QStringLiteral("job:Wedding")] = 41;
    renamer.sessionEnd();
    BatchQueue *queue = queuetest::listedQueue(QStringLiteral("Web"));
    queue->setDstDir(MString("/out/[jobname]"));
    queue->m_dstDirMode = BatchQueue::FixedFolder;
    home.jobAnswers = {BatchQueueing::JobNameAnswer{QStringLiteral("Wedding"), true}};

    EXPECT_EQ(BatchQueueing::staticQueueItems(hids({4}), queue, false), 1);
    EXPECT_EQ(home.jobQuestions, QStringList{"Last 1"});
    EXPECT_EQ(queue->lastJobName(), QStringLiteral("Wedding"));
    EXPECT_EQ(settings().value(QStringLiteral("/Dialogs/JobNamePrompt/jobName")).toString(), QStringLiteral("Wedding"));
    EXPECT_TRUE(settings().value(QStringLiteral("/Dialogs/JobNamePrompt/ResetJobSeq")).toBool());
    renamer.sessionStart(false);
    EXPECT_EQ(renamer.hash().value(QStringLiteral("job:Wedding")), 1);
    renamer.sessionEnd();
    QFile sequences(renamer.sequencesFile());
    ASSERT_TRUE(sequences.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sequences.readAll().contains("job:Wedding")) << "the reset counter is written";

    BatchQueue *other = queuetest::listedQueue(QStringLiteral("Print"));
    other->setDstDir(MString("/out/[jobname]"));
    other->m_dstDirMode = BatchQueue::FixedFolder;
    home.jobAnswers = {BatchQueueing::JobNameAnswer{QStringLiteral(""), false}};
    EXPECT_EQ(BatchQueueing::staticQueueItems(hids({5}), other, false), 1);
    EXPECT_TRUE(other->lastJobName().isEmpty());
    EXPECT_FALSE(other->lastJobName().isNull()) << "an empty answer is an answer: not asked again";
    EXPECT_EQ(QueueingHome::take(*other).jobNames, QStringList{""});
}

// Each question refused stops the queueing with its own box (which the user may silence by its
// key); what was answered before stays answered.
TEST(BatchQueueingTest, RefusalsStopWithTheirBox)
{
    const struct {
        const char *label;
        bool answerJob;
        bool chooseFolder;
        bool library;
        const char *box;
        const char *keptJob;
    } cases[] = {
        {"job name", false, true, true, "The batch was not processed.: Please enter a job name. [batchNoJobName]", ""},
        {"destination", true, false, true, "The batch was not processed.: Please choose a destination. [batchNoDestDir]",
         "Wedding"},
        {"library", true, true, false, "The batch was not processed.: Please choose a library. [batchNoLibrary]",
         "Wedding"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        QueueingHome home;
        BatchQueue *queue = queuetest::listedQueue(QStringLiteral("Web"));
        queue->setDstDir(MString("/out/[jobname]"));
        queue->m_dstDirMode = BatchQueue::AskFolder;
        if (test.answerJob)
            home.jobAnswers = {BatchQueueing::JobNameAnswer{QStringLiteral("Wedding"), false}};
        if (test.chooseFolder)
            home.prompter.scriptFolder(QStringLiteral("/a"));
        home.libraryAnswer = test.library;

        EXPECT_EQ(BatchQueueing::staticQueueItems(hids({4, 5}), queue, true), 0);
        EXPECT_EQ(home.prompter.informationBoxes(), QStringList{QString::fromLatin1(test.box)});
        EXPECT_EQ(queue->totalCount(), 0);
        EXPECT_EQ(queue->lastJobName(), QString::fromLatin1(test.keptJob));
        EXPECT_TRUE(home.messages.isEmpty());
        EXPECT_EQ(home.progressValues, QList<int>{});
    }
}

// With copy outputs the master version of each version sent is queued too, once and marked; a
// copy-only queue takes only master versions. A HID without a version is skipped.
TEST(BatchQueueingTest, CopyOutputsAddTheirMasters)
{
    const struct {
        const char *label;
        bool withFile;
        QList<int> sent;
        QStringList queued;
        const char *message;
    } cases[] = {
        {"copy and file", true, {2, 500}, {"2", "1*"}, "2 versions sent to Web batch"},
        {"copy only", false, {2, 3}, {"1*"}, "1 versions sent to Web batch"},
        {"master sent too", false, {2, 1}, {"1"}, "1 versions sent to Web batch"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        QueueingHome home;
        BatchQueue *queue = queuetest::listedQueue(QStringLiteral("Web"));
        queue->m_dstDirMode = BatchQueue::FixedFolder;
        queue->setDstDir(MString("/fixed"));
        if (!test.withFile)
            qDeleteAll(queue->outputs()), queue->outputs().clear();
        queue->outputs() << new CopyOutputFormat;
        QList<HID> sent;
        for (int id : test.sent)
            sent << HID(1, id);
        BatchQueueing::staticQueueItems(sent, queue, true);
        EXPECT_EQ(QueueingHome::take(*queue).hids, test.queued);
        EXPECT_EQ(home.messages, QStringList{QString::fromLatin1(test.message)});
    }
}

// The progress counts the versions given, is set every tenth item and at the end; a cancel stops
// after the current item, and the message counts what was queued. Without progress there is no
// dialog and no message; an empty list asks what it needs and says nothing.
TEST(BatchQueueingTest, ProgressCancelAndFeedback)
{
    QueueingHome home;
    BatchQueue *queue = queuetest::listedQueue(QStringLiteral("Web"));
    queue->m_dstDirMode = BatchQueue::FixedFolder;
    QList<HID> many;
    for (int id = 1; id <= 25; ++id)
        many << HID(1, id + 10);
    home.cancelAfter = 12;
    EXPECT_EQ(BatchQueueing::staticQueueItems(many, queue, true), 12);
    EXPECT_EQ(home.progressValues, (QList<int>{-25, 1, 11, 25}));
    EXPECT_EQ(home.messages, QStringList{"12 versions sent to Web batch"});
    EXPECT_EQ(QueueingHome::take(*queue).hids.size(), 12);

    home.progressValues.clear();
    home.messages.clear();
    EXPECT_EQ(BatchQueueing::staticQueueItems(hids({4, 500}), queue, false), 1);
    EXPECT_TRUE(home.progressValues.isEmpty());
    EXPECT_TRUE(home.messages.isEmpty());

    queue->m_dstDirMode = BatchQueue::AskFolder;
    home.prompter.scriptFolder(QStringLiteral("/a"));
    EXPECT_EQ(BatchQueueing::staticQueueItems({}, queue, true), 0);
    EXPECT_EQ(home.prompter.folderQuestions().size(), 1);
    EXPECT_TRUE(home.messages.isEmpty());
    EXPECT_EQ(BatchQueueing::staticQueueItems(hids({4}), nullptr, true), 0);
}

// Notices posted from worker threads run on the GUI thread and queue, without progress or message,
// into the first queue of exactly that name that is not internal.
TEST(BatchQueueingTest, NoticesFromWorkersQueueOnTheGuiThread)
{
    QueueingHome home;
    QList<Qt::HANDLE> threads;
    BatchQueueItems::installNoticeHandler([&](const QList<HID> &sent, BatchQueue *queue) {
        threads << QThread::currentThreadId();
        BatchQueueing::staticQueueItems(sent, queue, false);
    });
    globals->addBatchQueue(FileExportBatch::instance());
    BatchQueue *first = queuetest::listedQueue(QStringLiteral("Web"));
    BatchQueue *second = queuetest::listedQueue(QStringLiteral("Web"));
    first->m_dstDirMode = BatchQueue::FixedFolder;
    second->m_dstDirMode = BatchQueue::FixedFolder;
    AssetHub::instance();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([w] {
            NotifyBatchQueueItems({HID(1, 10 + w)}, MString("Web"));
            NotifyBatchQueueItems({HID(1, 20 + w)}, MString("Save As"));
            NotifyBatchQueueItems({HID(1, 30 + w)}, MString("web"));
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    QCoreApplication::sendPostedEvents(AssetHub::instance());
    EXPECT_EQ(threads.size(), 4);
    for (Qt::HANDLE thread : threads)
        EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_EQ(QueueingHome::take(*first).hids.size(), 4);
    EXPECT_EQ(second->totalCount(), 0);
    EXPECT_EQ(FileExportBatch::instance()->totalCount(), 0);
    EXPECT_TRUE(home.messages.isEmpty());
    NotifyBatchQueueItems::setHandler({});
}
