// The browser window's sending to queues: a batch queue's key queues the selected visible
// versions, a favourite's key chooses its folder in the folder tree; a folder sent to a batch
// queue goes through a copy of the queue read from its file, asked once for what it needs, and an
// import job naming the copy; a folder sent to a print queue shows the print dialog first; the
// selection sent to print shows the print settings first.

#include "MasterTestSupport.h"

#include "BatchQueue.h"
#include "BatchQueueItems.h"
#include "BatchQueueing.h"
#include "CatalogTables.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "DbManager.h"
#include "DirectoryView.h"
#include "FileExportBatch.h"
#include "Globals.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "KeyedFavourite.h"
#include "MSqlQuery.h"
#include "OutputFormat.h"
#include "PathTable.h"
#include "PrintQueue.h"
#include "ScriptedPrompter.h"
#include "SelectionList.h"
#include "UberWindow.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

using librarytest::MasterTest;

namespace {

using UberWindowQueuesTest = MasterTest;

TEST_F(UberWindowQueuesTest, QueueKeysReachTheSelectionAndTheFolderTree)
{
    UberWindow window;
    ASSERT_NE(window.thumbSelection(), nullptr);
    // HIDs 1 to 3 are versions 101 to 103 of the catalog.
    BatchQueueItems::setVersionLookup([this](const HID &hid) { return DbID(db(), hid.id() + 100); });
    SelectionList &selection = *window.thumbSelection();
    selection.beginChange();
    for (quint64 id : {1, 2, 3}) {
        SelectionRecord record(HID(db(), id), DbID(), DbID(db(), id + 100));
        record.setFlag(SelectionRecord::Visible, id != 2);
        selection.addItem(record);
    }
    selection.endChange();

    // The selection goes through the queueing that asks what a queue needs: a queue with a fixed
    // destination takes the visible versions at once; one that asks for its destination asks.
    BatchQueue queue(MString("Web"));
    queue.m_dstDirMode = BatchQueue::FixedFolder;
    window.batchSelected(&queue);
    EXPECT_EQ(queue.totalCount(), 2);
    {
        lumoratest::ScriptedPrompter prompter;
        BatchQueue asks(MString("Asks"));
        window.batchSelected(&asks);
        EXPECT_EQ(asks.totalCount(), 0);
        EXPECT_EQ(prompter.folderQuestions().size(), 1);
        EXPECT_EQ(prompter.informationBoxes().size(), 1);
    }
    window.batchSelected(nullptr);
    queue.cancel();
    BatchQueueItems::setVersionLookup({});

    ASSERT_NE(window.dirView(), nullptr);
    const QString shoot = QDir(folder()).filePath(QStringLiteral("Shoot"));
    ASSERT_TRUE(QDir().mkpath(shoot));
    window.dirView()->setup();
    lumoratest::KeyedFavourite favourite(shoot);
    window.folderSelected(&favourite);
    EXPECT_EQ(window.dirView()->dir(), shoot);
}

// The import jobs of the run, and the settings of the last one.
class FolderSendingTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clearJobs();
        BatchQueueing::Reach reach;
        reach.askJobName = [this](const QString &offered, bool) -> std::optional<BatchQueueing::JobNameAnswer> {
            offeredNames << offered;
            if (jobAnswers.isEmpty())
                return std::nullopt;
            return jobAnswers.takeFirst();
        };
        BatchQueueing::setReach(reach);
        for (const char *key : {"/Dialogs/JobNamePrompt/jobName", "/LastPrompt/destDirName"})
            globals->appSettings()->remove(QLatin1String(key));
        m_shoot = QDir(folder()).filePath(QStringLiteral("Shoot"));
        ASSERT_TRUE(QDir().mkpath(m_shoot));
        m_window = std::make_unique<UberWindow>();
    }
    void TearDown() override
    {
        m_window.reset();
        // The copies the sends listed.
        QList<RegisteredQueue *> &list = globals->getBatchList();
        for (RegisteredQueue *queue : QList<RegisteredQueue *>(list)) {
            if (auto *batch = dynamic_cast<BatchQueue *>(queue); batch && batch->isTempQueue) {
                list.removeOne(queue);
                delete batch;
            }
        }
        BatchQueueing::resetReach();
        clearJobs();
        MasterTest::TearDown();
    }
    static void clearJobs()
    {
        MSqlQuery query(DbManager::rootDb(), true);
        query.run(QStringLiteral("DELETE FROM ImportJob"));
    }
    static QList<ImportJobTable::ImportJob> jobs() { return CatalogTables::instance().importJobTable()->jobs(-1); }
    static ImportSettings lastJobSettings()
    {
        ImportSettings settings;
        const QList<ImportJobTable::ImportJob> all = jobs();
        EXPECT_FALSE(all.isEmpty());
        if (!all.isEmpty()) {
            EXPECT_TRUE(settings.fromString(all.last().data().qstring()));
        }
        return settings;
    }
    static BatchQueue *listed(const QString &name)
    {
        for (RegisteredQueue *queue : globals->getBatchList())
            if (auto *batch = dynamic_cast<BatchQueue *>(queue); batch && batch->name() == name)
                return batch;
        return nullptr;
    }
    static QString setting(const char *key) { return globals->appSettings()->value(QLatin1String(key)).toString(); }

    QStringList offeredNames;
    QList<BatchQueueing::JobNameAnswer> jobAnswers;
    QString m_shoot;
    std::unique_ptr<UberWindow> m_window;
};

