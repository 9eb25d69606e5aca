/*
 * Drives the folder tree against a fixture of real folders, links and odd entries, with a fake
 * platform that supplies the home folder and the mounted volumes and records which folders get
 * listed. Tests build a view, call setup, reach folders through getItem, which opens the way down
 * to them, and compare rows, icons, settings and the events a recording controller noted. Settings
 * and favourites are shared with the view, so a test changes them and then calls refresh or a
 * notice method to see the effect. One check needs a user without root's rights and runs in a
 * child process that prints its findings.
 */
#include "MacDirectoryView.h"

#include "ChildProcess.h"
#include "FolderTreeIcons.h"
#include "FolderTreeTestSupport.h"
#include "MacDirectory.h"
#include "Screenshot.h"
#include "SpawnedTool.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumoratest;

// Argument: a home folder holding "Locked". As nobody (when started as root), opens the home
// folder and then "Locked" in the tree, and prints what the item shows.
LUMORA_TEST_CHILD(unreadableFolder)
{
    // The group goes first, because once the user id is given up the process may no longer change
    // its group. The distinct exit codes tell a failed switch (10) from a folder that was not
    // found (11).
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 10;
    FakeFolderPlatform platform;
    platform.home = arguments.value(0);
    MacDirectoryView view(nullptr, "Directory View", true);
    view.setup();
    BaseDirectory *home = view.getItem(platform.home);
    BaseDirectory *item = nullptr;
    // A null home skips the loop, so it ends in the same exit code as a missing row.
    for (int i = 0; home && i < home->childCount(); ++i) {
        if (home->child(i)->text(0) == QLatin1String("Locked"))
            item = dynamic_cast<BaseDirectory *>(home->child(i));
    }
    if (!item)
        return 11;
    QStringList seen;
    // Icon and kind are read before the item is opened, so they show what the listing alone found
    // out. The order of the words must match the line the parent test compares.
    seen << (item->pixmap() == FolderTreeIcons::folderLocked() ? "locked icon" : "other icon");
    seen << (item->text(1) == QLatin1String("Unreadable MacDirectory") ? "unreadable" : "readable");
    view.expandItem(item);
    seen << (!item->isExpanded() && item->childCount() == 0 ? "closed" : "opened");
    seen << (item->childIndicatorPolicy() == QTreeWidgetItem::DontShowIndicator ? "no mark" : "mark");
    std::printf("%s\n", qPrintable(seen.join(QStringLiteral(", "))));
    return 0;
}

namespace {

// The fixture folder of the listing tests: ordinary, dotted and mixed-case folders, links to a
// folder and to a file, a fifo, a package (dotted, holding "Contents") beside a dotted folder
// without one and an undotted one with one, and a folder whose name is not UTF-8.
const QStringList kHomeFolders = {
    QStringLiteral("home/Alpha/sub/deep"), QStringLiteral("home/beta"), QStringLiteral("home/Zed"),
    QStringLiteral("home/.dotdir"), QStringLiteral("home/Photos.app/Contents"), QStringLiteral("home/Plain.dir"),
    QStringLiteral("home/NoDot/Contents"), QStringLiteral("home/open/Alpha"),
};

QStringList childNames(const QTreeWidgetItem *item)
{
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i)
        names << item->child(i)->text(0);
    return names;
}

QStringList topLevelTexts(const QTreeWidget &tree)
{
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts << tree.topLevelItem(i)->text(0);
    return texts;
}

// Looks at direct children only and gives null when no row has the name or the row is not a
// BaseDirectory.
BaseDirectory *child(QTreeWidgetItem *item, const QString &name)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == name)
            return dynamic_cast<BaseDirectory *>(item->child(i));
    }
    return nullptr;
}

