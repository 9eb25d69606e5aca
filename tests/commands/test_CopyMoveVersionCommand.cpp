// The copy and move of versions over copies of the corpus JPEG, with side files: into plain
// folders, reference folders and stacks, on one file system and onto a tmpfs the test mounts;
// the rows as sqlite3 reads them and the files by their sha256, before, after, and through undo,
// redo and undo; refused destinations; a failure at each file in turn.

#include "VersionCommandTestSupport.h"

#include "CopyMoveVersionCommand.h"
#include "FileMoveTestSupport.h"
#include "FileMover.h"
#include "PathAllocator.h"
#include "ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <functional>
#include <iostream>
#include <memory>

namespace {

using versioncmdtest::Placed;

class CopyMoveVersionCommandTest : public versioncmdtest::VersionCommandTest
{
public:
    void TearDown() override
    {
        FileMover::setFault(nullptr);
        VersionCommandTest::TearDown();
    }

    DbID node(const QString &dir)
    {
        const BaseAssetPtr found = PathAllocator::instance()->findAsset(MString(dir), db());
        EXPECT_FALSE(found.isNull()) << dir.toStdString();
        return found.isNull() ? DbID() : found->id();
    }
    // A folder container whose path is the folder (made below the test folder when relative).
    DbID plainFolder(const QString &dir)
    {
        const QString path = QDir::isAbsolutePath(dir) ? dir : pathOf(dir);
        EXPECT_TRUE(QDir().mkpath(path));
        ContainerItem item;
        item.setPathID(node(path));
        item.setParentItemID(m_top);
        EXPECT_TRUE(infoTable().addItem(item, db()));
        return item.getID();
    }
    // A folder container that refers to the file-system folder, as the folder tree's folders do:
    // its own path is a mirror folder, its reference the folder itself.
    DbID referenceFolder(const QString &dir)
    {
        const QString mirror = pathOf(QStringLiteral(".mirror/") + QString::number(++m_mirrors));
        EXPECT_TRUE(QDir().mkpath(mirror));
        ContainerItem item;
        item.setPathID(node(mirror));
        item.setParentItemID(m_top);
        item.setReferenceID(node(dir));
        EXPECT_TRUE(infoTable().addItem(item, db()));
        return item.getID();
    }
    // Side files of the master: under its full name, under its base name, and a thumbnail.
    void sides(const Placed &placed)
    {
        const QFileInfo info(placed.version->imageMaster()->filePathName().qstring());
        const QString base = info.absolutePath() + u'/' + info.completeBaseName();
        for (const QString &side : {info.absoluteFilePath() + QStringLiteral(".xmp"), base + QStringLiteral(".xmp"),
                                    base + QStringLiteral(".thm")})
            filemovetest::writeFile(side, "side file " + side.toUtf8());
    }
    QString masterFile(const Placed &placed) const
    {
        return value("base", QStringLiteral("SELECT filename FROM MasterFile WHERE id = %1;")
                                 .arg(placed.version->imageMaster()->getID().id()));
    }
    QString parentOf(const HID &hid) const
    {
        return value("base", QStringLiteral("SELECT id FROM Container WHERE hid = %1;").arg(hid.id()));
    }
    QString live(const char *table, const QString &where) const
    {
        return value("base", QStringLiteral("SELECT count(*) FROM %1 WHERE ifnull(remove, 0) = 0 AND %2;")
                                 .arg(QLatin1String(table), where));
    }

    // The command as the folder tree makes and pushes it; its code when it threw.
    int push(SelectionList &live, const QList<Placed> &placed, const DbID &target, bool move, bool keepStacks = true)
    {
        select(live, placed);
        try {
            auto command = std::make_unique<CopyMoveVersionCommand>(live, target, keepStacks, move);
            command->finalize();
            EXPECT_TRUE(Commander::the()->push(command.release()));
        } catch (int code) {
            return code;
        }
        return 0;
    }

    // Rows and files of every folder the test uses.
    QString state(const QStringList &roots) const
    {
        QString all = liveRows();
        for (const QString &root : roots)
            for (const auto &[name, digest] : filemovetest::hashes(root).asKeyValueRange())
                all += u'\n' + name + u' ' + QString::fromLatin1(digest);
        return all;
    }

