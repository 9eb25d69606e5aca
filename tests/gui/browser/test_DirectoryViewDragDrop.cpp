// The folder tree's drag and drop, with drag events sent to its viewport: versions of the
// temporary catalog copied or moved by a command double, folders moved on disk with the
// temporary catalog's path rows (read back with sqlite3), refusals, the auto-open timer, and
// which presses start a folder drag.

#include "DirectoryView.h"

#include "BaseDirectory.h"
#include "CatalogTestSupport.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "DbManager.h"
#include "FolderTreeTestSupport.h"
#include "MUndoCommand.h"
#include "MemoryManager.h"
#include "MessageCapture.h"
#include "PathTable.h"
#include "CatalogTables.h"
#include "ScriptedPrompter.h"
#include "SelectionMime.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace lumoratest;

namespace {

constexpr quint64 kCatalog = 90; // a catalog index, not the temporary catalog's

// The tree with the drag's source and the folder drag in the test's hands.
class DropTree : public DirectoryView
{
public:
    DropTree() : DirectoryView(nullptr, "Directory View", true) {}
    // No QDrag is running while the tests send their events, so the event itself names no source.
    // The tree asks here instead, and a test sets the field to the tree's viewport, to a foreign
    // object, or leaves it null.
    QObject *dragSourceOf(const QDropEvent *) const override { return source; }
    // Stands in for running the drag, which would block in its own event loop until a drop. Each
    // folder drag that the tree starts adds one list of URLs, so an empty outer list means that no
    // drag began.
    void runFolderDrag(QDrag &drag) override { dragged << drag.mimeData()->urls(); }
    using DirectoryView::autoOpenTimer;
    using DirectoryView::dropItem;

