// The catalogue tree view on small temporary catalogues: what a click reports, the selected
// folder's path, opening down to a folder, the re-open around a rebuild, the size hints, the
// show-subfolders toggle in its panel's header, the keyboard, and screenshots.

#include "CatalogTreeTestSupport.h"

#include "CatalogueFolderCommands.h"
#include "ContainerDbIDMime.h"
#include "DBView.h"
#include "DWidget.h"
#include "DWidgetHeader.h"
#include "Globals.h"
#include "Screenshot.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QToolButton>

using namespace cattreetest;

namespace {

using Tree = ViewTree;

class DBViewTest : public CatalogTreeTest
{
protected:
    void SetUp() override
    {
        CatalogTreeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        globals->appSettings()->remove(QStringLiteral("/DBView/isRecursive"));
    }
    // A chain root -> L1 -> L2 -> L3 of plain folders, with a sibling beside L1.
    QList<DbID> chain()
    {
        const DbID l1 = m_main->folder(m_main->root(), QStringLiteral("L1"));
        m_main->folder(m_main->root(), QStringLiteral("side"));
        const DbID l2 = m_main->folder(l1, QStringLiteral("L1/L2"));
        const DbID l3 = m_main->folder(l2, QStringLiteral("L1/L2/L3"));
        m_main->folder(l3, QStringLiteral("L1/L2/L3/leaf"));
        return {l1, l2, l3};
    }
};

// A click reports the selection change with the adding flag only when Control alone was held.
TEST_F(DBViewTest, ControlClickFlagTable)
{
    for (const char *name : {"a", "b", "c"})
        m_main->folder(m_main->root(), QString::fromLatin1(name));
    Tree tree;
    ControllerRecorder controller;
    tree.view.setSelectionController(&controller);
    tree.view.resize(300, 300);
    tree.view.show();
    // Persistent: the proxy sorts the top rows again as their texts come.
    const QPersistentModelIndex top = tree.top(m_main->index());
    texts(tree.proxy, top);
    tree.view.expand(top);
    texts(tree.proxy, top);
    QCoreApplication::processEvents();
    QSignalSpy reported(&tree.view, &DBView::containerSelectionChanged);
    struct Case
    {
        const char *name;
        int row;
        Qt::KeyboardModifiers modifiers;
        bool adding;
    };
    const QList<Case> cases{
            {"a plain click", 0, Qt::NoModifier, false},
            {"Control", 1, Qt::ControlModifier, true},
            {"Control and Shift", 2, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, c.modifiers,
                          tree.view.visualRect(tree.proxy.index(c.row, 0, top)).center());
        ASSERT_EQ(reported.count(), 1);
        EXPECT_EQ(reported.at(0).at(0).value<QWidget *>(), &tree.view);
        EXPECT_EQ(reported.at(0).at(1).toBool(), c.adding);
        EXPECT_EQ(controller.take(), (QStringList{QStringLiteral("about"), c.adding ? QStringLiteral("changed true")
                                                                                     : QStringLiteral("changed false")}));
        EXPECT_FALSE(tree.view.isAddingSelection());
    }
    // Control-clicking the last selected row away still reports, and the last path stays.
    const QString last = tree.view.lastSelected();
    ASSERT_EQ(last, QStringLiteral("/Main/c"));
    reported.clear();
    QTest::mouseClick(tree.view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      tree.view.visualRect(tree.proxy.index(2, 0, top)).center());
    EXPECT_EQ(reported.count(), 1);
    EXPECT_FALSE(tree.selections->isSelected(tree.proxy.index(2, 0, top)));
    EXPECT_EQ(tree.view.lastSelected(), last);
}

// The selected folder's path names the catalogue and every folder down to it, the ones a row passed
// through by folding included.
TEST_F(DBViewTest, SelectedPathTable)
{
    const DbID y2011 = m_main->folder(m_main->root(), QStringLiteral("2011"), true);
    const DbID summer = m_main->folder(y2011, QStringLiteral("2011/Summer"), true);
    const DbID trip = m_main->folder(summer, QStringLiteral("2011/Summer/Trip"), true);
    m_main->folder(trip, QStringLiteral("2011/Summer/Trip/Day 1"), true);
    m_main->folder(trip, QStringLiteral("2011/Summer/Trip/Day 2"), true);
    Tree tree;
    const QPersistentModelIndex top = tree.top(m_main->index());
    ASSERT_EQ(texts(tree.proxy, top), QStringList{QStringLiteral("2011")});
    const QModelIndex year = tree.proxy.index(0, 0, top);
    ASSERT_EQ(texts(tree.proxy, year), QStringList{QStringLiteral("...Trip")});
    struct Case
    {
        const char *name;
        QModelIndex row;
        QString path;
        DbID id;
    };
    const QList<Case> cases{
            {"the folded chain's end", tree.proxy.index(0, 0, year), QStringLiteral("/Main/2011/Summer/Trip"), trip},
            {"a folder below it", tree.proxy.index(0, 0, tree.proxy.index(0, 0, year)),
             QStringLiteral("/Main/2011/Summer/Trip/Day 1"), DbID()},
            {"the top row", top, QStringLiteral("/Main"), m_main->root()},
            {"a folder holding the chain", year, QStringLiteral("/Main/2011"), y2011},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        texts(tree.proxy, c.row);
        tree.selections->select(c.row, QItemSelectionModel::ClearAndSelect);
        EXPECT_EQ(tree.view.lastSelected(), c.path);
        if (c.id.isValid()) {
            EXPECT_EQ(tree.view.lastSelectedID(), c.id);
        }
    }
}

// Opening down to a folder three levels deep expands every folder on the way and the folder; only
// "open and select" selects it. A gone folder changes nothing.
TEST_F(DBViewTest, OpenToAFolderThreeLevelsDown)
{
    const QList<DbID> levels = chain();
    struct Case
    {
        const char *name;
        int mode;
        bool selected;
    };
    for (const Case &c : {Case{"open and select", DBView::OpenAndSelect, true}, Case{"re-open", DBView::ReOpen, false},
                          Case{"open only", DBView::OpenOnly, false}}) {
        SCOPED_TRACE(c.name);
        Tree tree;
        EXPECT_FALSE(tree.view.openToID(DbID(m_main->index(), 987654), c.mode));
        EXPECT_FALSE(tree.view.isExpanded(tree.top(m_main->index())));
        EXPECT_TRUE(tree.view.selectedContainerIds().isEmpty());

        ASSERT_TRUE(tree.view.openToID(levels.last(), c.mode));
        EXPECT_TRUE(tree.view.isExpanded(tree.top(m_main->index())));
        for (const DbID &level : levels)
            EXPECT_TRUE(tree.view.isExpanded(tree.row(level))) << level.id();
        EXPECT_EQ(tree.view.selectedContainerIds(), c.selected ? QList<DbID>{levels.last()} : QList<DbID>());
    }
}

// Opening through a folded chain goes by the folders it passed through.
TEST_F(DBViewTest, OpenToAFolderBelowAFoldedChain)
{
    const Chain chain = referenceChain(*m_main);
    Tree tree;
    ASSERT_TRUE(tree.view.openToID(chain.x, DBView::OpenAndSelect));
    for (const DbID &open : {chain.f, chain.b, chain.x})
        EXPECT_TRUE(tree.view.isExpanded(tree.row(open))) << open.id();
    EXPECT_EQ(tree.view.selectedContainerIds(), QList<DbID>{chain.x});
    EXPECT_EQ(tree.view.lastSelected(), QStringLiteral("/Main/F/A/B/X"));
}

// A rebuilt node's open branches open again, in every sub-tree; a closed folder with sub-folders
// stays closed; the selected rows are selected again, and nobody hears of it.
TEST_F(DBViewTest, ARebuildOpensTheBranchesAndSelectionAgain)
{
    const DbID f = m_main->folder(m_main->root(), QStringLiteral("F"), true);
    const DbID a = m_main->folder(f, QStringLiteral("F/A"), true);
    const DbID b = m_main->folder(a, QStringLiteral("F/A/B"), true);
    QMap<QString, DbID> ids;
    for (const char *name : {"X", "Y", "Z"}) {
        const QString folder = QString::fromLatin1(name);
        ids[folder] = m_main->folder(b, QStringLiteral("F/A/B/") + folder, true);
        ids[folder + u'1'] = m_main->folder(ids[folder], QStringLiteral("F/A/B/%1/%1 1").arg(folder), true);
    }
    Tree tree;
    ControllerRecorder controller;
    tree.view.setSelectionController(&controller);
    for (const DbID &open : {ids["X"], ids["Y"]})
        ASSERT_TRUE(tree.view.openToID(open, DBView::OpenOnly));
    ASSERT_TRUE(tree.view.openToID(ids["X1"], DBView::OpenAndSelect));
    tree.view.collapse(tree.row(ids["X1"]));
    tree.selections->select(tree.row(ids["Y"]), QItemSelectionModel::Select);
    ASSERT_FALSE(tree.view.isExpanded(tree.row(ids["Z"])));
    ASSERT_EQ(tree.view.selectedContainerIds().size(), 2);
    controller.take();
    QSignalSpy reported(&tree.view, &DBView::containerSelectionChanged);

    Commander::the()->push(new DBNewFolderCommand(a, MString("C")));
    ASSERT_TRUE(settleUntil([&] { return tree.model.loadedItem(a) != nullptr; }));
    for (const DbID &open : {f, a, b, ids["X"], ids["Y"]})
        EXPECT_TRUE(tree.view.isExpanded(tree.row(open))) << open.id();
    EXPECT_FALSE(tree.view.isExpanded(tree.row(ids["Z"])));
    QList<DbID> selected = tree.view.selectedContainerIds();
    std::sort(selected.begin(), selected.end(), [](const DbID &l, const DbID &r) { return l.id() < r.id(); });
    QList<DbID> expected{ids["X1"], ids["Y"]};
    std::sort(expected.begin(), expected.end(), [](const DbID &l, const DbID &r) { return l.id() < r.id(); });
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(reported.count(), 0);
    EXPECT_TRUE(controller.take().isEmpty());
}

// The minimum height steps at the hinted heights 96 and 196.
TEST_F(DBViewTest, MinimumHeightTable)
{
    class HintedView : public DBView
    {
    public:
        HintedView() : DBView(nullptr, "hinted") {}
        int hinted = 0;
        QSize sizeHint() const override { return QSize(120, hinted); }
    };
    HintedView view;
    const int base = view.QAbstractScrollArea::minimumSizeHint().height();
    ASSERT_LT(base, 100);
    for (const auto &[hinted, minimum] : {std::pair{40, base}, {95, base}, {96, 100}, {195, 100}, {196, 200}}) {
        view.hinted = hinted;
        EXPECT_EQ(view.minimumSizeHint().height(), minimum) << hinted;
    }
}

// One top row, closed: twice its height for the header room, then the row and a line, then the
// horizontal scroll bar.
TEST_F(DBViewTest, SizeHintOfOneClosedTopRow)
{
    const QList<DbIndex> mounted = DbManager::instance()->mountedDbs();
    for (DbIndex db : mounted)
        if (db != m_main->index())
            DbManagerTestAccess::unmount(db);
    {
        Tree tree;
        tree.view.show();
        ASSERT_EQ(tree.proxy.rowCount(), 1);
        const int row = tree.view.visualRect(tree.proxy.index(0, 0)).height();
        ASSERT_GT(row, 0);
        EXPECT_EQ(tree.view.sizeHint().height(), 3 * row + 1 + tree.view.horizontalScrollBar()->sizeHint().height());
    }
    for (DbIndex db : mounted)
        if (db != m_main->index())
            DbManagerTestAccess::mount(db);
}

// The show-subfolders button goes into the header of the panel that holds the tree, once; a click
// stores its state and, with a controller only, switches the mode inside a container change.
TEST_F(DBViewTest, ShowSubfoldersToggle)
{
    DWidget panel(nullptr, "catalogs");
    Tree tree;
    panel.setWidget(&tree.view);
    panel.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(tree.view.titleWidgetInstalled());
    auto *button = panel.header()->findChild<QToolButton *>(QStringLiteral("dbRecurse"));
    ASSERT_EQ(button, tree.view.recurseButton());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show Subfolders"));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    QSettings &store = *globals->appSettings();

    button->click();
    EXPECT_TRUE(store.value(QStringLiteral("/DBView/isRecursive")).toBool());
    EXPECT_FALSE(tree.view.isRecursive()) << "no controller: the mode stays";
    ControllerRecorder controller;
    tree.view.setSelectionController(&controller);
    button->click();
    EXPECT_FALSE(store.value(QStringLiteral("/DBView/isRecursive")).toBool());
    EXPECT_FALSE(tree.view.isRecursive());
    button->click();
    EXPECT_TRUE(tree.view.isRecursive());
    EXPECT_EQ(controller.take(), (QStringList{QStringLiteral("about"), QStringLiteral("changed true"),
                                              QStringLiteral("about"), QStringLiteral("changed true")}));
    // A new tree starts from the stored state.
    DBView second(nullptr, "second");
    EXPECT_TRUE(second.isRecursive());
    EXPECT_FALSE(second.titleWidgetInstalled());
    second.show();
    EXPECT_FALSE(second.titleWidgetInstalled()) << "no panel around it";
}

// The name editor open in the view, or null.
QLineEdit *editor(const QAbstractItemView &view)
{
    for (QLineEdit *edit : view.viewport()->findChildren<QLineEdit *>())
        if (edit->isVisible())
            return edit;
    return nullptr;
}

// Up and Down walk the rows, Right opens a folder, F2 renames a plain folder and nothing else.
TEST_F(DBViewTest, Keyboard)
{
    const DbID a = m_main->folder(m_main->root(), QStringLiteral("a"));
    m_main->folder(a, QStringLiteral("a/inner"));
    Tree tree;
    tree.view.resize(300, 400);
    tree.view.show();
    tree.view.setFocus();
    const QPersistentModelIndex top = tree.top(m_main->index());
    texts(tree.proxy, top);
    tree.view.setCurrentIndex(top);
    QTest::keyClick(&tree.view, Qt::Key_F2);
    EXPECT_EQ(editor(tree.view), nullptr) << "a top row is not renamed";
    QTest::keyClick(&tree.view, Qt::Key_Right);
    EXPECT_TRUE(tree.view.isExpanded(top));
    QTest::keyClick(&tree.view, Qt::Key_Down);
    EXPECT_EQ(DBModel::itemOf(tree.proxy.mapToSource(tree.view.currentIndex()))->getID(), a);
    EXPECT_EQ(tree.view.selectedContainerIds(), QList<DbID>{a});
    QTest::keyClick(&tree.view, Qt::Key_Right);
    EXPECT_TRUE(tree.view.isExpanded(tree.view.currentIndex()));
    QTest::keyClick(&tree.view, Qt::Key_Up);
    EXPECT_EQ(tree.view.currentIndex(), top);
    QTest::keyClick(&tree.view, Qt::Key_Down);
    QTest::keyClick(&tree.view, Qt::Key_F2);
    QLineEdit *name = editor(tree.view);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("a"));
    QTest::keyClick(name, Qt::Key_Escape);
}

