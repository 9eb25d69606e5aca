#include "PrintQueueCommands.h"

#include "FilePrintBatch.h"
#include "LockedFolder.h"
#include "MUndoStack.h"
#include "PrintItem.h"
#include "PrintTestSupport.h"
#include "QueueNotifier.h"
#include "ScriptedPrompter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using printtest::PrintHome;

namespace {

// A print home whose trash is its own (the home trash follows XDG_DATA_HOME).
class TrashedPrintHome : public PrintHome
{
public:
    TrashedPrintHome() : m_dataHome("XDG_DATA_HOME")
    {
        m_dataHome.set(QFile::encodeName(path(QStringLiteral("data"))).constData());
    }
    QStringList queueFiles() const { return QDir(layouts()).entryList(QDir::Files, QDir::Name); }

private:
    lumoratest::ScopedEnv m_dataHome;
};

// A listed user queue of that name at that resolution, saved to its file.
PrintQueue *listedQueue(const QString &name, int dpi = 300)
{
    auto *queue = new PrintQueue(MString(name));
    queue->setName(MString(name));
    queue->setdpi(dpi);
    EXPECT_TRUE(queue->saveQueue());
    globals->addPrintQueue(queue);
    return queue;
}

PrintQueue *listedByName(const QString &name)
{
    for (RegisteredQueue *queue : std::as_const(globals->getPrintList())) {
        auto *print = dynamic_cast<PrintQueue *>(queue);
        if (print && !dynamic_cast<FilePrintBatch *>(print) && print->name() == name)
            return print;
    }
    return nullptr;
}

QString fileOf(const QString &name) { return PrintQueue::buildFilename(name); }

} // namespace

// A new Cards while Cards and Cards_1 are listed becomes Cards_2, listed before the built-in
// "Print" queue, which stays last; a user queue may be named "Print", since the built-in one
// takes no part in names. Undo trashes the file and drops the queue, redo reads it back.
TEST(PrintQueueCommandsTest, NewQueueUndoRedo)
{
    TrashedPrintHome home;
    listedQueue(QStringLiteral("Cards"));
    listedQueue(QStringLiteral("Cards_1"));
    globals->addPrintQueue(FilePrintBatch::instance());
    QSignalSpy added(QueueNotifier::instance(), &QueueNotifier::itemAdded);
    QSignalSpy removed(QueueNotifier::instance(), &QueueNotifier::itemRemoved);
    MUndoStack stack;
    auto *queue = new PrintQueue(MString("Cards"));
    queue->setdpi(240);
    ASSERT_TRUE(stack.push(new NewPrintQueueCommand(queue)));
    EXPECT_EQ(queue->name(), QStringLiteral("Cards_2"));
    EXPECT_EQ(queue->names(), QStringList(Globals::kLanguageCount, QStringLiteral("Cards_2")));
    EXPECT_EQ(PrintHome::listedNames(), (QStringList{"Cards", "Cards_1", "Cards_2", "Print"}));
    EXPECT_EQ(home.queueFiles(), (QStringList{"Cards.queue", "Cards_1.queue", "Cards_2.queue"}));
    EXPECT_EQ(added.count(), 1);

    stack.undo();
    EXPECT_EQ(stack.index(), 0);
    EXPECT_EQ(PrintHome::listedNames(), (QStringList{"Cards", "Cards_1", "Print"}));
    EXPECT_EQ(home.queueFiles(), (QStringList{"Cards.queue", "Cards_1.queue"}));
    EXPECT_EQ(removed.count(), 1);

    stack.redo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(PrintHome::listedNames(), (QStringList{"Cards", "Cards_1", "Cards_2", "Print"}));
    const PrintQueue *back = listedByName(QStringLiteral("Cards_2"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->dpi(), 240);
    EXPECT_EQ(added.count(), 2);

    auto *named = new PrintQueue(MString("Print"));
    ASSERT_TRUE(stack.push(new NewPrintQueueCommand(named)));
    EXPECT_EQ(named->name(), QStringLiteral("Print"));
    EXPECT_TRUE(QFileInfo::exists(fileOf(QStringLiteral("Print"))));
    EXPECT_EQ(PrintHome::listedNames(), (QStringList{"Cards", "Cards_1", "Cards_2", "Print", "Print"}));
}

// Renames by the unique name: onto a taken name "_1"; to its own name the file stays (written
// again); any other text, the old placeholder included, as it is. Each leaves exactly the
// renamed file in place of the old one, and undo takes the names back in turn.
TEST(PrintQueueCommandsTest, Rename)
{
    TrashedPrintHome home;
    listedQueue(QStringLiteral("Web"));
    PrintQueue *cards = listedQueue(QStringLiteral("Cards"), 240);
    struct Case
    {
        QString wanted;
        QString name;
        QStringList files;
    };
    const QList<Case> cases = {
            {"Web", "Web_1", {"Web.queue", "Web_1.queue"}},
            {"Web_1", "Web_1", {"Web.queue", "Web_1.queue"}},
            {"dont name me this", "dont name me this", {"Web.queue", "dont name me this.queue"}},
            {"Cards", "Cards", {"Cards.queue", "Web.queue"}},
    };
    MUndoStack stack;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted.toStdString());
        auto *command = new RenamePrintQueueCommand(cards, c.wanted);
        EXPECT_EQ(command->newName(), c.name);
        ASSERT_TRUE(stack.push(command));
        EXPECT_EQ(cards->name(), c.name);
        EXPECT_EQ(cards->names(), QStringList(Globals::kLanguageCount, c.name));
        EXPECT_EQ(home.queueFiles(), c.files);
    }
    for (qsizetype i = cases.size() - 1; i > 0; --i) {
        stack.undo();
        EXPECT_EQ(cards->name(), cases.at(i - 1).name);
        EXPECT_EQ(home.queueFiles(), cases.at(i - 1).files);
    }
    stack.undo();
    EXPECT_EQ(home.queueFiles(), (QStringList{"Cards.queue", "Web.queue"}));
    stack.redo();
    EXPECT_EQ(cards->name(), QStringLiteral("Web_1"));
    PrintQueue read(MString("default"));
    ASSERT_TRUE(PrintQueue::loadQueue(fileOf(QStringLiteral("Web_1")), &read));
    EXPECT_EQ(read.name(), QStringLiteral("Web_1"));
    EXPECT_EQ(read.dpi(), 240);

    // A queue that no longer has the file the step knows: the step fails and changes nothing.
    cards->setName(MString("Elsewhere"));
    stack.undo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(cards->name(), QStringLiteral("Elsewhere"));
}

