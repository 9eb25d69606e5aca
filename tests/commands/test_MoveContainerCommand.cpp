/*
 * Moves catalog folders and checks that disk, database rows and loaded assets agree on where each
 * folder ended up. The fixture builds a small folder tree, answers the command's questions through
 * a scripted prompter and condenses a folder's whereabouts into one line of six words. The tests
 * in this process inject move failures or stage the traces of an interrupted move. The last test
 * starts a child process that moves folders one by one, kills it at varying moments and restarts
 * it until it is through. In that child the setup run must come first, and each later run settles
 * the journal before it looks for any folder.
 */
#include "MoveContainerCommand.h"

#include "ChildProcess.h"
#include "Commander.h"
#include "CommandsTestSupport.h"
#include "Database.h"
#include "FileMoveTestSupport.h"
#include "MasterTestSupport.h"
#include "DbManager.h"
#include "FileMover.h"
#include "PathAsset.h"
#include "PathTable.h"
#include "ScriptedPrompter.h"
#include "UndoDataTestSupport.h"

#include <QProcess>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>

using namespace lumoratest;

namespace {

// Keeps the containers by folder name, so that tests speak of "one" or "target" and never of row
// ids. The prompter, the retry pause and the move fault are process-wide, which is why TearDown
// resets all three.
class MoveContainerTest : public undotest::UndoDataTest
{
protected:
    void SetUp() override
    {
        undotest::UndoDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_previous = Prompter::install(&m_prompter);
        // An empty pause lets a retried move go on at once instead of waiting.
        MoveContainerCommand::setRetryPause([] {});
        for (const char *name : {"one", "two", "three", "target"})
            m_folders.insert(QString::fromLatin1(name), folderIn(m_top, folder() + u'/' + QString::fromLatin1(name)));
        // Rows made before any folder's asset loads, so that the assets list them.
        for (const char *answer : {"Retry", "Ignore", "Abort"}) {
            // Gives nine folders, "Retry-1" to "Abort-3". The retry test builds the same names
            // from its case labels, so the two places must change together.
            for (int i = 1; i <= 3; ++i) {
                const QString name = QStringLiteral("%1-%2").arg(QString::fromLatin1(answer)).arg(i);
                m_folders.insert(name, folderIn(m_top, folder() + u'/' + name));
            }
        }
        // Comes after the loop that adds "one", because the parent is looked up in the map and a
        // missing name would give a default DbID.
        m_folders.insert(QStringLiteral("inner"), folderIn(m_folders.value("one"), folder() + QStringLiteral("/one/inner")));
        writeBytes(folder() + QStringLiteral("/one/inner/a.jpg"), "a");
        writeBytes(folder() + QStringLiteral("/two/b.jpg"), "b");
    }
    void TearDown() override
    {
        // The fault installed by the retry test refers to a local counter of that test, so it must
        // not stay behind for later moves.
        FileMover::setFault(nullptr);
        MoveContainerCommand::setRetryPause(nullptr);
        Prompter::install(m_previous);
        undotest::UndoDataTest::TearDown();
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a
    // failure the invalid id is still handed back.
    DbID folderIn(const DbID &parent, const QString &directory)
    {
        const DbID id = undotest::folderWithDirectory(db(), parent, directory);
        EXPECT_TRUE(id.isValid()) << directory.toStdString();
        return id;
    }
    DbID id(const QString &name) const { return m_folders.value(name); }
    QString sql(const QString &statement) const { return cli(m_catalog.file("base"), statement).trimmed(); }

    // Where the folder is, in every account that must agree, as "parent" names: its directory's
    // parent on disk, its ContainerInfo row, its placement, its Paths row and, in memory, its
    // container's parent and its path. "?" where one of them names no folder of the test.
    QString whereIs(const QString &name)
    {
        // Turns a container id back into its test name. The top container is not in the map and is
        // therefore compared separately.
        const auto nameOf = [this](const DbID &container) {
            for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it) {
                if (it.value() == container)
                    return it.key();
            }
            return container == m_top ? QStringLiteral("top") : QStringLiteral("?");
        };
        const QString disk = QFileInfo(folder() + QStringLiteral("/target/") + name).isDir() ? QStringLiteral("target")
                             : QFileInfo(folder() + u'/' + name).isDir()                 ? QStringLiteral("top")
                                                                                          : QStringLiteral("?");
        const DbID info(db(), sql(QStringLiteral("SELECT parentID FROM ContainerInfo WHERE id = %1;").arg(id(name).id()))
                                      .toULongLong());
        // Only a live placement counts, hence remove = 0. With two live rows the answer would have
        // two lines, which do not convert to a number, and the word would not come out as "top" or
        // "target".
        const DbID placed(db(), sql(QStringLiteral("SELECT id FROM Container WHERE childID = %1 AND remove = 0;")
                                            .arg(id(name).id()))
                                        .toULongLong());
        const QString chain = pathChain(m_catalog.file("base"),
                                        sql(QStringLiteral("SELECT pathID FROM ContainerInfo WHERE id = %1;")
                                                    .arg(id(name).id()))
                                                .toULongLong())
                                      .trimmed();
        // The chain lists node names from the outside in, so the last but one is the parent: a
        // chain ending in "target|one" gives "target". Any other parent reads as "top".
        const QString rows = chain.section(u'|', -2, -2) == QStringLiteral("target") ? QStringLiteral("target")
                                                                                     : QStringLiteral("top");
        const AssetPtr<ContainerAsset> asset = container(id(name));
        QString memory;
        {
            // The lock covers just the reading of the path and is released at the end of the
            // block, before the asset is asked for its parent container.
            PathReadLocker read(PathAsset::rwLock());
            memory = asset->pathAsset()->getPath().qstring().section(u'/', -2, -2) == QStringLiteral("target")
                             ? QStringLiteral("target")
                             : QStringLiteral("top");
        }
        // The order is fixed, so a failed comparison shows which account disagrees: "target target
        // top target target target" means that only the placement still names the old parent.
        return QStringList{disk, nameOf(info), nameOf(placed), rows, nameOf(asset->parentContainer()->ID()), memory}.join(u' ');
    }
    bool run(const QList<DbID> &folders, const DbID &target)
    {
        // The constructor asks for confirmation, so an answer must be scripted before each call;
        // without consent it throws and redo is not reached. The command runs directly and does
        // not go through the Commander stack.
        MoveContainerCommand command(target, folders);
        return command.redo();
    }

