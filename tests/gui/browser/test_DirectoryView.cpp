/*
 * Checks the rows a DirectoryView builds from the disk and the favourites: which ones stand at the
 * top, how they are labelled and ordered, and which item a path leads to. A second test follows a
 * folder's icon as it opens and closes, then opens one that is no longer on disk. Both fill the
 * view with setup() and reach folders through getItem(), which also lists the levels on the way
 * down.
 */
#include "DirectoryView.h"

#include "Directory.h"
#include "FolderTreeIcons.h"
#include "FolderTreeTestSupport.h"

#include <QAbstractItemModelTester>

using namespace lumoratest;

namespace {

using DirectoryViewTest = FolderTreeTest;

TEST_F(DirectoryViewTest, TopLevelIsTheRootOpenWithAHiddenCapturePlaceholder)
{
    // The trailing slash sets the favourite's full name apart from the folder "/usr" under the
    // root, so the look-ups below can tell the two rows apart.
    addFavourite(QStringLiteral("/usr/"), QStringLiteral("/usr"), QKeySequence(QStringLiteral("Ctrl+3")));
    DirectoryView view(nullptr, "Directory View", true);
    // Attached before setup(), so it watches the rows being inserted; an inconsistent model ends
    // the run at once.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.setup();
    BaseDirectory *root = nullptr;
    BaseDirectory *capture = nullptr;
    BaseDirectory *favourite = nullptr;
    // Rows are recognised by label or kind, not by position, so their order at the top is left
    // open.
    for (int i = 0; i < view.topLevelItemCount(); ++i) {
        auto *item = dynamic_cast<BaseDirectory *>(view.topLevelItem(i));
        ASSERT_NE(item, nullptr);
        if (item->text(0) == QLatin1String("/"))
            root = item;
        else if (item->text(0) == QLatin1String("[CAPTURE]"))
            capture = item;
        else if (item->isFavorite())
            favourite = item;
    }
    ASSERT_NE(root, nullptr);
    ASSERT_NE(capture, nullptr);
    ASSERT_NE(favourite, nullptr);
    EXPECT_EQ(view.topLevelItemCount(), 3);
    EXPECT_TRUE(capture->isHidden());
    EXPECT_FALSE(root->isHidden());
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(root->pixmap(), FolderTreeIcons::folderOpen());
    EXPECT_EQ(favourite->text(0), QStringLiteral("<Ctrl+3>  /usr"));
    EXPECT_EQ(favourite->fullName(), QStringLiteral("/usr/"));

    // Children of the root have one slash; hidden entries never show; names ignore case in order.
    ASSERT_GT(root->childCount(), 0);
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i) {
        auto *child = dynamic_cast<BaseDirectory *>(root->child(i));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->fullName(), u'/' + child->text(0));
        EXPECT_FALSE(child->text(0).startsWith(u'.'));
        names << child->text(0);
    }
    // The expected order is that of QString's operator<, which compares character codes: "Zoo"
    // comes before "abc".
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);

    EXPECT_EQ(view.getItem(QStringLiteral("[CAPTURE]")), capture);
    EXPECT_EQ(view.currentItem(), capture);
    // Both the favourite and the root's child stand for this folder; the path without the slash
    // has to give the child.
    BaseDirectory *usr = view.getItem(QStringLiteral("/usr"));
    ASSERT_NE(usr, nullptr);
    EXPECT_FALSE(usr->isFavorite());
    EXPECT_EQ(usr->fullName(), QStringLiteral("/usr"));
    EXPECT_EQ(usr->text(1), QStringLiteral("Directory"));
    EXPECT_EQ(view.getItem(QString()), nullptr);
    EXPECT_EQ(view.fullPath(usr), QStringLiteral("/usr"));
    EXPECT_EQ(view.fullPath(favourite), QStringLiteral("/usr/"));
}

TEST_F(DirectoryViewTest, FoldersOpenWithTheOpenIconAndAnUnlistableOneStaysClosed)
{
    makeFolders({QStringLiteral("tree/one/two")});
    DirectoryView view(nullptr, "Directory View", true);
    view.setup();
    BaseDirectory *one = view.getItem(path(QStringLiteral("tree/one")));
    ASSERT_NE(one, nullptr);
    // The look-up alone has opened the folder: nothing has called setOpen() on it yet.
    EXPECT_EQ(one->pixmap(), FolderTreeIcons::folderOpen());
    one->setOpen(false);
    EXPECT_EQ(one->pixmap(), FolderTreeIcons::folderClosed());
    BaseDirectory *two = view.getItem(path(QStringLiteral("tree/one/two")));
    ASSERT_NE(two, nullptr);
    // Gone since it was listed: the opening finds it unreadable.
    one->setOpen(true);
    BaseDirectory *tree = one->parentDirectory();
    // Only the disk changes here. The items stay in the tree, so "tree" can still take a child.
    ASSERT_TRUE(QDir(path(QStringLiteral("tree"))).removeRecursively());
    // This folder was never on disk, so it is unreadable from the start and has the locked icon
    // before anyone opens it.
    auto *later = new Directory(tree, QStringLiteral("later"));
    tree->addChild(later);
    EXPECT_EQ(later->pixmap(), FolderTreeIcons::folderLocked());
    // Opening must fail without expanding. The item has to be in the tree for that check to mean
    // something, as an item outside a view reads as not expanded anyway.
    later->setOpen(true);
    EXPECT_FALSE(later->isExpanded());
    EXPECT_EQ(later->text(1), QStringLiteral("Unreadable Directory"));
    EXPECT_EQ(later->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
}

} // namespace
