// The catalogue copy and move: rows, stacks and master files of each kind of drop, each undone,
// redone and undone again against the catalogue's sqlite3 dump and the files' sha256; a
// read-only destination asked about through the prompter; a failed row commit.

#include "CopyMoveDRUdozuze.h"

#include "DbManager.h"
#include "FileMoveTestSupport.h"
#include "FileMover.h"
#include "ImageMasterAsset.h"
#include "MasterTable.h"
#include "PathAsset.h"
#include "PathTable.h"
#include "ScriptedPrompter.h"
#include "SelectionList.h"
#include "UndoDataTestSupport.h"
#include "VersionAsset.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>

using namespace filemovetest;

namespace {

class CopyMoveCommandTest : public undotest::UndoDataTest
{
protected:
    void SetUp() override
    {
        undotest::UndoDataTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CopyMoveDRUdozuze::setRetryPause([] {});
        CopyMoveDRUdozuze::setPreviewPause([] {});
        m_a = folderContainer(folder());
        m_b = folderContainer(folder() + QStringLiteral("/B"));
        ASSERT_TRUE(m_a.isValid() && m_b.isValid());
    }
    void TearDown() override
    {
        CopyMoveDRUdozuze::setRetryPause(nullptr);
        CopyMoveDRUdozuze::setPreviewPause(nullptr);
        FileMover::setFault(nullptr);
        undotest::UndoDataTest::TearDown();
    }

    // An open stack in the container.
    DbID stackIn(const DbID &container)
    {
        const DbID stack = folderIn(container).first;
        ContainerItem info;
        info.setID(stack);
        EXPECT_TRUE(infoTable().getItem(info));
        info.setOpen(true);
        EXPECT_TRUE(infoTable().updateItem(info));
        return stack;
    }
    // The principal version of a new master of the folder, placed in the container, with its
    // side files; its name for the checks.
    HID principal(const DbID &container, const QString &name, const QStringList &sides = {})
    {
        const AssetPtr<VersionAsset> version = madeVersion(name);
        EXPECT_FALSE(version.isNull());
        if (version.isNull())
            return HID();
        for (const QString &side : sides)
            writeFile(pathOf(side), side.toUtf8());
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        const HID hid = place(container, version->getID(), ++m_order, master->getID());
        master->setMasterVersionHID(hid);
        EXPECT_TRUE(master->update(false));
        m_names.insert(version->getID().id(), name);
        m_rows.insert(name, {hid, container, version->getID()});
        return hid;
    }
    // A second version of the master of the named file, placed in the container.
    HID derived(const DbID &container, const QString &of, const QString &name)
    {
        const AssetPtr<ImageMasterAsset> master = masterOf(of);
        const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        const DbID id = master->createVersion(settings, DbID());
        EXPECT_TRUE(id.isValid());
        const HID hid = place(container, id, ++m_order, master->getID());
        m_names.insert(id.id(), name);
        m_rows.insert(name, {hid, container, id});
        return hid;
    }
    // The records of the named versions; as a drag's, they need not name their containers.
    SelectionList &selection(const QStringList &names, bool withContainers = true)
    {
        QList<SelectionRecord> records;
        for (const QString &name : names) {
            const Row row = m_rows.value(name);
            records << SelectionRecord(row.hid, withContainers ? row.container : DbID(), row.version);
        }
        m_selection.beginChange();
        m_selection.setList(records);
        m_selection.endChange();
        return m_selection;
    }
    // The live children of the container, read by the sqlite3 program: the versions by name, a
    // stack as its members in brackets, in name order.
    QString contents(const DbID &container) const
    {
        const QString rows = lumoratest::cli(
            m_catalog.file("base"),
            QStringLiteral("SELECT type || ' ' || childID FROM Container WHERE id = %1 AND remove = 0;").arg(container.id()));
        QStringList names;
        for (const QString &row : rows.split(u'\n', Qt::SkipEmptyParts)) {
            const quint64 child = row.section(u' ', 1).toULongLong();
            names << (row.startsWith(u'4') ? QStringLiteral("[%1]").arg(contents(DbID(db(), child)))
                                           : m_names.value(child, QStringLiteral("?")));
        }
        names.sort();
        return names.join(u' ');
    }
    QString masterFile(const QString &name) const
    {
        return lumoratest::cli(m_catalog.file("base"),
                               QStringLiteral("SELECT MasterFile.filename || ' in ' || Paths.nodeName FROM MasterFile "
                                              "JOIN Paths ON Paths.id = MasterFile.pathId WHERE MasterFile.id = "
                                              "(SELECT master FROM Container WHERE hid = %1);")
                                   .arg(m_rows.value(name).hid.id()))
            .trimmed();
    }
    // Every file below the folder with the start of its sha256, one a line.
    QString files() const
    {
        QStringList lines;
        const QMap<QString, QByteArray> all = hashes(folder());
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            lines << it.key() + u' ' + QString::fromLatin1(it.value().toHex().left(12));
        return lines.join(u'\n');
    }
    void expectAssetsFollowRows()
    {
        for (const DbID &id : {m_a, m_b})
            expectFollowsRows(container(id));
    }