    // Undo, redo, undo: the rows and files before, after, before; the folders' assets follow.
    void roundTrip(const QString &before, const QString &after, const QStringList &roots, const QList<DbID> &folders)
    {
        for (const auto &[step, expected] : {std::pair{0, before}, {1, after}, {0, before}}) {
            SCOPED_TRACE(step ? "redo" : "undo");
            const int index = Commander::the()->index();
            if (step)
                Commander::the()->redo();
            else
                Commander::the()->undo();
            ASSERT_EQ(Commander::the()->index(), index + (step ? 1 : -1)) << "the step failed";
            EXPECT_EQ(rowsDiff(state(roots), expected), QString());
            for (const DbID &id : folders)
                expectFollowsRows(container(id));
        }
    }

    int m_mirrors = 0;
};

// One table of moves and copies: what each leaves, and undo, redo, undo back to it.
TEST_F(CopyMoveVersionCommandTest, MovesAndCopiesKeepRowsAndFilesTogetherBothWays)
{
    lumoratest::ScriptedPrompter prompter;
    const DbID plain = plainFolder(QStringLiteral("plain"));
    const QString referenced = pathOf(QStringLiteral("referenced"));
    ASSERT_TRUE(QDir().mkpath(referenced));
    const DbID reference = referenceFolder(referenced);
    const DbID other = plainFolder(QStringLiteral("other"));
    struct Case
    {
        const char *what;
        std::function<QList<Placed>()> build;
        std::function<DbID()> target;
        bool move;
        bool keepStacks;
        std::function<void()> check;
    };
    Placed a, b, c, d, e;
    QPair<DbID, HID> stack;
    DbID stackTarget;
    const QList<Case> cases = {
        {"a plain move takes the master version's files", [&] {
             a = principal(QStringLiteral("pm.jpg"), m_folder);
             sides(a);
             return QList<Placed>{a};
         },
         [&] { return plain; }, true, true,
         [&] {
             EXPECT_EQ(parentOf(a.hid), QString::number(plain.id()));
             for (const char *name : {"plain/pm.jpg", "plain/pm.jpg.xmp", "plain/pm.xmp", "plain/pm.thm"})
                 EXPECT_TRUE(QFile::exists(pathOf(QLatin1String(name)))) << name;
             EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("pm.jpg"))));
             EXPECT_EQ(a.version->imageMaster()->filePathName().qstring(), pathOf(QStringLiteral("plain/pm.jpg")));
         }},
        {"a plain copy adds placements and copies no file", [&] {
             a = principal(QStringLiteral("pc.jpg"), m_folder);
             b = derived(a, m_folder);
             return QList<Placed>{a, b};
         },
         [&] { return plain; }, false, true,
         [&] {
             EXPECT_EQ(live("Container", QStringLiteral("id = %1 AND childID IN (%2, %3)")
                                             .arg(plain.id())
                                             .arg(a.version->getID().id())
                                             .arg(b.version->getID().id())),
                       "2");
             EXPECT_EQ(parentOf(a.hid), QString::number(m_folder.id()));
             EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("pc.jpg"))));
             EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("plain/pc.jpg"))));
         }},
        {"a reference move takes the whole master", [&] {
             a = principal(QStringLiteral("rm.jpg"), m_folder);
             b = derived(a, other);
             sides(a);
             return QList<Placed>{b};
         },
         [&] { return reference; }, true, true,
         [&] {
             EXPECT_EQ(parentOf(a.hid), QString::number(reference.id()));
             EXPECT_EQ(parentOf(b.hid), QString::number(reference.id()));
             for (const char *name : {"referenced/rm.jpg", "referenced/rm.jpg.xmp", "referenced/rm.xmp", "referenced/rm.thm"})
                 EXPECT_TRUE(QFile::exists(pathOf(QLatin1String(name)))) << name;
             EXPECT_EQ(value("base", QStringLiteral("SELECT pathID FROM MasterFile WHERE id = %1;")
                                         .arg(a.version->imageMaster()->getID().id())),
                       QString::number(node(referenced).id()));
         }},
        {"the last two out of a stack arrive in a new stack; the old one goes", [&] {
             stack = stackInFolder(m_folder);
             a = principal(QStringLiteral("st.jpg"), stack.first);
             b = derived(a, stack.first);
             return QList<Placed>{a, b};
         },
         [&] { return other; }, false, true,
         [&] {
             const QString made = parentOf(a.hid);
             EXPECT_EQ(parentOf(b.hid), made);
             EXPECT_EQ(value("base", QStringLiteral("SELECT count(*) FROM Container WHERE id = %1 AND childID = %2 AND ifnull(remove, 0) = 0;")
                                         .arg(other.id())
                                         .arg(made)),
                       "0")
                 << "a copy leaves the stack where it was";
         }},
        {"moving the last two out of a stack", [&] {
             stack = stackInFolder(m_folder);
             a = principal(QStringLiteral("s2.jpg"), plain);
             b = derived(a, stack.first);
             c = derived(a, stack.first);
             return QList<Placed>{b, c};
         },
         [&] { return other; }, true, true,
         [&] {
             const QString made = parentOf(b.hid);
             EXPECT_EQ(parentOf(c.hid), made);
             EXPECT_NE(made, QString::number(other.id()));
             EXPECT_EQ(value("base", QStringLiteral("SELECT id FROM Container WHERE childID = %1 AND ifnull(remove, 0) = 0;").arg(made)),
                       QString::number(other.id()));
             EXPECT_EQ(live("ContainerInfo", QStringLiteral("id = %1").arg(stack.first.id())), "0");
             EXPECT_EQ(live("Container", QStringLiteral("hid = %1").arg(stack.second.id())), "0");
         }},
        {"moving all but one of a stack", [&] {
             stack = stackInFolder(m_folder);
             a = principal(QStringLiteral("s3.jpg"), plain);
             b = derived(a, stack.first);
             c = derived(a, stack.first);
             d = derived(a, stack.first);
             return QList<Placed>{b, c};
         },
         [&] { return other; }, true, false,
         [&] {
             EXPECT_EQ(parentOf(b.hid), QString::number(other.id())) << "without keepStacks no stack is made";
             EXPECT_EQ(parentOf(c.hid), QString::number(other.id()));
             EXPECT_EQ(parentOf(d.hid), QString::number(m_folder.id()));
             EXPECT_EQ(live("ContainerInfo", QStringLiteral("id = %1").arg(stack.first.id())), "0");
         }},
        {"a drop on a stack of a plain folder", [&] {
             stack = stackInFolder(other);
             stackTarget = stack.first;
             a = principal(QStringLiteral("ds.jpg"), m_folder);
             b = derived(a, m_folder);
             return QList<Placed>{b};
         },
         [&] { return stackTarget; }, true, true,
         [&] { EXPECT_EQ(parentOf(b.hid), QString::number(stackTarget.id())); }},
        {"a name taken in the target: the group takes a counter, each row names its bytes", [&] {
             a = principal(QStringLiteral("cl.jpg"), m_folder);
             sides(a);
             filemovetest::writeFile(pathOf(QStringLiteral("plain/cl.jpg")), "another picture");
             return QList<Placed>{a};
         },
         [&] { return plain; }, true, true,
         [&] {
             EXPECT_EQ(masterFile(a), QStringLiteral("cl_1.jpg"));
             EXPECT_EQ(filemovetest::sha256(pathOf(QStringLiteral("plain/cl_1.jpg"))),
                       filemovetest::sha256(librarytest::corpusJpeg()));
             for (const char *name : {"plain/cl_1.jpg.xmp", "plain/cl_1.xmp", "plain/cl_1.thm"})
                 EXPECT_TRUE(QFile::exists(pathOf(QLatin1String(name)))) << name;
             EXPECT_EQ(filemovetest::sha256(pathOf(QStringLiteral("plain/cl.jpg"))),
                       QCryptographicHash::hash("another picture", QCryptographicHash::Sha256).toHex());
         }},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.what);
        const QList<Placed> placed = one.build();
        const DbID target = one.target();
        const QString before = state({folder()});
        SelectionList selection;
        ASSERT_EQ(push(selection, placed, target, one.move, one.keepStacks), 0);
        EXPECT_TRUE(selection.selected().isEmpty());
        one.check();
        const QList<DbID> folders{m_folder, plain, reference, other};
        for (const DbID &id : folders)
            expectFollowsRows(container(id));
        const QString after = state({folder()});
        roundTrip(before, after, {folder()}, folders);
        EXPECT_EQ(selection.selected().size(), placed.size()) << "undo selects the versions again";
        Commander::the()->clear();
    }
    EXPECT_TRUE(prompter.criticals().isEmpty()) << prompter.criticals().join(u'\n').toStdString();
}