    QObject *source = nullptr;
    QList<QList<QUrl>> dragged;
};

// Succeeds both ways without touching a catalog, so a drop that reaches the Commander leaves
// exactly one undoable step to count and no rows to clean up.
class DropCommand : public MUndoCommand
{
public:
    bool redo() override { return true; }
    bool undo() override { return true; }
};

// What the version command maker was asked, and what it does: make a command or throw.
struct MakerRecord
{
    // One line for each call, such as "copy 3,4 into container", written before the maker makes or
    // throws anything.
    QStringList calls;
    // Zero lets the maker return a command; another value is thrown as that int, which is how a
    // test plays a drop with nothing to do (2) or a failed one (5).
    int throwing = 0;
};

// Writes each message into the test's list instead of showing it. The list is held by reference,
// so a label must be gone before the fixture that owns the list; TearDown sees to that.
class RecordingLabel : public TransientMessageWidget
{
public:
    RecordingLabel(Place place, QStringList &shown) : m_place(place), m_shown(shown) {}
    void showMessage(const QString &text, double seconds) override
    {
        // The place and the text fill the first two markers and the seconds the third: a centre
        // message shown for 2 seconds becomes "large No copy or move action required. 2".
        m_shown << QStringLiteral("%1 %2 %3").arg(m_place == Place::Centre ? "large" : "small", text).arg(seconds);
    }
    void placeOver(QObject *) override {}

private:
    Place m_place;
    QStringList &m_shown;
};

// Versions of the catalog as a thumbnail drag carries them.
std::unique_ptr<SelectionMime> versionsOf(quint64 catalog, const QList<quint64> &ids)
{
    SelectionList list;
    list.beginChange();
    for (quint64 id : ids) {
        // The two ids differ on purpose: version 3 gets the HID number 3 and a DbID number 103.
        // The maker prints the HID number, so "3,4" in a recorded call cannot have come from the
        // other id.
        SelectionRecord made(HID(catalog, id), DbID(), DbID(catalog, id + 100));
        made.setFlag(SelectionRecord::Visible, true);
        list.addItem(made);
    }
    list.endChange();
    return std::make_unique<SelectionMime>(list);
}

// The result belongs to the caller and has to outlive the events sent with it, since a drag event
// holds just a pointer to its data.
std::unique_ptr<QMimeData> foldersOf(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// The files below a folder with their checksums, by path relative to it.
QMap<QString, QByteArray> checksums(const QString &folder)
{
    // Keys are relative paths, so the map of a folder before a move equals the map of the same
    // folder at its new place. Empty folders and hidden files leave no entry, and a difference in
    // those would go unnoticed.
    QMap<QString, QByteArray> sums;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened fails the test here but does not end the loop; its entry is
        // then the checksum of no bytes.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        sums.insert(QDir(folder).relativeFilePath(path), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5));
    }
    return sums;
}

// Sends events straight to the viewport of a shown tree and watches three outlets: the maker's
// calls, the messages shown and the Commander's steps. The maker and the label factory are
// installed globally and capture this fixture, so SetUp and TearDown have to stay a matching pair.
class DirectoryViewDragDrop : public FolderTreeTest
{
protected:
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        MemoryManager::instance(); // the catalog objects' allocators, as start-up makes them
        // The folders must be on disk before the tree is set up. "a/b/c" has a child and so an
        // expand mark, "a/b/d" and "a/e" are empty targets, and "a/b/c/f" is there for a folder
        // dropped into itself.
        makeFolders({"a/b/c", "a/b/d", "a/e", "a/b/c/f"});
        // The height leaves free space under the last row, which the test of the empty area needs.
        tree.resize(600, 900);
        tree.setup();
        tree.show();
        DirectoryView::setVersionDropCommandMaker(
            [this](const SelectionList &versions, const DbID &container, bool move) -> MUndoCommand * {
                // The ids are read from the list the tree hands over, so the recorded line also
                // shows that the dragged versions survived the way through the mime data.
                QStringList hids;
                for (const SelectionRecord &carried : versions.selected())
                    hids << QString::number(carried.hid().id());
                maker.calls << QStringLiteral("%1 %2 into %3").arg(move ? "move" : "copy", hids.join(u','))
                                   .arg(container.isValid() ? "container" : "nothing");
                // Comes after the call is recorded, so a case that throws can still check what was
                // asked.
                if (maker.throwing != 0)
                    throw maker.throwing;
                return new DropCommand;
            });
        CommanderNeighbours::installed().makeMessageWidget = [this](const QFont &, TransientMessageWidget::Place place) {
            return std::make_unique<RecordingLabel>(place, shown);
        };
        // Has to follow the installing of the factory, so that the labels made here are the
        // recording ones.
        Commander::the()->createMessageWidgets();
        Commander::the()->clear();
    }
    void TearDown() override
    {
        // The maker captures this fixture; left installed, it would point to a destroyed object in
        // the next test.
        DirectoryView::setVersionDropCommandMaker({});
        CommanderNeighbours::installed().makeMessageWidget = {};
        // Makes the labels again without the test's factory while the list they refer to is still
        // alive.
        Commander::the()->createMessageWidgets();
        Commander::the()->clear();
        FolderTreeTest::TearDown();
    }