class MacDirectoryViewTest : public FolderTreeTest
{
protected:
    // A failed ASSERT in the base SetUp returns from that method only, so this one has to check
    // before it builds on the folder.
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        if (HasFatalFailure())
            return;
        makeFolders(kHomeFolders);
        m_platform.home = path(QStringLiteral("home"));
        makeFolders({QStringLiteral("vols/Data/x"), QStringLiteral("vols/Data2/y"), QStringLiteral("vols/.snap")});
        // Data2 is given before Data on purpose: the tree is expected to show them in name order,
        // not in mount order.
        m_platform.mounted = {QStringLiteral("/"), path(QStringLiteral("vols/Data2")), path(QStringLiteral("vols/Data")),
                              path(QStringLiteral("vols/.snap"))};
        // The POSIX calls below take bytes, so the path is encoded once here.
        const QByteArray home = QFile::encodeName(m_platform.home);
        writeBytes(m_platform.home + QStringLiteral("/file.txt"), "text");
        ASSERT_EQ(::symlink((home + "/Alpha").constData(), (home + "/linkdir").constData()), 0);
        ASSERT_EQ(::symlink((home + "/file.txt").constData(), (home + "/linkfile").constData()), 0);
        ASSERT_EQ(::mkfifo((home + "/fifo").constData(), 0600), 0);
        // The lone byte e9 is not valid UTF-8. It is made with mkdir because a QString could not
        // carry it to the disk unchanged.
        ASSERT_EQ(::mkdir((home + "/caf\xe9").constData(), 0755), 0);
    }

    void TearDown() override
    {
        // Qt cannot name a file whose name is not UTF-8, so the temporary folder's removal would
        // leave it (and the folders above it) behind.
        ::rmdir(QFile::encodeName(home()).append("/caf\xe9").constData());
        FolderTreeTest::TearDown();
    }

    // Built, shown and telling the controller.
    static void showWithController(MacDirectoryView &view, RecordingController &controller)
    {
        // Set before setup, so the controller also hears whatever the view tells while it is
        // built. The ASSERT at the end leaves only this helper; callers must check HasFatalFailure
        // themselves.
        view.setSelectionController(&controller);
        view.setup();
        view.resize(300, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QString home() const { return m_platform.home; }
    // Relies on home being the last top-level row, which holds as long as the browsersort setting
    // is off.
    BaseDirectory *homeItem(QTreeWidget &tree) const
    {
        return dynamic_cast<BaseDirectory *>(tree.topLevelItem(tree.topLevelItemCount() - 1));
    }
};

TEST_F(MacDirectoryViewTest, FoldersOnlyListingIsFindsFoldersWithoutThePackageInNameOrder)
{
    MacDirectoryView view(nullptr, "Directory View", true);
    view.setup();
    BaseDirectory *item = view.getItem(home());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, homeItem(view));
    EXPECT_TRUE(item->isExpanded());

    // find names the folders (links to folders included) in bytes; LC_ALL=C sorts by code point,
    // the tree's case-sensitive name order for these names.
    const QByteArray found = runTool(QStringLiteral("sh"),
                                     {QStringLiteral("-c"),
                                      QStringLiteral("find \"$1\" -mindepth 1 -maxdepth 1 -xtype d ! -name '.*' -printf '%f\\n'"
                                                     " | LC_ALL=C sort"),
                                      QStringLiteral("sh"), home()});
    QStringList expected;
    for (const QByteArray &line : found.split('\n')) {
        // Photos.app is a package, having both a dot in its name and a Contents folder, so the
        // tree leaves it out. Plain.dir and NoDot each have just one of the two and stay.
        if (!line.isEmpty() && line != "Photos.app")
            expected << QFile::decodeName(line);
    }
    // Guards the comparison: had find failed or skipped links, the expected list would be short
    // and could match a tree with the same gap.
    ASSERT_TRUE(expected.contains(QStringLiteral("linkdir")));
    ASSERT_TRUE(expected.contains(QStringLiteral("Plain.dir")));
    EXPECT_EQ(childNames(item), expected);
    EXPECT_EQ(child(item, QStringLiteral("Zed"))->text(1), QStringLiteral("MacDirectory"));
    // Folders of one icon name share one cached icon, across rebuilds too.
    const QIcon *folderIcon = child(item, QStringLiteral("Zed"))->pixmap();
    EXPECT_EQ(child(item, QStringLiteral("Alpha"))->pixmap(), folderIcon);
    EXPECT_NE(item->pixmap(), folderIcon);
    // Refresh rebuilds the rows, so beta is looked up again; the old item pointers must not be
    // used after it.
    view.refresh();
    EXPECT_EQ(child(view.getItem(home()), QStringLiteral("beta"))->pixmap(), folderIcon);
}

