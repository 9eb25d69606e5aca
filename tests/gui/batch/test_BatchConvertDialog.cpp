#include "BatchConvertDialog.h"

#include "BatchQueue.h"
#include "BatchQueueDialog.h"
#include "ModalAnswer.h"
#include "QueueHomeSupport.h"
#include "Screenshot.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct QueueSpec
{
    const char *name;
    const char *srcDir;
    int dstMode;
    const char *dstDir;
    const char *lastDstDir; // null: nothing remembered
};

class BatchConvertTest : public ::testing::Test
{
protected:
    ~BatchConvertTest() override { BatchQueueDialog::setSenders({}); }

    BatchQueue *add(const QueueSpec &spec)
    {
        BatchQueue *queue = queuetest::listedQueue(QString::fromUtf8(spec.name));
        queue->m_srcDir = MString(spec.srcDir);
        queue->m_dstDirMode = spec.dstMode;
        queue->m_dstDir = MString(spec.dstDir);
        if (spec.lastDstDir)
            queue->setLastDstDir(QString::fromUtf8(spec.lastDstDir));
        return queue;
    }

    queuetest::QueueHome m_home;
    lumoratest::ScriptedPrompter m_prompter;
};

} // namespace

// What a queue shows: its source folder, and for the destination its folder, or for a queue that
// asks its remembered answer or "<will prompt>". Start needs a source folder.
TEST_F(BatchConvertTest, ShowsTheChosenQueuesFolders)
{
    const struct {
        QueueSpec queue;
        QString source;
        QString destination;
    } cases[] = {
        {{"asks", "/pictures/in", BatchQueue::AskFolder, "/ignored", nullptr}, "/pictures/in", "<will prompt>"},
        {{"remembers", "/pictures/in", BatchQueue::AskFolder, "/ignored", "/answered"}, "/pictures/in", "/answered"},
        {{"fixed", "", BatchQueue::FixedFolder, "/out", "/answered"}, "", "/out"},
        {{"relative", "/src", BatchQueue::RelativeFolder, "web", nullptr}, "/src", "web"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.queue.name);
        queuetest::QueueHome home;
        add(test.queue);
        BatchConvertDialog dialog;
        EXPECT_EQ(dialog.m_batchCombo->currentText(), QString::fromUtf8(test.queue.name));
        EXPECT_EQ(dialog.m_dirNameLabel->text(), test.source);
        EXPECT_EQ(dialog.m_destDirNameLabel->text(), test.destination);
        EXPECT_EQ(dialog.m_okButton->isEnabled(), !test.source.isEmpty());
    }
}

// Of two queues of one name the first is shown; after a source folder was browsed to, choosing
// another queue changes the destination shown but not the source; a cancelled chooser changes
// nothing. No queue at all: nothing shown, Start disabled until a source is chosen.
TEST_F(BatchConvertTest, BrowsedFoldersStayAndTheFirstOfEqualNamesIsShown)
{
    add({"same", "/first", BatchQueue::FixedFolder, "/first-out", nullptr});
    add({"same", "/second", BatchQueue::FixedFolder, "/second-out", nullptr});
    add({"other", "", BatchQueue::AskFolder, "", nullptr});
    BatchConvertDialog dialog;
    EXPECT_EQ(dialog.m_batchCombo->count(), 3);
    EXPECT_EQ(dialog.m_dirNameLabel->text(), QStringLiteral("/first"));
    EXPECT_EQ(dialog.m_destDirNameLabel->text(), QStringLiteral("/first-out"));

    m_prompter.scriptFolder(QString());
    dialog.hitBrowse();
    EXPECT_EQ(dialog.m_dirNameLabel->text(), QStringLiteral("/first"));
    EXPECT_FALSE(dialog.sourceBrowsed());

    m_prompter.scriptFolder(QStringLiteral("/chosen"));
    dialog.hitBrowse();
    dialog.m_batchCombo->setCurrentIndex(2);
    EXPECT_EQ(dialog.m_dirNameLabel->text(), QStringLiteral("/chosen"));
    EXPECT_EQ(dialog.m_destDirNameLabel->text(), QStringLiteral("<will prompt>"));
    EXPECT_TRUE(dialog.m_okButton->isEnabled());
    EXPECT_EQ(m_prompter.folderQuestions().value(1), QStringLiteral("Select a source folder: /first"));

    // "<will prompt>" is no folder to start the chooser in.
    m_prompter.scriptFolder(QStringLiteral("/target"));
    dialog.hitDestBrowse();
    EXPECT_EQ(m_prompter.folderQuestions().value(2), QStringLiteral("Select a destination folder: "));
    dialog.m_batchCombo->setCurrentIndex(0);
    EXPECT_EQ(dialog.m_destDirNameLabel->text(), QStringLiteral("/target"));

    queuetest::QueueHome empty;
    BatchConvertDialog none;
    EXPECT_EQ(none.m_batchCombo->count(), 0);
    EXPECT_FALSE(none.m_okButton->isEnabled());
    m_prompter.scriptFolder(QStringLiteral("/chosen"));
    none.hitBrowse();
    EXPECT_TRUE(none.m_okButton->isEnabled());
}