    struct Row
    {
        HID hid;
        DbID container;
        DbID version;
    };
    DbID m_a;
    DbID m_b;
    unsigned m_order = 0;
    QHash<quint64, QString> m_names;
    QHash<QString, Row> m_rows;
    SelectionList m_selection;
};

// Each drop from the same start, then redo (the push's, which does nothing), undo, redo, undo:
// the rows (sqlite3 .dump) and the files (sha256) are those after the drop after each redo and
// those from before after each undo, new rows staying only as rows marked removed.
TEST_F(CopyMoveCommandTest, DropTable)
{
    principal(m_a, QStringLiteral("a1.jpg"), {QStringLiteral("a1.xmp"), QStringLiteral("a1.jpg.xmp")});
    principal(m_a, QStringLiteral("a2.jpg"));
    const DbID whole = stackIn(m_a);
    principal(whole, QStringLiteral("a3.jpg"));
    principal(whole, QStringLiteral("a4.jpg"));
    const DbID three = stackIn(m_a);
    principal(three, QStringLiteral("a5.jpg"));
    principal(three, QStringLiteral("a6.jpg"));
    principal(three, QStringLiteral("a7.jpg"));
    derived(m_a, QStringLiteral("a1.jpg"), QStringLiteral("a1 v2"));
    principal(m_a, QStringLiteral("r.jpg"));
    masterOf(QStringLiteral("r.jpg"))->setIsRef(true);
    ASSERT_TRUE(masterOf(QStringLiteral("r.jpg"))->update(false));
    // A file of the destination that is no master: the moved one takes a counter.
    writeFile(folder() + QStringLiteral("/B/a2.jpg"), "not this one");
    // A preview of a1's version in the folder's cache follows the master.
    QString preview;
    {
        const AssetPtr<VersionAsset> version(AssetManager::instance().getAsset(m_rows.value("a1.jpg").version, ""));
        ASSERT_EQ(waitFor(BaseAssetPtr(version)), 0);
        const AssetPtr<PathAsset> node = container(m_a)->pathAsset();
        ASSERT_EQ(waitFor(BaseAssetPtr(node)), 0);
        PathReadLocker lock(PathAsset::rwLock());
        preview = version->getPreviewFileName(node).qstring();
    }
    ASSERT_FALSE(preview.isEmpty());
    writeFile(preview, "preview");
    const QString startA = contents(m_a);
    ASSERT_EQ(startA, QStringLiteral("[a3.jpg a4.jpg] [a5.jpg a6.jpg a7.jpg] a1 v2 a1.jpg a2.jpg r.jpg"));

    struct Case
    {
        const char *name;
        QStringList selected;
        bool move;
        bool toOwnFolder;
        QString a;       // the source folder's contents after
        QString b;       // the target's
        QStringList arrived; // files now in B (besides the foreign a2.jpg)
        QString fileRow; // "version: MasterFile row" after, or empty
    };
    const QString sA = QStringLiteral("[a3.jpg a4.jpg] [a5.jpg a6.jpg a7.jpg]");
    const Case cases[] = {
        {"copy one loose version", {"a1.jpg"}, false, false, sA + " a1 v2 a1.jpg a2.jpg r.jpg", "a1.jpg", {}, {}},
        {"copy two members of a stack", {"a5.jpg", "a6.jpg"}, false, false, startA, "[a5.jpg a6.jpg]", {}, {}},
        {"move a loose version with its side files and preview", {"a1.jpg"}, true, false,
         sA + " a1 v2 a2.jpg r.jpg", "a1.jpg",
         {".cache.noindex/" + QFileInfo(preview).fileName(), "a1.jpg", "a1.jpg.xmp", "a1.xmp"}, "a1.jpg: a1.jpg in B"},
        {"move a whole stack", {"a3.jpg", "a4.jpg"}, true, false, "[a5.jpg a6.jpg a7.jpg] a1 v2 a1.jpg a2.jpg r.jpg",
         "[a3.jpg a4.jpg]", {"a3.jpg", "a4.jpg"}, "a3.jpg: a3.jpg in B"},
        {"move two of a stack of three", {"a5.jpg", "a6.jpg"}, true, false,
         "[a3.jpg a4.jpg] a1 v2 a1.jpg a2.jpg a7.jpg r.jpg", "[a5.jpg a6.jpg]", {"a5.jpg", "a6.jpg"},
         "a7.jpg: a7.jpg in " + QFileInfo(folder()).fileName()},
        {"move a derived version and a reference master's", {"a1 v2", "r.jpg"}, true, false,
         sA + " a1.jpg a2.jpg", "a1 v2 r.jpg", {}, "r.jpg: r.jpg in " + QFileInfo(folder()).fileName()},
        {"move onto a taken name", {"a2.jpg"}, true, false, sA + " a1 v2 a1.jpg r.jpg", "a2.jpg", {"a2(1).jpg"},
         "a2.jpg: a2(1).jpg in B"},
        {"move onto the own folder", {"a1.jpg", "a3.jpg", "a4.jpg"}, true, true, startA, "", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = dump();
        const QString beforeFiles = files();
        CopyMoveDRUdozuze command(selection(c.selected), c.toOwnFolder ? m_a : m_b, c.move);
        EXPECT_EQ(contents(m_a), c.a);
        EXPECT_EQ(contents(m_b), c.b);
        QStringList arrived = namesIn(folder() + QStringLiteral("/B"));
        QDirIterator cache(folder() + QStringLiteral("/B/.cache.noindex"), QDir::Files | QDir::Hidden);
        while (cache.hasNext())
            arrived << QStringLiteral(".cache.noindex/") + QFileInfo(cache.next()).fileName();
        arrived.removeAll(QStringLiteral("a2.jpg"));
        arrived.removeAll(QStringLiteral(".cache.noindex"));
        arrived.sort();
        EXPECT_EQ(arrived, c.arrived);
        for (const QString &name : c.arrived) {
            if (!name.startsWith(u'.') && !name.contains(u'(')) {
                EXPECT_FALSE(QFile::exists(pathOf(name))) << name.toStdString() << " left its folder";
            }
        }
        if (!c.fileRow.isEmpty()) {
            EXPECT_EQ(c.fileRow.section(QStringLiteral(": "), 0, 0) + ": " + masterFile(c.fileRow.section(": ", 0, 0)),
                      c.fileRow);
        }
        EXPECT_EQ(command.changedAnything(), !c.toOwnFolder);
        expectAssetsFollowRows();
        const QString after = dump();
        const QString afterFiles = files();

        EXPECT_TRUE(command.redo());
        EXPECT_EQ(rowsDiff(dump(), after), QString()) << "the first redo does nothing";
        ASSERT_TRUE(command.undo());
        const QString undone = dump();
        for (const QString &line : rowsDiff(undone, before).split(u'\n', Qt::SkipEmptyParts)) {
            // Only the rows the command added may differ, kept and marked removed.
            // (and the ids and row numbers they took).
            EXPECT_TRUE((line.startsWith(QStringLiteral("+INSERT INTO Container")) && line.endsWith(QStringLiteral(",1);")))
                        || line.startsWith(QStringLiteral("+INSERT INTO ContainerInfo"))
                        || line.startsWith(QStringLiteral("+INSERT INTO ID VALUES"))
                        || line.contains(QStringLiteral("INSERT INTO sqlite_sequence")))
                << line.toStdString();
        }
        EXPECT_EQ(files(), beforeFiles);
        EXPECT_EQ(contents(m_a), startA);
        expectAssetsFollowRows();
        ASSERT_TRUE(command.redo());
        EXPECT_EQ(rowsDiff(dump(), after), QString());
        EXPECT_EQ(files(), afterFiles);
        expectAssetsFollowRows();
        ASSERT_TRUE(command.undo());
        EXPECT_EQ(rowsDiff(dump(), undone), QString());
        EXPECT_EQ(files(), beforeFiles);
        expectAssetsFollowRows();
    }
}

// A whole stack moved takes its parent along, in its row and in memory, both ways; the dragged
// records name no container.
TEST_F(CopyMoveCommandTest, AWholeStackFollowsItsFolder)
{
    const DbID stack = stackIn(m_a);
    principal(stack, QStringLiteral("s1.jpg"));
    principal(stack, QStringLiteral("s2.jpg"));
    const auto parentRow = [&] {
        return lumoratest::cli(m_catalog.file("base"),
                               QStringLiteral("SELECT parentID FROM ContainerInfo WHERE id = %1;").arg(stack.id()))
            .trimmed();
    };
    const AssetPtr<ContainerAsset> asset = container(stack);
    CopyMoveDRUdozuze command(selection({QStringLiteral("s1.jpg"), QStringLiteral("s2.jpg")}, false), m_b, true);
    EXPECT_EQ(parentRow(), QString::number(m_b.id()));
    EXPECT_EQ(asset->parentContainer()->ID(), m_b);
    EXPECT_EQ(ContainerAsset::pathFromID(stack), ContainerAsset::pathFromID(m_b));
    command.redo();
    ASSERT_TRUE(command.undo());
    EXPECT_EQ(parentRow(), QString::number(m_a.id()));
    EXPECT_EQ(asset->parentContainer()->ID(), m_a);
    ASSERT_TRUE(command.redo());
    EXPECT_EQ(asset->parentContainer()->ID(), m_b);
}

// Nothing to do: a target that cannot be had, or versions of another catalogue.
TEST_F(CopyMoveCommandTest, NothingToDoChangesNothing)
{
    principal(m_a, QStringLiteral("n.jpg"));
    const QString before = dump();
    const QString beforeFiles = files();
    {
        CopyMoveDRUdozuze command(selection({QStringLiteral("n.jpg")}), DbID(), true);
        EXPECT_FALSE(command.changedAnything());
    }
    {
        QList<SelectionRecord> records{SelectionRecord(m_rows.value("n.jpg").hid, m_a, DbID(db() + 7, 5))};
        m_selection.beginChange();
        m_selection.setList(records);
        m_selection.endChange();
        CopyMoveDRUdozuze command(m_selection, m_b, true);
        EXPECT_FALSE(command.changedAnything());
        command.redo();
        EXPECT_TRUE(command.undo());
    }
    EXPECT_EQ(rowsDiff(dump(), before), QString());
    EXPECT_EQ(files(), beforeFiles);
}

// A destination on a read-only file system: the prompter's answer for the first master decides.
// Retry after the mount became writable moves both; Ignore keeps that master (file and row) and
// moves the other; Abort keeps both and the rows of both stay moved.
TEST_F(CopyMoveCommandTest, ReadOnlyDestinationAsks)
{
    ScratchMount mount(true);
    if (!mount.ok())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const DbID target = folderContainer(mount.path());
    principal(m_a, QStringLiteral("p.jpg"), {QStringLiteral("p.xmp")});
    principal(m_a, QStringLiteral("q.jpg"));
    const QString place = QFileInfo(folder()).fileName();
    const QString there = QFileInfo(mount.path()).fileName();
    struct Case
    {
        ProblemAnswer first;
        ProblemAnswer second;
        QString p; // MasterFile of p after
        QString q;
        int questions;
    };
    for (const Case &c : {Case{ProblemAnswer::Retry, ProblemAnswer::Retry, "p.jpg in " + there, "q.jpg in " + there, 1},
                          Case{ProblemAnswer::Ignore, ProblemAnswer::Retry, "p.jpg in " + place, "q.jpg in " + there, 2},
                          Case{ProblemAnswer::Abort, ProblemAnswer::Retry, "p.jpg in " + place, "q.jpg in " + place, 1}}) {
        SCOPED_TRACE(int(c.first));
        const QString beforeFiles = files();
        lumoratest::ScriptedPrompter prompter;
        prompter.scriptProblem(c.first);
        prompter.scriptProblem(c.second);
        // The user mends the mount before answering Retry: p's second try follows the first
        // question, q's third the one about q (its second is the fresh try after an answer).
        QHash<QString, int> tries;
        FileMover::setFault([&mount, &tries](const FileMover::Move &move) {
            const QString name = QFileInfo(move.from).fileName();
            const int tried = ++tries[name];
            if ((name == QStringLiteral("p.jpg") && tried == 2) || (name == QStringLiteral("q.jpg") && tried == 3)) {
                EXPECT_TRUE(mount.remount(false));
            }
            return 0;
        });
        std::optional<CopyMoveDRUdozuze> command;
        command.emplace(selection({QStringLiteral("p.jpg"), QStringLiteral("q.jpg")}), target, true);
        FileMover::setFault(nullptr);
        EXPECT_EQ(masterFile(QStringLiteral("p.jpg")), c.p);
        EXPECT_EQ(masterFile(QStringLiteral("q.jpg")), c.q);
        EXPECT_EQ(contents(target), QStringLiteral("p.jpg q.jpg")) << "the rows moved whatever the files did";
        EXPECT_EQ(QFile::exists(pathOf(QStringLiteral("p.jpg"))), c.first != ProblemAnswer::Retry);
        EXPECT_EQ(QFile::exists(pathOf(QStringLiteral("p.xmp"))), c.first != ProblemAnswer::Retry)
            << "a master kept keeps its side files";
        EXPECT_EQ(prompter.problemQuestions().size(), c.questions);
        const QStringList left = namesIn(mount.path());
        for (const QString &name : left)
            EXPECT_FALSE(name.startsWith(u'.')) << "a temporary left: " << name.toStdString();
        ASSERT_TRUE(mount.remount(false));
        command->redo();
        ASSERT_TRUE(command->undo());
        EXPECT_EQ(files(), beforeFiles);
        EXPECT_EQ(masterFile(QStringLiteral("p.jpg")), "p.jpg in " + place);
        EXPECT_TRUE(namesIn(mount.path()).isEmpty()) << namesIn(mount.path()).join(u' ').toStdString();
        ASSERT_TRUE(mount.remount(true));
    }
}

// The MasterFile rows cannot commit: every file of the batch goes back, no journal row stays,
// and the rows that moved stay recorded so that undo takes them back.
TEST_F(CopyMoveCommandTest, AFailedRowCommitTakesTheFilesBack)
{
    principal(m_a, QStringLiteral("f1.jpg"), {QStringLiteral("f1.xmp")});
    principal(m_a, QStringLiteral("f2.jpg"));
    const QString beforeFiles = files();
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("CREATE TRIGGER injected BEFORE UPDATE ON MasterFile BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    const auto dropTrigger = qScopeGuard(
        [this] { lumoratest::cli(m_catalog.file("base"), QStringLiteral("DROP TRIGGER IF EXISTS injected;")); });
    CopyMoveDRUdozuze command(selection({QStringLiteral("f1.jpg"), QStringLiteral("f2.jpg")}), m_b, true);
    EXPECT_EQ(files(), beforeFiles);
    EXPECT_TRUE(command.record().m_mastersMoved.isEmpty());
    EXPECT_EQ(contents(m_b), QStringLiteral("f1.jpg f2.jpg"));
    EXPECT_EQ(lumoratest::cli(DbManager::rootDb().path(), QStringLiteral("SELECT count(*) FROM FileMove;")).trimmed(), QStringLiteral("0"));
    command.redo();
    ASSERT_TRUE(command.undo());
    EXPECT_EQ(contents(m_a), QStringLiteral("f1.jpg f2.jpg"));
}

} // namespace
