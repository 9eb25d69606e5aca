/*
 * Drives a live ThumbView over a test catalog with clicks, keys, wheel turns, scroll bar and
 * splitter moves, and checks the selection, layout and mode that follow. The fixture brings up a
 * grid with empty cells in it and an empty command stack, so that tests can count undo steps from
 * zero. A test puts its starting selection in place with preset(), which records no step, acts on
 * the view, and compares what stateOf() reads back. The Commander is shared between tests, so the
 * fixture clears it before and after each one.
 */
#include "ThumbViewTestSupport.h"
#include "VersionTestSupport.h"

#include "Commander.h"
#include "FactoryTables.h"
#include "MarletMainWindow.h"
#include "MarletMenuBar.h"
#include "OptionList.h"
#include "SelectionCommand.h"
#include "Settings.h"
#include "ThumbZoomBar.h"

#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QWheelEvent>

#include <set>

using namespace thumbviewtest;

namespace {

// What the live list and the command stack show after a step.
struct SelectionState {
    // Plain ids in a set, so that the order of the records in the live list plays no part in a
    // comparison.
    std::set<quint64> selected;
    // For this and the next field 0 means none: it is what the tests expect once the selection has
    // been emptied.
    quint64 hot = 0;
    quint64 touched = 0;
    bool operator==(const SelectionState &other) const
    {
        return selected == other.selected && hot == other.hot && touched == other.touched;
    }
};

// GoogleTest prints the two sides of a failed EXPECT_EQ through this operator. It finds it by
// argument-dependent lookup, so it has to stay in the namespace of SelectionState.
std::ostream &operator<<(std::ostream &out, const SelectionState &state)
{
    out << "{";
    for (quint64 id : state.selected)
        out << id << " ";
    return out << "hot " << state.hot << " touched " << state.touched << "}";
}

// Reads the view's live list, not the marks on the thumbnails. A test that cares about the marks
// has to check the items as well.
SelectionState stateOf(const ThumbView &view)
{
    SelectionState state;
    for (const SelectionRecord &record : view.selected()->selected())
        state.selected.insert(record.hid().id());
    state.hot = view.selected()->hotness().hid().id();
    state.touched = view.selected()->lastTouched().id();
    return state;
}

class ThumbViewSelectionTest : public ThumbViewTest
{
protected:
    void SetUp() override
    {
        ThumbViewTest::SetUp();
        // A skip or a fatal failure in the base only returns from the base's SetUp, so without
        // this check the code below would go on regardless.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The Commander outlives a single test, so steps and a hot version may be left from an
        // earlier one.
        Commander::the()->clear();
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        m_catalog = std::make_unique<ViewCatalog>();
        ASSERT_NE(m_catalog->index(), 0u);
        // A grid whose open stack leaves empty cells before it: the first column count from 3 up
        // at which the layout has one.
        m_view = shownView(*m_catalog, ThumbView::Grid, QSize(900, 600));
        ASSERT_GT(m_view->positionCount(), 30);
        // One cell's width plus the 6 pixels between cells: the distance from one column to the
        // next.
        const qreal pitch = m_view->rectOfIndex(0).width() + 6;
        const int scroll = m_view->verticalScrollBar()->sizeHint().width();
        for (quint32 columns = 3; columns < 9; ++columns) {
            QMap<DbID, HID> firsts;
            // Tries each column count on the layout function itself, so the view is resized only
            // once, when the count is known.
            const ThumbLayout layout = layOutThumbs(ThumbFilterLayoutSource(*m_view->filter()), m_catalog->folder(),
                                                    columns, firsts);
            if (layout.positionList.contains(-1)) {
                // With a pitch of 120 and a scroll bar of 15 pixels, 4 columns ask for 480 + 15 +
                // 4 = 499 pixels. The last 4 make up for the fraction that int() cuts off.
                m_view->resize(int(columns * pitch) + scroll + 4, 600);
                waitFor([&] { return m_view->columns() == columns; }, 5000);
                break;
            }
        }
        // The result of the wait above is ignored, so this also catches a view that did not take
        // on the chosen column count.
        ASSERT_TRUE(m_view->positionList().contains(-1)) << "no column count leaves an empty cell";
        // A placement still due would otherwise run in the middle of a test and disturb what it
        // counts.
        waitFor([&] { return !m_view->placementTimer().isActive(); }, 5000);
        // Drops whatever bringing up the view may have recorded, so that the first step of a test
        // has index 0.
        Commander::the()->clear();
    }
    void TearDown() override
    {
        // The view goes before the catalog whose rows it shows.
        m_view.reset();
        m_catalog.reset();
        Commander::the()->clear();
        Commander::the()->setHotness(AssetPtr<VersionAsset>());
        ThumbViewTest::TearDown();
    }