// Duplicates are named after the source with " copy", made unique against listed queues and
// files alike (a stray "Cards copy_1.queue" is passed over and left as it was), in every
// language, with the source's settings and without a hot key; undo removes the copy, redo makes
// it again.
TEST(PrintQueueCommandsTest, Duplicate)
{
    TrashedPrintHome home;
    PrintQueue *cards = listedQueue(QStringLiteral("Cards"), 240);
    cards->m_hotkey = QKeySequence(QStringLiteral("Ctrl+Shift+C"));
    cards->m_hotkeyId = 4;
    ASSERT_TRUE(cards->saveQueue());
    MUndoStack stack;
    auto *first = new DuplicatePrintQueueCommand(cards->queueFilePath());
    ASSERT_TRUE(stack.push(first));
    EXPECT_EQ(first->copyName(), QStringLiteral("Cards copy"));
    const QByteArray stray = "[queue]\nname-en=Stray\ndpi=72\n";
    lumoratest::writeBytes(fileOf(QStringLiteral("Cards copy_1")), stray);
    auto *second = new DuplicatePrintQueueCommand(cards->queueFilePath());
    ASSERT_TRUE(stack.push(second));
    EXPECT_EQ(second->copyName(), QStringLiteral("Cards copy_2"));
    EXPECT_EQ(lumoratest::readBytes(fileOf(QStringLiteral("Cards copy_1"))), stray);
    for (const QString &name : {QStringLiteral("Cards copy"), QStringLiteral("Cards copy_2")}) {
        SCOPED_TRACE(name.toStdString());
        const PrintQueue *copy = listedByName(name);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->names(), QStringList(Globals::kLanguageCount, name));
        EXPECT_TRUE(copy->m_hotkey.isEmpty());
        EXPECT_EQ(copy->m_hotkeyId, -1);
        EXPECT_EQ(copy->dpi(), 240);
        PrintQueue read(MString("default"));
        ASSERT_TRUE(PrintQueue::loadQueue(fileOf(name), &read));
        EXPECT_EQ(read.name(), name);
        EXPECT_TRUE(read.m_hotkey.isEmpty());
    }
    stack.undo();
    EXPECT_EQ(listedByName(QStringLiteral("Cards copy_2")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(fileOf(QStringLiteral("Cards copy_2"))));
    stack.redo();
    ASSERT_NE(listedByName(QStringLiteral("Cards copy_2")), nullptr);
    EXPECT_EQ(PrintHome::listedNames(), (QStringList{"Cards", "Cards copy", "Cards copy_2"}));

    // A source file that cannot be read makes a command whose push fails.
    EXPECT_FALSE(stack.push(new DuplicatePrintQueueCommand(fileOf(QStringLiteral("Missing")))));
    EXPECT_EQ(stack.index(), 2);
}