    ScriptedPrompter m_prompter;
    Prompter *m_previous = nullptr;
    QMap<QString, DbID> m_folders;
};

// One word for each of the six accounts that whereIs reports, so a change there needs the same
// change here.
const QString kAtTop = QStringLiteral("top top top top top top");
const QString kMoved = QStringLiteral("target target target target target target");

// The confirmation: declined or closed, nothing moves and the creator is told by the throw;
// accepted, the folders move with everything below them, and the journal keeps nothing.
TEST_F(MoveContainerTest, ConfirmedMoves)
{
    commandstest::MessageLabels labels;
    // False stands for a declined question and the empty optional for one closed without an
    // answer. Both must throw and show the same label.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        m_prompter.scriptRememberedWarning(answer);
        EXPECT_THROW(MoveContainerCommand(id("target"), {id("one")}), int);
        EXPECT_EQ(labels.take(), QStringList{QStringLiteral("large: Cancelling move catalog folder (2 s)")});
    }
    EXPECT_EQ(m_prompter.rememberedWarnings().value(0),
              QStringLiteral("Are you sure you want to move the selected folder?: Moving a folder in your catalog will "
                             "also move the associated files on your drive/computer. <br><b>This action is cannot be "
                             "undone and will clear your undo history.</b> [MoveContainer|Move]"));
    EXPECT_EQ(whereIs("one"), kAtTop);