    // The positions' HIDs, laid out order, empty cells left out.
    QList<HID> shown() const
    {
        // An index into this list is not a layout position once an empty cell comes before it.
        // With position 5 as the only empty cell, shown().at(5) is the thumbnail at(6).
        QList<HID> hids;
        for (const HID &hid : m_view->hidList())
            if (hid.isValid())
                hids.append(hid);
        return hids;
    }
    // Gives a HID that is not valid for an empty cell, so callers that may hit one have to check.
    // The position must lie within the layout.
    HID at(int position) const { return m_view->hidList().at(position); }
    // A HID that is not laid out gives -1.
    int positionOf(const HID &hid) const { return m_view->positionMap().value(hid, -1); }
    // Selects the HIDs as the live state, the last hot, touched as given, with no undo step.
    void preset(const QList<HID> &hids, const HID &touched)
    {
        // The records take their parent and row from the view's own entries, so the HIDs have to
        // be laid out. With an empty list the loop does not run and last() is not called.
        QList<SelectionRecord> records;
        for (const HID &hid : hids) {
            SelectionRecord record(hid, m_view->entryOf(hid).parentId(), m_view->entryOf(hid).dbid());
            record.setFlag(SelectionRecord::Visible, true);
            record.setFlag(SelectionRecord::Hot, hid == hids.last());
            records << record;
        }
        m_view->selected()->beginChange();
        m_view->selected()->setList(records);
        m_view->selected()->endChange();
        // Kept apart from the list, because the touched HID is the anchor for Shift and need be
        // neither selected nor laid out.
        m_view->selected()->setLastTouched(touched);
    }
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent straight to the view, so that it arrives before the call returns, without keyboard
        // focus and also while the view is hidden.
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(m_view.get(), &press);
    }
    void wheel(QPoint angle, Qt::KeyboardModifiers modifiers)
    {
        // The viewport is where a scroll area receives its wheel events. The pixel delta stays
        // empty, so only the angle counts; 120 is one notch of a common wheel.
        const QPointF centre = QPointF(m_view->viewport()->rect().center());
        QWheelEvent event(centre, m_view->viewport()->mapToGlobal(centre), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_view->viewport(), &event);
    }

    // Declared before the view, so that the view is destroyed first even if TearDown does not get
    // to reset them.
    std::unique_ptr<ViewCatalog> m_catalog;
    std::unique_ptr<ThumbView> m_view;
};

// --- Clicks ------------------------------------------------------------------------------------