TEST_F(MacDirectoryViewTest, WithFoldersOnlyOffEntriesAreRowsOfTheirKind)
{
    // The last argument turns folders-only off, so files and special entries get rows as well.
    MacDirectoryView view(nullptr, "Directory View", false);
    view.setup();
    BaseDirectory *item = view.getItem(home());
    ASSERT_NE(item, nullptr);
    struct Case
    {
        const char *name;
        const char *kind;
    };
    // Links are named as links whatever they point to: linkdir leads to a folder and is still a
    // Symbolic Link, not a MacDirectory.
    const Case cases[] = {
        {"Alpha", "MacDirectory"}, {"linkdir", "Symbolic Link"}, {"linkfile", "Symbolic Link"},
        {"file.txt", "File"},      {"fifo", "Special"},          {"Plain.dir", "MacDirectory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem *row = nullptr;
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->text(0) == QLatin1String(c.name))
                row = item->child(i);
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(1), QLatin1String(c.kind));
    }
    const QStringList names = childNames(item);
    // Showing files does not bring back packages or dot-named folders; those two rules hold in
    // both modes.
    EXPECT_FALSE(names.contains(QStringLiteral("Photos.app")));
    EXPECT_FALSE(names.contains(QStringLiteral(".dotdir")));
    EXPECT_TRUE(names.contains(QStringLiteral("NoDot")));
}

TEST_F(MacDirectoryViewTest, AFolderIsListedOnceUntilRefreshShowsNewFolders)
{
    MacDirectoryView view(nullptr, "Directory View", true);
    view.setup();
    const QString alpha = home() + QStringLiteral("/Alpha");
    BaseDirectory *item = view.getItem(alpha);
    ASSERT_NE(item, nullptr);
    // The platform notes each folder it lists, so this count shows how often Alpha was read from
    // disk. Closing it and opening it twice more must leave it at 1.
    EXPECT_EQ(m_platform.listed.count(alpha), 1);
    item->setOpen(false);
    EXPECT_FALSE(item->isExpanded());
    view.expandItem(item);
    item->setOpen(true);
    EXPECT_TRUE(item->isExpanded());
    EXPECT_EQ(m_platform.listed.count(alpha), 1);

    ASSERT_TRUE(QDir(alpha).mkdir(QStringLiteral("later")));
    // getItem on a folder already listed uses the rows it has, so the new folder stays unseen
    // until refresh reads the disk again.
    EXPECT_FALSE(childNames(view.getItem(alpha)).contains(QStringLiteral("later")));
    view.refresh();
    EXPECT_TRUE(childNames(view.getItem(alpha)).contains(QStringLiteral("later")));
}

TEST_F(MacDirectoryViewTest, AFolderWhoseNameIsNotUtf8IsShownLockedAndNeverOpens)
{
    MacDirectoryView view(nullptr, "Directory View", true);
    view.setup();
    BaseDirectory *item = view.getItem(home());
    ASSERT_NE(item, nullptr);
    // Qt replaces the invalid byte when decoding, so this text finds the row but no longer encodes
    // to the real folder's name. That is why the folder cannot be read and shows as locked.
    BaseDirectory *odd = child(item, QFile::decodeName("caf\xe9"));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->pixmap(), FolderTreeIcons::folderLocked());
    odd->setOpen(true);
    EXPECT_FALSE(odd->isExpanded());
    EXPECT_EQ(odd->childCount(), 0);
    EXPECT_EQ(odd->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
}

// Permissions do not stop root, so the tree reads the unreadable folder as nobody, in a child.
TEST_F(MacDirectoryViewTest, AnUnreadableFolderIsLockedAndLosesItsExpandMark)
{
    const QByteArray locked = QFile::encodeName(home() + QStringLiteral("/Locked"));
    // The temporary folder must let other users through, or the child, running as nobody, could
    // not even reach home.
    ASSERT_EQ(::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755), 0);
    // Mode 0 gives nobody any right to the folder, its owner included; only root would still get
    // in.
    ASSERT_EQ(::mkdir(locked.constData(), 0), 0);
    // Started with posix_spawn, not QProcess (decision 350): the tests after this one wait for
    // assets on this thread.
    SpawnedChild process;
    ASSERT_TRUE(process.start("unreadableFolder", {home()}));
    ASSERT_TRUE(process.waitForEnd(60000));
    EXPECT_FALSE(process.crashed());
    // The four words come in the order the child collected them; its error text is added when they
    // differ.
    EXPECT_EQ(process.takeOutput().trimmed(), QByteArray("locked icon, unreadable, closed, no mark"))
        << process.error().toStdString();
    ::rmdir(locked.constData());
}

