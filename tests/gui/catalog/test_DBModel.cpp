// The catalogue tree's item model and selection model: Qt's model tester while the catalogues
// change, flags, tooltips, icons and fonts, the rename in place as an undoable command checked with
// sqlite3, and selection requests that change nothing.

#include "CatalogTreeTestSupport.h"

#include "CatalogueFolderCommands.h"
#include "DBView.h"
#include "Globals.h"
#include "MessageCapture.h"
#include "ScriptedPrompter.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

using namespace cattreetest;

namespace {

class DBModelTest : public CatalogTreeTest
{
protected:
    // The name of the folder's Paths node, as sqlite3 reads it.
    QString nodeName(const DbID &folder) const
    {
        return m_main->sql(QStringLiteral("SELECT p.nodeName FROM ContainerInfo i JOIN Paths p ON p.id = i.pathID "
                                          "WHERE i.id = %1;")
                                   .arg(folder.id()));
    }
};

// The tester walks the model, directly and through the sort proxy, while folders are added, renamed
// and removed and catalogues are mounted and unmounted.
TEST_F(DBModelTest, QtsModelTesterWhileTheCataloguesChange)
{
    m_main->folder(m_main->root(), QStringLiteral("one"));
    const DbID two = m_main->folder(m_main->root(), QStringLiteral("two"));
    m_main->folder(two, QStringLiteral("two/inner"));
    for (const bool proxied : {false, true}) {
        SCOPED_TRACE(proxied ? "through the proxy" : "directly");
        DBModel model;
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.setSortRole(Qt::DisplayRole);
        proxy.setDynamicSortFilter(true);
        proxy.sort(0);
        QAbstractItemModel *tested = proxied ? static_cast<QAbstractItemModel *>(&proxy) : &model;
        lumoratest::MessageCapture log;
        QAbstractItemModelTester tester(tested, QAbstractItemModelTester::FailureReportingMode::Warning);
        const QModelIndex top = topRow(model, m_main->index());
        ASSERT_GE(texts(model, top).size(), 2);

        auto *added = new DBNewFolderCommand(m_main->root(), MString(proxied ? "added2" : "added1"));
        const DbID made = added->container();
        const HID placement = added->childHid();
        Commander::the()->push(added);
        ASSERT_TRUE(settleUntil([&] { return rowOf(model, top, made).isValid(); }));
        EXPECT_TRUE(model.setData(rowOf(model, top, made), proxied ? QStringLiteral("renamed2") : QStringLiteral("renamed1"),
                                  Qt::EditRole));
        auto *removal = new DBRemoveEmptyFolderCommand(made, placement);
        Commander::the()->push(removal);
        ASSERT_TRUE(settleUntil([&] { return !rowOf(model, top, made).isValid(); }));

        MountedCatalog third(QStringLiteral("Third"));
        ASSERT_TRUE(topRow(model, third.index()).isValid());
        third.folder(third.root(), QStringLiteral("x"));
        DbManager::instance()->unmount(third.index());
        EXPECT_FALSE(topRow(model, third.index()).isValid());
        settle();
        EXPECT_FALSE(log.contains(QStringLiteral("FAIL!"))) << log.lines().join(u'\n').toStdString();
    }
}

// Flags, tooltip and icon of the invalid index, a top row, a reference folder and a plain folder:
// only plain folders below a top row can be renamed in place.
TEST_F(DBModelTest, FlagsTooltipsAndIconsTable)
{
    const DbID reference = m_main->folder(m_main->root(), QStringLiteral("ref"), true);
    const DbID plain = m_main->folder(m_main->root(), QStringLiteral("plain"));
    DBModel model;
    const QModelIndex top = topRow(model, m_main->index());
    texts(model, top);
    const Qt::ItemFlags movable = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    const QString images = globals->getSystemHome().qstring() + QStringLiteral("/images/");
    struct Case
    {
        const char *name;
        QModelIndex index;
        Qt::ItemFlags flags;
        QVariant tooltip;
        QString icon;
    };
    const QList<Case> cases{
            {"invalid", QModelIndex(), Qt::NoItemFlags, QVariant(), QString()},
            {"top row", top, movable, DbManager::instance()->spec(m_main->index()).url().qstring(), "database.svg"},
            {"reference folder", rowOf(model, top, reference), movable, QString(), "folder-managed.svg"},
            {"plain folder", rowOf(model, top, plain), movable | Qt::ItemIsEditable, QString(), "folder.svg"},
    };
    ASSERT_FALSE(cases[1].tooltip.toString().isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model.flags(c.index), c.flags);
        EXPECT_EQ(model.data(c.index, Qt::ToolTipRole), c.tooltip);
        const QVariant decoration = model.data(c.index, Qt::DecorationRole);
        if (c.icon.isEmpty()) {
            EXPECT_FALSE(decoration.isValid());
            continue;
        }
        ASSERT_TRUE(QFileInfo::exists(images + c.icon));
        EXPECT_EQ(decoration.value<QIcon>().pixmap(16, 16).toImage(), QIcon(images + c.icon).pixmap(16, 16).toImage());
    }
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        EXPECT_EQ(model.headerData(0, orientation, Qt::DisplayRole), QVariant(QStringLiteral("Name")));
        EXPECT_EQ(model.headerData(3, orientation, Qt::EditRole), QVariant(QStringLiteral("Name")));
        EXPECT_FALSE(model.headerData(0, orientation, Qt::ToolTipRole).isValid());
    }
}