// Onto another file system: the master and its side files cross whole, byte for byte, and come
// back the same way.
TEST_F(CopyMoveVersionCommandTest, AReferenceMoveAcrossFileSystems)
{
    filemovetest::ScratchMount mount;
    if (!mount.ok())
        GTEST_SKIP() << "this test may not mount a tmpfs";
    const DbID reference = referenceFolder(mount.path());
    const Placed a = principal(QStringLiteral("x.jpg"), m_folder);
    sides(a);
    const QStringList roots{folder(), mount.path()};
    const QString before = state(roots);
    SelectionList selection;
    ASSERT_EQ(push(selection, {a}, reference, true), 0);
    EXPECT_EQ(filemovetest::namesIn(mount.path()), QStringList({"x.jpg", "x.jpg.xmp", "x.thm", "x.xmp"}));
    EXPECT_EQ(filemovetest::sha256(mount.path() + QStringLiteral("/x.jpg")), filemovetest::sha256(librarytest::corpusJpeg()));
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("x.jpg"))));
    roundTrip(before, state(roots), roots, {m_folder, reference});
}

// Destinations that cannot take the files, and a stack whose path the files would need: the
// box of the code, and nothing changed.
TEST_F(CopyMoveVersionCommandTest, RefusedDestinationsChangeNothing)
{
    // The referenced folders exist when they are made, then go or become a file.
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("gone"))));
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("isfile"))));
    const DbID missing = referenceFolder(pathOf(QStringLiteral("gone")));
    const DbID notFolder = referenceFolder(pathOf(QStringLiteral("isfile")));
    ASSERT_TRUE(QDir().rmdir(pathOf(QStringLiteral("gone"))));
    ASSERT_TRUE(QDir().rmdir(pathOf(QStringLiteral("isfile"))));
    filemovetest::writeFile(pathOf(QStringLiteral("isfile")), "a file where the folder was");
    filemovetest::ScratchMount readOnly(true);
    const DbID refused = readOnly.ok() ? referenceFolder(readOnly.path()) : DbID();
    const QPair<DbID, HID> stack = stackInFolder(plainFolder(QStringLiteral("withstack")));

    const Placed a = principal(QStringLiteral("r.jpg"), m_folder);
    sides(a);
    struct Case
    {
        const char *what;
        DbID target;
        int code;
        const char *box;
    };
    const QList<Case> cases = {
        {"a referenced folder that is gone", missing, 10, "Unable to complete the action.  The destination folder does not exist."},
        {"a referenced folder that is a file", notFolder, 11, "Unable to complete the action.  The destination was not a valid folder."},
        {"a read-only mount", refused, 12, "Unable to complete the action.  The destination folder is read-only."},
        {"a stack, when files would move", stack.first, 1, "Unable to complete the action. The versions were not moved or copied."},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.what);
        if (!one.target.isValid()) {
            std::cout << "[ SKIPPED  ] " << one.what << ": this test may not mount a tmpfs\n";
            continue;
        }
        lumoratest::ScriptedPrompter prompter;
        const QString before = state({folder()});
        const QString rows = dump();
        SelectionList selection;
        EXPECT_EQ(push(selection, {a}, one.target, true), one.code);
        EXPECT_EQ(prompter.criticals(), QStringList{QStringLiteral("Lumora Pro: ") + QLatin1String(one.box)});
        EXPECT_EQ(rowsDiff(dump(), rows), QString());
        EXPECT_EQ(state({folder()}), before);
        EXPECT_EQ(Commander::the()->count(), 0);
        if (readOnly.ok()) {
            EXPECT_TRUE(filemovetest::namesIn(readOnly.path()).isEmpty()) << "no probe file is left";
        }
    }

    // A copy into a folder of the disk is not built yet: it says so and changes nothing.
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("copies"))));
    const DbID copies = referenceFolder(pathOf(QStringLiteral("copies")));
    lumoratest::ScriptedPrompter prompter;
    const QString before = state({folder()});
    SelectionList selection;
    EXPECT_EQ(push(selection, {a}, copies, false), CopyMoveVersionCommand::kFailed);
    EXPECT_EQ(prompter.criticals(), QStringList{QStringLiteral("Lumora Pro: Copying versions into a folder of the disk is not "
                                                               "available yet. The versions were not copied.")});
    EXPECT_EQ(state({folder()}), before);
}

