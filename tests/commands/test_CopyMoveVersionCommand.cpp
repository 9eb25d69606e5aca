// The copy and move of versions over copies of the corpus JPEG, with side files: into plain
// folders, reference folders and stacks, on one file system and onto a tmpfs the test mounts;
// the rows as sqlite3 reads them and the files by their sha256, before, after, and through undo,
// redo and undo; refused destinations; a failure at each file in turn; copies into a folder of
// the disk, which make masters and versions of their own.

#include "VersionCommandTestSupport.h"

#include "BulkSettingsChangedCmd.h"
#include "CopyMoveVersionCommand.h"
#include "ExifTable.h"
#include "FileMoveTestSupport.h"
#include "FileMover.h"
#include "Globals.h"
#include "LockedFolder.h"
#include "MSqlQuery.h"
#include "PathAllocator.h"
#include "ScriptedPrompter.h"
#include "WorkQueueCatalogs.h"
#include "XmpExportTable.h"
#include "XmpWriterAsset.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <functional>
#include <optional>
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

    // The command failing at each of its files in turn: every row and file as before, the
    // folders' assets too, nothing pushed, code 4113 and its box.
    void failAtEachFile(int files, const QList<Placed> &placed, const DbID &target, bool move, const QList<DbID> &folders,
                        const std::function<void()> &also = {})
    {
        for (int failing = 0; failing < files; ++failing) {
            SCOPED_TRACE(failing);
            lumoratest::ScriptedPrompter prompter;
            int seen = 0;
            FileMover::setFault([&](const FileMover::Move &) { return seen++ == failing ? EIO : 0; });
            const QString before = state({folder()});
            const QString rows = dump();
            SelectionList selection;
            EXPECT_EQ(push(selection, placed, target, move), CopyMoveVersionCommand::kFileFailed);
            FileMover::setFault(nullptr);
            EXPECT_GT(seen, failing);
            EXPECT_EQ(rowsDiff(dump(), rows), QString());
            EXPECT_EQ(state({folder()}), before);
            EXPECT_EQ(prompter.criticals(),
                      QStringList{QStringLiteral("Lumora Pro: Unable to complete the action. The versions were not moved or copied.")});
            for (const DbID &id : folders)
                expectFollowsRows(container(id));
            EXPECT_EQ(Commander::the()->count(), 0);
            if (also)
                also();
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
    failAtEachFile(8, {a, b, c}, plain, true, {m_folder, plain, stack.first}, [&] {
        EXPECT_EQ(a.version->imageMaster()->filePathName().qstring(), pathOf(QStringLiteral("f1.jpg")));
    });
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

// A replay whose files cannot all go where its rows say fails whole: it says which file and why,
// moves back what it moved, and leaves every row and every file as they were before it; the same
// step, with the obstacle gone, goes through.
TEST_F(CopyMoveVersionCommandTest, AReplayThatCannotMoveEveryFileChangesNothing)
{
    struct Case
    {
        const char *what;
        const char *master;
        // Undo of the move, or its redo after an undo.
        bool redo;
        // Puts the obstacle in place; returns a clean-up taking it away (none: skipped).
        std::function<std::function<void()>()> obstruct;
        const char *reason;
    };
    std::optional<lumoratest::LockedFolder> locked;
    const QString plainPath = pathOf(QStringLiteral("plain"));
    const QList<Case> cases = {
        {"undo into a read-only folder", "ro.jpg", false,
         [&]() -> std::function<void()> {
             locked.emplace(folder());
             if (!locked->locked())
                 return {};
             return [&] { locked.reset(); };
         },
         nullptr},
        {"undo of a file that vanished", "vs.jpg", false,
         [&]() -> std::function<void()> {
             const QString moved = plainPath + QStringLiteral("/vs.jpg");
             QFile file(moved);
             const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
             file.close();
             EXPECT_TRUE(QFile::remove(moved));
             return [moved, bytes] { filemovetest::writeFile(moved, bytes); };
         },
         "the file is no longer there"},
        {"undo whose side file fails after the master moved", "sf.jpg", false,
         [&]() -> std::function<void()> {
             auto seen = std::make_shared<int>(0);
             FileMover::setFault([seen](const FileMover::Move &) { return (*seen)++ == 1 ? EIO : 0; });
             return [] { FileMover::setFault(nullptr); };
         },
         "Input/output error"},
        {"redo with a file in the way of its folder", "fw.jpg", true,
         [&]() -> std::function<void()> {
             EXPECT_TRUE(QDir(plainPath).removeRecursively());
             filemovetest::writeFile(plainPath, "in the way");
             return [plainPath] {
                 QFile::remove(plainPath);
                 QDir().mkpath(plainPath);
             };
         },
         "Not a directory"},
    };
    const DbID plain = plainFolder(QStringLiteral("plain"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.master);
        const Placed a = principal(name, m_folder);
        sides(a);
        const QString origin = a.version->imageMaster()->filePathName().qstring();
        const QString moved = plainPath + u'/' + name;
        SelectionList selection;
        ASSERT_EQ(push(selection, {a}, plain, true), 0);
        if (c.redo) {
            Commander::the()->undo();
            ASSERT_EQ(Commander::the()->index(), 0);
        }
        const int index = Commander::the()->index();
        const std::function<void()> clear = c.obstruct();
        if (!clear) {
            std::cout << "[  SKIPPED ] " << c.what << ": a folder cannot be locked here" << std::endl;
            Commander::the()->clear();
            continue;
        }
        const QString rows = dump();
        const QString files = state({folder()});
        lumoratest::ScriptedPrompter prompter;
        if (c.redo)
            Commander::the()->redo();
        else
            Commander::the()->undo();
        EXPECT_EQ(Commander::the()->index(), index) << "the step said it was done";
        EXPECT_EQ(rowsDiff(dump(), rows), QString());
        EXPECT_EQ(state({folder()}), files);
        const QStringList told = prompter.warnings();
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told.first().startsWith(c.redo ? QStringLiteral("Redo failed: ") : QStringLiteral("Undo failed: ")))
            << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(name.section(u'.', 0, 0))) << told.first().toStdString();
        if (c.reason) {
            EXPECT_TRUE(told.first().contains(QLatin1String(c.reason))) << told.first().toStdString();
        }
        expectFollowsRows(container(plain));
        expectFollowsRows(container(m_folder));
        EXPECT_EQ(a.version->imageMaster()->filePathName().qstring(), c.redo ? origin : moved);
        // With the obstacle gone the same step goes through.
        clear();
        if (c.redo)
            Commander::the()->redo();
        else
            Commander::the()->undo();
        EXPECT_EQ(Commander::the()->index(), c.redo ? index + 1 : index - 1);
        EXPECT_EQ(a.version->imageMaster()->filePathName().qstring(), c.redo ? moved : origin);
        EXPECT_TRUE(QFile::exists(c.redo ? moved : origin));
        Commander::the()->clear();
    }
}

