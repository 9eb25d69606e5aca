#include "MoveContainerCommand.h"

#include "Commander.h"
#include "CommandsTestSupport.h"
#include "DbManager.h"
#include "FileMover.h"
#include "PathAsset.h"
#include "PathTable.h"
#include "ScriptedPrompter.h"
#include "UndoDataTestSupport.h"

#include <cerrno>

using namespace lumoratest;

namespace {

class MoveContainerTest : public undotest::UndoDataTest
{
protected:
    void SetUp() override
    {
        undotest::UndoDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_previous = Prompter::install(&m_prompter);
        MoveContainerCommand::setRetryPause([] {});
        for (const char *name : {"one", "two", "three", "target"})
            m_folders.insert(QString::fromLatin1(name), folderIn(m_top, folder() + u'/' + QString::fromLatin1(name)));
        // Rows made before any folder's asset loads, so that the assets list them.
        for (const char *answer : {"Retry", "Ignore", "Abort"}) {
            for (int i = 1; i <= 3; ++i) {
                const QString name = QStringLiteral("%1-%2").arg(QString::fromLatin1(answer)).arg(i);
                m_folders.insert(name, folderIn(m_top, folder() + u'/' + name));
            }
        }
        m_folders.insert(QStringLiteral("inner"), folderIn(m_folders.value("one"), folder() + QStringLiteral("/one/inner")));
        writeBytes(folder() + QStringLiteral("/one/inner/a.jpg"), "a");
        writeBytes(folder() + QStringLiteral("/two/b.jpg"), "b");
    }
    void TearDown() override
    {
        FileMover::setFault(nullptr);
        MoveContainerCommand::setRetryPause(nullptr);
        Prompter::install(m_previous);
        undotest::UndoDataTest::TearDown();
    }

    DbID folderIn(const DbID &parent, const QString &directory)
    {
        QDir().mkpath(directory);
        PathTableItem node;
        EXPECT_TRUE(CatalogTables::instance().pathTable()->getItemOrAdd(
                node, db(), DbManager::instance()->compressFilesystemPath(db(), MString(directory))));
        ContainerItem item;
        item.setParentItemID(parent);
        item.setPathID(node.getID());
        EXPECT_TRUE(infoTable().addItem(item, db()));
        ContainerChildItem child;
        child.setID(item.getID());
        child.setType(4);
        ContainerItem parentItem;
        parentItem.setID(parent);
        EXPECT_TRUE(containerTable().addChildItem(parentItem, child, false));
        return item.getID();
    }
    DbID id(const QString &name) const { return m_folders.value(name); }
    QString sql(const QString &statement) const { return cli(m_catalog.file("base"), statement).trimmed(); }

    // Where the folder is, in every account that must agree, as "parent" names: its directory's
    // parent on disk, its ContainerInfo row, its placement, its Paths row and, in memory, its
    // container's parent and its path. "?" where one of them names no folder of the test.
    QString whereIs(const QString &name)
    {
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
        const DbID placed(db(), sql(QStringLiteral("SELECT id FROM Container WHERE childID = %1 AND remove = 0;")
                                            .arg(id(name).id()))
                                        .toULongLong());
        const QString chain = pathChain(m_catalog.file("base"),
                                        sql(QStringLiteral("SELECT pathID FROM ContainerInfo WHERE id = %1;")
                                                    .arg(id(name).id()))
                                                .toULongLong())
                                      .trimmed();
        const QString rows = chain.section(u'|', -2, -2) == QStringLiteral("target") ? QStringLiteral("target")
                                                                                     : QStringLiteral("top");
        const AssetPtr<ContainerAsset> asset = container(id(name));
        QString memory;
        {
            PathReadLocker read(PathAsset::rwLock());
            memory = asset->pathAsset()->getPath().qstring().section(u'/', -2, -2) == QStringLiteral("target")
                             ? QStringLiteral("target")
                             : QStringLiteral("top");
        }
        return QStringList{disk, nameOf(info), nameOf(placed), rows, nameOf(asset->parentContainer()->ID()), memory}.join(u' ');
    }
    bool run(const QList<DbID> &folders, const DbID &target)
    {
        MoveContainerCommand command(target, folders);
        return command.redo();
    }

    ScriptedPrompter m_prompter;
    Prompter *m_previous = nullptr;
    QMap<QString, DbID> m_folders;
};

const QString kAtTop = QStringLiteral("top top top top top top");
const QString kMoved = QStringLiteral("target target target target target target");

// The confirmation: declined or closed, nothing moves and the creator is told by the throw;
// accepted, the folders move with everything below them, and the journal keeps nothing.
TEST_F(MoveContainerTest, ConfirmedMoves)
{
    commandstest::MessageLabels labels;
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
    EXPECT_EQ(pathChain(m_catalog.file("base"),
                        sql(QStringLiteral("SELECT pathID FROM ContainerInfo WHERE id = %1;").arg(id("inner").id()))
                                .toULongLong())
                      .trimmed()
                      .section(u'|', -3),
              QStringLiteral("target|one|inner"));
    EXPECT_EQ(cli(DbManager::rootDb().path(), QStringLiteral("SELECT count(*) FROM FileMove;")).trimmed(), QStringLiteral("0"));

    // Onto its own parent, onto itself, or into its own subfolder: left alone, and done.
    const QString rows = dump();
    m_prompter.scriptRememberedWarning(true);
    EXPECT_TRUE(run({id("one")}, id("target")));
    m_prompter.scriptRememberedWarning(true);
    EXPECT_TRUE(run({id("one")}, id("one")));
    m_prompter.scriptRememberedWarning(true);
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
        FileMover::setFault(nullptr);
        int failures = c.failures;
        const QString second = folder() + u'/' + names[1];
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
    for (const Case &c : {Case{"killed before the rename", false, false}, Case{"killed before the commit", true, false},
                          Case{"killed before the journal row went", true, true}}) {
        SCOPED_TRACE(c.what);
        {
            FileMover mover;
            mover.addFolderGroup(db(), node, {from, to});
            ASSERT_TRUE(mover.record());
        }
        if (c.renamed) {
            ASSERT_TRUE(QDir().rename(from, to));
        }
        if (c.committed)
            sql(QStringLiteral("UPDATE Paths SET parentID = %1 WHERE id = %2;").arg(targetNode.id()).arg(node.id()));
        cli(DbManager::rootDb().path(), QStringLiteral("UPDATE FileMove SET process = 0;"));
        EXPECT_EQ(FileMover::settleLeft(), 1);
        EXPECT_EQ(QFileInfo(to).isDir(), c.committed);
        EXPECT_EQ(QFileInfo(from).isDir(), !c.committed);
        EXPECT_TRUE(QFileInfo((c.committed ? to : from) + QStringLiteral("/b.jpg")).isFile());
        // Back for the next case.
        if (c.committed) {
            ASSERT_TRUE(QDir().rename(to, from));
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
    EXPECT_FALSE(command.undo());
    EXPECT_EQ(rowsDiff(dump(), rows), QString());
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/one/inner/a.jpg")).isFile());
    m_prompter.scriptRememberedWarning(true);
    DeleteContainerCommand gone({DbID(db(), 987654)});
    EXPECT_FALSE(gone.redo());
}

} // namespace