    m_prompter.scriptRememberedWarning(true);
    EXPECT_TRUE(run({id("one"), id("two")}, id("target")));
    EXPECT_EQ(whereIs("one"), kMoved);
    EXPECT_EQ(whereIs("two"), kMoved);
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/target/one/inner/a.jpg")).isFile());
    // Only "one" was moved, yet the chain of the folder inside it must now run through the new
    // parent as well.
    EXPECT_EQ(pathChain(m_catalog.file("base"),
                        sql(QStringLiteral("SELECT pathID FROM ContainerInfo WHERE id = %1;").arg(id("inner").id()))
                                .toULongLong())
                      .trimmed()
                      .section(u'|', -3),
              QStringLiteral("target|one|inner"));
    // The journal table lives in the root database, not in the catalog's own file. A completed
    // move must leave no row there.
    EXPECT_EQ(cli(DbManager::rootDb().path(), QStringLiteral("SELECT count(*) FROM FileMove;")).trimmed(), QStringLiteral("0"));

    // Onto its own parent, onto itself, or into its own subfolder: left alone, and done.
    const QString rows = dump();
    m_prompter.scriptRememberedWarning(true);
    EXPECT_TRUE(run({id("one")}, id("target")));
    m_prompter.scriptRememberedWarning(true);
    EXPECT_TRUE(run({id("one")}, id("one")));
    m_prompter.scriptRememberedWarning(true);
    // By now "inner" lies at target/one/inner, so this would put "target" below itself.
    EXPECT_TRUE(run({id("target")}, id("inner")));
    EXPECT_EQ(rowsDiff(dump(), rows), QString());
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/target/one/inner")).isDir());
}