TEST_F(ThumbViewSelectionTest, ClicksSelectAsTheirModifiersSay)
{
    // More than one position has to lie before the gap, so that the thumbnail next to it is not
    // also the one at 0, which the cases select separately.
    const int empty = int(m_view->positionList().indexOf(-1));
    ASSERT_GT(empty, 1);
    // Around the empty cells: a position before them and one well after.
    const HID before = at(empty - 1);
    // The loop stops at the first thumbnail behind the gap and the step after it goes one further.
    // With 5 and 6 empty it stops at 7, and 8 is taken.
    int afterPosition = empty;
    while (m_view->positionList().at(afterPosition) < 0)
        ++afterPosition;
    afterPosition += 1;
    const HID after = at(afterPosition);
    const HID a = at(0);
    const HID b = at(1);
    // The range between before and after in layout order, empty cells skipped.
    std::set<quint64> range;
    // With before at 4, 5 and 6 empty and after at 8, the range holds the thumbnails at 4, 7 and
    // 8.
    for (int p = positionOf(before); p <= afterPosition; ++p)
        if (at(p).isValid())
            range.insert(at(p).id());
    const auto ids = [](std::initializer_list<HID> hids) {
        std::set<quint64> set;
        for (const HID &hid : hids)
            set.insert(hid.id());
        return set;
    };
    // Takes the set by value, so the range shared by several cases stays as it is. The same goes
    // for the next helper.
    const auto with = [](std::set<quint64> set, std::initializer_list<HID> more) {
        for (const HID &hid : more)
            set.insert(hid.id());
        return set;
    };
    const auto without = [](std::set<quint64> set, const std::set<quint64> &less) {
        for (quint64 id : less)
            set.erase(id);
        return set;
    };

    // One click on a preset selection: where it starts, what is clicked with which modifiers, and
    // the whole state expected afterwards.
    struct Case {
        const char *name;
        QList<HID> selected; // the last one hot
        HID touched;
        HID clicked;
        Qt::KeyboardModifiers modifiers;
        SelectionState expected;
        // Whether the click records a step. A click that changes nothing must not leave an undo
        // entry that does nothing.
        bool undoStep;
    };
    // Control on a selected thumbnail is the one case where hot and touched part: b stays hot
    // while a, just deselected, becomes the anchor for the next Shift click. The HID numbered 9999
    // stands for an anchor that is not in the layout.
    const QList<Case> cases = {
        {"plain on an unselected one selects it alone", {a, b}, b, after, Qt::NoModifier,
         {ids({after}), after.id(), after.id()}, true},
        {"plain on one of several selects it alone", {a, b, after}, after, a, Qt::NoModifier,
         {ids({a}), a.id(), a.id()}, true},
        {"plain on the only, hot, last touched one changes nothing", {a}, a, a, Qt::NoModifier,
         {ids({a}), a.id(), a.id()}, false},
        {"control on a selected one deselects it, the hot mark stays", {a, b}, b, a, Qt::ControlModifier,
         {ids({b}), b.id(), a.id()}, true},
        {"control on an unselected one adds it, hot", {a}, a, b, Qt::ControlModifier,
         {ids({a, b}), b.id(), b.id()}, true},
        {"shift selects the range in layout order, empty cells skipped", {a, before}, before, after,
         Qt::ShiftModifier, {with(range, {a}), after.id(), after.id()}, true},
        {"shift from the far end selects the same range", {after}, after, before, Qt::ShiftModifier,
         {range, before.id(), before.id()}, true},
        {"shift without a laid-out anchor acts as plain", {a, b}, HID(m_catalog->index(), 9999), after,
         Qt::ShiftModifier, {ids({after}), after.id(), after.id()}, true},
        {"shift without an anchor acts as plain", {a, b}, HID(), after, Qt::ShiftModifier,
         {ids({after}), after.id(), after.id()}, true},
        {"a null HID empties the selection and the last touched one", {a, b}, b, HID(), Qt::NoModifier,
         {{}, 0, 0}, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        preset(test.selected, test.touched);
        // The stack is not cleared between cases, so the growth is compared and not the count
        // itself. preset() adds nothing to it.
        const int steps = Commander::the()->count();
        m_view->activateThumb(test.clicked, test.modifiers);
        EXPECT_EQ(stateOf(*m_view), test.expected);
        EXPECT_EQ(Commander::the()->count(), steps + (test.undoStep ? 1 : 0));
        if (test.undoStep) {
            EXPECT_EQ(Commander::the()->text(Commander::the()->count() - 1), QStringLiteral("Selection"));
        }
        // The items' marks follow the list.
        for (auto it = m_view->items().cbegin(); it != m_view->items().cend(); ++it) {
            // The marks are held by the items, apart from the list, so a correct list does not
            // prove them. After the null HID the expected hot id is 0, and no item may be marked.
            EXPECT_EQ(it.value()->isSelected(), test.expected.selected.count(it.key().id()) == 1);
            EXPECT_EQ(it.value()->isHot(), it.key().id() == test.expected.hot);
        }
    }

    // Shift with Control on a selected thumbnail deselects the range; the rest stays.
    QList<HID> selected{a};
    // The set runs in order of ids, not of the layout, so which thumbnail preset() makes hot
    // depends on the ids. That is why hot is left out of the checks below.
    for (quint64 id : range)
        selected.append(HID(m_catalog->index(), id));
    preset(selected, before);
    const int steps = Commander::the()->count();
    m_view->activateThumb(after, Qt::ShiftModifier | Qt::ControlModifier);
    // Comes to a alone: it sits at position 0, ahead of the range, so taking the range away leaves
    // it selected.
    EXPECT_EQ(stateOf(*m_view).selected, without(with(range, {a}), range));
    EXPECT_EQ(stateOf(*m_view).touched, after.id());
    EXPECT_EQ(Commander::the()->count(), steps + 1);
}

// The clicks of a user, on the thumbnails and on a QListView of as many rows in the same order
// (extended selection, Qt's own rules for plain, Control and Shift clicks, which every file
// manager follows): after each click both select the same positions. The right button on a
// selected thumbnail keeps the selection for its menu, as on the list.
TEST_F(ThumbViewSelectionTest, ClicksSelectAsQtsListViewDoes)
{
    // Empty cells are left out, so that an index here is also the row number in the list view.
    const QList<HID> hids = shown();
    // The sequences below click as far as index 10.
    ASSERT_GE(hids.size(), 12);
    QStringListModel rows;
    QStringList names;
    for (int i = 0; i < hids.size(); ++i)
        names << QStringLiteral("row %1").arg(i);
    rows.setStringList(names);
    QListView list;
    list.setModel(&rows);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A simulated press on a selected row must not turn into the start of a drag.
    list.setDragEnabled(false);
    list.resize(240, hids.size() * 30);
    list.show();
    // The clicks are aimed by visualRect(), which needs a list that is laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    ThumbScene &scene = m_view->thumbScene();
    // Gives the same click to both sides: to the list as a widget event in viewport coordinates,
    // to the thumbnails as a scene event in scene coordinates.
    const auto clickBoth = [&](int position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
        const QModelIndex row = rows.index(position);
        // Brings the row into the viewport first, since a click outside it would miss the row.
        list.scrollTo(row);
        if (button == Qt::RightButton) {
            // A right click presses and releases; the menu that follows on the thumbnails is
            // closed at once.
            QTest::mousePress(list.viewport(), button, modifiers, list.visualRect(row).center());
            QTest::mouseRelease(list.viewport(), button, modifiers, list.visualRect(row).center());
            // Queued before the menu is asked for, so that it can still fire if the menu runs an
            // event loop of its own and holds up the lines below.
            QTimer::singleShot(0, [] {
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
            });
            const QPointF at = m_view->rectOf(hids.at(position)).center();
            // Press, menu request, release: the selection has to be settled by the press, before
            // the menu comes up.
            thumbitemtest::sendMouse(scene, QEvent::GraphicsSceneMousePress, at, Qt::RightButton, Qt::RightButton);
            thumbitemtest::contextMenuAt(scene, at);
            thumbitemtest::sendMouse(scene, QEvent::GraphicsSceneMouseRelease, at, Qt::RightButton, Qt::NoButton);
            return;
        }
        QTest::mouseClick(list.viewport(), button, modifiers, list.visualRect(row).center());
        thumbitemtest::click(scene, m_view->rectOf(hids.at(position)).center(), button, modifiers);
    };
    const auto listSelected = [&] {
        std::set<int> positions;
        for (const QModelIndex &index : list.selectionModel()->selectedIndexes())
            positions.insert(index.row());
        return positions;
    };
    // Turns the HIDs back into row numbers. One that is not laid out would become -1, which no row
    // has, and so fail the comparison.
    const auto thumbsSelected = [&] {
        std::set<int> positions;
        for (const SelectionRecord &record : m_view->selected()->selected())
            positions.insert(int(hids.indexOf(record.hid())));
        return positions;
    };

    struct Click
    {
        // An index into the laid-out HIDs, not a cell of the layout: empty cells do not count.
        int position;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButton button = Qt::LeftButton;
    };
    struct Sequence
    {
        const char *name;
        QList<Click> clicks;
    };
    const Qt::KeyboardModifiers plain = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // No expected selection is written down, since the list view supplies it. In the shrinking
    // case, for example, 2, then Shift on 10, then Shift on 5 selects 2, then 2 to 10, then 2 to
    // 5, because the anchor stays at 2.
    const QList<Sequence> sequences = {
            {"a plain click inside a range selects that one alone", {{2, plain}, {8, shift}, {5, plain}}},
            {"a plain click inside a Control selection selects that one alone", {{1, plain}, {4, ctrl}, {7, ctrl}, {4, plain}}},
            {"Control toggles one in and out", {{3, plain}, {6, ctrl}, {9, ctrl}, {6, ctrl}}},
            {"Shift selects from the anchor, backwards too", {{6, plain}, {2, shift}}},
            {"a second Shift click replaces the range, shrinking it", {{2, plain}, {10, shift}, {5, shift}}},
            {"a Shift click across the anchor turns the range over", {{5, plain}, {9, shift}, {1, shift}}},
            {"Shift after Control keeps what was selected before and ranges from the Control click",
             {{1, plain}, {3, ctrl}, {7, ctrl}, {10, shift}}},
            {"Shift after a Control click that deselected ranges from it",
             {{2, plain}, {6, shift}, {4, ctrl}, {9, shift}}},
            {"the right button inside a selection keeps it", {{2, plain}, {7, shift}, {4, plain, Qt::RightButton}}},
            {"the right button outside a selection selects that one", {{2, plain}, {7, shift}, {10, plain, Qt::RightButton}}},
    };
    for (const Sequence &sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // Both start from nothing selected and no anchor.
        list.clearSelection();
        // Clearing the selection leaves the model's current row in place, so it has to be cleared
        // separately.
        list.selectionModel()->clearCurrentIndex();
        // The null HID does the same for the view: it empties the selection and forgets the
        // touched thumbnail.
        m_view->activateThumb(HID(), Qt::NoModifier);
        for (int step = 0; step < sequence.clicks.size(); ++step) {
            const Click &click = sequence.clicks.at(step);
            clickBoth(click.position, click.button, click.modifiers);
            // Compared after each click, not just at the end, so that a difference a later click
            // would cover up still shows.
            EXPECT_EQ(thumbsSelected(), listSelected()) << "after click " << step + 1 << " on " << click.position;
        }
    }
}

TEST_F(ThumbViewSelectionTest, SelectAllNoneThumbSelectedAndTheBackground)
{
    const QList<HID> hids = shown();
    std::set<quint64> all;
    for (const HID &hid : hids)
        all.insert(hid.id());
    m_view->selectAll();
    // The first thumbnail becomes hot, but selecting all touches none, so touched stays 0.
    EXPECT_EQ(stateOf(*m_view), (SelectionState{all, hids.first().id(), 0}));
    EXPECT_EQ(Commander::the()->count(), 1);
    EXPECT_EQ(Commander::the()->text(0), QStringLiteral("Select All"));
    // Everything selected already: still one step.
    m_view->selectAll();
    // Unlike a plain click that changes nothing, a repeated Select All is recorded again.
    EXPECT_EQ(Commander::the()->count(), 2);

    m_view->selectNone();
    EXPECT_EQ(stateOf(*m_view), (SelectionState{{}, 0, 0}));
    // Index 2, since the two Select All steps hold 0 and 1.
    EXPECT_EQ(Commander::the()->text(2), QStringLiteral("Selection"));

    // Selects and makes hot without touching, so unlike a click it sets no anchor for Shift.
    m_view->thumbSelected(hids.at(3), true);
    EXPECT_EQ(stateOf(*m_view), (SelectionState{{hids.at(3).id()}, hids.at(3).id(), 0}));
    m_view->thumbSelected(hids.at(3), false);
    EXPECT_EQ(stateOf(*m_view), (SelectionState{{}, 0, 0}));
    // Index 4: the selection by thumbSelected() just before was step 3.
    EXPECT_EQ(Commander::the()->text(4), QStringLiteral("Deselection"));

    // A release on a thumbnail selects it; one over the background empties the selection.
    ThumbScene &scene = m_view->thumbScene();
    thumbitemtest::click(scene, m_view->rectOf(hids.at(2)).center());
    EXPECT_EQ(stateOf(*m_view), (SelectionState{{hids.at(2).id()}, hids.at(2).id(), hids.at(2).id()}));
    // To the right of the last cell and below its row, so that no thumbnail lies under the point.
    const QRectF last = m_view->rectOfIndex(m_view->positionCount() - 1);
    thumbitemtest::click(scene, QPointF(last.right() + 50, last.bottom() + 80));
    EXPECT_EQ(stateOf(*m_view), (SelectionState{{}, 0, 0}));

}

TEST_F(ThumbViewSelectionTest, TheMenuBarSelectsAllAndNone)
{
    // The fixture's view gives way to one made after the window, so that the menu bar already
    // exists when the view is built.
    m_view.reset();
    auto *window = new MarletMainWindow();
    // The test deletes the window itself. With the attribute set, closing it would delete it too.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    MarletMenuBar *menu = window->getMenuBar();
    ASSERT_NE(menu, nullptr);
    m_view = shownView(*m_catalog, ThumbView::Grid, QSize(900, 600));
    // Building the window and the view may have recorded steps of their own.
    Commander::the()->clear();
    menu->m_selectAllA->trigger();
    // Compared with shown(), since empty cells are positions but cannot be selected.
    EXPECT_EQ(stateOf(*m_view).selected.size(), size_t(shown().size()));
    EXPECT_EQ(Commander::the()->text(Commander::the()->count() - 1), QStringLiteral("Select All"));
    menu->m_deselectAllA->trigger();
    EXPECT_TRUE(stateOf(*m_view).selected.empty());
    m_view.reset();
    delete window;
}

TEST_F(ThumbViewSelectionTest, NewVersionsAreSelectedOnceLaidOut)
{
    const QList<HID> hids = shown();
    // This HID is not in the layout, so the request has to stay pending, with nothing selected and
    // no step recorded.
    m_view->setActionHids({HID(m_catalog->index(), 9999)});
    m_view->selectSpecialVersions();
    EXPECT_EQ(m_view->actionHids().size(), 1);
    EXPECT_EQ(Commander::the()->count(), 0);
    // Two of the three are laid out. They are selected and the whole list is emptied, the unknown
    // HID included.
    m_view->setActionHids({hids.at(9), hids.at(4), HID(m_catalog->index(), 9999)});
    m_view->selectSpecialVersions();
    EXPECT_TRUE(m_view->actionHids().isEmpty());
    const SelectionState state = stateOf(*m_view);
    EXPECT_EQ(state.selected, (std::set<quint64>{hids.at(4).id(), hids.at(9).id()}));
    // The touched one is the first in the list handed over, at index 9, not the first in the
    // layout.
    EXPECT_EQ(state.touched, hids.at(9).id());
    EXPECT_EQ(Commander::the()->text(0), QStringLiteral("Select version"));
    // Marked a follow-up, so that the new-version command before it can take it in.
    ASSERT_NE(Commander::the()->command(0), nullptr);
    EXPECT_EQ(Commander::the()->command(0)->id(), SelectionCommand::kFollowUpId);
}

// --- Keys --------------------------------------------------------------------------------------

TEST_F(ThumbViewSelectionTest, ArrowsMoveTheHotThumbnailInTheLayout)
{
    // Holds -1 for an empty cell, so the gap can be found by value.
    const QList<int> &cells = m_view->positionList();
    const int count = m_view->positionCount();
    const int columns = int(m_view->columns());
    const int empty = int(cells.indexOf(-1));
    // The first position after the empty cells and the one that skipping from above lands on.
    int afterEmpty = empty;
    while (cells.at(afterEmpty) < 0)
        ++afterEmpty;

    // Starting position, key and resulting position. Selection and touched follow the hot
    // thumbnail in each start state.
    struct Case {
        const char *name;
        int hot; // -1 none
        int key;
        int expected; // the hot position afterwards, -1 none
    };
    // With 4 columns, Down goes from 0 to 4 and Up from 5 to 1. A move that would leave the layout
    // keeps the hot thumbnail where it is and does not wrap around.
    const QList<Case> cases = {
        {"Right without a hot thumbnail takes the last", -1, Qt::Key_Right, count - 1},
        {"Down without a hot thumbnail takes the last", -1, Qt::Key_Down, count - 1},
        {"Left without a hot thumbnail takes the first", -1, Qt::Key_Left, 0},
        {"Right moves by one", 0, Qt::Key_Right, 1},
        {"Left from the first does nothing", 0, Qt::Key_Left, 0},
        {"Right from the last does nothing", count - 1, Qt::Key_Right, count - 1},
        {"Down moves by the columns", 0, Qt::Key_Down, columns},
        {"Up moves by the columns", columns + 1, Qt::Key_Up, 1},
        {"Up from the first row does nothing", 1, Qt::Key_Up, 1},
        {"Right over the empty cells skips them", empty - 1, Qt::Key_Right, afterEmpty},
        {"Left over the empty cells skips them", afterEmpty, Qt::Key_Left, empty - 1},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        if (test.hot >= 0)
            preset({at(test.hot)}, at(test.hot));
        else
            preset({}, HID());
        key(test.key);
        const HID hot = m_view->selected()->hotness().hid();
        // positionOf() gives -1 as well for a hot thumbnail that is not laid out, so such a result
        // cannot pass for a real position.
        EXPECT_EQ(hot.isNull() ? -1 : positionOf(hot), test.expected);
        // Zooming sets this anchor to keep a thumbnail centred. After a key move there must be
        // none, or a later zoom would hold on to the old place.
        EXPECT_EQ(m_view->zoomAnchor(), -1);
    }
    // With Shift the move extends from the last touched thumbnail, as a click does.
    preset({at(0)}, at(0));
    // Touched is position 0, so the range runs from 0 to 1 and the start stays selected.
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(stateOf(*m_view).selected, (std::set<quint64>{at(0).id(), at(1).id()}));
}

TEST_F(ThumbViewSelectionTest, PageKeysScrollWhenShownAndMoveWhenHidden)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    // Without room to scroll, the checks below would compare 0 with 0.
    ASSERT_GT(bar->maximum(), 0);
    preset({at(0)}, at(0));
    key(Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    key(Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), bar->maximum() - bar->pageStep());
    key(Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    key(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep());
    // Four page keys later the hot thumbnail is still the first: while shown, they scroll and
    // leave the selection alone.
    EXPECT_EQ(positionOf(m_view->selected()->hotness().hid()), 0);

    // Hidden: the keys move the hot thumbnail, by "ScrollLines" for the page keys, by one for
    // Up and Down; modifiers are ignored. Next and Previous Image step as Right and Left.
    m_view->hide();
    const int count = m_view->positionCount();
    // Stored while the view already exists, so the view has to look it up when the key is pressed.
    store().setValue(QStringLiteral("/Preferences/General/ScrollLines"), 4);
    const auto hotPosition = [&] { return positionOf(m_view->selected()->hotness().hid()); };
    struct Case {
        const char *name;
        int hot;
        std::function<void()> press;
        int expected;
    };
    // Empty cells are skipped in the move's direction, but never past 0.
    const auto skip = [&](int target, int direction) {
        // Works out the expected position on its own. With empty at 5, Page Down from 4 aims at 8;
        // if 8 is empty too, direction -1 falls back to 7. Next Image aims at 5 and climbs with
        // direction 1.
        while (target > 0 && target < count && m_view->positionList().at(target) < 0)
            target += direction;
        return target;
    };
    const int empty = int(m_view->positionList().indexOf(-1));
    // The action is a function because Next and Previous Image are calls on the view, not keys.
    const QList<Case> cases = {
        {"Page Down by the scroll lines", 0, [&] { key(Qt::Key_PageDown); }, skip(4, -1)},
        {"Page Down over the empty cells", empty - 1, [&] { key(Qt::Key_PageDown); }, skip(empty + 3, -1)},
        {"Page Up stops at 0", 2, [&] { key(Qt::Key_PageUp); }, 0},
        {"End takes the last", 2, [&] { key(Qt::Key_End); }, count - 1},
        {"Home takes the first", 2, [&] { key(Qt::Key_Home); }, 0},
        {"Down by one while hidden", 0, [&] { key(Qt::Key_Down); }, 1},
        {"Control is ignored while hidden", 0, [&] { key(Qt::Key_Down, Qt::ControlModifier); }, 1},
        {"Next Image over the empty cells", empty - 1, [&] { m_view->selectNext(); }, skip(empty, 1)},
        {"Previous Image", 1, [&] { m_view->selectPrevious(); }, 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Starting on an empty cell would preset a HID without an entry and make the case
        // meaningless.
        ASSERT_TRUE(at(test.hot).isValid());
        preset({at(test.hot)}, at(test.hot));
        test.press();
        EXPECT_EQ(hotPosition(), test.expected);
        // Each move selects its target alone, with Control held as well.
        EXPECT_EQ(stateOf(*m_view).selected.size(), 1u);
    }
    store().remove(QStringLiteral("/Preferences/General/ScrollLines"));
    // The default is 10 lines.
    preset({at(0)}, at(0));
    key(Qt::Key_PageDown);
    // The minimum keeps the target inside a layout of ten positions or fewer.
    EXPECT_EQ(hotPosition(), skip(std::min(10, count - 1), -1));
}

// --- Wheel and zoom ----------------------------------------------------------------------------

TEST_F(ThumbViewSelectionTest, TheWheelZoomsWithAModifierAndNeverReachesTheMaximum)
{
    auto *bar = new ThumbZoomBar;
    m_view->setThumbZoomBar(bar);
    QSlider *slider = bar->zoomSlider();
    // The sizes below are all counted from this one, which is also the smallest the wheel can
    // reach.
    ASSERT_EQ(m_view->thumbSize(), 95);
    // One notch of 120 adds 15, so 95 becomes 110. The slider and the stored setting have to
    // follow, or the next view would open at another size.
    wheel(QPoint(0, 120), Qt::ControlModifier);
    EXPECT_EQ(m_view->thumbSize(), 110);
    EXPECT_EQ(slider->value(), 110);
    EXPECT_EQ(store().value(QStringLiteral("/Browser/thumbIndex")).toInt(), 110);
    // A sideways turn counts as well.
    wheel(QPoint(120, 0), Qt::AltModifier);
    EXPECT_EQ(m_view->thumbSize(), 125);
    // At 15 for 120, one size step takes a turn of 8, so 7 is too little to change the size.
    wheel(QPoint(0, 7), Qt::ControlModifier);
    EXPECT_EQ(m_view->thumbSize(), 125);
    // Turns the direction around: the same notch now takes 125 back to 110.
    store().setValue(QStringLiteral("/Preferences/wheelUpZoomsIn"), false);
    wheel(QPoint(0, 120), Qt::ControlModifier);
    EXPECT_EQ(m_view->thumbSize(), 110);
    store().remove(QStringLiteral("/Preferences/wheelUpZoomsIn"));
    // Forty notches would add 600 and reach 710; the size stops at 499. The same turn downwards
    // stops at 95.
    wheel(QPoint(0, 120 * 40), Qt::ControlModifier);
    EXPECT_EQ(m_view->thumbSize(), 499);
    wheel(QPoint(0, -120 * 40), Qt::ControlModifier);
    EXPECT_EQ(m_view->thumbSize(), 95);
    // The items follow the size.
    EXPECT_EQ(m_view->controller().getRect(ThumbController::Frame).isNull(), false);
}

TEST_F(ThumbViewSelectionTest, ZoomingAStripKeepsItsMiddleThumbnailCentred)
{
    // Outside a splitter only a view at its minimum height stays a strip.
    m_view->setMode(ThumbView::HorizontalStrip);
    m_view->resize(900, m_view->minimumHeight());
    // The column count tells that the strip's layout has replaced the grid's.
    waitFor([&] { return m_view->columns() == ThumbCells::kStripColumns; }, 5000);
    QScrollBar *bar = m_view->horizontalScrollBar();
    // A third of the way along, so that the middle thumbnail has neighbours on both sides and can
    // be centred at each size.
    bar->setValue(bar->maximum() / 3);
    QCoreApplication::processEvents();
    // Taken once, before the first zoom. If each zoom chose its middle afresh, small shifts could
    // add up over the four sizes.
    const int middle = m_view->indexAtPoint(m_view->visibleRect().center());
    for (int size : {120, 160, 220, 300}) {
        SCOPED_TRACE(size);
        m_view->zoomChanged(size);
        EXPECT_EQ(m_view->zoomAnchor(), middle);
        // The scroll position may only follow once pending events have run, so the centre is
        // checked after them.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_view->indexAtPoint(m_view->visibleRect().center()), middle);
    }
}

// --- Viewport ----------------------------------------------------------------------------------

TEST_F(ThumbViewSelectionTest, ScrollingPlacesOnlyOnCellCrossings)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    const qreal pitch = m_view->rectOfIndex(0).height() + 6;
    // Two and a half rows, so that the top edge passes more than one row boundary, or less if the
    // view cannot scroll that far.
    const int steps = std::min(bar->maximum(), int(pitch * 2.5));
    ASSERT_GT(steps, int(pitch));
    int crossings = 0;
    QRectF visible = m_view->visibleRect();
    const int before = m_view->exposurePlacements();
    for (int step = 1; step <= steps; ++step) {
        bar->setValue(bar->value() + 1);
        // Painted after every single pixel, so that several scroll steps cannot be merged into one
        // update.
        m_view->viewport()->repaint();
        QCoreApplication::processEvents();
        const QRectF now = m_view->visibleRect();
        // A crossing is a change of row at either edge. With a pitch of 100, moving the top from
        // 99 to 100 is one; if the bottom changes row in the same step, it still counts once.
        if (int(visible.top() / pitch) != int(now.top() / pitch) || int(visible.bottom() / pitch) != int(now.bottom() / pitch))
            ++crossings;
        visible = now;
    }
    EXPECT_GE(crossings, 2);
    // Equality checks both sides: no crossing is left without a placement, and no pixel inside a
    // row causes one. The check before it rules out that both are 0.
    EXPECT_EQ(m_view->exposurePlacements() - before, crossings);
}

TEST_F(ThumbViewSelectionTest, AColumnMoreOrFewerRelaysOutAndBringsTheLastTouchedBack)
{
    const HID last = shown().last();
    // A click rather than preset(), because the view has to come back to the thumbnail that was
    // touched.
    m_view->activateThumb(last, Qt::NoModifier);
    // Back at the top, the last thumbnail is out of sight, so finding it visible later means the
    // view scrolled to it.
    m_view->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const quint32 columns = m_view->columns();
    const qreal pitch = m_view->rectOfIndex(0).width() + 6;
    for (int change : {1, -1}) {
        SCOPED_TRACE(change);
        m_view->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        m_view->resize(m_view->width() + int(change * pitch), m_view->height());
        // columns keeps the count from before the loop. With 5 at the start, the wider view has 6
        // and the second round returns to 5, not 4.
        waitFor([&] { return m_view->columns() == quint32(int(columns) + (change > 0 ? 1 : 0)); }, 5000);
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_view->visibleRect().intersects(m_view->rectOf(last)));
    }
}