// The bold font marks a folder that holds versions or stacks, once the view asked whether it has
// children; the answer counts folders only.
TEST_F(DBModelTest, BoldAfterHasChildrenTable)
{
    const DbID root = m_main->root();
    const DbID versions = m_main->folder(root, QStringLiteral("versions"));
    m_main->place(versions, DbID(m_main->index(), 900010), 2);
    m_main->stack(versions);
    const DbID mixed = m_main->folder(root, QStringLiteral("mixed"));
    m_main->stack(mixed);
    m_main->folder(mixed, QStringLiteral("mixed/sub"));
    const DbID empty = m_main->folder(root, QStringLiteral("empty"));
    const DbID folders = m_main->folder(root, QStringLiteral("folders"));
    m_main->folder(folders, QStringLiteral("folders/sub"));
    struct Case
    {
        const char *name;
        DbID folder;
        bool hasChildren;
        bool bold;
    };
    const QList<Case> cases{
            {"versions and stacks only", versions, false, true},
            {"a stack and a folder", mixed, true, true},
            {"nothing", empty, false, false},
            {"folders only", folders, true, false},
    };
    for (const bool fontSet : {false, true}) {
        DBModel model;
        QFont font(QStringLiteral("Sans"));
        font.setPointSize(13);
        if (fontSet)
            model.setFont(font);
        const QModelIndex top = topRow(model, m_main->index());
        texts(model, top);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fontSet ? ", font set" : ", default font"));
            const QModelIndex row = rowOf(model, top, c.folder);
            EXPECT_FALSE(row.data(Qt::FontRole).value<QFont>().bold()) << "before the question";
            EXPECT_EQ(model.hasChildren(row), c.hasChildren);
            const QFont shown = row.data(Qt::FontRole).value<QFont>();
            EXPECT_EQ(shown.bold(), fontSet && c.bold);
            EXPECT_EQ(shown.pointSize(), fontSet ? 13 : QFont().pointSize());
        }
    }
}

// Rows show their folder's name as soon as they are listed; once a row's container has been read
// the row is told again only when it holds something (its expand marker or bold font may change),
// so that a folder of many empty sub-folders does not have the proxy look at every row again.
TEST_F(DBModelTest, RowsAreToldWhenTheirContainerHoldsSomething)
{
    const DbID full = m_main->folder(m_main->root(), QStringLiteral("full"));
    m_main->folder(full, QStringLiteral("full/inner"));
    const DbID empty = m_main->folder(m_main->root(), QStringLiteral("empty"));
    DBModel model;
    const QModelIndex top = topRow(model, m_main->index());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_EQ(model.rowCount(top), 2);
    EXPECT_EQ(rowOf(model, top, full).data().toString(), QStringLiteral("full"));
    EXPECT_EQ(rowOf(model, top, empty).data().toString(), QStringLiteral("empty"));
    texts(model, top);
    QStringList told;
    for (const QList<QVariant> &arguments : changed)
        told << arguments.at(0).toModelIndex().data().toString();
    EXPECT_TRUE(told.contains(QStringLiteral("full")));
    EXPECT_FALSE(told.contains(QStringLiteral("empty")));
    EXPECT_TRUE(model.hasChildren(rowOf(model, top, full)));
}