    // Finds the item through getItem, which also opens it, and scrolls it into view so that its
    // rectangle lies inside the viewport. A missing item fails the test and comes back as null.
    BaseDirectory *itemOf(const QString &relative)
    {
        BaseDirectory *item = tree.getItem(path(relative));
        EXPECT_NE(item, nullptr) << relative.toStdString();
        if (item)
            tree.scrollToItem(item);
        return item;
    }
    // A missing item gives the point (0, 0); itemOf has then already recorded the failure.
    QPoint pointOf(const QString &relative)
    {
        BaseDirectory *item = itemOf(relative);
        return item ? tree.visualItemRect(item).center() : QPoint();
    }
    // A drag event of the kind at the point with the actions allowed (the first one proposed);
    // answers whether the tree accepted it.
    bool send(QEvent::Type type, const QPoint &at, Qt::DropActions actions, const QMimeData *data)
    {
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at, actions, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tree.viewport(), &event);
            return event.isAccepted();
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent event(at, actions, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tree.viewport(), &event);
            return event.isAccepted();
        }
        // A leave event carries neither a position nor data nor actions, so the other arguments go
        // unused and callers can pass an empty point.
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent event;
            QCoreApplication::sendEvent(tree.viewport(), &event);
            return event.isAccepted();
        }
        // Any type other than the three above is sent as a drop.
        QDropEvent event(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &event);
        return event.isAccepted();
    }
    // Answers for the drop alone; whether the enter event was accepted is not passed on.
    bool enterAndDrop(const QPoint &at, Qt::DropActions actions, const QMimeData *data)
    {
        send(QEvent::DragEnter, at, actions, data);
        return send(QEvent::Drop, at, actions, data);
    }

    DropTree tree;
    MakerRecord maker;
    QStringList shown;
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(DirectoryViewDragDrop, VersionsOfACatalogAreRefused)
{
    MessageCapture log;
    const auto versions = versionsOf(kCatalog, {1, 2});
    EXPECT_FALSE(send(QEvent::DragEnter, pointOf("a/b"), Qt::CopyAction, versions.get()));
    EXPECT_TRUE(log.hasLine("Tried to drag files from a catalog to the File System View"));
    // A refused enter event must not leave a folder marked as the target.
    EXPECT_EQ(tree.dropItem(), nullptr);
    // Dropped all the same (a drag that changed its data on the way), they do nothing.
    const auto temporary = versionsOf(DbManager::tmpDb(), {1});
    ASSERT_TRUE(send(QEvent::DragEnter, pointOf("a/b"), Qt::CopyAction, temporary.get()));
    EXPECT_FALSE(send(QEvent::Drop, pointOf("a/b"), Qt::CopyAction, versions.get()));
    EXPECT_TRUE(log.hasLine("DirectoryView::contentsDropEvent()"));
    EXPECT_TRUE(maker.calls.isEmpty());
    EXPECT_EQ(Commander::the()->count(), 0);
}