// A master whose name begins with "." (a user's own file) is found with its side files by its
// name like any other: a move takes them all, and its undo brings them all back.
TEST_F(CopyMoveVersionCommandTest, AMasterNamedWithALeadingDotTakesItsSideFiles)
{
    const DbID plain = plainFolder(QStringLiteral("plain"));
    const Placed a = principal(QStringLiteral(".h.jpg"), m_folder);
    sides(a);
    const QStringList group = {QStringLiteral(".h.jpg"), QStringLiteral(".h.jpg.xmp"), QStringLiteral(".h.xmp"),
                               QStringLiteral(".h.thm")};
    SelectionList selection;
    ASSERT_EQ(push(selection, {a}, plain, true), 0);
    for (const QString &name : group) {
        EXPECT_TRUE(QFile::exists(pathOf(QStringLiteral("plain/") + name))) << name.toStdString();
        EXPECT_FALSE(QFile::exists(pathOf(name))) << name.toStdString();
    }
    Commander::the()->undo();
    for (const QString &name : group) {
        EXPECT_TRUE(QFile::exists(pathOf(name))) << name.toStdString();
        EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("plain/") + name))) << name.toStdString();
    }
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

// A copy into a folder of the disk: the fixture for the copy's tests. The master cc.jpg with its
// side files, placed in the folder, in a stack of it (a derived version) and once more in a plain
// folder; a Browse row under a counted keyword; a catalogued master cc_1.jpg of the referenced
// folder whose file is gone, so that name stays its own.
class CopyIntoReferenceTest : public CopyMoveVersionCommandTest
{
public:
    void SetUp() override
    {
        CopyMoveVersionCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The sidecar writer is run by the tests that want it, never two seconds later.
        BulkSettingsChangedCmd::setSidecarWake([this] { ++m_sidecarWakes; });
        m_reference = referenceFolder(folder());
        m_plain = plainFolder(QStringLiteral("plain"));
        const QPair<DbID, HID> stack = stackInFolder(m_folder);
        m_a = principal(QStringLiteral("cc.jpg"), m_folder);
        m_b = derived(m_a, stack.first);
        m_aToo = alsoIn(m_a, m_plain);
        sides(m_a);
        const Placed missing = principal(QStringLiteral("cc_1.jpg"), m_plain);
        ASSERT_TRUE(QFile::remove(missing.version->imageMaster()->filePathName().qstring()));
        m_missingMaster = missing.version->imageMaster()->getID();
        // The master's EXIF and embedded thumbnail, which the copy's master gets copies of.
        const QString master = QString::number(m_a.version->imageMaster()->getID().id());
        lumoratest::cli(file("base"), QStringLiteral("INSERT INTO Exif (remove, exif) VALUES (0, 'exif of cc');"
                                                     "UPDATE Master SET exifID = last_insert_rowid() WHERE id = %1;").arg(master));
        const DbID thumb = CatalogTables::instance().thumbTable()->addThumb(ThumbTable::ThumbTableData("master thumb"), db());
        lumoratest::cli(file("base"), QStringLiteral("UPDATE Master SET thumbID = %1 WHERE id = %2;").arg(thumb.id()).arg(master));
        m_node = keywordNode(db());
        lumoratest::cli(file("meta"), QStringLiteral("INSERT INTO Browse (id, childID, value, private, implied, master, remove) "
                                                     "VALUES (%1, %2, 'Paris', 0, 0, %3, 0);")
                                          .arg(m_node.id())
                                          .arg(m_a.version->getID().id())
                                          .arg(m_a.version->imageMaster()->getID().id()));
    }

