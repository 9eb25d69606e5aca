// The catalogue tree's drags and drops: which folder and version drags it accepts over which rows,
// the row outline, the confirmed and the declined folder move on disk and in the catalogue
// (sqlite3), the version drop as one undoable step, and that refused drops touch nothing.

#include "CatalogTreeTestSupport.h"
#include "CommandsTestSupport.h"
#include "VersionCommandTestSupport.h"

#include "CatalogueFolderCommands.h"
#include "ContainerDbIDMime.h"
#include "DBView.h"
#include "ScriptedPrompter.h"
#include "SelectionMime.h"

#include <QDragMoveEvent>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QUrl>

using namespace cattreetest;

namespace {

// The tree, shown, with the drag events a drag over it sends.
struct DropTree : ViewTree
{
    DropTree()
    {
        view.resize(300, 500);
        view.show();
    }
    // Opens the tree down to the folders and answers the centre of each row.
    QPoint over(const DbID &id)
    {
        view.openToID(id, DBView::OpenOnly);
        QCoreApplication::processEvents();
        view.scrollTo(row(id));
        return view.visualRect(row(id)).center();
    }
    bool enter(const QMimeData &data, QPoint at, Qt::DropActions actions)
    {
        QDragEnterEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
        return event.isAccepted();
    }
    bool move(const QMimeData &data, QPoint at, Qt::DropActions actions)
    {
        QDragMoveEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
        return event.isAccepted();
    }
    void drop(const QMimeData &data, QPoint at, Qt::DropActions actions)
    {
        QDropEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
    // Enter, then a move over the row: whether both were accepted.
    bool dragOver(const QMimeData &data, QPoint at, Qt::DropActions actions)
    {
        return enter(data, at, actions) && move(data, at, actions);
    }
};

class FolderDragTest : public CatalogTreeTest
{
protected:
    void SetUp() override
    {
        CatalogTreeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_moved = m_main->folder(m_main->root(), QStringLiteral("Moved"));
        m_inner = m_main->folder(m_moved, QStringLiteral("Moved/Inner"));
        writeFile(m_main->files() + QStringLiteral("/Moved/Inner/a.jpg"));
        m_target = m_main->folder(m_main->root(), QStringLiteral("Target"));
        m_elsewhere = m_second->folder(m_second->root(), QStringLiteral("Elsewhere"));
    }
    static void writeFile(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("jpeg"), 4);
        file.close();
    }
    QString mainRows() const { return m_main->sql(QStringLiteral(".dump")); }
    QString files() const { return undotest::UndoDataTest::tree(m_main->files()); }

