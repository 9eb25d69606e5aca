/*
 * Runs the new, remove and rename folder commands against a real test catalogue and a real
 * directory tree, and compares three views of each result: the rows as the sqlite3 tool reads
 * them, the directories on disk, and the child list of the loaded parent container. A command does
 * its checks in its constructor, which throws an int when it refuses, so refusals are caught there
 * or show as an unchanged undo index after a push. Whole-database dumps taken before and after a
 * step prove that nothing else changed. The shared command stack and the installed neighbours are
 * reset around each test, because both outlive it.
 */
#include "CatalogueFolderCommands.h"

#include "Commander.h"
#include "ContainerViewDoubles.h"
#include "DbManager.h"
#include "InfoTable.h"
#include "PathTable.h"
#include "ScriptedPrompter.h"
#include "UndoDataTestSupport.h"

#include <QDirIterator>
#include <QTemporaryDir>

using namespace lumoratest;

namespace {

// Gives each test an album folder below the base fixture's top container, plus readers that go
// round the commands under test. Those readers query the database file itself, so a command that
// updated only its in-memory state would not pass.
class CatalogueFolderTest : public undotest::UndoDataTest
{
protected:
    void SetUp() override
    {
        undotest::UndoDataTest::SetUp();
        // A fatal failure or a skip inside the base SetUp only returns from that function. Without
        // this check the lines below would go on with a catalogue that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The command stack is one object for the whole process, so entries left by an earlier
        // test would take part in this test's undo and redo.
        Commander::the()->clear();
        m_album = folderIn(m_top, folder() + QStringLiteral("/album"));
    }
    void TearDown() override
    {
        // The commands left on the stack name rows of this test's catalogue, so they go before the
        // base fixture takes its own state down.
        Commander::the()->clear();
        // RenameFolder installs a function that returns the address of a local tree double. Left
        // in place, it would hand later callers a pointer to a destroyed object.
        CommanderNeighbours::installed().catalogueTree = nullptr;
        undotest::UndoDataTest::TearDown();
    }

    // Makes a folder's rows and its directory without going through a command, and returns its id
    // with the id of its placement in the parent. An empty stored path means that the catalogue
    // path is derived from the directory; an invalid reference means an ordinary folder.
    QPair<DbID, HID> folderIn(const DbID &parent, const QString &directory, const QString &stored = QString(),
                              const DbID &reference = DbID())
    {
        HID placement;
        const DbID id = undotest::folderWithDirectory(db(), parent, directory, stored, reference, &placement);
        // EXPECT is used because ASSERT needs a function returning void. An invalid id is
        // therefore reported here but still returned to the caller.
        EXPECT_TRUE(id.isValid()) << directory.toStdString();
        return {id, placement};
    }
    // Finds the Paths entry for a directory without adding one. The path is compressed first
    // because the table is asked for stored paths, not for places on disk, and the two differ
    // under a remapping or inside the catalogue's own folder.
    DbID node(const QString &directory)
    {
        PathTableItem item;
        CatalogTables::instance().pathTable()->doesPathExist(
                item, db(), DbManager::instance()->compressFilesystemPath(db(), MString(directory)));
        return item.getID();
    }
    QString base() const { return m_catalog.file("base"); }
    QString sql(const QString &statement) const { return cli(base(), statement).trimmed(); }
    // The folder's row as sqlite3 reads it: "parent|path chain|removed", and its placement's
    // "container|removed".
    QString folderRow(const DbID &container) const
    {
        // With parent 7, path node 12 and nothing removed, the result reads "7|12|0 in 7|0". A
        // folder held in several places would give a comma-separated list after "in", so comparing
        // the whole text also catches a surplus placement.
        const QString info = sql(QStringLiteral("SELECT parentID || '|' || pathID || '|' || remove FROM ContainerInfo "
                                                "WHERE id = %1;")
                                         .arg(container.id()));
        const QString placement = sql(QStringLiteral("SELECT group_concat(id || '|' || remove) FROM Container "
                                                     "WHERE childID = %1;")
                                              .arg(container.id()));
        return info + QStringLiteral(" in ") + placement;
    }
    QString chainOf(const DbID &container) const
    {
        // The path id is read from the row each time and not remembered, so a rename shows whether
        // it changes the node's name or points the folder at another node.
        const quint64 pathId = sql(QStringLiteral("SELECT pathID FROM ContainerInfo WHERE id = %1;").arg(container.id()))
                                       .toULongLong();
        return pathChain(base(), pathId).trimmed();
    }
    // Whether the container's asset lists the folder among its children.
    bool listed(const DbID &parent, const DbID &child)
    {
        const AssetPtr<ContainerAsset> asset = container(parent);
        // The child map belongs to a shared asset, so its mutex is held for the whole walk. The
        // locker is declared after the asset pointer and so unlocks before that pointer is
        // released.
        QMutexLocker<AssetMutex> locker(asset->assetMutex());
        for (const ContainerChildItem &entry : std::as_const(asset->childItemMap())) {
            if (entry.id() == child)
                return true;
        }
        return false;
    }