TEST_F(MacDirectoryViewTest, TopLevelReadsFavouritesNewestFirstThenVolumesThenHome)
{
    // Favourites are registered before setup here, so this covers the order setup itself gives
    // them: last added on top.
    addFavourite(QStringLiteral("/favourites/A"), QStringLiteral("/favourites/A"));
    addFavourite(QStringLiteral("/favourites/B"), QStringLiteral("/favourites/B"));
    addFavourite(QStringLiteral("/favourites/C"), QStringLiteral("/favourites/C"));
    {
        // The block ends the first view before the sort setting changes, so the second view starts
        // from the new setting.
        MacDirectoryView view(nullptr, "Directory View", true);
        view.setup();
        // The dot-named mount is left out; "/" keeps its path as its name.
        EXPECT_EQ(topLevelTexts(view),
                  (QStringList{QStringLiteral("/favourites/C"), QStringLiteral("/favourites/B"),
                               QStringLiteral("/favourites/A"), QStringLiteral("/"), QStringLiteral("Data"),
                               QStringLiteral("Data2"), QStringLiteral("home")}));
        EXPECT_TRUE(static_cast<BaseDirectory *>(view.topLevelItem(0))->isFavorite());
    }
    settings().setValue(QStringLiteral("/Preferences/browsersort"), true);
    MacDirectoryView sorted(nullptr, "Directory View", true);
    sorted.setup();
    // The expected list is a sorted copy of the tree's own texts, which proves order but not
    // content. The size check adds that: three favourites, the root, two volumes and home make 7.
    QStringList expected = topLevelTexts(sorted);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(topLevelTexts(sorted), expected);
    EXPECT_EQ(topLevelTexts(sorted).size(), 7);
}

TEST_F(MacDirectoryViewTest, GetItemFindsAPathBelowTheDeepestRootCoveringIt)
{
    // This favourite points at a real folder that is also in the tree, so getItem has two
    // candidate rows for one path and must give the real one.
    addFavourite(home() + QStringLiteral("/Alpha/"), home() + QStringLiteral("/Alpha"));
    MacDirectoryView view(nullptr, "Directory View", true);
    view.setup();
    // An open sibling holding a folder of the wanted name must not be taken for it.
    ASSERT_NE(view.getItem(home() + QStringLiteral("/open/Alpha")), nullptr);

    struct Case
    {
        const char *name;
        QString path;
        QString found; // fullName of the item; empty for none
    };
    // As plain text, the path of Data2 also begins with the path of Data, so a root may only cover
    // a path at a slash boundary. The root "/" covers everything and must lose to any deeper root.
    const QString data2 = path(QStringLiteral("vols/Data2"));
    const Case cases[] = {
        {"deep under home", home() + QStringLiteral("/Alpha/sub/deep"), home() + QStringLiteral("/Alpha/sub/deep")},
        {"trailing slash and doubled slashes", home() + QStringLiteral("//Alpha/sub/"), home() + QStringLiteral("/Alpha/sub")},
        {"under a volume", data2 + QStringLiteral("/y"), data2 + QStringLiteral("/y")},
        {"under the volume Data", path(QStringLiteral("vols/Data/x")), path(QStringLiteral("vols/Data/x"))},
        {"Data2 is not inside Data", data2, data2},
        {"the home item itself", home(), home()},
        {"a favourite's path gives the real folder", home() + QStringLiteral("/Alpha"), home() + QStringLiteral("/Alpha")},
        {"a name only an open sibling holds", home() + QStringLiteral("/beta/Alpha"), QString()},
        {"a missing folder", home() + QStringLiteral("/missing"), QString()},
        {"outside every volume but /", QStringLiteral("/nonexistent-folder-x"), QString()},
        {"the capture placeholder", QStringLiteral("[CAPTURE]"), QString()},
    };
    for (int order = 0; order < 2; ++order) {
        if (order == 1) {
            // Data2 above Data: the rule must not depend on which comes first.
            const int data = topLevelTexts(view).indexOf(QStringLiteral("Data"));
            // With Data at index 2 and Data2 at 3, taking Data out moves Data2 up to 2, and
            // inserting at 3 puts Data just below it.
            QTreeWidgetItem *moved = view.takeTopLevelItem(data);
            view.insertTopLevelItem(data + 1, moved);
            ASSERT_EQ(topLevelTexts(view).indexOf(QStringLiteral("Data2")), data);
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (order ? " (Data2 above Data)" : ""));
            BaseDirectory *item = view.getItem(c.path);
            EXPECT_EQ(item ? item->fullName() : QString(), c.found);
            if (item) {
                EXPECT_FALSE(item->isFavorite());
                // The walk starts at the found item itself, so both it and each folder above it
                // must be open.
                for (BaseDirectory *above = item; above; above = above->parentDirectory())
                    EXPECT_TRUE(above->isExpanded()) << above->fullName().toStdString();
            }
        }
    }
    // An empty path means the last folder from the settings. None is stored yet, so the answer is
    // null; after the next line the same call finds the stored folder.
    EXPECT_EQ(view.getItem(QString()), nullptr);
    settings().setValue(QStringLiteral("/Browser/dir"), home() + QStringLiteral("/Alpha/sub"));
    BaseDirectory *last = view.getItem(QString());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->fullName(), home() + QStringLiteral("/Alpha/sub"));
}