// The second of three folders cannot move: Retry moves it once it can, Ignore leaves it where it
// was in every account, Abort leaves it and the third and stops.
TEST_F(MoveContainerTest, RetryIgnoreAndAbortOnTheSecondOfThree)
{
    struct Case
    {
        const char *what;
        ProblemAnswer answer;
        int failures; // of the second folder's move, before it works
        bool result;
        QStringList places; // of one, two, three
    };
    // One failure lets the first retry succeed. A count of 1000 keeps the folder from moving
    // however often the command tries. Ignoring still counts as success for the whole command,
    // while aborting makes redo return false.
    const std::vector<Case> cases{
        {"Retry", ProblemAnswer::Retry, 1, true, {kMoved, kMoved, kMoved}},
        {"Ignore", ProblemAnswer::Ignore, 1000, true, {kMoved, kAtTop, kMoved}},
        {"Abort", ProblemAnswer::Abort, 1000, false, {kMoved, kAtTop, kAtTop}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has three folders of its own at the top.
        QStringList names;
        for (int i = 1; i <= 3; ++i)
            names << QStringLiteral("%1-%2").arg(QString::fromLatin1(c.what)).arg(i);
        m_prompter.scriptRememberedWarning(true);
        // The fault of the round before still refers to that round's counter, which is gone, so it
        // is removed before anything moves.
        FileMover::setFault(nullptr);
        int failures = c.failures;
        const QString second = folder() + u'/' + names[1];
        // The source is compared first, so moves of the other folders do not use up the counter.
        // With 1 failure the first try sees 1 > 0 and gets EACCES, the second sees 0 > 0 and is
        // let through with 0.
        FileMover::setFault([&failures, second](const FileMover::Move &move) {
            return move.from == second && failures-- > 0 ? EACCES : 0;
        });
        m_prompter.scriptProblem(c.answer);
        EXPECT_EQ(run({id(names[0]), id(names[1]), id(names[2])}, id("target")), c.result);
        EXPECT_EQ(m_prompter.problemQuestions().last(),
                  QStringLiteral("Unable to move folder.: Cannot Move Catalog Folder:\nFrom: %1\n  To: %2\n\n*** Stopping "
                                 "will not affect the folders that have already been moved.**")
                          .arg(second, folder() + QStringLiteral("/target/") + names[1]));
        EXPECT_EQ((QStringList{whereIs(names[0]), whereIs(names[1]), whereIs(names[2])}), c.places);
        EXPECT_EQ(cli(DbManager::rootDb().path(), QStringLiteral("SELECT count(*) FROM FileMove;")).trimmed(),
                  QStringLiteral("0"));
    }
}

// A run killed during a folder's move leaves a journal row; the next start brings the folder to
// where its Paths row names it, before or after.
TEST_F(MoveContainerTest, ALeftFolderMoveFollowsItsPathsRow)
{
    const QString from = folder() + QStringLiteral("/two");
    const QString to = folder() + QStringLiteral("/target/two");
    const DbID node(db(), sql(QStringLiteral("SELECT pathID FROM ContainerInfo WHERE id = %1;").arg(id("two").id()))
                                  .toULongLong());
    const DbID targetNode(db(),
                          sql(QStringLiteral("SELECT pathID FROM ContainerInfo WHERE id = %1;").arg(id("target").id()))
                                  .toULongLong());
    struct Case
    {
        const char *what;
        bool renamed;   // the directory had moved when the run was killed
        bool committed; // the Paths row naming the new place had committed
    };
    // The cases follow the order of a move: journal row, rename, commit, removal of the journal
    // row. Each one stops a step later than the one before.
    for (const Case &c : {Case{"killed before the rename", false, false}, Case{"killed before the commit", true, false},
                          Case{"killed before the journal row went", true, true}}) {
        SCOPED_TRACE(c.what);
        {
            // Only the journal row is written here and no move is carried out, so the rename and
            // the commit can be staged by hand below.
            FileMover mover;
            mover.addFolderGroup(db(), node, {from, to});
            ASSERT_TRUE(mover.record());
        }
        if (c.renamed) {
            ASSERT_TRUE(QDir().rename(from, to));
        }
        if (c.committed)
            sql(QStringLiteral("UPDATE Paths SET parentID = %1 WHERE id = %2;").arg(targetNode.id()).arg(node.id()));
        // The row was written by this process, which is still running. With its process set to 0,
        // settleLeft takes it up as a left one, and exactly one row is settled.
        cli(DbManager::rootDb().path(), QStringLiteral("UPDATE FileMove SET process = 0;"));
        EXPECT_EQ(FileMover::settleLeft(), 1);
        // The committed Paths row decides, not the place of the directory: in the second case the
        // directory was already renamed and must come back, in the third it stays.
        EXPECT_EQ(QFileInfo(to).isDir(), c.committed);
        EXPECT_EQ(QFileInfo(from).isDir(), !c.committed);
        EXPECT_TRUE(QFileInfo((c.committed ? to : from) + QStringLiteral("/b.jpg")).isFile());
        // Back for the next case.
        if (c.committed) {
            ASSERT_TRUE(QDir().rename(to, from));
            // The folder "target" sits directly in the top folder, so its parent node is also the
            // original parent of "two". Without a commit nothing needs restoring, since settling
            // left the directory at its old place.
            sql(QStringLiteral("UPDATE Paths SET parentID = (SELECT parentID FROM Paths WHERE id = %1) WHERE id = %2;")
                        .arg(targetNode.id())
                        .arg(node.id()));
        }
    }
}

// The delete command asks as the move does and, accepted, deletes nothing.
TEST_F(MoveContainerTest, DeleteContainerOnlyAsks)
{
    commandstest::MessageLabels labels;
    m_prompter.scriptRememberedWarning(false);
    EXPECT_THROW(DeleteContainerCommand({id("one")}), int);
    EXPECT_EQ(labels.take(), QStringList{QStringLiteral("large: Delete catalog folder cancelled (2 s)")});
    EXPECT_TRUE(m_prompter.rememberedWarnings().last().endsWith(QStringLiteral("[DeleteContainer|Delete]")));
    m_prompter.scriptRememberedWarning(true);
    const QString rows = dump();
    DeleteContainerCommand command({id("one"), id("two")});
    EXPECT_TRUE(command.redo());
    // There is nothing to take back, and undo says so by returning false.
    EXPECT_FALSE(command.undo());
    EXPECT_EQ(rowsDiff(dump(), rows), QString());
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/one/inner/a.jpg")).isFile());
    m_prompter.scriptRememberedWarning(true);
    // None of the test's folders is meant by this id. The question still comes first and needs its
    // answer; then redo reports failure.
    DeleteContainerCommand gone({DbID(db(), 987654)});
    EXPECT_FALSE(gone.redo());
}

} // namespace

