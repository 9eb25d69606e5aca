#include "QueueListCommands.h"

#include "BatchQueueCommands.h"
#include "MUndoStack.h"
#include "PrintQueueCommands.h"
#include "PrintTestSupport.h"
#include "QueueFileEntries.h"
#include "QueueHomeSupport.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Duplicates the queue of the source file, undoes that, makes the source unreadable (larger than
// a queue file may be) and redoes: the redo fails, and neither a copy file nor a copy queue stays.
void expectUnreadableCopyRemoved(const QString &sourceFile, const QString &copyFile,
                                 const std::function<MUndoCommand *()> &duplicate,
                                 const std::function<QStringList()> &listedNames)
{
    MUndoStack stack;
    ASSERT_TRUE(stack.push(duplicate()));
    ASSERT_TRUE(QFileInfo::exists(copyFile));
    stack.undo();
    ASSERT_FALSE(QFileInfo::exists(copyFile));
    const QStringList listed = listedNames();

    lumoratest::writeBytes(sourceFile, QByteArray(queuefile::kMaxFileBytes + 1, '#'));
    stack.redo();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_FALSE(QFileInfo::exists(copyFile));
    EXPECT_EQ(listedNames(), listed);
}

} // namespace

// Both kinds of list share the copy's path: a copy whose file cannot be read is removed again.
TEST(QueueListCommandsTest, UnreadableCopyIsRemovedForBatchQueues)
{
    queuetest::QueueHome home;
    const BatchQueue *web = queuetest::listedQueue(QStringLiteral("Web"));
    const QString source = web->queueFilePath();
    expectUnreadableCopyRemoved(
            source, BatchQueue::buildFilename(QStringLiteral("Web copy")),
            [&] { return new DuplicateBatchQueueCommand(source); }, &queuetest::QueueHome::listedNames);
}

TEST(QueueListCommandsTest, UnreadableCopyIsRemovedForPrintQueues)
{
    printtest::PrintHome home;
    auto *cards = new PrintQueue(MString("Cards"));
    cards->setName(MString("Cards"));
    ASSERT_TRUE(cards->saveQueue());
    globals->addPrintQueue(cards);
    const QString source = cards->queueFilePath();
    expectUnreadableCopyRemoved(
            source, PrintQueue::buildFilename(QStringLiteral("Cards copy")),
            [&] { return new DuplicatePrintQueueCommand(source); }, &printtest::PrintHome::listedNames);
}