TEST_F(MacDirectoryViewTest, FavouritesFollowTheirNoticesAndNeverOpen)
{
    MacDirectoryView view(nullptr, "Directory View", true);
    view.setup();
    TestFavourite *first = addFavourite(home() + QStringLiteral("/Alpha/"), home() + QStringLiteral("/Alpha"),
                                        QKeySequence(QStringLiteral("Ctrl+1")));
    view.itemAdded(first);
    auto *item = dynamic_cast<BaseDirectory *>(view.topLevelItem(0));
    ASSERT_NE(item, nullptr);
    // A favourite with a key shows it in angle brackets before the path. The shown path drops the
    // trailing slash, while fullName keeps it.
    EXPECT_EQ(item->text(0), QStringLiteral("<Ctrl+1>  ") + home() + QStringLiteral("/Alpha"));
    EXPECT_EQ(item->fullName(), home() + QStringLiteral("/Alpha/"));

    // Height and listing count are taken before the attempts to open, so that a favourite that
    // stays closed is also shown to have read nothing and moved nothing.
    const int height = view.maximumHeight();
    const qsizetype listings = m_platform.listed.size();
    item->setOpen(true);
    view.expandItem(item);
    EXPECT_FALSE(item->isExpanded());
    EXPECT_EQ(item->childCount(), 0);
    EXPECT_EQ(m_platform.listed.size(), listings);
    EXPECT_EQ(view.maximumHeight(), height);
    EXPECT_FALSE(item->pixmap()->isNull());

    first->rename(home() + QStringLiteral("/beta/"));
    first->setKey({});
    view.itemUpdated(first);
    // The same item pointer is used as before the rename: the notice changes the row in place and
    // does not replace it.
    EXPECT_EQ(item->text(0), home() + QStringLiteral("/beta"));

    TestFavourite *second = addFavourite(home() + QStringLiteral("/Zed"), home() + QStringLiteral("/Zed"));
    view.itemAdded(second);
    QStringList seen;
    // The row count is noted at the moment of the signal. With count - 1 in the text, the row must
    // already be gone when listeners hear that nothing is selected.
    QObject::connect(&view, &DirectoryView::folderSelected, &view, [&](const QString &path) {
        seen << QStringLiteral("folderSelected(%1) items %2").arg(path).arg(view.topLevelItemCount());
    });
    const int count = view.topLevelItemCount();
    view.itemRemoved(second); // not selected: no notice
    EXPECT_TRUE(seen.isEmpty());
    item->setSelected(true);
    view.itemRemoved(first);
    EXPECT_EQ(seen, QStringList{QStringLiteral("folderSelected() items %1").arg(count - 1)});
    EXPECT_EQ(view.topLevelItemCount(), count - 2);
    // This favourite was never given to the view, so both notices must pass without touching a
    // row.
    TestFavourite stranger(QStringLiteral("/x"), QStringLiteral("/x"));
    view.itemRemoved(&stranger);
    view.itemUpdated(&stranger);
    EXPECT_EQ(view.topLevelItemCount(), count - 2);
}