namespace {

// A fixed id, so that every run of the child opens the catalogue under the same identity as the
// setup run did.
const QUuid kFolderCatalogue = QUuid::fromString(QStringLiteral("{0c3b5e2d-7a41-4b8e-a1f9-5d2c6e8b4a17}"));
constexpr int kKillFolders = 20;

QString killFolderName(int i)
{
    // Pads to two digits, 7 giving "f07". The fixed width makes sorting by name follow the numbers
    // and fits the pattern 'f__' in the final query.
    return QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
}

// The container and node of a folder of the work folder, wherever it is now: below "P" or "Q".
struct FoundFolder
{
    DbID container;
    DbID parent;
};

// Looks for the name below each parent node in turn, then for the container that owns the node
// found. A node without a container is passed over, and an invalid container in the result means
// that no parent had the folder.
FoundFolder findFolder(DbIndex db, const QList<DbID> &parentNodes, const QString &name)
{
    for (const DbID &parentNode : parentNodes) {
        PathTableItem node;
        node.setParentID(parentNode);
        node.setNodeName(name);
        if (!CatalogTables::instance().pathTable()->getItemByPath(node, db))
            continue;
        ContainerItem item;
        item.setPathID(node.getID());
        if (CatalogTables::instance().containerInfoTable()->getForLibPath(item, db))
            return {item.getID(), item.parentItemID()};
    }
    return {};
}

} // namespace