TEST_F(ThumbViewSelectionTest, TheZoomBarSitsAlongTheScrollingEdge)
{
    auto *bar = new ThumbZoomBar;
    m_view->setThumbZoomBar(bar);
    // Hidden, so that no resize takes the view out of the mode.
    m_view->hide();
    for (int mode : {ThumbView::Grid, ThumbView::HorizontalStrip, ThumbView::VerticalStrip}) {
        SCOPED_TRACE(mode);
        m_view->setMode(mode);
        m_view->positionZoomBar();
        const QSize size = m_view->viewport()->size();
        // A strip of 32 pixels: for a viewport of 900 by 200 it starts at x = 868 in a horizontal
        // strip, and at y = 168 across the full width in the other modes.
        const QRect expected = mode == ThumbView::HorizontalStrip ? QRect(size.width() - 32, 0, 32, size.height())
                                                                  : QRect(0, size.height() - 32, size.width(), 32);
        EXPECT_EQ(bar->geometry(), expected);
    }
}

TEST_F(ThumbViewSelectionTest, SettingsAndDirtyNoticesReachOnlyTheirLaidOutItems)
{
    const QList<HID> hids = shown();
    ThumbItem *target = m_view->items().value(hids.at(2));
    ASSERT_NE(target, nullptr);
    // The notices name versions by their row, not by HID, so the view has to find the item that
    // belongs to it.
    const DbID version = m_view->entryOf(hids.at(2)).dbid();
    // The second row belongs to no thumbnail and has to be passed over.
    m_view->snoopedVersionsMastersDirty({version, DbID(m_catalog->index(), 99999)});
    for (auto it = m_view->items().cbegin(); it != m_view->items().cend(); ++it)
        EXPECT_EQ(it.value()->metaDirty(), it.value() == target);

    FactoryTables tables;
    // The test keeps ownership; the view only gets a plain pointer for the length of the call.
    auto change = std::make_unique<Settings>(false);
    SettingsLayer *layer = librarytest::changeLayer(0);
    layer->options()->setInt(QStringLiteral("rating"), 0, 4);
    change->addLayer(layer);
    m_view->snoopedSettingsChanged(QList<DbID>{version}, change.get());
    // Holds only as long as no other version in the catalog has rating 4 to begin with.
    for (auto it = m_view->items().cbegin(); it != m_view->items().cend(); ++it)
        EXPECT_EQ(it.value()->rating() == 4, it.value() == target);
}