TEST_F(MacDirectoryViewTest, ChoosingAFolderIsStoredAndToldToTheController)
{
    RecordingController controller;
    MacDirectoryView view(nullptr, "Directory View", true);
    showWithController(view, controller);
    ASSERT_FALSE(HasFatalFailure());
    const QString alpha = home() + QStringLiteral("/Alpha");
    BaseDirectory *item = view.getItem(alpha);
    ASSERT_NE(item, nullptr);
    // The click below goes to the row's place in the viewport, so the row has to be scrolled into
    // sight first.
    view.scrollToItem(item);
    QSignalSpy stack(&view, &DirectoryView::containerSelectionChanged);
    // The controller hears of the pick while the tree still holds the folder before it.
    const QString before = view.dir();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(item).center());
    // Each choice makes a pair of events: "about:" carries the folder the tree still holds,
    // "changed:" the one now chosen.
    EXPECT_EQ(controller.events, (QStringList{QStringLiteral("about:") + before, QStringLiteral("changed:") + alpha}));
    EXPECT_EQ(view.dir(), alpha);
    EXPECT_EQ(settings().value(QStringLiteral("Browser/dir")).toString(), alpha);
    EXPECT_EQ(settings().value(QStringLiteral("Browser/lastselectedpath")).toString(), alpha);
    EXPECT_EQ(stack.count(), 1);
    // The command stack heard it as the last file-system choice.
    EXPECT_EQ(settings().value(QStringLiteral("LastSelection/active")).toString(), QStringLiteral("FileSystem"));

    // A favourite chooses its folder's own item, then its own path.
    controller.events.clear();
    TestFavourite *favourite = addFavourite(home() + QStringLiteral("/beta/"), home() + QStringLiteral("/beta"));
    view.itemAdded(favourite);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(view.topLevelItem(0)).center());
    const QString beta = home() + QStringLiteral("/beta");
    // Two pairs come from one click. The first moves from Alpha to beta through the folder's own
    // row; the second already starts at beta and applies the favourite's path.
    EXPECT_EQ(controller.events, (QStringList{QStringLiteral("about:") + alpha, QStringLiteral("changed:") + beta,
                                              QStringLiteral("about:") + beta, QStringLiteral("changed:") + beta}));
    // The stored path keeps the favourite's trailing slash, which shows that its own path was
    // applied last, after the real folder's row.
    EXPECT_EQ(settings().value(QStringLiteral("Browser/lastselectedpath")).toString(), beta + u'/');
    EXPECT_EQ(view.currentItem(), view.getItem(beta));

    // A favourite whose folder has no item in the tree is still shown, through its own path.
    controller.events.clear();
    TestFavourite *elsewhere = addFavourite(QStringLiteral("/no/such/place"), QStringLiteral("/no/such/place"));
    view.itemAdded(elsewhere);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(view.topLevelItem(0)).center());
    // With no folder row to choose, the first pair is left out and only the favourite's own path
    // is told.
    EXPECT_EQ(controller.events, (QStringList{QStringLiteral("about:") + beta, QStringLiteral("changed:/no/such/place")}));

    view.clearSelection();
    EXPECT_TRUE(view.dir().isEmpty());
    EXPECT_TRUE(view.selectedItems().isEmpty());
}

TEST_F(MacDirectoryViewTest, TheKeyboardOpensAndChoosesFolders)
{
    RecordingController controller;
    MacDirectoryView view(nullptr, "Directory View", true);
    showWithController(view, controller);
    ASSERT_FALSE(HasFatalFailure());
    view.setFocus();
    BaseDirectory *homeFolder = homeItem(view);
    view.setCurrentItem(homeFolder);
    // Making the item current is enough to choose it. value(1) gives an empty string when the
    // event is absent, so a failure here does not crash the test.
    EXPECT_EQ(controller.events.value(1), QStringLiteral("changed:") + home());
    controller.events.clear();

    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_TRUE(homeFolder->isExpanded());
    EXPECT_EQ(m_platform.listed.count(home()), 1);
    ASSERT_GT(homeFolder->childCount(), 0);
    QTest::keyClick(&view, Qt::Key_Down);
    const QString first = home() + u'/' + homeFolder->child(0)->text(0);
    EXPECT_EQ(controller.events, (QStringList{QStringLiteral("about:") + home(), QStringLiteral("changed:") + first}));
    QTest::keyClick(&view, Qt::Key_Return);
    // Return on the folder already chosen tells the controller again, adding a second pair to the
    // two events from the Down key.
    EXPECT_EQ(controller.events.size(), 4);
    // Up returns to the home row, since Left closes an open folder only when it is the current
    // one.
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_FALSE(homeFolder->isExpanded());
}