// A file that cannot move, at each file in turn: every row and file as before, the assets too,
// code 4113 and its box.
TEST_F(CopyMoveVersionCommandTest, AFailureAtAnyFileTakesEverythingBack)
{
    const DbID plain = plainFolder(QStringLiteral("plain"));
    const QPair<DbID, HID> stack = stackInFolder(m_folder);
    const Placed a = principal(QStringLiteral("f1.jpg"), m_folder);
    const Placed b = principal(QStringLiteral("f2.jpg"), stack.first);
    const Placed c = derived(b, stack.first);
    sides(a);
    sides(b);
    const int files = 8;
    for (int failing = 0; failing < files; ++failing) {
        SCOPED_TRACE(failing);
        lumoratest::ScriptedPrompter prompter;
        int seen = 0;
        FileMover::setFault([&](const FileMover::Move &) { return seen++ == failing ? EIO : 0; });
        const QString before = state({folder()});
        const QString rows = dump();
        SelectionList selection;
        EXPECT_EQ(push(selection, {a, b, c}, plain, true), CopyMoveVersionCommand::kFileFailed);
        FileMover::setFault(nullptr);
        EXPECT_GT(seen, failing);
        EXPECT_EQ(rowsDiff(dump(), rows), QString());
        EXPECT_EQ(state({folder()}), before);
        EXPECT_EQ(prompter.criticals(),
                  QStringList{QStringLiteral("Lumora Pro: Unable to complete the action. The versions were not moved or copied.")});
        for (const DbID &id : {m_folder, plain, stack.first})
            expectFollowsRows(container(id));
        EXPECT_EQ(a.version->imageMaster()->filePathName().qstring(), pathOf(QStringLiteral("f1.jpg")));
    }
    // And without a fault the same selection moves.
    SelectionList selection;
    EXPECT_EQ(push(selection, {a, b, c}, plain, true), 0);
    EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("plain/f2.thm"))));
}

