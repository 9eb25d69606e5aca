/*
 * Runs the folder tree's undoable commands through the shared Commander stack, on real folders and
 * a DirectoryView, and compares what each step leaves behind: the favourites file, the tree's
 * favourite rows, the folders on disk and the stack's count. The fixture empties the stack and
 * swaps in a scripted prompter around each test, so counts start from zero and the messages shown
 * can be read back. The last test pushes no commands: it announces a favourite through
 * QueueNotifier and looks at two trees at once.
 */
#include "DirViewCommands.h"

#include "BaseDirectory.h"
#include "Commander.h"
#include "DirectoryView.h"
#include "FolderQueue.h"
#include "FolderTreeTestSupport.h"
#include "QueueNotifier.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace lumoratest;

namespace {

class DirViewCommandsTest : public FolderTreeTest
{
protected:
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user"))));
        // The stack is reached through Commander::the() and outlives a test, so commands left on
        // it would upset the counts and the index expected here.
        Commander::the()->clear();
        m_previous = Prompter::install(&m_prompter);
    }
    void TearDown() override
    {
        // Commands go first, while the fixture's globals and prompter are still in place. The
        // earlier prompter has to be back before the fixture ends, because m_prompter is a member
        // and dies with it.
        Commander::the()->clear();
        Prompter::install(m_previous);
        FolderTreeTest::TearDown();
    }