    // The rows of the versions of a master that a copy carries over, "name|rating|label|tag|date",
    // the settings and import settings rows, the thumbnail's bytes and the Browse rows, sorted.
    // As a copy of them has them: the rating its settings hold, both sets its current one's.
    QStringList versionsOf(const QString &master, bool asCopied = false) const
    {
        QStringList rows;
        for (const QString &id : lumoratest::cliLines(file("base"), QStringLiteral("SELECT id FROM Version WHERE masterID = %1 "
                                                                                   "AND ifnull(remove, 0) = 0;")
                                                                        .arg(master))) {
            if (id.isEmpty())
                continue;
            const auto of = [&](const char *column) {
                return value("base", QStringLiteral("SELECT %1 FROM Version WHERE id = %2;").arg(QLatin1String(column), id));
            };
            const QStringList settings = settingsRows(DbID(db(), of("settingID").toULongLong()));
            const QStringList imported = asCopied ? settings : settingsRows(DbID(db(), of("importSettingID").toULongLong()));
            const QString rating = asCopied ? settings.filter(QStringLiteral("0|rating|")).value(0).section(u'|', 2) : of("rating");
            rows << QStringList{of("name"), rating, of("label"), of("tag"), of("sortdate"), settings.join(u','), imported.join(u','),
                                value("thumbs", QStringLiteral("SELECT hex(thumb) FROM Thumb WHERE id = %1;").arg(of("thumbID"))),
                                value("meta", QStringLiteral("SELECT group_concat(id || ':' || value) FROM Browse WHERE childID = %1 "
                                                             "AND remove = 0;").arg(id))}
                        .join(u'|');
        }
        rows.sort();
        return rows;
    }
    // The ids of the versions of the master, for statements on the other files.
    QString versionIds(const QString &master) const
    {
        return value("base", QStringLiteral("SELECT group_concat(id) FROM Version WHERE masterID = %1;").arg(master));
    }
    QString madeMaster() const
    {
        return value("base", QStringLiteral("SELECT id FROM MasterFile WHERE filename = 'cc_2.jpg' AND ifnull(remove, 0) = 0;"));
    }