// A copy is named after the queue with " ^^^copy", then "_1", "_2" while listed queues bear the
// names; internal queues do not count.
TEST_F(FolderSendingTest, CopiesAreNamedApartFromTheListedQueues)
{
    EXPECT_EQ(UberWindow::tempQueueName(QStringLiteral("Web")), QStringLiteral("Web ^^^copy"));
    auto first = std::make_unique<BatchQueue>(MString("Web ^^^copy"));
    auto second = std::make_unique<BatchQueue>(MString("Web ^^^copy_1"));
    globals->getBatchList() << first.get();
    EXPECT_EQ(UberWindow::tempQueueName(QStringLiteral("Web")), QStringLiteral("Web ^^^copy_1"));
    globals->getBatchList() << second.get();
    EXPECT_EQ(UberWindow::tempQueueName(QStringLiteral("Web")), QStringLiteral("Web ^^^copy_2"));
    globals->removeBatchQueue(first.get());
    EXPECT_EQ(UberWindow::tempQueueName(QStringLiteral("Web")), QStringLiteral("Web ^^^copy"));
    globals->removeBatchQueue(second.get());
}

// Each question refused stops the send with its box before any import; what was answered and
// stored before stays. Answered, the copy carries the answers into the batch list and the import
// job names it; the user's queue is left as it was.
TEST_F(FolderSendingTest, AFolderGoesThroughACopyAskedOnce)
{
    const struct {
        const char *label;
        bool answerJob;
        bool chooseFolder;
        bool importsCopies;
        const char *box;
        const char *storedJob;
        const char *storedDest;
    } cases[] = {
            {"job name refused", false, true, false, "[batchNoJobName]", "", ""},
            {"destination refused", true, false, false, "[batchNoDestDir]", "Wedding", ""},
            {"library refused", true, true, true, "[batchNoLibrary]", "Wedding", "/out"},
            {"all answered", true, true, false, nullptr, "Wedding", "/out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        for (const char *key : {"/Dialogs/JobNamePrompt/jobName", "/LastPrompt/destDirName"})
            globals->appSettings()->remove(QLatin1String(key));
        clearJobs();
        offeredNames.clear();
        lumoratest::ScriptedPrompter prompter;
        BatchQueue queue(MString("Web"));
        queue.setNamesQuietly(MString("Web"));
        queue.m_dstDirMode = BatchQueue::AskFolder;
        auto *copy = new CopyOutputFormat;
        copy->m_subDir = MString("[jobname]");
        copy->m_importAfterCopy = c.importsCopies;
        copy->m_promptForLibrary = c.importsCopies;
        queue.outputs() << copy;
        ASSERT_TRUE(queue.saveQueue());
        if (c.answerJob)
            jobAnswers = {BatchQueueing::JobNameAnswer{QStringLiteral("Wedding"), false}};
        if (c.chooseFolder)
            prompter.scriptFolder(QStringLiteral("/out"));
        if (c.importsCopies)
            prompter.scriptCatalogFolder(std::nullopt);

        m_window->sendFolderToBatchQueue(m_shoot, &queue, UberWindow::FolderRecursive);

        EXPECT_EQ(offeredNames, QStringList{"jobname"});
        EXPECT_EQ(setting("/Dialogs/JobNamePrompt/jobName"), QLatin1String(c.storedJob));
        EXPECT_EQ(setting("/LastPrompt/destDirName"), QLatin1String(c.storedDest));
        EXPECT_TRUE(queue.lastJobName().isEmpty());
        EXPECT_TRUE(queue.importJobUid().isNull());
        if (c.box) {
            ASSERT_EQ(prompter.informationBoxes().size(), 1);
            EXPECT_TRUE(prompter.informationBoxes().first().startsWith(
                    QStringLiteral("The batch items were not processed.: ")));
            EXPECT_TRUE(prompter.informationBoxes().first().endsWith(QLatin1String(c.box)));
            EXPECT_TRUE(jobs().isEmpty());
            EXPECT_EQ(listed(QStringLiteral("Web ^^^copy")), nullptr);
            continue;
        }
        EXPECT_TRUE(prompter.informationBoxes().isEmpty());
        // With no destination of its own and none chosen before, the chooser starts at the catalogs.
        EXPECT_EQ(prompter.folderQuestions(),
                  QStringList{QStringLiteral("Select a destination: ") + globals->getDBHome().qstring()});
        ASSERT_EQ(jobs().size(), 1);
        BatchQueue *sent = listed(QStringLiteral("Web ^^^copy"));
        ASSERT_NE(sent, nullptr);
        EXPECT_TRUE(sent->isTempQueue);
        EXPECT_EQ(sent->originalTempQueueName.qstring(), QStringLiteral("Web"));
        EXPECT_EQ(sent->lastJobName(), QStringLiteral("Wedding"));
        EXPECT_EQ(sent->lastDstDir(), QStringLiteral("/out"));
        EXPECT_TRUE(sent->promptOnce());
        EXPECT_TRUE(sent->m_hotkey.isEmpty());
        EXPECT_EQ(sent->importJobUid(), jobs().first().uid());
        EXPECT_EQ(sent->outputs().size(), 1) << "the copy holds the queue's outputs from its file";
        EXPECT_EQ(m_window->lastSendJob(), jobs().first().uid());
        EXPECT_TRUE(jobs().first().tmp());

        const ImportSettings settings = lastJobSettings();
        EXPECT_EQ(settings.MoveCopy, int(ImportSettings::Reference));
        EXPECT_EQ(settings.Organize, 0);
        EXPECT_TRUE(settings.Recurse);
        EXPECT_FALSE(settings.RenameOn);
        EXPECT_FALSE(settings.QueueOnlyNewFiles);
        EXPECT_EQ(settings.QueueType, int(ImportSettings::BatchQueue));
        EXPECT_EQ(settings.QueueName, QStringLiteral("Web ^^^copy"));
        EXPECT_EQ(settings.ImportPath, m_shoot);
        EXPECT_EQ(QUuid(settings.LibraryUuid), DbManager::guidOf(DbManager::tmpDb()));
        // The mirror container of the folder points at the folder's own path row.
        PathTableItem folderRow;
        ASSERT_TRUE(CatalogTables::instance().pathTable()->doesPathExist(folderRow, DbManager::tmpDb(), MString(m_shoot)));
        ContainerItem mirror;
        mirror.setID(DbID(DbManager::tmpDb(), settings.LibraryID));
        ASSERT_NE(settings.LibraryID, 0u);
        ASSERT_TRUE(CatalogTables::instance().containerInfoTable()->getItem(mirror));
        EXPECT_EQ(mirror.referenceID(), folderRow.getID());
    }
}

// A queue that is read from no file refuses; "import only" imports without any queue or question;
// the built-in Save As queue is copied from its own file.
TEST_F(FolderSendingTest, UnreadableQueuesImportOnlyAndTheBuiltInQueue)
{
    lumoratest::ScriptedPrompter prompter;
    BatchQueue unsaved(MString("Never saved"));
    unsaved.setNamesQuietly(MString("Never saved"));
    m_window->sendFolderToBatchQueue(m_shoot, &unsaved, 0);
    EXPECT_EQ(prompter.informationBoxes(),
              QStringList{"The batch items were not processed.: Unable to load batch. [batchLoadFailed]"});
    EXPECT_TRUE(jobs().isEmpty());

    m_window->sendFolderToBatchQueue(m_shoot, nullptr, UberWindow::FolderImportOnly);
    ImportSettings settings = lastJobSettings();
    EXPECT_EQ(settings.QueueType, int(ImportSettings::NoQueueNoPreviews));
    EXPECT_TRUE(settings.QueueName.isEmpty());
    EXPECT_FALSE(settings.Recurse);
    EXPECT_TRUE(offeredNames.isEmpty());
    EXPECT_TRUE(prompter.folderQuestions().isEmpty());

    FileExportBatch *saveAs = FileExportBatch::instance();
    saveAs->m_dstDirMode = BatchQueue::FixedFolder;
    saveAs->setDstDir(MString(folder()));
    ASSERT_TRUE(saveAs->saveQueue());
    EXPECT_EQ(saveAs->queueFilePath(), FileExportBatch::BuildFilename());
    clearJobs();
    m_window->sendFolderToBatchQueue(m_shoot, saveAs, 0);
    const QString copyName = UberWindow::tempQueueName(saveAs->name());
    BatchQueue *sent = nullptr;
    for (RegisteredQueue *queue : globals->getBatchList())
        if (auto *batch = dynamic_cast<BatchQueue *>(queue); batch && batch->isTempQueue)
            sent = batch;
    ASSERT_NE(sent, nullptr);
    EXPECT_FALSE(BatchQueue::isExcluded(sent)) << "the import finds the copy by name";
    EXPECT_EQ(sent->originalTempQueueName.qstring(), saveAs->name());
    EXPECT_EQ(lastJobSettings().QueueName, sent->name());
    EXPECT_NE(copyName, sent->name()) << "the copy is listed under the first free name";
}

// A folder sent to a print queue shows the print dialog first: without a printer it is refused
// and nothing is imported; a queue that prints into files needs none. Nothing else is asked.
TEST_F(FolderSendingTest, APrintQueueShowsItsPrintDialogFirst)
{
    lumoratest::ScriptedPrompter prompter;
    PrintQueue print(QStringLiteral("Proofs"));
    m_window->sendFolderToPrintQueue(m_shoot, &print, 0);
    if (prompter.informationBoxes().isEmpty())
        GTEST_SKIP() << "this machine has a printer; the refusal needs none";
    EXPECT_TRUE(prompter.informationBoxes().first().startsWith(QStringLiteral("No Printer Available")));
    EXPECT_TRUE(jobs().isEmpty());

    print.setOutputToFile(true);
    m_window->sendFolderToPrintQueue(m_shoot, &print, UberWindow::FolderRecursive);
    const ImportSettings settings = lastJobSettings();
    EXPECT_EQ(settings.QueueType, int(ImportSettings::PrintQueue));
    EXPECT_EQ(settings.QueueName, QStringLiteral("Proofs"));
    EXPECT_TRUE(settings.Recurse);
    EXPECT_EQ(prompter.informationBoxes().size(), 1);
    EXPECT_TRUE(prompter.folderQuestions().isEmpty());
}

// The selection goes to print after the print settings, the visible selected versions in
// selection order; a cancelled dialog sends nothing, and without the print layers nothing is
// sent at all.
TEST_F(FolderSendingTest, TheSelectionGoesToPrintAfterItsSettings)
{
    SelectionList &selection = *m_window->thumbSelection();
    selection.beginChange();
    for (quint64 id : {3, 1, 2}) {
        SelectionRecord record(HID(db(), id), DbID(), DbID(db(), id + 100));
        record.setFlag(SelectionRecord::Visible, id != 1);
        selection.addItem(record);
    }
    selection.endChange();
    PrintQueue print(QStringLiteral("Proofs"));
    QStringList steps;
    bool accept = false;
    UberWindow::PrintSending sending;
    sending.settingsDialog = [&](PrintQueue &queue) {
        steps << QStringLiteral("dialog ") + queue.name();
        return accept;
    };
    sending.queueItems = [&](const QList<HID> &hids, PrintQueue &queue) {
        QStringList ids;
        for (const HID &hid : hids)
            ids << QString::number(hid.id());
        steps << QStringLiteral("queue %1 into ").arg(ids.join(u',')) + queue.name();
        return int(hids.size());
    };
    UberWindow::setPrintSending(sending);
    ASSERT_TRUE(UberWindow::sendsSelectionToPrint());
    m_window->printSelected(&print);
    accept = true;
    m_window->printSelected(&print);
    EXPECT_EQ(steps, (QStringList{"dialog Proofs", "dialog Proofs", "queue 3,2 into Proofs"}));

    UberWindow::setPrintSending({});
    EXPECT_FALSE(UberWindow::sendsSelectionToPrint());
    m_window->printSelected(&print);
    EXPECT_EQ(steps.size(), 3);
}

} // namespace