TEST_F(DirectoryViewDragDrop, VersionsOfTheTemporaryCatalogAreCopiedOrMoved)
{
    const DbIndex temporary = DbManager::tmpDb();
    ASSERT_NE(temporary, 0u);
    const auto versions = versionsOf(temporary, {3, 4});
    // One drop and its expected traces. An empty call means that the maker is not asked, an empty
    // undo text that no step is kept, and an empty message that nothing is shown. "failed" has a
    // call but neither of the others, because the maker throws 5 and the tree logs it.
    struct Case
    {
        const char *name;
        Qt::DropAction action;
        int throwing;
        QString call;
        QString undoText;
        QString message;
    };
    const QList<Case> cases = {
        {"copy", Qt::CopyAction, 0, "copy 3,4 into container", "Copy Versions", "small Copying versions 1"},
        {"move", Qt::MoveAction, 0, "move 3,4 into container", "Move Versions", "small Moving versions 1"},
        {"nothing to do", Qt::MoveAction, 2, "move 3,4 into container", "", "large No copy or move action required. 2"},
        {"failed", Qt::CopyAction, 5, "copy 3,4 into container", "", ""},
        {"link", Qt::LinkAction, 0, "", "", ""},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        Commander::the()->clear();
        // The recorder, the messages and the undo steps start afresh for each case, since the
        // checks below compare whole lists and an exact count.
        maker = MakerRecord{{}, one.throwing};
        shown.clear();
        MessageCapture log;
        const QPoint at = pointOf("a/b");
        // A link is refused on entering; a drag entered to copy and dropped to link does nothing.
        EXPECT_EQ(send(QEvent::DragEnter, at, one.action, versions.get()), one.action != Qt::LinkAction);
        // A link could not get as far as the drop if it entered as one, so that case enters as a
        // copy and changes its action at the drop.
        ASSERT_TRUE(send(QEvent::DragEnter, at, one.action == Qt::LinkAction ? Qt::CopyAction : one.action,
                         versions.get()));
        EXPECT_EQ(tree.dropItem(), itemOf("a/b"));
        // The tree changes its selection mode for as long as the drag is over it, and the drop has
        // to put the single selection back, whatever became of the command.
        EXPECT_EQ(tree.selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_TRUE(tree.autoOpenTimer()->isActive());
        EXPECT_EQ(tree.autoOpenTimer()->interval(), 750);
        send(QEvent::Drop, at, one.action, versions.get());
        EXPECT_EQ(tree.selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_FALSE(tree.autoOpenTimer()->isActive());
        EXPECT_EQ(maker.calls, one.call.isEmpty() ? QStringList() : QStringList{one.call});
        // A thrown code must leave the Commander empty: in the "nothing to do" and "failed" cases
        // the maker was called, yet the count stays 0.
        EXPECT_EQ(Commander::the()->count(), one.undoText.isEmpty() ? 0 : 1);
        EXPECT_EQ(Commander::the()->undoText(), one.undoText);
        EXPECT_EQ(shown, one.message.isEmpty() ? QStringList() : QStringList{one.message});
        EXPECT_EQ(log.hasLine("Copy/Move command failed"), one.throwing == 5);
        // Hovering did not choose the folder.
        EXPECT_TRUE(tree.dir().isEmpty());
    }
}

TEST_F(DirectoryViewDragDrop, TheEmptyAreaAndOtherDataTakeNothing)
{
    const auto versions = versionsOf(DbManager::tmpDb(), {3});
    // Five pixels above the lower edge; the next line makes sure that no row reaches down there,
    // as the test would otherwise drop on a folder.
    const QPoint below(20, tree.viewport()->height() - 5);
    ASSERT_EQ(tree.itemAt(below), nullptr);
    enterAndDrop(below, Qt::CopyAction, versions.get());
    EXPECT_TRUE(maker.calls.isEmpty());

    MessageCapture log;
    QMimeData text;
    // Plain text holds neither versions nor URLs, so the data matches nothing the tree takes.
    text.setText(QStringLiteral("words"));
    EXPECT_FALSE(send(QEvent::DragEnter, pointOf("a/b"), Qt::CopyAction, &text));
    EXPECT_TRUE(log.hasLine("Not my mime type"));
    EXPECT_FALSE(send(QEvent::DragMove, pointOf("a/b"), Qt::CopyAction, &text));
    EXPECT_FALSE(send(QEvent::Drop, pointOf("a/b"), Qt::CopyAction, &text));
    EXPECT_TRUE(maker.calls.isEmpty());
}

TEST_F(DirectoryViewDragDrop, FoldersOpenAfterTheDragRestsOnThem)
{
    const auto versions = versionsOf(DbManager::tmpDb(), {3});
    BaseDirectory *b = itemOf("a/b");
    BaseDirectory *e = itemOf("a/e");
    // itemOf went through getItem and so opened the folder; it has to be closed for the timer to
    // have something to open.
    b->setOpen(false);
    // Found without getItem, which opens what it finds.
    const auto pointOf = [this](QTreeWidgetItem *item) { return tree.visualItemRect(item).center(); };
    ASSERT_TRUE(send(QEvent::DragEnter, pointOf(b), Qt::MoveAction, versions.get()));
    EXPECT_TRUE(tree.autoOpenTimer()->isActive());
    // Moving on the same folder lets the time run on.
    tree.autoOpenTimer()->stop();
    // Three pixels to the side is still the same row. The timer was stopped by hand just before,
    // so it would be running here if the move had started it again.
    EXPECT_TRUE(send(QEvent::DragMove, pointOf(b) + QPoint(3, 0), Qt::MoveAction, versions.get()));
    EXPECT_FALSE(tree.autoOpenTimer()->isActive());
    // Another folder starts it again and takes the highlight.
    EXPECT_TRUE(send(QEvent::DragMove, pointOf(e), Qt::MoveAction, versions.get()));
    EXPECT_TRUE(tree.autoOpenTimer()->isActive());
    EXPECT_EQ(tree.dropItem(), e);
    EXPECT_FALSE(b->isSelected());
    EXPECT_TRUE(e->isSelected());
    // Back on b, the time runs out: b opens.
    send(QEvent::DragMove, pointOf(b), Qt::MoveAction, versions.get());
    EXPECT_FALSE(b->isExpanded());
    // Fires the timer's signal directly, which spares the test the wait of 750 ms and keeps it
    // independent of the machine's speed.
    QMetaObject::invokeMethod(tree.autoOpenTimer(), "timeout");
    EXPECT_TRUE(b->isExpanded());
    EXPECT_FALSE(tree.autoOpenTimer()->isActive());

    // Leaving has to undo all that hovering set up: the target, the highlight, the selection mode
    // and the timer. The folder shown must not have changed either.
    send(QEvent::DragLeave, QPoint(), Qt::MoveAction, versions.get());
    EXPECT_EQ(tree.dropItem(), nullptr);
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(tree.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(tree.autoOpenTimer()->isActive());
    EXPECT_TRUE(tree.dir().isEmpty());
}

TEST_F(DirectoryViewDragDrop, FoldersOnlyFromTheTreeItself)
{
    const auto folders = foldersOf({path("a/e")});
    QObject elsewhere;
    // Any object other than the tree's own makes the drag a foreign one, here one that has nothing
    // to do with the tree.
    tree.source = &elsewhere;
    EXPECT_FALSE(send(QEvent::DragEnter, pointOf("a/b/d"), Qt::MoveAction, folders.get()));
    EXPECT_FALSE(send(QEvent::Drop, pointOf("a/b/d"), Qt::MoveAction, folders.get()));
    EXPECT_TRUE(QFileInfo(path("a/e")).isDir());

    // The viewport is the widget that receives the mouse, so a drag of the tree's own folders
    // counts as coming from it.
    tree.source = tree.viewport();
    EXPECT_TRUE(send(QEvent::DragEnter, pointOf("a/b/d"), Qt::MoveAction, folders.get()));
    send(QEvent::DragLeave, QPoint(), Qt::MoveAction, folders.get());
    // A file is no folder.
    writeBytes(path("a/file.txt"), "text");
    const auto file = foldersOf({path("a/file.txt")});
    EXPECT_FALSE(send(QEvent::DragEnter, pointOf("a/b/d"), Qt::MoveAction, file.get()));

    // Copying folders is the copy queue's work: told on entering, and on dropping when the copy
    // key went down after the drag entered.
    EXPECT_FALSE(send(QEvent::DragEnter, pointOf("a/b/d"), Qt::CopyAction, folders.get()));
    ASSERT_TRUE(send(QEvent::DragEnter, pointOf("a/b/d"), Qt::MoveAction, folders.get()));
    send(QEvent::Drop, pointOf("a/b/d"), Qt::CopyAction, folders.get());
    // The first text comes from the refused enter event and the second from the drop. Both boxes
    // carry the same key in brackets, though their words differ.
    EXPECT_EQ(prompter.informationBoxes(),
              (QStringList{"Use the Copy Queue: Please use a batch copy job to copy folders. [DirViewCopyFolder]",
                           "Use the Copy Queue: Please use a copy queue output for copying folders. [DirViewCopyFolder]"}));
    EXPECT_TRUE(QFileInfo(path("a/e")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("a/b/d/e")));
}

TEST_F(DirectoryViewDragDrop, WhichPressesStartAFolderDrag)
{
    addFavourite(path("a/b"), path("a/b"));
    // The favourite was added after the fixture had set the tree up, so the tree is built again to
    // get an item for it.
    tree.setup();
    BaseDirectory *favourite = nullptr;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        auto *item = dynamic_cast<BaseDirectory *>(tree.topLevelItem(i));
        if (item && item->isFavorite())
            favourite = item;
    }
    ASSERT_NE(favourite, nullptr);
    BaseDirectory *root = tree.getItem(QStringLiteral("/"));
    ASSERT_NE(root, nullptr);
    // Takes the first part of the temporary root's path: "/tmp/x" split at the slashes is "",
    // "tmp", "x", and part 1 gives "/tmp".
    const QString firstBelowRoot = QStringLiteral("/") + m_root.section(u'/', 1, 1);
    // Presses on the item's row, moves 30 pixels both ways, which is beyond Qt's usual start
    // distance for a drag, and releases. An x of -1 means the middle of the row. The record is
    // cleared first, so the result belongs to this press alone.
    const auto pressAndMove = [&](QTreeWidgetItem *item, Qt::MouseButton button, int x = -1) {
        tree.dragged.clear();
        tree.scrollToItem(item);
        const QRect rect = tree.visualItemRect(item);
        const QPoint at(x < 0 ? rect.center().x() : x, rect.center().y());
        QTest::mousePress(tree.viewport(), button, Qt::NoModifier, at);
        QTest::mouseMove(tree.viewport(), at + QPoint(30, 30));
        QTest::mouseRelease(tree.viewport(), button, Qt::NoModifier, at + QPoint(30, 30));
        return tree.dragged;
    };
    struct Case
    {
        const char *name;
        QTreeWidgetItem *item;
        Qt::MouseButton button;
        int x;
        QList<QList<QUrl>> dragged;
    };
    BaseDirectory *c = itemOf("a/b/c");
    // An item's rectangle begins to the right of its indentation, so half an indentation further
    // left falls on the expand mark. The folder has a child, without which there would be no mark
    // to press.
    const int mark = tree.visualItemRect(c).left() - tree.indentation() / 2;
    const QList<Case> cases = {
        {"the root", root, Qt::LeftButton, -1, {}},
        {"a top-level folder's child", tree.getItem(firstBelowRoot), Qt::LeftButton, -1, {}},
        {"a favourite", favourite, Qt::LeftButton, -1, {}},
        {"an expand mark", c, Qt::LeftButton, mark, {}},
        {"the right button", c, Qt::RightButton, -1, {}},
        {"a folder further down", c, Qt::LeftButton, -1, {{QUrl::fromLocalFile(path("a/b/c"))}}},
    };
    // The last case uses the same gesture as the others and does start a drag, which shows that
    // the empty results before it are refusals and not a gesture too weak to count.
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        ASSERT_NE(one.item, nullptr);
        EXPECT_EQ(pressAndMove(one.item, one.button, one.x), one.dragged);
    }
}

namespace {

// Folder moves on disk, with the temporary catalog's rows of the moved folder read back by sqlite3.
class FolderMoves : public DirectoryViewDragDrop
{
protected:
    void SetUp() override
    {
        if (!haveSqlite3())
            GTEST_SKIP() << "the sqlite3 program is not installed";
        DirectoryViewDragDrop::SetUp();
        // Folder drags are taken from the tree itself alone, so every test of this fixture poses
        // as one.
        tree.source = tree.viewport();
        writeBytes(path("a/b/c/one.jpg"), "first picture");
        writeBytes(path("a/b/c/f/two.jpg"), QByteArray(5000, 'x'));
        const DbIndex temporary = DbManager::tmpDb();
        // The sqlite3 program reads the catalog's database file itself, so the checks see what was
        // written to disk and not what the path table holds in memory.
        baseFile = QDir(DbManager::instance()->spec(temporary).url().qstring()).filePath(QStringLiteral("base"));
        ASSERT_TRUE(QFileInfo::exists(baseFile)) << baseFile.toStdString();
    }
    // The folder's two rows in the temporary catalog, as browsing it leaves them.
    std::pair<DbID, DbID> knownRows(const QString &folder)
    {
        // Enters the folder twice, as itself and below the catalog's assets. The folder's path
        // starts with a slash, so "/x/c" gives the second path "__CATALOG_ROOT__/assets/x/c". A
        // move has to carry both along.
        PathTable &paths = *CatalogTables::instance().pathTable();
        PathTableItem own;
        PathTableItem mirror;
        EXPECT_TRUE(paths.addItems(own, DbManager::tmpDb(), MString(folder)));
        EXPECT_TRUE(paths.addItems(mirror, DbManager::tmpDb(), MString("__CATALOG_ROOT__/assets" + folder)));
        return {own.getID(), mirror.getID()};
    }
    static QString chainOf(const QString &folder, const QString &top)
    {
        // Writes a path the way pathChain is compared: "/x/a/c" under the top "/" becomes
        // "/|x|a|c".
        return top + u'|' + folder.split(u'/', Qt::SkipEmptyParts).join(u'|');
    }

    QString baseFile;
};

} // namespace

TEST_F(FolderMoves, AFolderMovesWithItsRows)
{
    const QString from = path("a/b/c");
    const auto sums = checksums(from);
    ASSERT_EQ(sums.size(), 2);
    // The rows are made before the move and looked up by the same ids after it, so the test shows
    // that the existing rows moved and were not replaced by new ones.
    const auto [own, mirror] = knownRows(from);
    const auto folders = foldersOf({from});
    ASSERT_TRUE(send(QEvent::DragEnter, pointOf("a/e"), Qt::MoveAction, folders.get()));
    send(QEvent::Drop, pointOf("a/e"), Qt::MoveAction, folders.get());

    const QString to = path("a/e/c");
    EXPECT_FALSE(QFileInfo::exists(from));
    // Equal maps mean that both files arrived, the one in the subfolder included, with their
    // contents unchanged.
    EXPECT_EQ(checksums(to), sums);
    // The tree was made again from the disk.
    EXPECT_EQ(tree.getItem(from), nullptr);
    EXPECT_NE(tree.getItem(to), nullptr);
    EXPECT_EQ(pathChain(baseFile, own.id()), chainOf(to, QStringLiteral("/")));
    EXPECT_EQ(pathChain(baseFile, mirror.id()), chainOf(to, QStringLiteral("__CATALOG_ROOT__|assets")));
    EXPECT_TRUE(prompter.warnings().isEmpty());
}

TEST_F(FolderMoves, FoldersThatCannotMoveStayAndAreNamed)
{
    const QString from = path("a/b/c");
    const auto sums = checksums(from);
    const auto [own, mirror] = knownRows(from);
    const auto folders = foldersOf({from});

    // Into its own subfolder.
    ASSERT_TRUE(send(QEvent::DragEnter, pointOf("a/b/c/f"), Qt::MoveAction, folders.get()));
    // The tree accepts this folder on entering, so the refusal has to come from the drop.
    send(QEvent::Drop, pointOf("a/b/c/f"), Qt::MoveAction, folders.get());
    EXPECT_EQ(checksums(from), sums);
    ASSERT_EQ(prompter.warnings().size(), 1);
    EXPECT_TRUE(prompter.warnings().first().contains(from)) << prompter.warnings().first().toStdString();
    EXPECT_EQ(pathChain(baseFile, own.id()), chainOf(from, QStringLiteral("/")));
    EXPECT_EQ(pathChain(baseFile, mirror.id()), chainOf(from, QStringLiteral("__CATALOG_ROOT__|assets")));

    // Where a folder of its name is already.
    QDir().mkpath(path("a/e/c"));
    send(QEvent::DragEnter, pointOf("a/e"), Qt::MoveAction, folders.get());
    send(QEvent::Drop, pointOf("a/e"), Qt::MoveAction, folders.get());
    EXPECT_EQ(checksums(from), sums);
    EXPECT_EQ(prompter.warnings().size(), 2);

    // To another file system.
    QTemporaryDir other(QStringLiteral("/dev/shm/lumora-move-XXXXXX"));
    // A move within one device would prove nothing here. Skipping at this point leaves the two
    // refusals above checked.
    if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(m_root).device())
        GTEST_SKIP() << "no second file system (/dev/shm) to move a folder to";
    // The tree is searched by path, so symbolic links in the temporary folder's path are resolved
    // first.
    const QString otherPath = QDir(other.path()).canonicalPath();
    BaseDirectory *target = tree.getItem(otherPath);
    ASSERT_NE(target, nullptr);
    // itemOf takes paths below the test's root, and this folder lies outside it, so the item is
    // scrolled to by hand.
    tree.scrollToItem(target);
    const QPoint at = tree.visualItemRect(target).center();
    send(QEvent::DragEnter, at, Qt::MoveAction, folders.get());
    send(QEvent::Drop, at, Qt::MoveAction, folders.get());
    EXPECT_EQ(checksums(from), sums);
    // The refusal must not leave a part of the folder on the other file system.
    EXPECT_FALSE(QFileInfo::exists(otherPath + QStringLiteral("/c")));
    ASSERT_EQ(prompter.warnings().size(), 3);
    EXPECT_TRUE(prompter.warnings().last().contains(from));
    EXPECT_EQ(pathChain(baseFile, own.id()), chainOf(from, QStringLiteral("/")));
}