    DbID m_moved;
    DbID m_inner;
    DbID m_target;
    DbID m_elsewhere;
};

// Folder drags: across catalogues the box is shown once and nothing is taken; a top row cannot be
// dragged; a folder goes onto a plain folder of its catalogue only, and only that row is outlined.
TEST_F(FolderDragTest, FolderDragTable)
{
    lumoratest::ScriptedPrompter prompter;
    DropTree tree;
    struct Case
    {
        const char *name;
        QList<DbID> dragged;
        DbID over;
        bool entered;
        bool accepted;
    };
    const QList<Case> cases{
            {"onto a plain folder", {m_moved}, m_target, true, true},
            {"onto itself", {m_moved}, m_moved, true, false},
            {"onto its own sub-folder", {m_moved}, m_inner, true, false},
            {"onto its catalogue's top row", {m_moved}, m_main->root(), true, false},
            {"onto another catalogue's folder", {m_moved}, m_elsewhere, true, false},
            {"from two catalogues", {m_moved, m_elsewhere}, m_target, false, false},
            {"with a top row among them", {m_moved, m_main->root()}, m_target, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ContainerDbIDMime payload(c.dragged);
        const QPoint at = tree.over(c.over);
        EXPECT_EQ(tree.enter(payload, at, Qt::MoveAction), c.entered);
        if (c.entered) {
            EXPECT_EQ(tree.move(payload, at, Qt::MoveAction), c.accepted);
        }
        EXPECT_EQ(tree.view.dropHighlight(), c.accepted ? tree.view.visualRect(tree.row(c.over)) : QRect());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(tree.view.viewport(), &leave);
        EXPECT_TRUE(tree.view.dropHighlight().isNull());
    }
    EXPECT_EQ(prompter.informationBoxes(),
              QStringList{QStringLiteral("Selections from more than one database can't be dragged and dropped: Copying or "
                                         "moving between databases requires an export or import action [DragDropMultiDB]")});

    // From an accepted row onto a refused one: the accepted row stays outlined.
    const ContainerDbIDMime payload({m_moved});
    ASSERT_TRUE(tree.dragOver(payload, tree.over(m_target), Qt::MoveAction));
    EXPECT_FALSE(tree.move(payload, tree.over(m_main->root()), Qt::MoveAction));
    EXPECT_EQ(tree.view.dropHighlight(), tree.view.visualRect(tree.row(m_target)));
    // Below the last row nothing is decided and the outline stays.
    tree.move(payload, QPoint(10, tree.view.viewport()->height() - 2), Qt::MoveAction);
    EXPECT_EQ(tree.view.dropHighlight(), tree.view.visualRect(tree.row(m_target)));
    tree.drop(payload, QPoint(10, tree.view.viewport()->height() - 2), Qt::MoveAction);
    EXPECT_TRUE(tree.view.dropHighlight().isNull());
    EXPECT_TRUE(prompter.rememberedWarnings().isEmpty());
}

// A confirmed folder move is on disk and in the catalogue, and the undo history is empty; a
// declined one changes nothing and keeps the history.
TEST_F(FolderDragTest, AConfirmedAndADeclinedFolderMove)
{
    commandstest::MessageLabels labels;
    lumoratest::ScriptedPrompter prompter;
    DropTree tree;
    Commander::the()->push(new DBNewFolderCommand(m_second->root(), MString("Kept")));
    ASSERT_EQ(Commander::the()->count(), 1);
    const ContainerDbIDMime payload({m_moved});
    const QPoint at = tree.over(m_target);
    const QString rows = mainRows();
    const QString before = files();

    ASSERT_TRUE(tree.dragOver(payload, at, Qt::MoveAction));
    tree.drop(payload, at, Qt::MoveAction);
    EXPECT_EQ(prompter.rememberedWarnings().size(), 1);
    EXPECT_EQ(mainRows(), rows);
    EXPECT_EQ(files(), before);
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_TRUE(labels.take().contains(QStringLiteral("large: Unable to move the catalog folder (2 s)")));

    prompter.scriptRememberedWarning(true);
    ASSERT_TRUE(tree.dragOver(payload, at, Qt::MoveAction));
    tree.drop(payload, at, Qt::MoveAction);
    EXPECT_EQ(m_main->sql(QStringLiteral("SELECT parentID FROM ContainerInfo WHERE id = %1;").arg(m_moved.id())),
              QString::number(m_target.id()));
    EXPECT_EQ(m_main->sql(QStringLiteral("SELECT id FROM Container WHERE childID = %1 AND ifnull(remove, 0) = 0;")
                                  .arg(m_moved.id())),
              QString::number(m_target.id()));
    EXPECT_EQ(files(), QStringLiteral("Target/Moved/Inner/a.jpg 4"));
    EXPECT_EQ(Commander::the()->count(), 0);
    EXPECT_TRUE(labels.take().contains(QStringLiteral("small: Moving catalog folder (1 s)")));
}

// Drops the tree refuses touch nothing and ask nothing: onto a sub-folder of the dragged folder,
// onto a top row, onto another catalogue, of files from the desktop.
TEST_F(FolderDragTest, RefusedDropsTouchNothing)
{
    lumoratest::ScriptedPrompter prompter;
    prompter.scriptRememberedWarning(true);
    DropTree tree;
    const QString rows = mainRows();
    const QString before = files();
    const ContainerDbIDMime payload({m_moved});
    for (const DbID &onto : {m_inner, m_main->root(), m_elsewhere}) {
        const QPoint at = tree.over(onto);
        tree.enter(payload, at, Qt::MoveAction);
        tree.move(payload, at, Qt::MoveAction);
        tree.drop(payload, at, Qt::MoveAction);
    }
    QMimeData desktop;
    desktop.setUrls({QUrl::fromLocalFile(m_main->files() + QStringLiteral("/Moved/Inner/a.jpg"))});
    const QPoint at = tree.over(m_target);
    EXPECT_FALSE(tree.enter(desktop, at, Qt::CopyAction | Qt::MoveAction));
    EXPECT_FALSE(tree.move(desktop, at, Qt::CopyAction | Qt::MoveAction));
    tree.drop(desktop, at, Qt::CopyAction | Qt::MoveAction);
    EXPECT_TRUE(prompter.rememberedWarnings().isEmpty());
    EXPECT_EQ(mainRows(), rows);
    EXPECT_EQ(files(), before);
}

// A folder drag started in the tree offers Move alone and carries the rows' ids.
TEST_F(FolderDragTest, TheTreesOwnDragOffersMoveOnly)
{
    DropTree tree;
    const QModelIndex source = tree.model.findID(m_moved);
    std::unique_ptr<QMimeData> data(tree.model.mimeData({source}));
    const auto *payload = dynamic_cast<const ContainerDbIDMime *>(data.get());
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->dbidList(), QList<DbID>{m_moved});
    EXPECT_TRUE(data->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist")));
    EXPECT_EQ(tree.model.supportedDragActions(), Qt::MoveAction);
    EXPECT_EQ(tree.model.supportedDropActions(), Qt::MoveAction);
}

// Version drags and drops over versions of copies of the corpus JPEG.
class VersionDragTest : public versioncmdtest::VersionCommandTest
{
protected:
    void SetUp() override
    {
        VersionCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AssetHub::instance();
        const DbID root(db(), 1);
        m_plainTarget = undotest::folderWithDirectory(db(), root, pathOf(QStringLiteral("target")));
        const QString referenced = pathOf(QStringLiteral("referenced"));
        QDir().mkpath(referenced);
        PathTableItem node;
        ASSERT_TRUE(CatalogTables::instance().pathTable()->getItemOrAdd(
                node, db(), DbManager::instance()->compressFilesystemPath(db(), MString(referenced))));
        m_referenceFolder = undotest::folderWithDirectory(db(), root, pathOf(QStringLiteral(".mirror")), QString(),
                                                          node.getID());
        ASSERT_TRUE(m_plainTarget.isValid() && m_referenceFolder.isValid());
    }

    // The payload of the placements, as the thumbnail view makes it.
    static std::unique_ptr<SelectionMime> payload(const QList<versioncmdtest::Placed> &placed)
    {
        SelectionList list;
        select(list, placed);
        return std::make_unique<SelectionMime>(list);
    }

    DbID m_plainTarget;
    DbID m_referenceFolder;
};

// Version drags: across catalogues refused with the box; versions of a reference folder (also
// through their stack) may be copied but not moved onto a plain folder; top rows never take them.
TEST_F(VersionDragTest, VersionDragTable)
{
    lumoratest::ScriptedPrompter prompter;
    const versioncmdtest::Placed plain = principal(QStringLiteral("plain.jpg"), m_folder);
    const versioncmdtest::Placed referenced = principal(QStringLiteral("ref.jpg"), m_referenceFolder);
    const DbID stack = stackInFolder(m_referenceFolder).first;
    const versioncmdtest::Placed stacked = alsoIn(principal(QStringLiteral("stacked.jpg"), m_folder), stack);
    DropTree tree;
    const QPoint target = tree.over(m_plainTarget);
    const QPoint top = tree.over(DbID(db(), 1));
    const QPoint reference = tree.over(m_referenceFolder);
    struct Case
    {
        const char *name;
        QList<versioncmdtest::Placed> placed;
        QPoint at;
        Qt::DropActions actions;
        bool accepted;
    };
    const Qt::DropActions copy = Qt::CopyAction | Qt::MoveAction;
    const QList<Case> cases{
            {"copied onto a plain folder", {plain}, target, copy, true},
            {"moved onto a plain folder", {plain}, target, Qt::MoveAction, true},
            {"from a reference folder moved onto a plain folder", {plain, referenced}, target, Qt::MoveAction, false},
            {"from a reference folder copied onto a plain folder", {referenced}, target, copy, true},
            {"from a reference folder moved onto a reference folder", {referenced}, reference, Qt::MoveAction, true},
            {"in a stack of a reference folder moved", {stacked}, target, Qt::MoveAction, false},
            {"onto a top row", {plain}, top, copy, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SelectionMime> data = payload(c.placed);
        EXPECT_EQ(tree.dragOver(*data, c.at, c.actions), c.accepted);
        EXPECT_EQ(!tree.view.dropHighlight().isNull(), c.accepted);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(tree.view.viewport(), &leave);
    }
    EXPECT_TRUE(prompter.informationBoxes().isEmpty());

    // A selection that also holds a version of the second catalogue.
    SelectionList list;
    select(list, {plain});
    SelectionList both;
    QList<SelectionRecord> records = list.selected();
    SelectionRecord foreign(HID(second(), 1), DbID(second(), 1), DbID(second(), 5));
    foreign.setFlag(SelectionRecord::Visible, true);
    records << foreign;
    both.beginChange();
    both.setList(records);
    both.endChange();
    const SelectionMime spanning(both);
    EXPECT_FALSE(tree.enter(spanning, target, copy));
    EXPECT_EQ(prompter.informationBoxes().size(), 1);
}

// A drop is one undoable step with its name; versions all in the target already are told so, and
// nothing is pushed.
TEST_F(VersionDragTest, VersionDrops)
{
    commandstest::MessageLabels labels;
    const versioncmdtest::Placed first = principal(QStringLiteral("first.jpg"), m_folder);
    const versioncmdtest::Placed second = principal(QStringLiteral("second.jpg"), m_folder);
    DropTree tree;
    const QPoint target = tree.over(m_plainTarget);
    const auto placedIn = [&](const versioncmdtest::Placed &placed) {
        return value("base", QStringLiteral("SELECT count(*) FROM Container WHERE id = %1 AND childID = %2 "
                                            "AND ifnull(remove, 0) = 0;")
                                     .arg(m_plainTarget.id())
                                     .arg(placed.version->getID().id()))
                .trimmed();
    };

    const std::unique_ptr<SelectionMime> copied = payload({first});
    ASSERT_TRUE(tree.dragOver(*copied, target, Qt::CopyAction | Qt::MoveAction));
    tree.drop(*copied, target, Qt::CopyAction | Qt::MoveAction);
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->text(0), QStringLiteral("Copy Versions"));
    EXPECT_EQ(placedIn(first), QStringLiteral("1"));
    EXPECT_TRUE(labels.take().contains(QStringLiteral("small: Copying versions (1 s)")));

    const std::unique_ptr<SelectionMime> moved = payload({second});
    ASSERT_TRUE(tree.dragOver(*moved, target, Qt::MoveAction));
    tree.drop(*moved, target, Qt::MoveAction);
    ASSERT_EQ(Commander::the()->count(), 2);
    EXPECT_EQ(Commander::the()->text(1), QStringLiteral("Move Versions"));
    EXPECT_EQ(placedIn(second), QStringLiteral("1"));
    Commander::the()->undo();
    EXPECT_EQ(placedIn(second), QStringLiteral("0"));
    Commander::the()->redo();

    // The copy's placement in the target, dropped there again.
    const QString hid = value("base", QStringLiteral("SELECT hid FROM Container WHERE id = %1 AND childID = %2;")
                                              .arg(m_plainTarget.id())
                                              .arg(first.version->getID().id()))
                                .trimmed();
    const versioncmdtest::Placed there{first.version, HID(db(), hid.toULongLong()), m_plainTarget};
    const std::unique_ptr<SelectionMime> again = payload({there});
    labels.take();
    ASSERT_TRUE(tree.dragOver(*again, target, Qt::CopyAction | Qt::MoveAction));
    tree.drop(*again, target, Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(Commander::the()->count(), 2);
    EXPECT_TRUE(labels.take().contains(QStringLiteral("large: No copy or move action required. (2 s)")));
}

} // namespace