    // The favourites file as it is on disk; "(none)" when there is none.
    QByteArray favouritesFile() const
    {
        QFile file(FolderQueue::filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("(none)");
    }
    // The favourites the tree shows at its top, in its order.
    static QStringList shownFavourites(DirectoryView &view)
    {
        QStringList shown;
        for (int i = 0; i < view.topLevelItemCount(); ++i) {
            auto *item = dynamic_cast<BaseDirectory *>(view.topLevelItem(i));
            if (item && item->isFavorite())
                shown << item->fullName();
        }
        // Sorted by name, so the result says nothing about the order of the rows. Two favourites
        // of one name stay two entries, which the size checks rely on.
        shown.sort();
        return shown;
    }
    // Searches the globals' list, not the tree, and skips queues of other kinds; null when no
    // favourite is left.
    FolderQueue *firstFavourite() const
    {
        for (RegisteredQueue *queue : (*m_globals)->getFolderList()) {
            if (auto *favourite = dynamic_cast<FolderQueue *>(queue))
                return favourite;
        }
        return nullptr;
    }

    ScriptedPrompter m_prompter;
    Prompter *m_previous = nullptr;
};

// Each step through the command stack, with the favourites file byte for byte, the favourites the
// tree shows and the folders on disk after it.
TEST_F(DirViewCommandsTest, FoldersAndFavouritesStepByStep)
{
    const QString shots = makeFolders({QStringLiteral("shots"), QStringLiteral("shots/keep"), QStringLiteral("full")});
    writeBytes(path(QStringLiteral("full/a.jpg")), "x");
    DirectoryView view(nullptr, "Directory View", true);
    view.setup();
    Commander &stack = *Commander::the();
    // What one favourite adds to the file. Two favourites of the same folder are this line twice,
    // so "line + line" below is a full file.
    const QByteArray line = (shots + QStringLiteral("|||") + shots + QStringLiteral("|||\n")).toUtf8();
    const QString made = shots + QStringLiteral("/day 1");
    const QString renamed = shots + QStringLiteral("/day one");
    const QString keep = shots + QStringLiteral("/keep");
    const auto push = [&stack](MUndoCommand *command) { stack.push(command); };
    // Looks the row up at each call, so a step gets the item the tree holds at that moment.
    const auto item = [&view, shots] { return view.getItem(shots); };

    struct Step
    {
        const char *what;
        std::function<void()> act;
        QByteArray file;
        int favourites;
        QStringList folders; // those that must be there
        QStringList gone;    // those that must not
        // Commands on the stack, undone ones included: after the first undo one favourite is left
        // but the count stays 2.
        int count;
    };
    // Each step starts from what the earlier ones left, so the order matters. The lambdas fetch
    // their items only when run; while the table is being built there is no favourite to find yet.
    // A failed command may leave the stack: the folder without a parent and the rename onto "keep"
    // leave the counts at 4 and 5, so the next undo reaches the earlier, successful rename. In the
    // last step the new command takes the place of the undone removal, 5 + 1, and the count is 6
    // again.
    const std::vector<Step> steps{
        {"add a favourite", [&] { push(new DirViewAddFavoriteCommand(item())); }, line, 1, {}, {}, 1},
        {"add it again: two of one name", [&] { push(new DirViewAddFavoriteCommand(item())); }, line + line, 2, {}, {}, 2},
        {"undo takes one of them", [&] { stack.undo(); }, line, 1, {}, {}, 2},
        {"redo adds it again", [&] { stack.redo(); }, line + line, 2, {}, {}, 2},
        {"remove a favourite", [&] { push(new DirViewRemoveFavoriteCommand(firstFavourite())); }, line, 1, {}, {}, 3},
        {"undo puts it back", [&] { stack.undo(); }, line + line, 2, {}, {}, 3},
        {"redo takes it out", [&] { stack.redo(); }, line, 1, {}, {}, 3},
        {"make a folder", [&] { push(new DirViewNewFolderCommand(made, &view)); }, line, 1, {made}, {}, 4},
        {"a folder whose parent is missing is not made",
         [&] { push(new DirViewNewFolderCommand(path(QStringLiteral("none/deep")), &view)); }, line, 1, {},
         {path(QStringLiteral("none"))}, 4},
        {"rename it", [&] { push(new DirViewRenameFolderCommand(made, renamed, &view)); }, line, 1, {renamed}, {made}, 5},
        {"a rename onto an empty folder replaces nothing",
         [&] { push(new DirViewRenameFolderCommand(renamed, keep, &view)); }, line, 1, {renamed, keep}, {}, 5},
        {"undo the rename", [&] { stack.undo(); }, line, 1, {made}, {renamed}, 5},
        {"remove the empty folder", [&] { stack.redo(); push(new DirViewRemoveEmptyFolderCommand(renamed, &view)); },
         line, 1, {}, {renamed}, 6},
        {"undo makes it again", [&] { stack.undo(); }, line, 1, {renamed}, {}, 6},
        {"a folder that is not empty stays, the command kept",
         [&] { push(new DirViewRemoveEmptyFolderCommand(path(QStringLiteral("full")), &view)); }, line, 1,
         {path(QStringLiteral("full"))}, {}, 6},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(QString::fromUtf8(favouritesFile()), QString::fromUtf8(step.file));
        EXPECT_EQ(shownFavourites(view).size(), step.favourites);
        for (const QString &folder : step.folders)
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        for (const QString &folder : step.gone)
            EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
        EXPECT_EQ(stack.count(), step.count);
    }
    // Of the two renames pushed, only the one onto "keep" fails, hence exactly one message.
    EXPECT_EQ(m_prompter.transientMessages().count(QStringLiteral("Unable to rename folder. (2 s)")), 1);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("full/a.jpg"))).isFile());
}