// Versions already in the target are counted and told; with nothing left, code 2.
TEST_F(CopyMoveVersionCommandTest, VersionsAlreadyInTheTargetAreTold)
{
    const DbID plain = plainFolder(QStringLiteral("plain"));
    const Placed a = principal(QStringLiteral("t1.jpg"), plain);
    const Placed b = principal(QStringLiteral("t2.jpg"), m_folder);
    const Placed bThere = alsoIn(b, plain);
    lumoratest::ScriptedPrompter prompter;
    SelectionList selection;
    EXPECT_EQ(push(selection, {a}, plain, true), CopyMoveVersionCommand::kNothingToDo);
    EXPECT_EQ(prompter.informationBoxes(),
              QStringList{QStringLiteral("No files to move: All of the versions in the selection are already in the target "
                                         "folder. No move required. [CopyingAllDuplicates]")});
    EXPECT_EQ(Commander::the()->count(), 0);
    // The moved master version's own placement in the target gives way, and is counted.
    EXPECT_EQ(push(selection, {a, b}, plain, true), 0);
    EXPECT_EQ(prompter.informationBoxes().value(1),
              QStringLiteral("Some versions don't need to be moved: 2 versions were already in the target folder, so "
                             "these will be skipped. [CopyingSomeDuplicates]"));
    EXPECT_EQ(parentOf(b.hid), QString::number(plain.id()));
    EXPECT_EQ(live("Container", QStringLiteral("hid = %1").arg(bThere.hid.id())), "0");
    expectFollowsRows(container(plain));
    Commander::the()->undo();
    EXPECT_EQ(live("Container", QStringLiteral("hid = %1").arg(bThere.hid.id())), "1");
    EXPECT_EQ(parentOf(b.hid), QString::number(m_folder.id()));
    expectFollowsRows(container(plain));
    expectFollowsRows(container(m_folder));
}

// An undo whose source name was taken meanwhile leaves that file alone: the moved files come
// back under a counter, and the row names them.
TEST_F(CopyMoveVersionCommandTest, AnUndoLeavesAFileThatTookTheSourceNameAlone)
{
    const DbID plain = plainFolder(QStringLiteral("plain"));
    const Placed a = principal(QStringLiteral("u.jpg"), m_folder);
    SelectionList selection;
    ASSERT_EQ(push(selection, {a}, plain, true), 0);
    filemovetest::writeFile(pathOf(QStringLiteral("u.jpg")), "a newcomer");
    Commander::the()->undo();
    ASSERT_EQ(Commander::the()->index(), 0);
    EXPECT_EQ(filemovetest::sha256(pathOf(QStringLiteral("u.jpg"))),
              QCryptographicHash::hash("a newcomer", QCryptographicHash::Sha256).toHex());
    const QString name = masterFile(a);
    EXPECT_NE(name, QStringLiteral("u.jpg"));
    EXPECT_EQ(filemovetest::sha256(pathOf(name)), filemovetest::sha256(librarytest::corpusJpeg()));
}

} // namespace
