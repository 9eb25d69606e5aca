/*
 * Runs the presets controller on real files in a temporary home and compares three views of the
 * result: the item tree, the folder on disk and the arrays in the settings store. The tree is
 * loaded when it is first asked for, and the expanded folders are stored when the model, and the
 * controller with it, is destroyed, so tests use m_model.reset() to end one run and make() to
 * begin the next. Removals and moves go through the shared Commander, whose history is cleared
 * around each test because its commands work on the controller.
 */
#include "CPresetsController.h"

#include "CPresetCommands.h"
#include "CPresetsItem.h"
#include "Commander.h"
#include "PresetsTestSupport.h"
#include "PresetsViewDouble.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QUrl>

#include <memory>

namespace {

// A controller whose renames fail from a given one on, counted from 1.
class FailingRenames : public CPresetsController
{
public:
    using CPresetsController::CPresetsController;
    // Zero lets every rename through. Otherwise just the rename with this number fails: with 2,
    // the first succeeds, the second fails and the third succeeds again, which leaves room for
    // putting the first file back.
    int failFrom = 0;
    // Counts over the controller's whole life, renames that take a move back included.
    int renames = 0;

protected:
    bool renameFile(const QString &from, const QString &to) override
    {
        // Counted before the check, so the first call is number 1. A refused rename returns before
        // the disk is touched.
        ++renames;
        if (failFrom > 0 && renames >= failFrom && renames < failFrom + 1)
            return false;
        return CPresetsController::renameFile(from, to);
    }
};

// The tree as "name[/]" lines, a folder's children indented under it; "*" marks an expanded
// folder and "+" a preset of the menu.
QString outline(const CPresetsItem *item, int depth = 0)
{
    // The item passed in is not listed itself, only what lies below it, so the root's name never
    // appears.
    QString text;
    for (int row = 0; row < item->childCount(); ++row) {
        const CPresetsItem *child = item->child(row);
        text += QString(depth * 2, u' ') + child->name() + (child->isFolder() ? QStringLiteral("/") : QString())
                + (child->isExpanded() ? QStringLiteral("*") : QString())
                + (child->showsInMenu() ? QStringLiteral("+") : QString()) + u'\n';
        text += outline(child, depth + 1);
    }
    return text;
}

// Every file below the folder with a digest of its bytes, sorted, for comparing the disk before
// and after.
QStringList disk(const QString &folder)
{
    QStringList entries;
    // Hidden entries are asked for explicitly, as otherwise a lost .z.xmp would go unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Cutting off the folder's length keeps the leading slash: a folder gives "/B/" and a file
        // "/B/p.xmp" followed by its digest. Folders have lines of their own, so the loss of an
        // empty one shows too.
        entries.append(path.mid(folder.size())
                       + (info.isDir() ? QStringLiteral("/")
                                       : QStringLiteral(" ") + QString::fromLatin1(QCryptographicHash::hash(lumoratest::readBytes(path), QCryptographicHash::Sha1).toHex())));
    }
    // The iterator promises no order, and the lists are compared element by element.
    entries.sort();
    return entries;
}

class PresetsControllerTest : public presetstest::PresetsHomeTest
{
protected:
    void SetUp() override
    {
        PresetsHomeTest::SetUp();
        // The freedesktop trash lies below XDG_DATA_HOME, so removed presets go to this test's
        // temporary folder and not to the user's own trash.
        m_trashHome.set(QFile::encodeName(m_tmp.filePath(QStringLiteral("data"))).constData());
        Commander::the()->clear();
    }
    void TearDown() override
    {
        // Commands in the history refer to the controller, so they go before the model takes the
        // controller down.
        Commander::the()->clear();
        m_model.reset();
    }
    // The fixture folder: the empty folder A, B with the sub-folder C and p.xmp, x.xmp, y.txt
    // and the hidden .z.xmp.
    void layOut()
    {
        // Each file holds different bytes, so a mix-up of contents changes the digests. Of all
        // this the tree shows only A, B, p and x: C lies a level too deep, y.txt has another
        // suffix and .z.xmp is hidden.
        makeFolder(QStringLiteral("A"));
        makeFolder(QStringLiteral("B/C"));
        makeFile(QStringLiteral("B/p.xmp"), "p");
        makeFile(QStringLiteral("x.xmp"), "x");
        makeFile(QStringLiteral("y.txt"), "y");
        makeFile(QStringLiteral(".z.xmp"), "z");
    }
    // The pointer returned belongs to the model and is good until m_model is reset or make() is
    // called again.
    template <typename Controller = CPresetsController> Controller *make()
    {
        auto *controller = new Controller(&m_view);
        // A model still held is destroyed only after the new one is built. Tests that need the old
        // run's states stored first therefore reset m_model themselves.
        m_model = std::make_unique<CPresetsDataModel>(controller);
        m_view.model = m_model.get();
        return controller;
    }
    // A missing array and an empty one both come back as an empty list, since the size read is 0
    // in either case.
    QStringList array(const char *name)
    {
        QStringList paths;
        const int size = store().beginReadArray(QStringLiteral("Presets/%1").arg(QLatin1String(name)));
        for (int i = 0; i < size; ++i) {
            store().setArrayIndex(i);
            paths.append(store().value(QStringLiteral("path")).toString());
        }
        // Without this the store would stay inside the array, and later keys would be looked up
        // below it.
        store().endArray();
        return paths;
    }