// --- Splitter ----------------------------------------------------------------------------------

TEST_F(ThumbViewSelectionTest, SqueezingTheSplitterPaneSwitchesTheMode)
{
    // The mode depends on the splitter around the view, so the fixture's free-standing one is of
    // no use here.
    m_view.reset();
    QSplitter splitter(Qt::Horizontal);
    // The splitter is the parent of both panes and deletes them when it leaves the scope.
    auto *view = new ThumbView(&splitter, nullptr);
    auto *other = new QWidget(&splitter);
    other->setMinimumSize(100, 100);
    splitter.addWidget(view);
    splitter.addWidget(other);
    splitter.resize(1200, 800);
    splitter.show();
    QCoreApplication::processEvents();
    // Side by side and roomy: the grid.
    EXPECT_EQ(view->mode(), ThumbView::Grid);
    EXPECT_EQ(view->splitterOrientation(), Qt::Horizontal);
    // One round may post further events, such as layout requests, which the next has to handle.
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    // A press on the handle next to the view lifts its maximum until the release, as a drag of
    // the handle does.
    QSplitterHandle *handle = splitter.handle(1);
    // The sizes are set between press and release, while the view's maximum is lifted. Without the
    // press, that maximum would hold the pane back from growing.
    const auto drag = [&](const QList<int> &sizes) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        splitter.setSizes(sizes);
        settle();

        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        settle();
    };
    struct Case {
        const char *name;
        // A function, so that the minimum width is read when the case runs and not when the table
        // is built.
        std::function<QList<int>()> sizes;
        int mode;
    };
    // setSizes() shares out the space there is, so the huge second number just squeezes the view
    // down to its minimum.
    const QList<Case> cases = {
        {"squeezed to its minimum width: the vertical strip", [&] { return QList<int>{view->minimumWidth(), 100000}; },
         ThumbView::VerticalStrip},
        {"widened again: the grid", [&] { return QList<int>{700, 400}; }, ThumbView::Grid},
        {"the height does not count side by side", [&] { return QList<int>{800, 300}; }, ThumbView::Grid},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        drag(test.sizes());
        EXPECT_EQ(view->mode(), test.mode);
    }
    // A vertical strip turns into a horizontal one when the splitter turns, and keeps its minimum
    // height while the other pane takes the rest.
    drag({view->minimumWidth(), 100000});
    ASSERT_EQ(view->mode(), ThumbView::VerticalStrip);
    // Only the orientation changes here, with no drag, so the view has to notice the turn by
    // itself.
    splitter.setOrientation(Qt::Vertical);
    settle();
    EXPECT_EQ(view->splitterOrientation(), Qt::Vertical);
    EXPECT_EQ(view->mode(), ThumbView::HorizontalStrip);
    view->updateSplitter();
    settle();
    EXPECT_EQ(splitter.sizes().value(0), view->minimumHeight());
    // With a height of 800, a minimum of 150 and a handle of 5, the other pane gets 645.
    EXPECT_EQ(splitter.sizes().value(1), splitter.height() - view->minimumHeight() - splitter.handleWidth());
}