    void TearDown() override
    {
        BulkSettingsChangedCmd::setSidecarWake(nullptr);
        CopyMoveVersionCommandTest::TearDown();
    }

    int m_sidecarWakes = 0;
    DbID m_reference;
    DbID m_plain;
    Placed m_a, m_b, m_aToo;
    DbID m_missingMaster;
    DbID m_node;
};

// The copy's rows against sqlite3 and its files by their sha256: a master of its own under the
// first free name, one version per placement with the source's marks, settings, thumbnail and
// Browse rows; the master's EXIF and thumbnail copied, its file dates read from the copy.
TEST_F(CopyIntoReferenceTest, ACopyMakesAMasterOfItsOwnWithAVersionPerPlacement)
{
    lumoratest::ScriptedPrompter prompter;
    const QString source = QString::number(m_a.version->imageMaster()->getID().id());
    // Each version of the source once per placement: cc.jpg twice (folder, plain folder), its
    // derived version once.
    QStringList expected = versionsOf(source, true);
    ASSERT_EQ(expected.size(), 2);
    expected << expected.filter(QRegularExpression(QStringLiteral("^cc\\.jpg\\|")));
    expected.sort();
    const QMap<QString, QByteArray> before = filemovetest::hashes(folder());
    SelectionList selection;
    ASSERT_EQ(push(selection, {m_b}, m_reference, false), 0);
    EXPECT_TRUE(prompter.criticals().isEmpty()) << prompter.criticals().join(u'\n').toStdString();

    const QString made = madeMaster();
    ASSERT_FALSE(made.isEmpty()) << "cc_1.jpg is catalogued: the copy takes cc_2.jpg";
    EXPECT_NE(made, source);
    EXPECT_NE(made, QString::number(m_missingMaster.id()));
    EXPECT_EQ(versionsOf(made), expected);
    EXPECT_EQ(versionsOf(source).size(), 2) << "the source keeps its versions";
    EXPECT_EQ(value("base", QStringLiteral("SELECT pathId FROM MasterFile WHERE id = %1;").arg(made)),
              QString::number(node(folder()).id()));
    EXPECT_NE(value("base", QStringLiteral("SELECT fileDate FROM MasterFile WHERE id = %1;").arg(made)), QString());
    for (const char *column : {"exifID", "thumbID"}) {
        const QString of = QStringLiteral("SELECT %1 FROM Master WHERE id = %2;").arg(QLatin1String(column));
        EXPECT_NE(value("base", of.arg(made)), value("base", of.arg(source))) << column << " is a copy of its own";
    }
    EXPECT_EQ(ExifTable::unpackText(QByteArray::fromHex(
                  value("base", QStringLiteral("SELECT hex(exif) FROM Exif WHERE id = (SELECT exifID FROM Master WHERE id = %1);")
                                    .arg(made))
                      .toLatin1())),
              QStringLiteral("exif of cc"));
    EXPECT_EQ(value("thumbs", QStringLiteral("SELECT thumb FROM Thumb WHERE id = %1;")
                                  .arg(value("base", QStringLiteral("SELECT thumbID FROM Master WHERE id = %1;").arg(made)))),
              QStringLiteral("master thumb"));
    // Each placement in the target names a new version; the principal's copy is the principal.
    EXPECT_EQ(live("Container", QStringLiteral("id = %1 AND childID IN (SELECT id FROM Version WHERE masterID = %2)")
                                    .arg(m_reference.id())
                                    .arg(made)),
              "3");
    EXPECT_EQ(value("base", QStringLiteral("SELECT v.name FROM Master m JOIN Container c ON c.hid = m.masterVersionHID "
                                           "JOIN Version v ON v.id = c.childID WHERE m.id = %1 AND v.masterID = %1;").arg(made)),
              QStringLiteral("cc.jpg"));
    expectFollowsRows(container(m_reference));

    // The files: the sources untouched, their copies under the master's counter.
    QMap<QString, QByteArray> after = filemovetest::hashes(folder());
    for (const auto &[name, copy] : {std::pair{"cc.jpg", "cc_2.jpg"}, {"cc.jpg.xmp", "cc_2.jpg.xmp"}, {"cc.xmp", "cc_2.xmp"},
                                     {"cc.thm", "cc_2.thm"}}) {
        EXPECT_EQ(after.value(QLatin1String(copy)), before.value(QLatin1String(name))) << copy;
        after.remove(QLatin1String(copy));
    }
    EXPECT_EQ(after, before) << "nothing else is written";
}

