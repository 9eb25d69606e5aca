#include "BatchQueueCommands.h"

#include "BatchQueue.h"
#include "LockedFolder.h"
#include "MUndoStack.h"
#include "QueueHomeSupport.h"
#include "QueueNotifier.h"
#include "ScriptedPrompter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using queuetest::listedQueue;
using queuetest::QueueHome;

namespace {

BatchQueue *listedByName(const QString &name)
{
    for (RegisteredQueue *queue : std::as_const(globals->getBatchList())) {
        auto *batch = dynamic_cast<BatchQueue *>(queue);
        if (batch && batch->name() == name)
            return batch;
    }
    return nullptr;
}

QString fileOf(const QString &name) { return BatchQueue::buildFilename(name); }

} // namespace

// A new queue named Web while Web and Web_1 are listed, and a file Web_2.batch no queue lists,
// becomes Web_3; undo trashes its file and drops it, redo brings both back.
TEST(BatchQueueCommandsTest, NewQueueUndoRedo)
{
    QueueHome home;
    listedQueue(QStringLiteral("Web"));
    listedQueue(QStringLiteral("Web_1"));
    lumoratest::writeBytes(fileOf(QStringLiteral("Web_2")), "[batch]\nname-en=Web_2\n");
    QSignalSpy added(QueueNotifier::instance(), &QueueNotifier::itemAdded);
    QSignalSpy removed(QueueNotifier::instance(), &QueueNotifier::itemRemoved);
    MUndoStack stack;
    auto *queue = new BatchQueue(MString("Web"));
    queue->outputs() << new GalleryOutputFormat;
    ASSERT_TRUE(stack.push(new NewBatchQueueCommand(queue)));
    EXPECT_EQ(queue->name(), QStringLiteral("Web_3"));
    EXPECT_EQ(queue->names(), QStringList(6, QStringLiteral("Web_3")));
    EXPECT_TRUE(QFileInfo::exists(fileOf(QStringLiteral("Web_3"))));
    EXPECT_EQ(QueueHome::listedNames(), (QStringList{"Web", "Web_1", "Web_3"}));
    EXPECT_EQ(added.count(), 1);

    stack.undo();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_FALSE(QFileInfo::exists(fileOf(QStringLiteral("Web_3"))));
    EXPECT_EQ(QueueHome::listedNames(), (QStringList{"Web", "Web_1"}));
    EXPECT_EQ(removed.count(), 1);

    stack.redo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_TRUE(QFileInfo::exists(fileOf(QStringLiteral("Web_3"))));
    EXPECT_EQ(QueueHome::listedNames(), (QStringList{"Web", "Web_1", "Web_3"}));
    const BatchQueue *back = listedByName(QStringLiteral("Web_3"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->outputs().size(), 1);
    EXPECT_EQ(back->outputs().at(0)->getType(), OutputFormat::Gallery);
    EXPECT_EQ(added.count(), 2);
}

// Renaming onto a taken name gives "_1": the old file is gone, the new one written; renaming to
// its own name keeps the file; undo and redo move the name and the file back and forth.
TEST(BatchQueueCommandsTest, Rename)
{
    QueueHome home;
    listedQueue(QStringLiteral("Web"));
    BatchQueue *print = listedQueue(QStringLiteral("Print"));
    MUndoStack stack;
    ASSERT_TRUE(stack.push(new RenameBatchQueueCommand(print, QStringLiteral("Web"))));
    EXPECT_EQ(print->name(), QStringLiteral("Web_1"));
    EXPECT_EQ(home.batchFiles(), (QStringList{"Web.batch", "Web_1.batch"}));

    ASSERT_TRUE(stack.push(new RenameBatchQueueCommand(print, QStringLiteral("Web_1"))));
    EXPECT_EQ(print->name(), QStringLiteral("Web_1"));
    EXPECT_EQ(home.batchFiles(), (QStringList{"Web.batch", "Web_1.batch"}));

    stack.undo();
    stack.undo();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(print->name(), QStringLiteral("Print"));
    EXPECT_EQ(home.batchFiles(), (QStringList{"Print.batch", "Web.batch"}));
    stack.redo();
    EXPECT_EQ(print->name(), QStringLiteral("Web_1"));
    EXPECT_EQ(home.batchFiles(), (QStringList{"Web.batch", "Web_1.batch"}));

    // A queue that no longer has the file the step knows: the step fails and changes nothing.
    print->setName(MString("Elsewhere"));
    stack.undo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(print->name(), QStringLiteral("Elsewhere"));
}

// Duplicates are named after the source with " copy" (made unique), in every language, without a
// hot key; undo removes the copy, redo makes it again with the same name.
TEST(BatchQueueCommandsTest, Duplicate)
{
    QueueHome home;
    BatchQueue *web = listedQueue(QStringLiteral("Web"));
    web->m_hotkey = QKeySequence(QStringLiteral("Ctrl+Shift+W"));
    web->m_hotkeyId = 3;
    ASSERT_TRUE(web->saveQueue());
    MUndoStack stack;
    auto *first = new DuplicateBatchQueueCommand(web->queueFilePath());
    ASSERT_TRUE(stack.push(first));
    auto *second = new DuplicateBatchQueueCommand(web->queueFilePath());
    ASSERT_TRUE(stack.push(second));
    EXPECT_EQ(first->copyName(), QStringLiteral("Web copy"));
    EXPECT_EQ(second->copyName(), QStringLiteral("Web copy_1"));
    for (const QString &name : {QStringLiteral("Web copy"), QStringLiteral("Web copy_1")}) {
        SCOPED_TRACE(name.toStdString());
        const BatchQueue *copy = listedByName(name);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->names(), QStringList(6, name));
        EXPECT_TRUE(copy->m_hotkey.isEmpty());
        EXPECT_EQ(copy->m_hotkeyId, -1);
        EXPECT_EQ(copy->outputs().size(), 1);
        EXPECT_TRUE(QFileInfo::exists(fileOf(name)));
    }
    stack.undo();
    EXPECT_EQ(listedByName(QStringLiteral("Web copy_1")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(fileOf(QStringLiteral("Web copy_1"))));
    stack.redo();
    const BatchQueue *again = listedByName(QStringLiteral("Web copy_1"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->names(), QStringList(6, QStringLiteral("Web copy_1")));

    // The copy got another name meanwhile: undoing finds no queue and fails.
    listedByName(QStringLiteral("Web copy_1"))->setName(MString("Renamed"));
    stack.undo();
    EXPECT_EQ(stack.index(), 2);
}

// Deleting two queues, one of whose files is already gone: only the other is deleted, and undo
// brings it back from the trash; deleting both later and undoing restores both.
TEST(BatchQueueCommandsTest, Delete)
{
    QueueHome home;
    lumoratest::ScriptedPrompter prompter;
    BatchQueue *web = listedQueue(QStringLiteral("Web"));
    BatchQueue *print = listedQueue(QStringLiteral("Print"));
    listedQueue(QStringLiteral("Keep"));
    const QString webFile = web->queueFilePath();
    const QString printFile = print->queueFilePath();
    QFile::remove(printFile);
    MUndoStack stack;
    ASSERT_TRUE(stack.push(new DeleteBatchQueueCommand({webFile, printFile})));
    EXPECT_EQ(QueueHome::listedNames(), (QStringList{"Print", "Keep"}));
    EXPECT_FALSE(QFileInfo::exists(webFile));
    stack.undo();
    EXPECT_EQ(QueueHome::listedNames(), (QStringList{"Print", "Keep", "Web"}));
    EXPECT_TRUE(QFileInfo::exists(webFile));

    ASSERT_TRUE(listedByName(QStringLiteral("Print"))->saveQueue());
    ASSERT_TRUE(stack.push(new DeleteBatchQueueCommand({webFile, printFile})));
    EXPECT_EQ(QueueHome::listedNames(), (QStringList{"Keep"}));
    stack.undo();
    EXPECT_EQ(QueueHome::listedNames(), (QStringList{"Keep", "Web", "Print"}));
    stack.redo();
    EXPECT_EQ(QueueHome::listedNames(), (QStringList{"Keep"}));
    EXPECT_EQ(home.batchFiles(), QStringList{"Keep.batch"});
    EXPECT_TRUE(prompter.criticals().isEmpty());
}

// A trash that refuses a file keeps that queue listed and its file in place, and says so.
TEST(BatchQueueCommandsTest, RefusingTrashKeepsTheQueue)
{
    QueueHome home;
    lumoratest::ScriptedPrompter prompter;
    BatchQueue *web = listedQueue(QStringLiteral("Web"));
    const QString webFile = web->queueFilePath();
    lumoratest::LockedFolder locked(home.batches());
    if (!locked.locked())
        GTEST_SKIP() << "the batches folder cannot be locked here";
    MUndoStack stack;
    EXPECT_FALSE(stack.push(new DeleteBatchQueueCommand({webFile})));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(QueueHome::listedNames(), QStringList{"Web"});
    EXPECT_TRUE(QFileInfo::exists(webFile));
    EXPECT_EQ(prompter.criticals(), QStringList{"Lumora Pro: Error Deleting Queue files"});
}