TEST_F(MacDirectoryViewTest, RefreshGoesBackToTheLastFolderAsTheLastSelectionSays)
{
    const QString sub = home() + QStringLiteral("/Alpha/sub");
    struct Case
    {
        const char *active;
        bool current;
        bool selected;
    };
    // With Library the last folder becomes current but is not selected, so no events follow. With
    // FileSystem it is also selected, which gives the usual pair. Any other value leaves the tree
    // without a current item.
    const Case cases[] = {{"Library", true, false}, {"FileSystem", true, true}, {"Other", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.active);
        RecordingController controller;
        MacDirectoryView view(nullptr, "Directory View", true);
        view.setSelectionController(&controller);
        view.setup();
        // Stored after setup, so it is refresh that goes back to the folder. The third case starts
        // with the second's settings still in place, and its count of 0 also shows that setup
        // alone chooses nothing.
        settings().setValue(QStringLiteral("/Browser/dir"), sub);
        settings().setValue(QStringLiteral("LastSelection/active"), QString::fromLatin1(c.active));
        view.refresh();
        BaseDirectory *item = view.getItem(sub);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(view.currentItem() == item, c.current);
        EXPECT_EQ(item->isSelected(), c.selected);
        EXPECT_EQ(controller.events.size(), c.selected ? 2 : 0);
    }
    // With no last folder stored, refresh has nothing to go back to, even though LastSelection
    // keeps its value from the loop.
    settings().remove(QStringLiteral("/Browser/dir"));
    RecordingController controller;
    MacDirectoryView view(nullptr, "Directory View", true);
    view.setSelectionController(&controller);
    view.refresh();
    EXPECT_EQ(view.currentItem(), nullptr);
    EXPECT_TRUE(controller.events.isEmpty());
}