// The copy's own sidecar starts as a byte copy of the source's, which lists the source's two
// versions: the copy's master is queued for its writer after the commit and after a redo (not
// while an undo deleted the copy), and the sidecar written then lists the copy's three, as
// exiftool reads them.
TEST_F(CopyIntoReferenceTest, ACopysOwnSidecarIsWrittenWithTheCopysVersions)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    const bool preference = globals->preferences().allowCatalogXMPCreation;
    globals->preferences().allowCatalogXMPCreation = true;
    const auto restore = qScopeGuard([preference] { globals->preferences().allowCatalogXMPCreation = preference; });
    const AssetPtr<ImageMasterAsset> source = m_a.version->imageMaster();
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("cc.jpg.xmp"))));
    ASSERT_EQ(waitFor(BaseAssetPtr(new XmpWriterAsset(source->getID(), true))), 0);
    const auto versionCount = [this](const char *name) {
        return QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"),
                                                     {QStringLiteral("-s3"), QStringLiteral("-XMP-dmf:VersionCount"),
                                                      pathOf(QLatin1String(name))}))
            .trimmed();
    };
    ASSERT_EQ(versionCount("cc.jpg.xmp"), QStringLiteral("2"));
    const auto queued = [this](const QString &master) {
        MSqlQuery query(DbManager::rootDb(), false);
        EXPECT_TRUE(query.run(QStringLiteral("SELECT COUNT(*) FROM MXmpExport WHERE db = ? AND id = ?"),
                              {workqueue::catalogText(db()), master.toLongLong()}));
        return query.next() ? query.value(0).toInt() : -1;
    };

    SelectionList selection;
    ASSERT_EQ(push(selection, {m_b}, m_reference, false), 0);
    const QString made = madeMaster();
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(versionCount("cc_2.jpg.xmp"), QStringLiteral("2")) << "the copy's file is the source's";
    EXPECT_EQ(queued(made), 1);
    const int wakes = m_sidecarWakes;
    EXPECT_GE(wakes, 1);
    Commander::the()->undo();
    EXPECT_EQ(queued(made), 0);
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("cc_2.jpg.xmp"))));
    Commander::the()->redo();
    EXPECT_EQ(queued(made), 1);
    EXPECT_EQ(m_sidecarWakes, wakes + 1);

    ASSERT_EQ(waitFor(BaseAssetPtr(new XmpWriterAsset(DbID(db(), made.toULongLong()), true))), 0);
    EXPECT_EQ(versionCount("cc_2.jpg.xmp"), QStringLiteral("3"));
    EXPECT_EQ(versionCount("cc.jpg.xmp"), QStringLiteral("2")) << "the source's sidecar stays";
    CatalogTables::instance().mxmpExportTable()->removeMaster(DbID(db(), made.toULongLong()));
}