    lumoratest::ScopedEnv m_trashHome{"XDG_DATA_HOME"};
    PresetsViewDouble m_view;
    std::unique_ptr<CPresetsDataModel> m_model;
};

TEST_F(PresetsControllerTest, LoadsOneFolderLevelAndOnFirstRunExpandsTheFirstFolder)
{
    layOut();
    CPresetsController *controller = make();
    EXPECT_EQ(outline(controller->getPresetsRoot()), QStringLiteral("A/*\nB/\n  p\nx\n"));
    // The size key is looked up directly because array() cannot tell an empty menu from one never
    // written.
    EXPECT_TRUE(store().contains(QStringLiteral("Presets/MenuItems/size"))) << "the first run writes the menu";
    EXPECT_EQ(array("MenuItems"), QStringList());

    // Without A the first folder is B, whose presets go into the menu.
    m_model.reset();
    // Without its stored arrays the next controller takes this for a first run again. The model is
    // reset beforehand, since its end writes the expanded folders.
    store().remove(QStringLiteral("Presets"));
    ASSERT_TRUE(QDir(presets() + QStringLiteral("/A")).removeRecursively());
    controller = make();
    EXPECT_EQ(outline(controller->getPresetsRoot()), QStringLiteral("B/*\n  p+\nx\n"));
    EXPECT_EQ(array("MenuItems"), QStringList{QStringLiteral("Presets/B/p")});
    EXPECT_EQ(controller->menuItems().size(), 1);
    EXPECT_GE(m_view.menuUpdates, 1);

    // Later runs take both arrays from the store, ignoring paths of nothing.
    m_model.reset();
    // Written when the model was reset just above: B was expanded by the first run.
    EXPECT_EQ(array("Expanded"), QStringList{QStringLiteral("Presets/B")});
    store().beginWriteArray(QStringLiteral("Presets/MenuItems"));
    // Stored out of tree order and with one path that leads nowhere, so that the rewritten array
    // below differs from this one in both respects.
    for (int i = 0; const char *path : {"Presets/x", "Presets/gone", "Presets/B/p"}) {
        store().setArrayIndex(i++);
        store().setValue(QStringLiteral("path"), QLatin1String(path));
    }
    store().endArray();
    controller = make();
    EXPECT_EQ(outline(controller->getPresetsRoot()), QStringLiteral("B/*\n  p+\nx+\n"));
    EXPECT_EQ(array("MenuItems"), (QStringList{QStringLiteral("Presets/B/p"), QStringLiteral("Presets/x")}))
        << "in tree order, without the path of nothing";
}