// Arguments: a home folder, the catalogue's folder, the work folder holding "P" and "Q", and the
// goal ("P" or "Q"). With "setup" after them: makes the catalogue with a top container, the
// folders P and Q in it and f00 to f19 (each with its folder "inner") in P. Otherwise: settles
// what a killed run left, then moves every folder not yet in the goal there, one command each,
// printing "moved <name>"; "done" at the end.
LUMORA_TEST_CHILD(folderMover)
{
    // The home is set before DbManager is first used, so that the root database with the journal
    // is the one in the folder passed in, which the parent process reads later.
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    DbManager::instance();
    const QString catalogFolder = arguments.value(1);
    const QString work = arguments.value(2);
    // Any exit code but 0 counts as unfinished for the parent: 2 is a failed start or setup, 3 a
    // folder found below neither parent, 4 a move that returned false.
    const bool setup = arguments.value(4) == QLatin1String("setup");
    QString error;
    if (setup && !Database::createCatalogFiles(catalogFolder, &error))
        return 2;
    const DbIndex db = DbManagerTestAccess::openCatalog(catalogFolder, QStringLiteral("Test"), kFolderCatalogue);
    if (db == 0 || (setup && !AssetDB::initializeDb(db, DbManager::instance()->spec(db))))
        return 2;
    if (setup) {
        const DbID top = undotest::folderWithDirectory(db, DbID(), work);
        const DbID p = undotest::folderWithDirectory(db, top, work + QStringLiteral("/P"));
        const DbID q = undotest::folderWithDirectory(db, top, work + QStringLiteral("/Q"));
        if (!p.isValid() || !q.isValid())
            return 2;
        for (int i = 0; i < kKillFolders; ++i) {
            const QString directory = work + QStringLiteral("/P/") + killFolderName(i);
            const DbID folder = undotest::folderWithDirectory(db, p, directory);
            if (!folder.isValid() || !undotest::folderWithDirectory(db, folder, directory + QStringLiteral("/inner")).isValid())
                return 2;
        }
        return 0;
    }
    if (!librarytest::startCatalogObjects())
        return 2;
    // Must precede the look-ups: an interrupted move can leave a directory away from where its
    // Paths row puts it, and the moves below start from those rows.
    FileMover::settleLeft();
    QMap<QString, DbID> parents;
    QList<DbID> parentNodes;
    for (const char *name : {"P", "Q"}) {
        PathTableItem node;
        // Paths are looked up in the form the catalogue stores, so the absolute path is compressed
        // first. The look-up also fills in the node, whose id leads to the container.
        const MString stored = DbManager::instance()->compressFilesystemPath(db, MString(work + u'/' + QLatin1String(name)));
        if (!CatalogTables::instance().pathTable()->doesPathExist(node, db, stored))
            return 2;
        ContainerItem item;
        item.setPathID(node.getID());
        if (!CatalogTables::instance().containerInfoTable()->getForLibPath(item, db))
            return 2;
        parents.insert(QString::fromLatin1(name), item.getID());
        parentNodes << node.getID();
    }
    const DbID goal = parents.value(arguments.value(3));
    for (int i = 0; i < kKillFolders; ++i) {
        const FoundFolder found = findFolder(db, parentNodes, killFolderName(i));
        if (!found.container.isValid())
            return 3;
        // Skipping the folders already there lets a restarted run take up the work where the
        // killed one stopped.
        if (found.parent == goal)
            continue;
        prompter.scriptRememberedWarning(true);
        MoveContainerCommand command(goal, {found.container});
        if (!command.redo())
            return 4;
        std::printf("moved %s\n", qPrintable(killFolderName(i)));
        // Output to a pipe is buffered, and a killed process loses what it has not flushed. The
        // parent relies on these lines to tell whether a run had moved anything.
        std::fflush(stdout);
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

namespace {

// Runs the child once and returns its standard output followed by its standard error. With
// killAfterMs of 0 or more the child is killed when that time runs out; a negative value lets it
// run for up to five minutes.
QString runFolderMover(const QStringList &arguments, int killAfterMs, bool &finished)
{
    QProcess child;
    lumoratest::startChild(child, "folderMover", arguments);
    finished = false;
    if (killAfterMs >= 0 && !child.waitForFinished(killAfterMs)) {
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(30000);
    } else if (killAfterMs < 0) {
        child.waitForFinished(300000);
    }
    // A killed child has no normal exit and so is not finished, whereas one that ended by itself
    // before the delay counts as finished if its code is 0.
    finished = child.state() == QProcess::NotRunning && child.exitStatus() == QProcess::NormalExit
               && child.exitCode() == 0;
    return QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
}

} // namespace

// A child moving 20 folders from P to Q and back, killed at random moments and started again
// until it finishes: each folder is then wholly in the goal, with every file's bytes, and its
// ContainerInfo row, placement and Paths row (read by sqlite3) name the goal; the journal is empty.
TEST(MoveContainerKill, EveryFolderWholeAfterKills)
{
    if (!lumoratest::haveSqlite3())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    QTemporaryDir dir;
    const QString home = dir.path() + QStringLiteral("/home");
    const QString catalog = dir.path() + QStringLiteral("/catalog");
    const QString work = dir.path() + QStringLiteral("/work");
    for (const QString &folder : {home, catalog, work + QStringLiteral("/Q")})
        ASSERT_TRUE(QDir().mkpath(folder));
    // The fixed seed repeats the same file bytes and the same delays in every run of the test.
    // What the child is doing when a kill arrives still depends on the machine.
    QRandomGenerator random(140);
    for (int i = 0; i < kKillFolders; ++i) {
        QByteArray bytes(20000, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        filemovetest::writeFile(work + QStringLiteral("/P/") + killFolderName(i) + QStringLiteral("/inner/a.jpg"), bytes);
        filemovetest::writeFile(work + QStringLiteral("/P/") + killFolderName(i) + QStringLiteral("/b.xmp"), bytes.left(300));
    }
    // Taken before any move and compared after each campaign, so a lost, added or altered file
    // shows up.
    const QMap<QString, QByteArray> before = filemovetest::hashes(work + QStringLiteral("/P"));
    bool finished = false;
    const QString setupOutput = runFolderMover({home, catalog, work, QStringLiteral("P"), QStringLiteral("setup")}, -1,
                                               finished);
    ASSERT_TRUE(finished) << setupOutput.toStdString();

    int kills = 0;
    int midway = 0;
    int settled = 0;
    // Even campaigns move to Q and odd ones back to P, each starting from what the one before
    // left: three round trips on the same catalogue.
    for (int campaign = 0; campaign < 6; ++campaign) {
        SCOPED_TRACE(campaign);
        const QString goal = campaign % 2 == 0 ? QStringLiteral("Q") : QStringLiteral("P");
        const QString other = campaign % 2 == 0 ? QStringLiteral("P") : QStringLiteral("Q");
        finished = false;
        QString lastOutput;
        for (int round = 0; round < 30 && !finished; ++round) {
            // The first 20 rounds are killed after 10 to 169 ms. The last 10 run without a kill,
            // so a campaign can end even where every earlier round was cut short.
            const int delay = round < 20 ? 10 + int(random.bounded(160)) : -1;
            lastOutput = runFolderMover({home, catalog, work, goal}, delay, finished);
            settled += int(lastOutput.count(QStringLiteral("left by process")));
            if (!finished) {
                ++kills;
                // Counts the unfinished runs that had completed at least one move, as opposed to
                // those killed while still starting up.
                midway += lastOutput.contains(QStringLiteral("moved ")) ? 1 : 0;
            }
            ASSERT_FALSE(lastOutput.contains(QStringLiteral("critical:"))) << lastOutput.toStdString();
        }
        ASSERT_TRUE(finished) << lastOutput.toStdString();
        EXPECT_EQ(filemovetest::hashes(work + u'/' + goal), before);
        EXPECT_TRUE(filemovetest::hashes(work + u'/' + other).isEmpty());
        // Hashes cover files only, so empty directories left behind in the old place need this
        // separate look.
        EXPECT_TRUE(QDir(work + u'/' + other).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_EQ(lumoratest::cli(home + QStringLiteral("/rootdb"), QStringLiteral("SELECT count(*) FROM FileMove;")).trimmed(),
                  QStringLiteral("0"));
        // Each folder's Paths parent, ContainerInfo parent and live placement, all by the folder
        // node's name.
        QStringList expected;
        // For the first folder on the way to Q this gives "f00|Q|Q|Q".
        for (int i = 0; i < kKillFolders; ++i)
            expected << QStringLiteral("%1|%2|%2|%2").arg(killFolderName(i), goal);
        // These are inner joins, so a folder lacking one of its rows drops out of the answer, and
        // one with two live placements appears twice; either breaks the comparison. The pattern
        // takes names of three characters starting with f, which leaves out P, Q and "inner".
        EXPECT_EQ(lumoratest::cli(catalog + QStringLiteral("/base"),
                                  QStringLiteral("SELECT p.nodeName, pp.nodeName, ip.nodeName, cp.nodeName FROM Paths p "
                                                 "JOIN Paths pp ON pp.id = p.parentID "
                                                 "JOIN ContainerInfo ci ON ci.pathID = p.id "
                                                 "JOIN ContainerInfo pi ON pi.id = ci.parentID "
                                                 "JOIN Paths ip ON ip.id = pi.pathID "
                                                 "JOIN Container c ON c.childID = ci.id AND c.remove = 0 "
                                                 "JOIN ContainerInfo cc ON cc.id = c.id "
                                                 "JOIN Paths cp ON cp.id = cc.pathID "
                                                 "WHERE p.nodeName LIKE 'f__' ORDER BY p.nodeName;"))
                          .trimmed(),
                  expected.join(u'\n'));
    }
    // The counts depend on timing and are therefore printed, not checked; they show how often the
    // kills really hit a move.
    std::printf("%d kills, %d of them after some folders had moved; %d left folder moves settled\n", kills, midway,
                settled);
}
