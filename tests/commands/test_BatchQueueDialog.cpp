#include "BatchQueueDialog.h"

#include "BatchQueue.h"
#include "Commander.h"
#include "FileDownloadBatch.h"
#include "FileExportBatch.h"
#include "QueueHomeSupport.h"
#include "ScriptedPrompter.h"

#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

using queuetest::QueueHome;

namespace {

// A settings dialog the test scripts: it records what it was shown, answers as told and writes
// its edits into the queue.
class ScriptedDialog : public BatchSettingsDialog
{
public:
    struct Script
    {
        int answer = 1;
        QString newName;
        QString newDstDir;
        QStringList calls;
    };
    explicit ScriptedDialog(Script &script) : m_script(script) {}
    void setConfig(const BatchQueue &queue) override { m_script.calls << QStringLiteral("show ") + queue.name(); }
    void saveConfig(BatchQueue &queue) override
    {
        m_script.calls << QStringLiteral("save");
        if (!m_script.newName.isEmpty())
            queue.setName(MString(m_script.newName));
        if (!m_script.newDstDir.isEmpty())
            queue.setDstDir(MString(m_script.newDstDir));
    }
    int exec() override { return m_script.answer; }

private:
    Script &m_script;
};

// Installs the scripted dialog and senders that record what they were asked to send.
class DialogHooks
{
public:
    DialogHooks()
    {
        BatchQueueDialog::setDialogMaker([this](QWidget *parent) {
            script.calls << (parent == &mainWindow ? QStringLiteral("made over the main window")
                                                   : QStringLiteral("made without a parent"));
            return std::make_unique<ScriptedDialog>(script);
        });
        BatchQueueDialog::setSenders({
            [this] { return &mainWindow; },
            [this](BatchQueue *queue) { sent << QStringLiteral("selected to ") + queue->name(); },
            [this](const QString &folder, BatchQueue *queue) {
                sent << QStringLiteral("%1 to %2").arg(folder, queue->name());
            },
        });
    }
    ~DialogHooks()
    {
        BatchQueueDialog::setDialogMaker({});
        BatchQueueDialog::setSenders({});
        globals->setTopWindow(nullptr);
    }

    ScriptedDialog::Script script;
    QStringList sent;
    QWidget mainWindow;
};

} // namespace

// A name changed in the dialog becomes one undoable step, "Rename batch '<old name>'", which
// moved the file; undoing it brings back the old name and its file.
TEST(BatchQueueDialogTest, RenameIsOneUndoStep)
{
    QueueHome home;
    DialogHooks hooks;
    BatchQueue *web = queuetest::listedQueue(QStringLiteral("Web"));
    hooks.script.newName = QStringLiteral("Holiday");
    hooks.script.newDstDir = QStringLiteral("/photos/out");
    Commander *stack = Commander::the();
    const int before = stack->count();
    BatchQueueDialog::runDialog(*web);
    EXPECT_EQ(hooks.script.calls, (QStringList{"made over the main window", "show Web", "save"}));
    ASSERT_EQ(stack->count(), before + 1);
    EXPECT_EQ(stack->undoText(), QStringLiteral("Rename batch 'Web'"));
    EXPECT_EQ(web->name(), QStringLiteral("Holiday"));
    EXPECT_EQ(home.batchFiles(), QStringList{"Holiday.batch"});
    BatchQueue read(MString("default"));
    ASSERT_TRUE(BatchQueue::loadQueue(web->queueFilePath(), &read));
    EXPECT_EQ(read.dstDir().qstring(), QStringLiteral("/photos/out"));

    stack->undo();
    EXPECT_EQ(web->name(), QStringLiteral("Web"));
    EXPECT_EQ(home.batchFiles(), QStringList{"Web.batch"});
    stack->clear();
}

// A cancelled dialog writes nothing; an accepted one without a new name saves the queue.
TEST(BatchQueueDialogTest, CancelAndPlainSave)
{
    QueueHome home;
    DialogHooks hooks;
    BatchQueue *web = queuetest::listedQueue(QStringLiteral("Web"));
    const QByteArray before = lumoratest::readBytes(web->queueFilePath());
    hooks.script.answer = 0;
    hooks.script.newDstDir = QStringLiteral("/changed");
    BatchQueueDialog::runDialog(*web);
    EXPECT_EQ(lumoratest::readBytes(web->queueFilePath()), before);
    EXPECT_EQ(web->dstDir().qstring(), QString());

    hooks.script.answer = 1;
    BatchQueueDialog::runDialog(*web);
    BatchQueue read(MString("default"));
    ASSERT_TRUE(BatchQueue::loadQueue(web->queueFilePath(), &read));
    EXPECT_EQ(read.dstDir().qstring(), QStringLiteral("/changed"));
}

// The download queue asks for its source folder first: cancelled, the user is told and no dialog
// is shown; chosen, the folder is remembered, the queue saved and the folder sent to it.
TEST(BatchQueueDialogTest, DownloadSourceFolder)
{
    QueueHome home;
    DialogHooks hooks;
    lumoratest::ScriptedPrompter prompter;
    FileDownloadBatch *download = FileDownloadBatch::instance();
    prompter.scriptFolder(QString());
    BatchQueueDialog::runDialog(*download);
    EXPECT_EQ(prompter.informationBoxes(),
              QStringList{"The batch was not processed.: Please set a source directory for the batch. [batchNoDestDir]"});
    EXPECT_TRUE(hooks.script.calls.isEmpty());
    EXPECT_EQ(prompter.folderQuestions(),
              QStringList{QStringLiteral("Select a directory to download from: ") + globals->getDBHome().qstring()});
    EXPECT_FALSE(QFileInfo::exists(FileDownloadBatch::BuildFilename()));

    const QString card = home.path(QStringLiteral("card"));
    prompter.scriptFolder(card);
    globals->setTopWindow(&hooks.mainWindow);
    BatchQueueDialog::runDialog(*download);
    EXPECT_EQ(globals->appSettings()->value(QStringLiteral("/LastPrompt/downloadSrcDirName")).toString(), card);
    EXPECT_EQ(download->srcDir().qstring(), card);
    EXPECT_TRUE(QFileInfo::exists(FileDownloadBatch::BuildFilename()));
    EXPECT_EQ(hooks.sent, QStringList{card + QStringLiteral(" to Download")});
    // The next time the chooser starts at the folder chosen last.
    prompter.scriptFolder(QString());
    BatchQueueDialog::runDialog(*download);
    EXPECT_EQ(prompter.folderQuestions().last(), QStringLiteral("Select a directory to download from: ") + card);
}

// The export queue is saved to its own file and the top window's selection is sent to it; without
// a top window nothing is sent.
TEST(BatchQueueDialogTest, ExportSendsTheSelection)
{
    QueueHome home;
    DialogHooks hooks;
    BatchQueueDialog::runDialog(*FileExportBatch::instance());
    EXPECT_TRUE(QFileInfo::exists(FileExportBatch::BuildFilename()));
    EXPECT_TRUE(hooks.sent.isEmpty());
    globals->setTopWindow(&hooks.mainWindow);
    BatchQueueDialog::runDialog(*FileExportBatch::instance());
    EXPECT_EQ(hooks.sent, QStringList{"selected to Save As"});
    EXPECT_TRUE(home.batchFiles().isEmpty());
}