// Deleting two queues, one of whose files is already gone: only the other is deleted. Undo reads
// it back from the restored file into a new queue (a change never saved is not there), redo
// deletes it again.
TEST(PrintQueueCommandsTest, DeleteUndoRedo)
{
    TrashedPrintHome home;
    lumoratest::ScriptedPrompter prompter;
    PrintQueue *cards = listedQueue(QStringLiteral("Cards"), 240);
    PrintQueue *gone = listedQueue(QStringLiteral("Gone"));
    listedQueue(QStringLiteral("Keep"));
    const QString cardsFile = cards->queueFilePath();
    QFile::remove(gone->queueFilePath());
    cards->setdpi(600);
    MUndoStack stack;
    ASSERT_TRUE(stack.push(new DeletePrintQueueCommand({cardsFile, gone->queueFilePath()})));
    EXPECT_EQ(PrintHome::listedNames(), (QStringList{"Gone", "Keep"}));
    EXPECT_EQ(home.queueFiles(), QStringList{"Keep.queue"});

    stack.undo();
    EXPECT_EQ(PrintHome::listedNames(), (QStringList{"Gone", "Keep", "Cards"}));
    const PrintQueue *back = listedByName(QStringLiteral("Cards"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->dpi(), 240);
    EXPECT_TRUE(QFileInfo::exists(cardsFile));

    stack.redo();
    EXPECT_EQ(PrintHome::listedNames(), (QStringList{"Gone", "Keep"}));
    EXPECT_EQ(home.queueFiles(), QStringList{"Keep.queue"});
    EXPECT_TRUE(prompter.criticals().isEmpty());
}

// A trash that refuses the file keeps the queue listed and its file in place, and says so; the
// command does not enter the history.
TEST(PrintQueueCommandsTest, RefusingTrashKeepsTheQueue)
{
    TrashedPrintHome home;
    lumoratest::ScriptedPrompter prompter;
    const QString file = listedQueue(QStringLiteral("Cards"))->queueFilePath();
    lumoratest::LockedFolder locked(home.layouts());
    if (!locked.locked())
        GTEST_SKIP() << "the layouts folder cannot be locked here";
    MUndoStack stack;
    EXPECT_FALSE(stack.push(new DeletePrintQueueCommand({file})));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(PrintHome::listedNames(), QStringList{"Cards"});
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(prompter.criticals(), QStringList{"Lumora Pro: Error Deleting Queue files"});
}

// A queue with a page being printed is neither deleted nor taken back by an undo of its creation:
// the page's task points at it. The user is told; the queue and its file stay.
TEST(PrintQueueCommandsTest, PrintingQueueIsKept)
{
    TrashedPrintHome home;
    lumoratest::ScriptedPrompter prompter;
    MUndoStack stack;
    auto *queue = new PrintQueue(MString("Cards"));
    ASSERT_TRUE(stack.push(new NewPrintQueueCommand(queue)));
    auto *item = new PrintItem(MString("a.jpg"), DbID(), HID(), 0);
    queue->queueItem(item);
    queue->makeActiveItem(item);
    ASSERT_EQ(queue->activeCount(), 1);

    EXPECT_FALSE(stack.push(new DeletePrintQueueCommand({queue->queueFilePath()})));
    stack.undo();
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(PrintHome::listedNames(), QStringList{"Cards"});
    EXPECT_TRUE(QFileInfo::exists(queue->queueFilePath()));
    const QString told = QStringLiteral(
            "Lumora Pro: The print batch 'Cards' is printing a page; cancel it before removing it.");
    EXPECT_EQ(prompter.criticals(), (QStringList{told, told}));
}