// Undo deletes the copies and flags the created versions' Browse rows (the counts follow, as
// sqlite3 counts them), while their other rows stay; redo brings the same back; undo again.
TEST_F(CopyIntoReferenceTest, UndoRedoUndoOfACopy)
{
    versioncmdtest::PlacesCounting counting;
    const QMap<DbIndex, QString> metaFiles{{db(), file("meta")}, {second(), m_second.file("meta")}};
    const auto countsAgree = [&](int paris) {
        const QMap<QString, int> counts = counting.counts();
        EXPECT_EQ(counts, metatest::counted(metaFiles, counting.key));
        EXPECT_EQ(counts.value(counting.key + QStringLiteral(";Paris")), paris);
    };
    countsAgree(2);

    const QMap<QString, QByteArray> tree = filemovetest::hashes(folder());
    SelectionList selection;
    ASSERT_EQ(push(selection, {m_a}, m_reference, false), 0);
    const QString made = madeMaster();
    ASSERT_FALSE(made.isEmpty());
    const QString created = QStringLiteral("childID IN (%1)").arg(versionIds(made));
    const QString after = state({folder()});
    countsAgree(4);
    // A redone copy takes its first copy's time again, so the row's file dates stay true.
    const auto copyTimes = [this] {
        QStringList times;
        for (const char *name : {"cc_2.jpg", "cc_2.jpg.xmp", "cc_2.xmp", "cc_2.thm"})
            times << QFileInfo(pathOf(QLatin1String(name))).fileTime(QFileDevice::FileModificationTime).toString(Qt::ISODateWithMs);
        return times;
    };
    const QStringList times = copyTimes();

    QString undone;
    for (const int step : {0, 1, 0}) {
        SCOPED_TRACE(step ? "redo" : "undo");
        const int index = Commander::the()->index();
        step ? Commander::the()->redo() : Commander::the()->undo();
        ASSERT_EQ(Commander::the()->index(), index + (step ? 1 : -1)) << "the step failed";
        expectFollowsRows(container(m_reference));
        if (step) {
            EXPECT_EQ(rowsDiff(state({folder()}), after), QString());
            EXPECT_EQ(copyTimes(), times);
            countsAgree(4);
            continue;
        }
        EXPECT_EQ(filemovetest::hashes(folder()), tree) << "the copies are gone";
        EXPECT_EQ(live("Container", created), "0");
        EXPECT_EQ(value("meta", QStringLiteral("SELECT count(*) FROM Browse WHERE %1 AND remove = 0;").arg(created)), "0");
        EXPECT_EQ(value("meta", QStringLiteral("SELECT count(*) FROM Browse WHERE %1 AND remove = 1;").arg(created)), "2");
        EXPECT_EQ(live("Version", QStringLiteral("masterID = %1").arg(made)), "3") << "the version rows stay";
        EXPECT_EQ(live("MasterFile", QStringLiteral("id = %1").arg(made)), "1");
        countsAgree(2);
        if (undone.isEmpty()) {
            undone = state({folder()});
        } else {
            EXPECT_EQ(rowsDiff(state({folder()}), undone), QString());
        }
    }
}

// A redo whose copy name was taken meanwhile fails with nothing done: the newcomer keeps its
// bytes, no other copy is made, the rows stay undone.
TEST_F(CopyIntoReferenceTest, ARedoFailsWhenACopyNameIsTaken)
{
    SelectionList selection;
    ASSERT_EQ(push(selection, {m_a}, m_reference, false), 0);
    Commander::the()->undo();
    ASSERT_EQ(Commander::the()->index(), 0);
    filemovetest::writeFile(pathOf(QStringLiteral("cc_2.thm")), "a newcomer");
    const QString before = state({folder()});
    Commander::the()->redo();
    EXPECT_EQ(Commander::the()->index(), 0) << "the redo failed";
    EXPECT_EQ(rowsDiff(state({folder()}), before), QString());
    expectFollowsRows(container(m_reference));
}

// A copy that fails at any file leaves rows and files as they were (the copies made before it
// deleted), with code 4113 and its box.
TEST_F(CopyIntoReferenceTest, AFailureAtAnyCopyTakesEverythingBack)
{
    failAtEachFile(4, {m_a, m_b}, m_reference, false, {m_folder, m_reference});
}

} // namespace