TEST_F(PresetsControllerTest, FindsItemsByRelativePath)
{
    layOut();
    CPresetsController *controller = make();
    CPresetsItem *root = controller->getPresetsRoot();
    const struct
    {
        // A path has to match exactly from the root's name on: other capitals, a doubled slash and
        // a trailing slash find nothing. Presets/B/C exists on disk but is too deep to be loaded.
        const char *path;
        const char *found; // relative path of the item found, or null
    } cases[] = {
        {"Presets", "Presets"}, {"Presets/B/p", "Presets/B/p"}, {"Presets/B", "Presets/B"},
        {"presets/B/p", nullptr}, {"Presets/B/P", nullptr},     {"Presets/B/C", nullptr},
        {"Presets//x", nullptr},  {"Presets/x/", nullptr},      {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const CPresetsItem *item = CPresetsController::findItem(root, QLatin1String(c.path));
        // No item and a null expectation both become an empty string, so the two can be compared
        // without touching a null pointer.
        EXPECT_EQ(item ? item->relativePath() : QString(), c.found ? QLatin1String(c.found) : QString());
    }
}

TEST_F(PresetsControllerTest, StatesAreSavedOnlyByAControllerThatLoadedItsTree)
{
    layOut();
    CPresetsController *controller = make();
    // Child 1 is B. A was already expanded by the first run, so both are stored.
    controller->getPresetsRoot()->child(1)->setExpanded(true);
    m_model.reset();
    EXPECT_EQ(array("Expanded"), (QStringList{QStringLiteral("Presets/A"), QStringLiteral("Presets/B")}));
    // The root is not asked for this time, so this controller's tree stays unloaded; storing that
    // empty state would wipe both entries.
    make();
    m_model.reset();
    EXPECT_EQ(array("Expanded"), (QStringList{QStringLiteral("Presets/A"), QStringLiteral("Presets/B")}))
        << "a controller never asked for its tree keeps what was stored";
}

TEST_F(PresetsControllerTest, NewFoldersTakeTheNextFreeUntitledName)
{
    makeFolder(QStringLiteral("Untitled Folder"));
    // Written in small letters on purpose: "Untitled Folder 2" would be free on a case-sensitive
    // disk, yet the new folder gets 3, so names are compared without regard to case.
    makeFolder(QStringLiteral("untitled folder 2"));
    CPresetsController *controller = make();
    CPresetsItem *root = controller->getPresetsRoot();
    const int rows = root->childCount();
    CPresetsItem *added = controller->pushAddFolder(root);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name(), QStringLiteral("Untitled Folder 3"));
    EXPECT_TRUE(QFileInfo(presets() + QStringLiteral("/Untitled Folder 3")).isDir());
    EXPECT_EQ(m_model->rowCount(), rows + 1);
    EXPECT_EQ(Commander::the()->count(), 0) << "a new folder is not undone";
}

TEST_F(PresetsControllerTest, RenamesOnDiskAndKeepsTheNameWhenThatFails)
{
    layOut();
    CPresetsController *controller = make();
    CPresetsItem *x = controller->findRelative(QStringLiteral("Presets/x"));
    controller->setItemName(x, QStringLiteral("Sunny"));
    EXPECT_EQ(x->name(), QStringLiteral("Sunny"));
    EXPECT_TRUE(QFile::exists(presets() + QStringLiteral("/Sunny.xmp")));
    EXPECT_FALSE(QFile::exists(presets() + QStringLiteral("/x.xmp")));
    // Onto an existing folder's name: refused, nothing replaced.
    CPresetsItem *a = controller->findRelative(QStringLiteral("Presets/A"));
    controller->setItemName(a, QStringLiteral("B"));
    // The item keeps its old name when the rename is refused, so the tree still matches the disk.
    EXPECT_EQ(a->name(), QStringLiteral("A"));
    EXPECT_EQ(lumoratest::readBytes(presets() + QStringLiteral("/B/p.xmp")), QByteArray("p"));
}