QString atScale(const QWidget &widget, const QString &name)
{
    return widget.devicePixelRatioF() > 1.0 ? name + QStringLiteral("@2x") : name;
}

// Screenshots: two catalogues with folders, a folded chain, a row outlined under a folder drag.
TEST_F(DBViewTest, Screenshots)
{
    const DbID trips = m_main->folder(m_main->root(), QStringLiteral("Trips"));
    m_main->folder(trips, QStringLiteral("Trips/Rome"));
    const DbID work = m_main->folder(m_main->root(), QStringLiteral("Work"));
    m_main->folder(work, QStringLiteral("Work/Clients"));
    const DbID f = m_second->folder(m_second->root(), QStringLiteral("2011"), true);
    const DbID summer = m_second->folder(f, QStringLiteral("2011/Summer"), true);
    const DbID trip = m_second->folder(summer, QStringLiteral("2011/Summer/Trip"), true);
    m_second->folder(trip, QStringLiteral("2011/Summer/Trip/Day 1"), true);
    const DbID day2 = m_second->folder(trip, QStringLiteral("2011/Summer/Trip/Day 2"), true);
    QFont font;
    font.setPointSize(10);
    DWidget panel(nullptr, "Catalogs");
    Tree tree;
    tree.model.setFont(font);
    panel.setWidget(&tree.view);
    panel.resize(260, 360);
    panel.show();
    tree.view.openToID(trips, DBView::OpenOnly);
    tree.view.openToID(work, DBView::OpenAndSelect);
    tree.view.openToID(day2, DBView::OpenOnly);
    texts(tree.proxy, tree.row(trip));
    EXPECT_FALSE(lumoratest::saveScreenshot(&panel, atScale(panel, QStringLiteral("CatalogTree"))).isEmpty());
    tree.view.collapse(tree.top(m_main->index()));
    EXPECT_FALSE(lumoratest::saveScreenshot(&panel, atScale(panel, QStringLiteral("CatalogTreeFolded"))).isEmpty());

    ContainerDbIDMime payload({day2});
    const QPoint over = tree.view.visualRect(tree.row(f)).center();
    QDragEnterEvent enter(over, Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.view.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(over, Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.view.viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    EXPECT_EQ(tree.view.dropHighlight(), tree.view.visualRect(tree.row(f)));
    EXPECT_FALSE(lumoratest::saveScreenshot(&panel, atScale(panel, QStringLiteral("CatalogTreeDrop"))).isEmpty());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(tree.view.viewport(), &leave);
    EXPECT_TRUE(tree.view.dropHighlight().isNull());
}

} // namespace