// --- Undo and redo -----------------------------------------------------------------------------

TEST_F(ThumbViewSelectionTest, UndoAndRedoGiveBackEachRecordedSelection)
{
    const QList<HID> hids = shown();
    // Starts with the state before any step, so states.at(i) is what step i found and states.at(i
    // + 1) what it left.
    QList<SelectionState> states{stateOf(*m_view)};
    // Mixes clicks, keys and whole-view commands. After Select None there is no hot thumbnail, so
    // the final Left takes the first one and still makes a change.
    const QList<std::function<void()>> steps = {
        [&] { m_view->activateThumb(hids.at(1), Qt::NoModifier); },
        [&] { m_view->activateThumb(hids.at(5), Qt::ShiftModifier); },
        [&] { key(Qt::Key_Right); },
        [&] { m_view->activateThumb(hids.at(3), Qt::ControlModifier); },
        [&] { m_view->selectAll(); },
        [&] { key(Qt::Key_Down, Qt::ControlModifier); },
        [&] { m_view->selectNone(); },
        [&] { key(Qt::Key_Left); },
    };
    for (const auto &step : steps) {
        step();
        states << stateOf(*m_view);
    }
    // Each action must have recorded exactly one step, or the undo index and the state index would
    // drift apart.
    ASSERT_EQ(Commander::the()->count(), steps.size());
    // Undoing step i has to bring back the state it found; the first undo, with i = 7, gives the
    // empty selection after Select None.
    for (int i = int(steps.size()) - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        Commander::the()->undo();
        EXPECT_EQ(stateOf(*m_view), states.at(i));
    }
    // Runs from 1, since the first redo leads to the state after the first step.
    for (int i = 1; i <= steps.size(); ++i) {
        SCOPED_TRACE(i);
        Commander::the()->redo();
        EXPECT_EQ(stateOf(*m_view), states.at(i));
    }
}

} // namespace