TEST_F(MacDirectoryViewTest, SizeHintFollowsTheVisibleRowsAndLimitsTheHeight)
{
    MacDirectoryView view(nullptr, "Directory View", true);
    view.header()->hide();
    view.setup();
    // Wide enough that no row needs the horizontal scroll bar, which would add to the height.
    view.resize(2000, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Measured by the view: each visible row's rectangle.
    const auto expected = [&view] {
        // A fixed 27, the height of each visible row, and 2 more for each top-level row. With five
        // rows of 20, three of them top-level, that is 27 + 100 + 6 = 133. itemBelow skips the
        // rows inside closed folders.
        int height = 27;
        for (QTreeWidgetItem *row = view.topLevelItem(0); row; row = view.itemBelow(row))
            height += view.visualItemRect(row).height() + (row->parent() ? 0 : 2);
        return height;
    };
    BaseDirectory *deep = view.getItem(home() + QStringLiteral("/Alpha/sub/deep"));
    ASSERT_NE(deep, nullptr);
    // Pending events run before measuring, so that layout work the view has put off is done by
    // then.
    QCoreApplication::processEvents();
    const int open = view.maximumHeight();
    EXPECT_EQ(open, view.sizeHint().height());
    EXPECT_EQ(view.sizeHint().height(), expected());
    // The item is deep inside Alpha/sub, so two steps up give Alpha. Closing it hides both rows
    // below it.
    auto *alpha = deep->parentDirectory()->parentDirectory();
    alpha->setOpen(false);
    QCoreApplication::processEvents();
    EXPECT_LT(view.maximumHeight(), open);
    EXPECT_EQ(view.maximumHeight(), expected());

    // Narrower than the contents: room for the horizontal scroll bar.
    view.resize(20, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.sizeHint().height(), expected() + 14);

    // A tree whose height does not follow its rows is never limited, opened or closed.
    view.setHeightFollowsRows(false);
    EXPECT_EQ(view.maximumHeight(), QWIDGETSIZE_MAX);
    // Opening and closing would each set a new limit if the view still followed its rows.
    alpha->setOpen(true);
    alpha->setOpen(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(MacDirectoryViewTest, TheModelStaysConsistentWhileFoldersOpenRefreshAndFavouritesChange)
{
    MacDirectoryView view(nullptr, "Directory View", true);
    // Attached before setup so that it watches the first filling too. In Fatal mode a broken model
    // signal or index stops the program at the call that caused it.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.setup();
    ASSERT_NE(view.getItem(home() + QStringLiteral("/Alpha/sub/deep")), nullptr);
    ASSERT_NE(view.getItem(path(QStringLiteral("vols/Data/x"))), nullptr);
    TestFavourite *favourite = addFavourite(home() + QStringLiteral("/Zed"), home() + QStringLiteral("/Zed"));
    view.itemAdded(favourite);
    favourite->rename(home() + QStringLiteral("/Zed/"));
    view.itemUpdated(favourite);
    view.getItem(home() + QStringLiteral("/Alpha"))->setOpen(false);
    // The first refresh rebuilds the tree while the favourite is still listed, so itemRemoved must
    // then find its new row, not the one itemAdded made.
    view.refresh();
    view.itemRemoved(favourite);
    view.refresh();
    EXPECT_GT(view.topLevelItemCount(), 2);
}

TEST_F(MacDirectoryViewTest, VolumesThatComeAndGoShowAtTheNextRefreshWithoutHarm)
{
    MacDirectoryView view(nullptr, "Directory View", true);
    view.setup();
    ASSERT_TRUE(topLevelTexts(view).contains(QStringLiteral("Data")));
    // Cutting off the last part of the returned path, DCIM, leaves the card's own folder, which
    // serves as the mount point.
    const QString card = makeFolders({QStringLiteral("media/CARD/DCIM")}).section(u'/', 0, -2);
    m_platform.mounted << card;
    // A change in the mounted volumes alone does not touch the tree; only the refresh after it
    // asks for them again.
    EXPECT_FALSE(topLevelTexts(view).contains(QStringLiteral("CARD")));
    view.refresh();
    EXPECT_TRUE(topLevelTexts(view).contains(QStringLiteral("CARD")));

    // Pulled out while shown: its item opens to nothing, and paths below it are not found.
    ASSERT_TRUE(QDir(card).removeRecursively());
    BaseDirectory *gone = nullptr;
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        if (view.topLevelItem(i)->text(0) == QLatin1String("CARD"))
            gone = static_cast<BaseDirectory *>(view.topLevelItem(i));
    }
    ASSERT_NE(gone, nullptr);
    // The card is still in the mounted list but its folder is gone. Opening it is what finds this
    // out: the item stays closed and its kind turns to unreadable.
    gone->setOpen(true);
    EXPECT_FALSE(gone->isExpanded());
    EXPECT_EQ(gone->text(1), QStringLiteral("Unreadable MacDirectory"));
    EXPECT_EQ(view.getItem(card + QStringLiteral("/DCIM")), nullptr);
    m_platform.mounted.removeAll(card);
    view.refresh();
    EXPECT_FALSE(topLevelTexts(view).contains(QStringLiteral("CARD")));
}

TEST_F(MacDirectoryViewTest, ScreenshotWithHomeAVolumeAndAFavouriteOpen)
{
    TestFavourite *favourite = addFavourite(home() + QStringLiteral("/beta"), home() + QStringLiteral("/beta"),
                                            QKeySequence(QStringLiteral("Ctrl+2")));
    MacDirectoryView view(nullptr, "Directory View", true);
    view.setColumnCount(1);
    view.setHeaderLabels({QStringLiteral("Directory")});
    view.header()->hide();
    view.setIndentation(20);
    view.setup();
    ASSERT_NE(view.getItem(home() + QStringLiteral("/Alpha/sub")), nullptr);
    ASSERT_NE(view.getItem(path(QStringLiteral("vols/Data/x"))), nullptr);
    view.setDir(favourite->path());
    // Opening folders has limited the view's height to its rows; without lifting that limit the
    // resize below could be cut short of 460.
    view.setMaximumHeight(QWIDGETSIZE_MAX);
    view.resize(320, 460);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QString file = saveScreenshot(&view, QStringLiteral("MacDirectoryView"));
    EXPECT_FALSE(file.isEmpty());
}

} // namespace