    QPair<DbID, HID> m_album;
};

// Names beside existing folders: an exact duplicate is refused and changes nothing; a name of
// other letter case and one whose directory exists already are made.
TEST_F(CatalogueFolderTest, NewFolderNames)
{
    // "Day" gets both rows and a directory, while "Old" below gets only a directory with a file in
    // it. The difference decides the outcome: a name is refused for its rows, not for a directory
    // found on disk.
    folderIn(m_album.first, folder() + QStringLiteral("/album/Day"));
    QDir().mkpath(folder() + QStringLiteral("/album/Old"));
    writeBytes(folder() + QStringLiteral("/album/Old/a.jpg"), "x");
    struct Case
    {
        const char *name;
        bool made;
    };
    for (const Case &c : {Case{"Day", false}, Case{"day", true}, Case{"Old", true}}) {
        SCOPED_TRACE(c.name);
        const QString before = dump();
        // Declared outside the try block so that it stays null when the constructor throws; the
        // null pointer is then the sign of a refusal.
        std::unique_ptr<DBNewFolderCommand> command;
        try {
            command = std::make_unique<DBNewFolderCommand>(m_album.first, MString(c.name));
        } catch (int failure) {
            EXPECT_EQ(failure, 1);
        }
        EXPECT_EQ(command != nullptr, c.made);
        if (!command) {
            EXPECT_EQ(rowsDiff(dump(), before), QString());
            continue;
        }
        const QString directory = folder() + QStringLiteral("/album/") + QString::fromLatin1(c.name);
        EXPECT_TRUE(QFileInfo(directory).isDir());
        // The album's id is expected twice: once as the parent in the folder's own row and once as
        // the container in its placement row. Both must be written for the folder to be found from
        // either side.
        EXPECT_EQ(folderRow(command->container()), QStringLiteral("%1|%2|0 in %3|0")
                                                          .arg(m_album.first.id())
                                                          .arg(node(directory).id())
                                                          .arg(m_album.first.id()));
        EXPECT_TRUE(chainOf(command->container()).endsWith(QStringLiteral("|album|") + QString::fromLatin1(c.name)));
        EXPECT_TRUE(listed(m_album.first, command->container()));
    }
    // Taking over the existing directory must leave its contents alone.
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/album/Old/a.jpg")).isFile());
}

// Push, undo and redo flag the same rows, under the same ids, and add none.
TEST_F(CatalogueFolderTest, NewFolderUndoAndRedo)
{
    // Allocated with new because the stack takes ownership on push. The ids are copied out before
    // that, so the later checks do not depend on the command object.
    auto *command = new DBNewFolderCommand(m_album.first, MString("Day"));
    const DbID made = command->container();
    const HID hid = command->childHid();
    // The constructor has already made the folder, so this dump is the finished state. Pushing
    // runs redo once, and that first run must find nothing left to do.
    const QString created = dump();
    Commander::the()->push(command);
    EXPECT_EQ(rowsDiff(dump(), created), QString()) << "the first redo changes nothing";
    Commander::the()->undo();
    // Each place marker written twice is filled by one argument: album 7 and node 12 give "7|12|1
    // in 7|1". The rows are still there and only their remove flags are set, which lets redo bring
    // back the same ids.
    EXPECT_EQ(folderRow(made), QStringLiteral("%1|%2|1 in %1|1")
                                       .arg(m_album.first.id())
                                       .arg(node(folder() + QStringLiteral("/album/Day")).id()));
    EXPECT_FALSE(listed(m_album.first, made));
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/album/Day")).isDir()) << "the directory stays";
    Commander::the()->redo();
    EXPECT_EQ(rowsDiff(dump(), created), QString());
    EXPECT_TRUE(listed(m_album.first, made));
    EXPECT_EQ(sql(QStringLiteral("SELECT hid FROM Container WHERE childID = %1;").arg(made.id())),
              QString::number(hid.id()));
}

// In a reference folder both the catalogue's and the referenced folder's paths get their node and
// their directory, at the expanded places.
TEST_F(CatalogueFolderTest, NewFolderInAReferenceFolder)
{
    const QString target = folder() + QStringLiteral("/elsewhere");
    QDir().mkpath(target);
    PathTableItem item;
    ASSERT_TRUE(CatalogTables::instance().pathTable()->getItemOrAdd(
            item, db(), DbManager::instance()->compressFilesystemPath(db(), MString(target))));
    // The folder has its own directory "shown" and also refers to the Paths node of "elsewhere",
    // so a new child has to be made under both.
    const auto reference = folderIn(m_top, folder() + QStringLiteral("/shown"), QString(), item.getID());
    const int paths = sql(QStringLiteral("SELECT count(*) FROM Paths;")).toInt();
    DBNewFolderCommand command(reference.first, MString("New"));
    // One new node is for "shown/New" and one for "elsewhere/New". Their parents are in the table
    // already, so a larger increase would mean duplicated nodes.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Paths;")).toInt(), paths + 2);
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/shown/New")).isDir());
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/New")).isDir());
    EXPECT_EQ(sql(QStringLiteral("SELECT reference FROM ContainerInfo WHERE id = %1;").arg(command.container().id())),
              QString::number(node(target + QStringLiteral("/New")).id()));
}

// Remove: the rows go at once, the directory with the first redo; undo brings both back. A folder
// that holds a version is refused and nothing changes.
TEST_F(CatalogueFolderTest, RemoveEmptyFolder)
{
    const QString directory = folder() + QStringLiteral("/album/Empty");
    const auto empty = folderIn(m_album.first, directory);
    container(m_album.first);
    const QString before = dump();
    // The node's id is fetched before the command runs because removal flags the Paths row as
    // well, as the query further down checks.
    const quint64 pathId = node(directory).id();
    auto *command = new DBRemoveEmptyFolderCommand(empty.first, empty.second);
    EXPECT_EQ(folderRow(empty.first), QStringLiteral("%1|%2|1 in %1|1").arg(m_album.first.id()).arg(pathId));
    EXPECT_EQ(sql(QStringLiteral("SELECT remove FROM Paths WHERE id = (SELECT pathID FROM ContainerInfo WHERE id = %1);")
                          .arg(empty.first.id())),
              QStringLiteral("1"));
    EXPECT_FALSE(listed(m_album.first, empty.first));
    // Constructing the command only flags rows. The directory goes when push calls redo, so a
    // command that is never pushed leaves the disk as it was.
    EXPECT_TRUE(QFileInfo(directory).isDir());
    Commander::the()->push(command);
    EXPECT_FALSE(QFileInfo::exists(directory));
    const QString removed = dump();
    Commander::the()->undo();
    EXPECT_EQ(rowsDiff(dump(), before), QString());
    EXPECT_TRUE(QFileInfo(directory).isDir());
    EXPECT_TRUE(listed(m_album.first, empty.first));
    Commander::the()->redo();
    EXPECT_EQ(rowsDiff(dump(), removed), QString());
    EXPECT_FALSE(QFileInfo::exists(directory));

    const QString holding = folder() + QStringLiteral("/album/Full");
    const auto full = folderIn(m_album.first, holding);
    // A placed version makes the folder non-empty in the catalogue although its directory holds no
    // file, so the refusal has to come from the rows.
    place(full.first, fakeVersion(1), 0);
    const QString withVersion = dump();
    EXPECT_THROW(DBRemoveEmptyFolderCommand(full.first, full.second), int);
    EXPECT_EQ(rowsDiff(dump(), withVersion), QString());
    EXPECT_TRUE(QFileInfo(holding).isDir());
}

// The placement the remove takes: the given one, or the one the folder's container names when
// none is given (a tree row made before its container was read). Another folder's placement or
// one its parent does not hold is refused, nothing changed, so that no empty undo step is pushed.
TEST_F(CatalogueFolderTest, RemoveEmptyFolderTakesOnlyItsOwnPlacement)
{
    const auto empty = folderIn(m_album.first, folder() + QStringLiteral("/album/Empty"));
    const auto other = folderIn(m_album.first, folder() + QStringLiteral("/album/Other"));
    container(m_album.first);
    const quint64 pathId = node(folder() + QStringLiteral("/album/Empty")).id();
    struct Case
    {
        const char *name;
        HID given;
        bool removed;
    };
    // The refused cases come first because the last one really removes the folder. The offset of
    // 1000 gives an id in the right database that none of the placements made here has.
    const Case cases[] = {
            {"another folder's placement", other.second, false},
            {"a placement nowhere", HID(empty.second.database(), empty.second.id() + 1000), false},
            {"none given", HID(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = dump();
        std::unique_ptr<DBRemoveEmptyFolderCommand> command;
        try {
            command = std::make_unique<DBRemoveEmptyFolderCommand>(empty.first, c.given);
        } catch (int failure) {
            EXPECT_EQ(failure, 1);
        }
        EXPECT_EQ(command != nullptr, c.removed);
        if (!command) {
            EXPECT_EQ(rowsDiff(dump(), before), QString());
            continue;
        }
        EXPECT_EQ(folderRow(empty.first), QStringLiteral("%1|%2|1 in %1|1").arg(m_album.first.id()).arg(pathId));
        // The part after the last space is the placement, for example "7|0". It shows that the
        // neighbour in the same album was not flagged along with the folder.
        EXPECT_EQ(folderRow(other.first).section(u' ', -1), QStringLiteral("%1|0").arg(m_album.first.id()));
    }
}

// Renames at the expanded place of the folder, never over a name taken beside it; a Paths row
// that cannot be written leaves the old name on disk and in the catalogue.
TEST_F(CatalogueFolderTest, RenameFolder)
{
    containertest::TreeDouble tree(nullptr);
    CommanderNeighbours::installed().catalogueTree = [&tree] { return &tree; };
    // An absolute template puts the directory straight below the root, where the parent path is
    // "/" and already ends in a slash. It needs write access there, hence the validity check
    // before the case is added.
    QTemporaryDir top(QStringLiteral("/lumora-rename-XXXXXX"));
    const QString remapped = folder() + QStringLiteral("/moved drive");
    ASSERT_TRUE(CatalogTables::instance().infoTable()->setProperty(db(), QStringLiteral("remap||/gone drive"),
                                                                   remapped));
    // The property alone is only a row; loading the remappings makes the path conversion use it.
    // The stored path "/gone drive/a" then expands to "a" inside the "moved drive" directory.
    DbManager::instance()->loadPathRemappings(db());

    struct Case
    {
        const char *what;
        QString directory; // where the folder is on disk
        QString stored;    // its catalogue path, when not the stored form of the directory
        QString blocker;   // a name taken beside it
        bool refuseWrites;
    };
    std::vector<Case> cases{
        {"beside a taken name", folder() + QStringLiteral("/album/a"), QString(), QStringLiteral("b"), false},
        {"inside the catalogue's folder", m_catalog.folder() + QStringLiteral("/Shots/a"), QString(), QString(), false},
        {"under a remapping", remapped + QStringLiteral("/a"), QStringLiteral("/gone drive/a"), QString(), false},
        {"a Paths row that cannot be written", folder() + QStringLiteral("/album/c"), QString(), QString(), true},
    };
    if (top.isValid())
        cases.push_back({"directly below the root", top.path(), QString(), QString(), false});
    else
        ADD_FAILURE() << "no folder could be made below the root; that case is not run";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto folderRows = folderIn(m_album.first, c.directory, c.stored);
        const QString parentDir = QFileInfo(c.directory).absolutePath();
        const QString oldName = QFileInfo(c.directory).fileName();
        const QString chain = chainOf(folderRows.first);
        if (!c.blocker.isEmpty())
            writeBytes(parentDir + u'/' + c.blocker, "taken");
        // The trigger aborts each update of Paths. It is created after the folder's rows are in
        // place and dropped before the checks, so it meets only the rename.
        if (c.refuseWrites)
            cli(base(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Paths BEGIN SELECT RAISE(ABORT, 'no'); END;"));
        const QString newName = c.blocker.isEmpty() ? oldName + QStringLiteral(" renamed") : c.blocker;
        const int before = Commander::the()->index();
        Commander::the()->push(new DBRenameFolderCommand(folderRows.first, MString(newName)));
        const bool renames = c.blocker.isEmpty() && !c.refuseWrites;
        // The undo index tells whether the stack kept the command: a rename that fails during push
        // must not leave a step that undo would later try to reverse.
        EXPECT_EQ(Commander::the()->index(), before + (renames ? 1 : 0));
        if (c.refuseWrites)
            cli(base(), QStringLiteral("DROP TRIGGER refuse;"));
        if (!renames) {
            EXPECT_TRUE(QFileInfo(c.directory).isDir());
            EXPECT_EQ(chainOf(folderRows.first), chain);
            if (!c.blocker.isEmpty()) {
                EXPECT_TRUE(QFileInfo(parentDir + u'/' + c.blocker).isFile());
            }
            continue;
        }
        // For a parent of "/" a further slash would give "//name", so one is added only where it
        // is missing.
        const QString renamed = parentDir + (parentDir.endsWith(u'/') ? QString() : QStringLiteral("/")) + newName;
        EXPECT_TRUE(QFileInfo(renamed).isDir());
        EXPECT_FALSE(QFileInfo::exists(c.directory));
        // Cutting the last section and adding the new name turns a chain ending in "|Shots|a" into
        // one ending in "|Shots|a renamed". The ancestors must stay as they were.
        EXPECT_EQ(chainOf(folderRows.first), chain.section(u'|', 0, -2) + u'|' + newName);
        EXPECT_EQ(tree.renamed.last(), folderRows.first);
        Commander::the()->undo();
        EXPECT_TRUE(QFileInfo(c.directory).isDir());
        EXPECT_FALSE(QFileInfo::exists(renamed));
        EXPECT_EQ(chainOf(folderRows.first), chain);
        Commander::the()->redo();
        EXPECT_TRUE(QFileInfo(renamed).isDir());
        EXPECT_EQ(chainOf(folderRows.first), chain.section(u'|', 0, -2) + u'|' + newName);
        // Ends each case under the original name, which QTemporaryDir needs for the case below the
        // root: it deletes the path it created and would miss a renamed directory.
        Commander::the()->undo();
    }
}

} // namespace

// Names that are not one visible folder's are refused by both commands with the folder tree's
// message, before anything is made or renamed: no directory appears anywhere (a name with ".."
// would have made one beside the parent) and no row changes.
TEST_F(CatalogueFolderTest, NamesThatLeaveTheirParentAreRefusedWithAMessage)
{
    const auto day = folderIn(m_album.first, folder() + QStringLiteral("/album/Day"));
    // Lists each entry below the test folder, hidden ones included, so a directory made beside the
    // album or under a dotted name is noticed. Sorting is needed because the iterator promises no
    // order.
    const auto everything = [this] {
        QStringList found;
        QDirIterator entries(folder(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (entries.hasNext())
            found << entries.next();
        found.sort();
        return found;
    };
    struct Case
    {
        QString name;
        const char *told;
    };
    const QString slashOrDots = QStringLiteral("A folder name cannot contain \"/\" or be \".\" or \"..\".");
    const QList<Case> cases = {
        {QStringLiteral(".."), "slash"},
        {QStringLiteral("."), "slash"},
        {QStringLiteral("../Escaped"), "slash"},
        {QStringLiteral("a/b"), "slash"},
        {QStringLiteral(".x"), "A folder name cannot begin with \".\": the folder would be hidden."},
        {QString(), "A folder name cannot be empty."},
        {QStringLiteral("a\tb"), "A folder name cannot contain control characters."},
        {QStringLiteral("a\u0007b"), "A folder name cannot contain control characters."},
        // 150 two-byte characters: 300 bytes.
        {QString::fromUtf16(u"\u00e9").repeated(150), "A folder name can be at most 255 bytes long; this one has 300."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString expected = QLatin1String(c.told) == QLatin1String("slash") ? slashOrDots : QString::fromUtf8(c.told);
        const QString rows = dump();
        const QStringList files = everything();
        for (const bool rename : {false, true}) {
            SCOPED_TRACE(rename ? "rename" : "new folder");
            // A fresh prompter for each attempt keeps the warnings apart, so the comparison below
            // also proves that exactly one message was shown.
            ScriptedPrompter prompter;
            int failure = 0;
            try {
                if (rename)
                    DBRenameFolderCommand refused(day.first, MString(c.name));
                else
                    DBNewFolderCommand refused(m_album.first, MString(c.name));
            } catch (int code) {
                failure = code;
            }
            EXPECT_EQ(failure, 1);
            EXPECT_EQ(prompter.warnings(),
                      QStringList{(rename ? QStringLiteral("Rename catalog folder: ") : QStringLiteral("New Library Folder: ")) + expected});
            EXPECT_EQ(rowsDiff(dump(), rows), QString());
            EXPECT_EQ(everything(), files);
        }
    }
    // The largest name a folder entry holds is made: 85 three-byte characters, 255 bytes.
    const QString longest = QString::fromUtf16(u"\u65e5").repeated(85);
    const DBNewFolderCommand made(m_album.first, MString(longest));
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/album/") + longest).isDir());
}