// A folder that received a file since it was made is not removed by the undo; a removed favourite
// back in the list stays the list's when its command ends.
TEST_F(DirViewCommandsTest, UndoLeavesWhatIsNoLongerItsOwn)
{
    const QString shots = makeFolders({QStringLiteral("shots")});
    DirectoryView view(nullptr, "Directory View", true);
    view.setup();
    Commander &stack = *Commander::the();
    const QString made = shots + QStringLiteral("/new");
    stack.push(new DirViewNewFolderCommand(made, &view));
    // The file arrives behind the command's back, so undoing the creation would now mean losing
    // it.
    writeBytes(made + QStringLiteral("/a.jpg"), "x");
    stack.undo();
    EXPECT_TRUE(QFileInfo(made + QStringLiteral("/a.jpg")).isFile());
    EXPECT_EQ(stack.index(), 1) << "the failed undo keeps the index";

    // The list gets the favourite, the remove command takes it out and its undo puts it back, so
    // at the end it belongs to the list again.
    auto *favourite = new FolderQueue(shots, shots);
    (*m_globals)->addFolderQueue(favourite);
    stack.push(new DirViewRemoveFavoriteCommand(favourite));
    stack.undo();
    // Clearing destroys the command. Had it still counted the favourite as its own, the list would
    // now hold a dead pointer; the same address and a readable name show that it does not.
    stack.clear();
    ASSERT_EQ((*m_globals)->getFolderList().size(), 1);
    EXPECT_EQ(firstFavourite(), favourite);
    EXPECT_EQ(favourite->name(), shots);

    // The constructors themselves refuse a null item by throwing an int, so no command exists that
    // could be pushed.
    EXPECT_THROW(DirViewAddFavoriteCommand(nullptr), int);
    EXPECT_THROW(DirViewRemoveFavoriteCommand(nullptr), int);
}

} // namespace

namespace {

// A favourite that is not stored anywhere, whose name a test changes.
class LooseFavourite : public Queue, public FavouriteFolder
{
public:
    // One string serves as both name and path, so changing m_name moves the favourite to another
    // folder as well.
    explicit LooseFavourite(const QString &path) : m_name(path) {}
    QString name() const override { return m_name; }
    QString path() const override { return m_name; }
    QKeySequence hotkey() const override { return {}; }
    bool saveQueue() override { return true; }
    int totalCount() const override { return 0; }
    int activeCount() const override { return 0; }
    int completedCount() const override { return 0; }
    bool isOnHeap() const override { return true; }

    QString m_name;
};

// A favourite announced as added, changed and removed reaches every folder tree; a queue that is
// not a favourite reaches none.
TEST_F(DirViewCommandsTest, EveryTreeFollowsTheAnnouncedFavourites)
{
    const QString shots = makeFolders({QStringLiteral("shots"), QStringLiteral("other")});
    DirectoryView first(nullptr, "Directory View", true);
    DirectoryView second(nullptr, "Directory View", true);
    first.setup();
    second.setup();
    LooseFavourite favourite(shots);
    QueueNotifier::staticItemAdded(&favourite);
    EXPECT_EQ(shownFavourites(first), QStringList{shots});
    EXPECT_EQ(shownFavourites(second), QStringList{shots});

    // The change alone tells the trees nothing; they hear of it through the announcement on the
    // next line.
    favourite.m_name = path(QStringLiteral("other"));
    QueueNotifier::staticItemUpdated(&favourite);
    for (DirectoryView *view : {&first, &second}) {
        const int rows = view->topLevelItemCount();
        QStringList labels;
        // Reads the visible label, where shownFavourites() reads the full name. A list of exactly
        // one entry also shows that the update changed the row and did not add a second one.
        for (int i = 0; i < rows; ++i) {
            if (auto *item = dynamic_cast<BaseDirectory *>(view->topLevelItem(i)); item && item->isFavorite())
                labels << item->text(0);
        }
        EXPECT_EQ(labels, QStringList{path(QStringLiteral("other"))});
    }

    // Announced while the favourite is still shown. If a tree took this queue for a favourite, its
    // row would outlast the removal below and the lists would not be empty.
    BatchQueue batch(MString("Web"));
    QueueNotifier::staticItemAdded(&batch);
    QueueNotifier::staticItemRemoved(&favourite);
    EXPECT_TRUE(shownFavourites(first).isEmpty());
    EXPECT_TRUE(shownFavourites(second).isEmpty());
}

} // namespace