// Start sends the folder shown to a temporary copy of the chosen queue (the first of its name)
// that reads that folder alone and writes where the user browsed to, fixed; the user's queue and
// its file stay as they were. A destination not browsed to keeps the queue's own.
TEST_F(BatchConvertTest, StartSendsTheFolderToATemporaryCopy)
{
    BatchQueue *queue = add({"web", "/pictures", BatchQueue::AskFolder, "/asked", nullptr});
    queue->m_srcDirRecursive = true;
    queue->outputs() << new GalleryOutputFormat;
    ASSERT_TRUE(queue->saveQueue());
    add({"web", "/other", BatchQueue::FixedFolder, "/other-out", nullptr});
    QFile file(queue->queueFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();

    struct Sent
    {
        QString folder;
        QString name, original, dstDir;
        int dstMode;
        bool recursive, temporary;
        int outputs;
    };
    QList<Sent> sent;
    BatchQueueDialog::Senders senders;
    senders.sendFolder = [&sent](const QString &folder, BatchQueue *target) {
        sent.append({folder, target->name(), target->originalTempQueueName, target->dstDir(), target->dstDirMode(),
                     target->srcDirRecursive(), target->isTempQueue, int(target->outputs().size())});
    };
    BatchQueueDialog::setSenders(senders);

    for (bool browseDestination : {true, false}) {
        SCOPED_TRACE(browseDestination);
        sent.clear();
        m_prompter.scriptFolder(QStringLiteral("/source"));
        if (browseDestination)
            m_prompter.scriptFolder(QStringLiteral("/dest"));
        const lumoratest::ModalAnswer<BatchConvertDialog> answer([browseDestination](BatchConvertDialog *dialog) {
            dialog->hitBrowse();
            if (browseDestination)
                dialog->hitDestBrowse();
            QTest::mouseClick(dialog->m_okButton, Qt::LeftButton);
        });
        BatchConvertDialog::staticDoConvert();
        EXPECT_TRUE(answer.answered());
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].folder, QStringLiteral("/source"));
        EXPECT_EQ(sent[0].original, QStringLiteral("web"));
        EXPECT_NE(sent[0].name, QStringLiteral("web"));
        EXPECT_EQ(sent[0].dstDir, browseDestination ? QStringLiteral("/dest") : QStringLiteral("/asked"));
        EXPECT_EQ(sent[0].dstMode, browseDestination ? int(BatchQueue::FixedFolder) : int(BatchQueue::AskFolder));
        EXPECT_FALSE(sent[0].recursive);
        EXPECT_TRUE(sent[0].temporary);
        EXPECT_EQ(sent[0].outputs, 2);

        EXPECT_EQ(queue->dstDir().qstring(), QStringLiteral("/asked"));
        EXPECT_EQ(queue->dstDirMode(), int(BatchQueue::AskFolder));
        EXPECT_EQ(queue->srcDir().qstring(), QStringLiteral("/pictures"));
        EXPECT_TRUE(queue->srcDirRecursive());
        EXPECT_FALSE(queue->isTempQueue);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), stored);
        file.close();
    }
}

// Cancel sends nothing; without the folder sending installed, Start tells the user so.
TEST_F(BatchConvertTest, CancelAndAMissingSenderSendNothing)
{
    add({"web", "/pictures", BatchQueue::FixedFolder, "/out", nullptr});
    int sent = 0;
    BatchQueueDialog::Senders senders;
    senders.sendFolder = [&sent](const QString &, BatchQueue *) { ++sent; };
    BatchQueueDialog::setSenders(senders);
    {
        const lumoratest::ModalAnswer<BatchConvertDialog> answer(
                [](BatchConvertDialog *dialog) { QTest::mouseClick(dialog->m_cancelButton, Qt::LeftButton); });
        BatchConvertDialog::staticDoConvert();
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(sent, 0);

    BatchQueueDialog::setSenders({});
    const lumoratest::ModalAnswer<BatchConvertDialog> answer(
            [](BatchConvertDialog *dialog) { QTest::mouseClick(dialog->m_okButton, Qt::LeftButton); });
    BatchConvertDialog::staticDoConvert();
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(queuetest::QueueHome::listedNames(), QStringList{QStringLiteral("web")});
    EXPECT_EQ(m_prompter.informations().size(), 1);
}

// The keyboard reaches the queue list, both choosers and the two buttons, in that order; Start is
// the default button.
TEST_F(BatchConvertTest, KeyboardAndScreenshot)
{
    add({"web", "/pictures/2026/wedding", BatchQueue::AskFolder, "", nullptr});
    BatchConvertDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.m_okButton->isDefault());
    QList<QWidget *> chain;
    QWidget *widget = dialog.m_batchCombo;
    for (int i = 0; i < 5; ++i) {
        chain << widget;
        widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible())
            widget = widget->nextInFocusChain();
    }
    const QList<QWidget *> expected{dialog.m_batchCombo, dialog.m_browseButton, dialog.m_destBrowseButton,
                                    dialog.m_okButton, dialog.m_cancelButton};
    EXPECT_EQ(chain, expected);
    lumoratest::saveScreenshotAtRatio(&dialog, QStringLiteral("BatchConvertDialog"));
}