TEST_F(PresetsControllerTest, RemoveGoesToTheTrashAndUndoBringsItBackByteEqual)
{
    layOut();
    const QStringList before = disk(presets());
    CPresetsController *controller = make();
    CPresetsItem *root = controller->getPresetsRoot();
    // B with its own preset inside is removed once, as the folder.
    const QList<CPresetsItem *> items{root->child(1), root->child(1)->child(0), root->child(2)};
    auto *command = new CPresetRemoveCmd(controller, items);
    EXPECT_EQ(command->text(), QStringLiteral("remove presets"));
    // Three items give two paths: p lies inside B and goes with it. Removing it separately would
    // look for a file already moved away.
    EXPECT_EQ(command->itemPaths(), (QStringList{presets() + QStringLiteral("/B"), presets() + QStringLiteral("/x.xmp")}));
    ASSERT_TRUE(Commander::the()->push(command));
    EXPECT_EQ(outline(controller->getPresetsRoot()), QStringLiteral("A/*\n"));
    EXPECT_GE(m_view.expands, 1);

    // The trash as gio lists it; where gio has no trash backend (no gvfs), the freedesktop
    // info files it would read.
    QString listed;
    // Starts as a failure, so that without the tool the info files below are read.
    int exitCode = -1;
    if (lumoratest::haveTool(QStringLiteral("gio")))
        listed = QString::fromUtf8(lumoratest::runTool(QStringLiteral("gio"), {QStringLiteral("trash"), QStringLiteral("--list")}, {}, &exitCode));
    if (exitCode != 0) {
        // Drops whatever a failed run printed, so that only the info files count.
        listed.clear();
        const QDir info(m_tmp.filePath(QStringLiteral("data/Trash/info")));
        for (const QString &name : info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files))
            listed += QString::fromUtf8(lumoratest::readBytes(info.filePath(name)));
    }
    EXPECT_TRUE(listed.contains(presets() + QStringLiteral("/B"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(presets() + QStringLiteral("/x.xmp"))) << listed.toStdString();
    Commander::the()->undo();
    // Names and digests are compared, so this covers the contents, the hidden file and the empty
    // folders as well.
    EXPECT_EQ(disk(presets()), before);
    EXPECT_EQ(outline(controller->getPresetsRoot()), QStringLiteral("A/*\nB/\n  p\nx\n"));
    Commander::the()->redo();
    EXPECT_FALSE(QFile::exists(presets() + QStringLiteral("/x.xmp")));

    auto *one = new CPresetRemoveCmd(controller, {controller->findRelative(QStringLiteral("Presets/A"))});
    EXPECT_EQ(one->text(), QStringLiteral("remove preset"));
    // This command was made only for its text and never pushed, so the test still owns it.
    delete one;
}

TEST_F(PresetsControllerTest, DropsThatCannotMoveEverythingPushNothing)
{
    layOut();
    makeFile(QStringLiteral("Caps.XMP"), "caps");
    makeFile(QStringLiteral("A/other.xmp"), "o");
    CPresetsController *controller = make();
    CPresetsItem *a = controller->findRelative(QStringLiteral("Presets/A"));
    CPresetsItem *b = controller->findRelative(QStringLiteral("Presets/B"));
    auto url = [this](const char *relative) { return QUrl::fromLocalFile(presets() + u'/' + QLatin1String(relative)); };
    // One refused entry refuses the whole drop: in the case of three files, y.txt alone makes it
    // invalid. The capital suffix is accepted, so suffixes are compared without regard to case,
    // and an empty drop counts as valid.
    const struct
    {
        const char *name;
        CPresetsItem *target;
        QList<QUrl> urls;
        bool valid;
    } cases[] = {
        {"onto its own folder", b, {url("B/p.xmp")}, false},
        {"a folder", b, {url("A")}, false},
        {"another suffix", b, {url("y.txt")}, false},
        {"capital suffix", b, {url("Caps.XMP")}, true},
        {"second of three refused", b, {url("x.xmp"), url("y.txt"), url("Caps.XMP")}, false},
        {"name taken in the target", a, {url("x.xmp"), url("A/other.xmp")}, false},
        {"onto a preset", controller->findRelative(QStringLiteral("Presets/x")), {url("Caps.XMP")}, false},
        {"no target", nullptr, {url("x.xmp")}, false},
        {"nothing dropped", b, {}, true},
        {"not a URL", b, {QUrl(QStringLiteral("http://[::1"))}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Validity is settled when the command is built. None of these is pushed, so no file moves
        // and the item pointers in the table stay good for the next case.
        CPresetsMoveCmd command(controller, c.target, c.urls, -1);
        EXPECT_EQ(command.isValid(), c.valid);
    }
    // A folder deleted on disk meanwhile takes no drop.
    ASSERT_TRUE(QDir(presets() + QStringLiteral("/A")).removeRecursively());
    // The item is still in the tree, so the check has to look at the disk and not only at the
    // item.
    EXPECT_FALSE(CPresetsMoveCmd(controller, a, {url("x.xmp")}, 0).isValid());
}

TEST_F(PresetsControllerTest, MoveWhoseSecondRenameFailsLeavesTheDiskAsItWas)
{
    layOut();
    makeFile(QStringLiteral("w.xmp"), "w");
    const QStringList before = disk(presets());
    auto *controller = make<FailingRenames>();
    controller->getPresetsRoot();
    CPresetsItem *a = controller->findRelative(QStringLiteral("Presets/A"));
    const QList<QUrl> urls{QUrl::fromLocalFile(presets() + QStringLiteral("/w.xmp")), QUrl::fromLocalFile(presets() + QStringLiteral("/x.xmp"))};
    // Rename 1 moves w.xmp, rename 2 fails for x.xmp, and w.xmp then has to go back for the disk
    // to match.
    controller->failFrom = 2;
    EXPECT_FALSE(controller->movePresets(a, urls, 0));
    EXPECT_EQ(disk(presets()), before);
    // A move that failed leaves nothing to undo.
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_EQ(outline(controller->getPresetsRoot()), QStringLiteral("A/*\nB/\n  p\nw\nx\n"));

    // Without a failure both move, and undo puts them back.
    controller->failFrom = 0;
    // Looked up again, not reusing the pointer from before the failed move, as the tree may have
    // been built anew.
    a = controller->findRelative(QStringLiteral("Presets/A"));
    EXPECT_TRUE(controller->movePresets(a, urls, 0));
    // Both presets are now listed under A, which is still expanded, and are gone from the top
    // level.
    EXPECT_EQ(outline(controller->getPresetsRoot()), QStringLiteral("A/*\n  w\n  x\nB/\n  p\n"));
    Commander::the()->undo();
    EXPECT_EQ(disk(presets()), before);
}

} // namespace