// A rename in place is one undoable step on disk and in the catalogue, which undo takes back; one
// whose directory name is taken fails and keeps the text.
TEST_F(DBModelTest, RenameInPlace)
{
    const DbID folder = m_main->folder(m_main->root(), QStringLiteral("Before"));
    QDir().mkpath(m_main->files() + QStringLiteral("/Taken"));
    DBModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    DBView view(nullptr, "tree");
    view.setProxyModel(&proxy);
    view.setModel(&proxy);
    CommanderNeighbours::installed().catalogueTree = [&view]() -> CatalogueTreeView * { return &view; };
    const QModelIndex top = topRow(model, m_main->index());
    texts(model, top);
    const QModelIndex row = rowOf(model, top, folder);

    EXPECT_FALSE(model.setData(row, QStringLiteral("Taken"), Qt::EditRole));
    EXPECT_EQ(row.data().toString(), QStringLiteral("Before"));
    EXPECT_EQ(nodeName(folder), QStringLiteral("Before"));
    EXPECT_EQ(Commander::the()->count(), 0);

    // Text typed in the editor that is not one visible folder's name is refused with a message,
    // and nothing moves on disk.
    const QStringList onDisk = QDir(m_main->files()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString outside = QFileInfo(m_main->files()).absolutePath();
    const QStringList beside = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &typed : {QStringLiteral("../Moved"), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral(".x"),
                                 QStringLiteral("line\nbreak"), QString(300, u'x')}) {
        SCOPED_TRACE(typed.toStdString());
        lumoratest::ScriptedPrompter prompter;
        EXPECT_FALSE(model.setData(row, typed, Qt::EditRole));
        ASSERT_EQ(prompter.warnings().size(), 1);
        EXPECT_TRUE(prompter.warnings().first().startsWith(QStringLiteral("Rename catalog folder: A folder name ")))
            << prompter.warnings().first().toStdString();
        EXPECT_EQ(nodeName(folder), QStringLiteral("Before"));
        EXPECT_EQ(QDir(m_main->files()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), onDisk);
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), beside);
        EXPECT_EQ(Commander::the()->count(), 0);
    }

    ASSERT_TRUE(model.setData(row, QStringLiteral("After"), Qt::EditRole));
    EXPECT_EQ(row.data().toString(), QStringLiteral("After"));
    EXPECT_EQ(nodeName(folder), QStringLiteral("After"));
    EXPECT_TRUE(QFileInfo(m_main->files() + QStringLiteral("/After")).isDir());
    ASSERT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->text(0), QStringLiteral("Rename catalog folder to: After"));

    Commander::the()->undo();
    EXPECT_EQ(nodeName(folder), QStringLiteral("Before"));
    EXPECT_TRUE(QFileInfo(m_main->files() + QStringLiteral("/Before")).isDir());
    EXPECT_EQ(row.data().toString(), QStringLiteral("Before"));
}

// Requests that leave the selection as it is reach neither the selection nor the controller; the
// others are told before and after, with the adding flag.
TEST_F(DBModelTest, SelectionsThatChangeNothingReachNobody)
{
    for (const char *name : {"a", "b", "c"})
        m_main->folder(m_main->root(), QString::fromLatin1(name));
    DBModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0);
    DBView view(nullptr, "tree");
    view.setProxyModel(&proxy);
    view.setModel(&proxy);
    DBSelectionModel selections(&proxy, &view);
    view.setSelectionModel(&selections);
    ControllerRecorder controller;
    view.setSelectionController(&controller);
    const QModelIndex top = proxy.mapFromSource(topRow(model, m_main->index()));
    texts(proxy, top);
    const QModelIndex a = proxy.index(0, 0, top);
    const QModelIndex b = proxy.index(1, 0, top);
    QItemSelection both(a, a);
    both.select(b, b);
    using F = QItemSelectionModel;
    struct Step
    {
        const char *name;
        QItemSelection selection;
        QItemSelectionModel::SelectionFlags command;
        bool adding;
        QStringList told;
        int selected;
    };
    const QStringList told{QStringLiteral("about"), QStringLiteral("changed false")};
    const QList<Step> steps{
            {"a first row", QItemSelection(a, a), F::ClearAndSelect, false, told, 1},
            {"the same row again", QItemSelection(a, a), F::ClearAndSelect, false, {}, 1},
            {"adding a selected row", QItemSelection(a, a), F::Select, false, {}, 1},
            {"a second row added", QItemSelection(b, b), F::Select, true, {QStringLiteral("about"), QStringLiteral("changed true")}, 2},
            {"both again", both, F::Select, false, {}, 2},
            {"one of the two alone", QItemSelection(a, a), F::ClearAndSelect, false, told, 1},
            {"cleared", QItemSelection(), F::Clear, false, told, 0},
            {"cleared again", QItemSelection(), F::Clear, false, {}, 0},
            {"nothing selected anew", QItemSelection(), F::ClearAndSelect, false, {}, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        view.setAddingSelection(s.adding);
        selections.select(s.selection, s.command);
        EXPECT_EQ(controller.take(), s.told);
        EXPECT_EQ(selections.selectedIndexes().size(), s.selected);
        if (!s.told.isEmpty()) {
            EXPECT_FALSE(view.isAddingSelection());
        }
    }
    selections.select(both, F::ClearAndSelect);
    EXPECT_EQ(selections.getSelectedDbIDs(), (QList<DbID>{nodeOf(a)->getID(), nodeOf(b)->getID()}));
    EXPECT_EQ(view.selectedContainerIds(), selections.getSelectedDbIDs());
}

} // namespace
